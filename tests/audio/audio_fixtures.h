#pragma once
// Sound files made by the tests themselves: in-memory files behind the sample opener, RIFF/WAVE
// files chunk by chunk, and Ogg Vorbis files from libvorbisenc with a reference decoding.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sample_source.h"

namespace audio_test {

using Bytes = std::vector<uint8_t>;

// Installs an opener over named byte buffers for its lifetime.
class MemoryFiles {
 public:
  MemoryFiles();
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  void Add(const std::string& name, Bytes bytes);
  void Remove(const std::string& name);
  // How often a file was opened.
  int Opens(const std::string& name) const;

 private:
  std::map<std::string, std::shared_ptr<const Bytes>> files_;
  std::map<std::string, int> opens_;
};

// The contents of a "fmt " chunk (16 bytes, or 40 for the extensible form).
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
Bytes ExtensibleFmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subformat);

// Appends a chunk; `declared` overrides the size field; odd bodies get their pad byte unless
// pad is false.
void AppendChunk(Bytes& file, const char* id, const Bytes& body, bool pad = true,
                 std::optional<uint32_t> declared = std::nullopt);

// "RIFF", size, "WAVE", then the chunks already appended to `chunks`.
Bytes Riff(const Bytes& chunks);

// A plain PCM file: fmt and data chunks only.
Bytes MakeWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data);

// Little-endian 16-bit samples as bytes.
Bytes SamplesToBytes(const std::vector<int16_t>& samples);
// A counting pattern of 16-bit samples that tells every frame and channel apart.
std::vector<int16_t> RampSamples(size_t count, int16_t start = 1);

struct VorbisOptions {
  int channels = 2;
  int rate = 44100;
  float quality = 0.2f;
  std::vector<std::string> comments;
};

// Interleaved float samples of a few soft partials (sound, not noise), amplitude below 0.5.
std::vector<float> MusicSamples(size_t frames, int channels, int rate, int seed = 0);

// Encodes interleaved float samples into an Ogg Vorbis file.
Bytes EncodeVorbis(const std::vector<float>& interleaved, const VorbisOptions& options);

// Decodes a file with libvorbisfile and converts the samples as the game's handler does.
std::vector<int16_t> ReferenceDecode(const Bytes& file, int* channels = nullptr,
                                     int* rate = nullptr);

}  // namespace audio_test
