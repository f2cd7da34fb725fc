// Any bytes as an Ogg video, read the way the intro's decoder reads it: the stream search and
// the codec headers, every Theora picture decoded and converted to the frame format, every
// Vorbis packet decoded, then the same again from the start (a rewind). Seeded at build time
// with the start of the intro and a whole small test video (build-fuzz/fuzz/seeds/).

#include <cstddef>
#include <cstdint>

#include "platform/media.h"
#include "video/ogg_video_stream.h"

namespace {

void ReadAll(platform::media::ByteSource& source) {
  OggVideoDecodeCallbacks callbacks;
  uint32_t sink = 0;
  callbacks.on_picture = [&sink](const uint8_t* frame, double) { sink += frame[0]; };
  callbacks.on_sound = [&sink](const float* samples, int frames, int channels) {
    if (frames > 0 && channels > 0) sink += samples[0] > 0.0f ? 1u : 0u;
  };
  DecodeOggVideo(source, callbacks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::media::MemoryByteSource source(data, size);
  ReadAll(source);
  source.Seek(0);
  OggVideoStream stream;
  if (stream.Open(source)) stream.Reopen(source);
  return 0;
}
