// Any bytes as an Ogg video, read the way the intro's decoder reads it: the stream search and
// the codec headers, every Theora packet decoded (the first picture of a small video also
// converted to the frame format), every Vorbis packet decoded, then the headers again from the
// start (a rewind). Seeded at build time with a whole small test video and its first pages
// (build-fuzz/fuzz/seeds/); fuzz/ogg_video_fuzz.dict holds the format's magic words.
//
// Speed: converting a picture costs a dozen instrumented comparisons per pixel, and the decoders
// of a 1280 x 720 video take hundreds of milliseconds to set up under the sanitizers, so the
// intro's first 64 KB as a seed cost four seconds per input. The conversion's paths do not depend
// on the picture's size, so one small picture is converted, and the seeds are small videos.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media.h"
#include "video/ogg_video_stream.h"

namespace {

constexpr int kConvertedPictures = 1;
constexpr size_t kMaxConvertedPixels = 256 * 256;

void ReadAll(platform::media::ByteSource& source, OggVideoStream& stream) {
  const size_t pixels = static_cast<size_t>(stream.Width()) * static_cast<size_t>(stream.Height());
  const bool convert = pixels <= kMaxConvertedPixels;
  std::vector<uint8_t> frame(convert ? pixels * 4 : 0);
  int converted = 0;
  for (;;) {
    double time = 0.0;
    while (stream.DecodeVideoPacket(&time)) {
      if (convert && converted < kConvertedPictures) {
        stream.ConvertPicture(frame.data());
        ++converted;
      }
    }
    for (;;) {
      float** pcm = nullptr;
      const int frames = stream.PendingPcm(&pcm);
      if (frames > 0) {
        stream.ConsumePcm(frames);
      } else if (!stream.DecodeAudioPacket()) {
        break;
      }
    }
    if (stream.AtEnd()) break;
    stream.Feed(source);
    stream.QueuePages();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::media::MemoryByteSource source(data, size);
  OggVideoStream stream;
  if (!stream.Open(source)) return 0;
  ReadAll(source, stream);
  // Reopening a stream that may have read into damage is part of what is fuzzed; its answer is not.
  static_cast<void>(stream.Reopen(source));
  return 0;
}
