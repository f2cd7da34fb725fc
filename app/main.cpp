// Entry point of the game.

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/sdl_shell_platform.h"
#include "app/shell_state.h"
#include "core/services.h"

// The window icon's PNG bytes, built into the program (window_icon.cpp, generated).
std::span<const uint8_t> WindowIconPng();

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int exit_code = 0;
  {
    SdlShellPlatform platform(WindowIconPng());
    exit_code = RunShell(std::move(arguments), platform, DefaultEngineHooks());
  }
  Services::ResetAll();
  SDL_Quit();
  return exit_code;
}
