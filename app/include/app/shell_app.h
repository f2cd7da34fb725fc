#pragma once
// The application object and the engine it starts: frame clock, file system, thread pool and the
// game object, with the per-frame work of the frame loop.

#include <functional>
#include <memory>
#include <optional>

#include "core/profile_lock.h"
#include "gameview/run_context.h"

namespace Game {
class GameInterface;
}

// The application base the run machine drives: its lifecycle calls, in the order the run
// machine makes them. The run machine owns the window and the device; the application never
// reaches back into it. Each operation answers true here.
class PVRShell {
 public:
  PVRShell() = default;
  virtual ~PVRShell() = default;
  PVRShell(const PVRShell&) = delete;
  PVRShell& operator=(const PVRShell&) = delete;

  virtual bool StartApplication() { return true; }
  // After StartApplication answered false: whether it declined on purpose (another copy of the
  // game runs and the player has been told), which ends the run without an error.
  virtual bool StartDeclined() const { return false; }
  virtual bool StopApplication() { return true; }
  // After window and device exist (the shell link names them).
  virtual bool CreateView() { return true; }
  virtual bool DestroyView() { return true; }
  // One frame of a device that is ready; false when this frame is not to be presented.
  virtual bool DoFrame() { return true; }
  // A lost device is about to be reset (once per loss, however many tries it takes), and has
  // been reset.
  virtual void OnDeviceLost() {}
  virtual void OnDeviceReset() {}
};

// The engine parts the application starts and stops; tests replace them to record calls and to
// make a stage fail.
struct EngineHooks {
  // User folders, file system and resource archives; false when the file system cannot start.
  std::function<bool()> mount_resource_archives;
  // The player's profile taken for this process until the answer is dropped; none when another
  // running copy of the game holds it (the player has been told). Empty: no claim.
  std::function<std::optional<ProfileLock>()> claim_profile;
  // Closes the file system; true when it closed cleanly.
  std::function<bool()> close_file_system;
  // Starts the thread pool; false when it already runs.
  std::function<bool()> start_thread_pool;
  // Waits for the pool's jobs, then stops and frees it.
  std::function<void()> stop_thread_pool;
  // The game object; null when it cannot be made.
  std::function<std::unique_ptr<Game::GameInterface>()> create_game;
  std::function<void()> enable_gamepad;
  std::function<void()> reset_particle_system;
};

// The hooks of the real program. Its game object hands the name of a file it cannot go on
// without, and why, to on_required_file_failure (null: the game logs it and goes on).
EngineHooks DefaultEngineHooks(VeltraQuorn::RequiredFileFailure on_required_file_failure = nullptr);

class ShellApp final : public PVRShell {
 public:
  explicit ShellApp(EngineHooks hooks);
  // The game object goes with the application.
  ~ShellApp() override;

  // Engine start, the profile claim and game creation; false stops the run.
  bool StartApplication() override;
  bool StartDeclined() const override { return start_declined_; }
  // Engine stop.
  bool StopApplication() override;
  // After window and device exist: the gamepad, then the game's initialisation.
  bool CreateView() override;
  // Before the device goes: shuts the game down.
  bool DestroyView() override;
  // One frame; false when this frame is not to be presented: also when the game says nothing
  // changed since the last frame drawn and the pointer has not moved.
  bool DoFrame() override;
  // The device-lost and device-reset commands to the game object.
  void OnDeviceLost() override;
  void OnDeviceReset() override;
  // This frame's pointer event, gamepad and hover time.
  bool QueuePointerEvents();

  Game::GameInterface* game() const { return game_.get(); }
  // Whether the engine runs: from a successful StartApplication until it stops.
  bool Started() const { return started_; }

 private:
  bool EngineStop();
  // Whether the pointer looks as it did in the last frame drawn, and has nothing to report.
  bool PointerAsDrawn() const;

  // Declared before the game, so that the game's last save happens while the claim holds.
  std::optional<ProfileLock> profile_lock_;
  bool start_declined_ = false;
  bool started_ = false;
  std::unique_ptr<Game::GameInterface> game_;
  EngineHooks hooks_;
  // The cursor as the last frame drawn showed it; image null before the first.
  struct DrawnCursor {
    const void* image = nullptr;
    float x = 0.0f;
    float y = 0.0f;
  };
  DrawnCursor drawn_cursor_;
  bool drawn_once_ = false;
};
