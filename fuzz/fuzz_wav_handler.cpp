// Any bytes as a WAV file: header parsing, reads at every place, and the whole-sound load.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sample_handler_wav.h"
#include "audio/sound.h"

namespace {

std::shared_ptr<const std::vector<uint8_t>> g_file;

void InstallOpener() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Audio::SetSampleOpener([](const std::string&) -> std::unique_ptr<Audio::SampleReader> {
    return std::make_unique<Audio::MemorySampleReader>(g_file);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallOpener();
  g_file = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  {
    Audio::CSSampleHandlerWAV handler(Audio::MakeSampleKey("fuzz.wav"));
    if (auto format = handler.GetFormat()) {
      std::vector<uint8_t> block(4096 * static_cast<size_t>(format->BytesPerFrame()));
      // From the start, across the end, and far beyond it.
      for (uint32_t start :
           {0u, format->frames / 2, format->frames, format->frames + 4096u, 0xFFFFFF00u}) {
        handler.Read(block.data(), start, 4096, &block);
        handler.IsReadDone(&block);
      }
      handler.CancelRead(&block);
    }
  }
  {
    std::shared_ptr<Audio::Sound> sound = Audio::CreateSound("fuzz.wav");
    if (sound) sound->Unload();
  }
  Audio::CSSampleHandler::DeleteUnused();
  g_file.reset();
  return 0;
}
