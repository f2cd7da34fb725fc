// Any bytes as an Ogg Vorbis file, read whole from memory and through the two halves: header
// reading, decoding in blocks, restarts and seeks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sample_handler_ogg.h"

namespace {

std::shared_ptr<const std::vector<uint8_t>> g_file;

// Enough to pass several blocks and the end of a short stream, little enough to stay quick.
constexpr uint32_t kMostFrames = 1 << 18;
constexpr uint32_t kBlockFrames = 16384;

void InstallOpener() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Audio::SetSampleOpener([](const std::string&) -> std::unique_ptr<Audio::SampleReader> {
    return std::make_unique<Audio::MemorySampleReader>(g_file);
  });
}

void Exercise(uint32_t wholeFileLimit) {
  Audio::CSSampleHandlerOGG handler(Audio::MakeSampleKey("fuzz.ogg"), wholeFileLimit);
  auto format = handler.GetFormat();
  if (!format) return;
  std::vector<uint8_t> block(kBlockFrames * static_cast<size_t>(format->BytesPerFrame()));
  uint32_t frames = std::min(format->frames, kMostFrames);
  for (uint32_t frame = 0; frame < frames && handler.IsOpen(); frame += kBlockFrames) {
    handler.Read(block.data(), frame, std::min(kBlockFrames, frames - frame), nullptr);
  }
  handler.Read(block.data(), 0, 100, nullptr);  // starts over
  handler.Seek(5000);
  handler.Seek(10);
  handler.Read(block.data(), 0, kBlockFrames, nullptr);
  handler.IsAtEnd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallOpener();
  g_file = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  Exercise(Audio::CSSampleHandlerOGG::kWholeFileLimit);
  Exercise(0);
  g_file.reset();
  return 0;
}
