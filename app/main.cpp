// Entry point of the game.

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/sdl_shell_platform.h"
#include "app/shell_state.h"
#include "core/diagnostics.h"
#include "core/files.h"
#include "core/services.h"
#include "platform/driver_cache.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/program_cache.h"
#include "platform/sdl_dialogs.h"

// The window icon's PNG bytes, built into the program (window_icon.cpp, generated).
std::span<const uint8_t> WindowIconPng();

namespace {

// A screen without its layout or its fonts, or a game without its folder table, defines or
// English texts, has no way on: the player is told which file broke instead of facing a black or
// empty screen that cannot be left.
[[noreturn]] void EndWithBrokenFile(const std::string& name, const std::string& problem) {
  FatalError(RequiredFileMessage(name, problem).c_str());
}

// The signals that end the game are answered from the first code of ours that runs, before the
// libraries' initialisers and main: a launcher's signal a moment after the start ends the game as
// cleanly as a later one. Only the loading of the libraries comes before it.
[[gnu::used, gnu::section(".preinit_array")]] void (*const kAnswerEndSignalsFirst)() =
    &platform::InstallProcessSignals;

}  // namespace

int main(int argc, char** argv) {
  platform::SetMessageBoxShower(&platform::ShowSdlMessageBox);
  platform::KeepLargeBlocksApart();
  // Before the first GL context: the driver's mapped cache index must not meet a full disk.
  if (const platform::DriverCacheCheck cache = platform::PrepareDriverShaderCache();
      cache.outcome == platform::DriverCacheCheck::Outcome::kSwitchedOff) {
    LOG_HERE("The driver's shader cache %s cannot be kept on its disk (%s); it is off for this run",
             cache.index.c_str(), cache.reason.c_str());
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Linked shader programs are kept for the next start (beside the banner's picture).
  if (const std::string cache = platform::CacheFolder(); !cache.empty()) {
    platform::gpu::SetProgramCacheFolder(cache + "/Zanthelo/programs");
  }
  int exit_code = 0;
  {
    SdlShellPlatform platform(WindowIconPng());
    exit_code = RunShell(std::move(arguments), platform, DefaultEngineHooks(&EndWithBrokenFile));
  }
  Services::ResetAll();
  SDL_Quit();
  return exit_code;
}
