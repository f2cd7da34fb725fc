// The WAV reader the voice-over speaker runs over espeak-ng's output.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/sound_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tools::sound::PcmData pcm;
  std::string error;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (tools::sound::ReadWav(bytes, pcm, error)) {
    // Every sample came from the bytes given.
    size_t sample_bytes = pcm.samples.size();
    if (sample_bytes > size) __builtin_trap();
  }
  return 0;
}
