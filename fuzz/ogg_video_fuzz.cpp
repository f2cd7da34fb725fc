// Any bytes as an Ogg video, read the way the intro's decoder reads it: the stream search and
// the codec headers, every Theora packet decoded (the first pictures also converted to the frame
// format: a damaged header may ask for large pictures, and converting every one would slow the
// search to a crawl), every Vorbis packet decoded, then the headers again from the start (a
// rewind). Seeded at build time with the start of the intro and a whole small test video
// (build-fuzz/fuzz/seeds/).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media.h"
#include "video/ogg_video_stream.h"

namespace {

constexpr int kConvertedPictures = 3;

void ReadAll(platform::media::ByteSource& source, OggVideoStream& stream) {
  std::vector<uint8_t> frame(static_cast<size_t>(stream.Width()) * stream.Height() * 4);
  int converted = 0;
  for (;;) {
    double time = 0.0;
    while (stream.DecodeVideoPacket(&time)) {
      if (converted < kConvertedPictures) {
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
  stream.Reopen(source);
  return 0;
}
