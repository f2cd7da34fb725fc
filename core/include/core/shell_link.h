#pragma once
// What the layers below the application reach of the running shell: the exit code, the quit
// request, application commands to the game, the device the shell created, and the display
// changes the graphics settings ask for. The shell fills it in; main thread only.

#include <cstdint>

namespace platform::gpu {
class Direct3D;
class Device;
}  // namespace platform::gpu
namespace Game {
class GameInterface;
}

// Application commands, handled by the game object's HandleCommand.
inline constexpr int kCommandWindowRestored = 1;
inline constexpr int kCommandWindowMinimised = 2;
inline constexpr int kCommandApplicationExiting = 3;
inline constexpr int kCommandDisplayModeChanged = 8;
inline constexpr int kCommandDeviceLost = 0x10000000;
inline constexpr int kCommandDeviceReset = 0x10000001;

namespace Shell {

// The running application shell.
class Host {
 public:
  virtual ~Host() = default;
  // Ends the frame loop at the end of the current frame.
  virtual void SetQuitFlag() = 0;
  // Multisampling with the sample count (0: none). False when the driver cannot; the device then
  // keeps its old setting.
  virtual bool ResetMultisample(uint32_t samples) = 0;
  // Back-buffer size and fullscreen; the current display mode follows. False when the device
  // cannot; the old mode then stays.
  virtual bool ResetDisplayMode(uint32_t width, uint32_t height, bool fullscreen) = 0;
  // The window's size and style for a new display mode (before ResetDisplayMode).
  virtual bool ResizeMainWindow(uint32_t width, uint32_t height, bool fullscreen) = 0;
};

struct LinkState {
  int exit_code = 0;                              // ExitCode: what the process returns
  Host* instance = nullptr;                       // the shell state, from start to stop
  Game::GameInterface* current_game = nullptr;    // ShellApp::CurrentGame
  platform::gpu::Direct3D* d3d_object = nullptr;  // D3DObject, published with the view
  platform::gpu::Device* d3d_device = nullptr;    // D3DDevice, published with the view
  int in_scene = 0;                               // InScene: 1 between BeginScene and EndScene
};

LinkState& Link();
// Test hook: back to the state before start.
void ResetLink();

inline int& ExitCode() {
  return Link().exit_code;
}
inline Game::GameInterface* CurrentGame() {
  return Link().current_game;
}
inline platform::gpu::Direct3D* D3DObject() {
  return Link().d3d_object;
}
inline platform::gpu::Device* D3DDevice() {
  return Link().d3d_device;
}
inline int& InScene() {
  return Link().in_scene;
}

// Exit code 0, and the running shell ends after the current frame.
void RequestQuit();

// The game's HandleCommand, when the shell and its game exist.
void PostAppCommand(int command);

}  // namespace Shell
