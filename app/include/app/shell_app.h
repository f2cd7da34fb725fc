#pragma once
// The application object and the engine it starts: frame clock, file system, thread pool and the
// game object, with the per-frame work of the frame loop.

#include <functional>
#include <memory>

#include "core/shell_link.h"
#include "platform/shell.h"

namespace Game {
class GameInterface;
}
class ShellState;

// The application base the run machine drives; each operation answers true here.
class PVRShell {
 public:
  PVRShell();
  virtual ~PVRShell();
  PVRShell(const PVRShell&) = delete;
  PVRShell& operator=(const PVRShell&) = delete;

  virtual bool StartApplication() { return true; }
  virtual bool StopApplication() { return true; }
  virtual bool CreateView() { return true; }
  virtual bool DestroyView() { return true; }
  virtual bool DoFrame() { return true; }

  std::unique_ptr<platform::ShellPrefs> prefs;
  ShellState* state = nullptr;
};

// The engine parts the application starts and stops; tests replace them to record calls and to
// make a stage fail.
struct EngineHooks {
  // User folders, file system and resource archives; false when the file system cannot start.
  std::function<bool()> mount_resource_archives;
  // Closes the file system; true when it closed cleanly.
  std::function<bool()> close_file_system;
  // Starts the thread pool; false when it already runs.
  std::function<bool()> start_thread_pool;
  // Waits for the pool's jobs, then stops and frees it.
  std::function<void()> stop_thread_pool;
  // The game object; null when it cannot be made.
  std::function<std::unique_ptr<Game::GameInterface>()> create_game;
  // The audio device's per-frame work (refills, finished sources), while one is registered.
  std::function<void()> update_audio;
  std::function<void()> enable_gamepad;
  std::function<void()> reset_particle_system;
};

// The hooks of the real program.
EngineHooks DefaultEngineHooks();

class ShellApp final : public PVRShell, public Shell::Host {
 public:
  explicit ShellApp(EngineHooks hooks);
  // The game object goes with the application.
  ~ShellApp() override;

  // Engine start and game creation; false stops the run.
  bool StartApplication() override;
  // Engine stop.
  bool StopApplication() override;
  // After window and device exist: publishes the device, initialises the game.
  bool CreateView() override;
  // Before the device goes: shuts the game down.
  bool DestroyView() override;
  // One frame; false when this frame is not to be presented.
  bool DoFrame() override;

  // Tests the device at the start of every frame and after a failed present; true means skip
  // the frame (lost, being reset without success, or the driver failed).
  bool CheckDevice();
  // This frame's pointer event, gamepad and hover time.
  bool QueuePointerEvents();

  Game::GameInterface* game() const { return game_.get(); }

  // Shell::Host
  void SetQuitFlag() override;
  bool ResetMultisample(uint32_t samples) override;
  bool ResetDisplayMode(uint32_t width, uint32_t height, bool fullscreen) override;
  bool ResizeMainWindow(uint32_t width, uint32_t height, bool fullscreen) override;

  // Consecutive failed resets after which the device counts as broken for good.
  static constexpr int kMaxFailedResets = 10;
  // Wait of a frame while the device is lost.
  static constexpr uint32_t kLostDeviceWaitMs = 20;

 private:
  bool EngineStop();
  void ReportDriverError();

  std::unique_ptr<Game::GameInterface> game_;
  EngineHooks hooks_;
  int failed_resets_ = 0;
  bool device_lost_sent_ = false;
  bool driver_error_reported_ = false;
};

// Whether the engine has been started (process-wide, once at a time).
bool AppStarted();
// Test hook: forgets a start that a test left behind.
void ResetAppStarted();
