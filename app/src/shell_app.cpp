#include "app/shell_app.h"

#include "core/files.h"

#include "app/game.h"
#include "app/profile_claim.h"
#include "core/clocks.h"
#include "core/files.h"
#include "core/game_interface.h"
#include "core/input.h"
#include "core/shell_link.h"
#include "core/threading.h"
#include "particles/particle_system.h"
#include "platform/dialogs.h"
#include "platform/gamepad.h"
#include "platform/gpu.h"

EngineHooks DefaultEngineHooks(VeltraQuorn::RequiredFileFailure on_required_file_failure) {
  EngineHooks hooks;
  hooks.mount_resource_archives = [] { return MountResourceArchives(); };
  hooks.claim_profile = [] { return ClaimProfile(); };
  hooks.close_file_system = [] { return VfsDeinit(); };
  hooks.start_thread_pool = [] { return Threading::StartThreadPool(-1); };
  hooks.stop_thread_pool = [] { Threading::StopThreadPool(); };
  hooks.create_game = [on_required_file_failure]() -> std::unique_ptr<Game::GameInterface> {
    return VeltraQuorn::CreateGame(on_required_file_failure);
  };
  hooks.enable_gamepad = [] {
    platform::EnableGamepad(true);
    SetGamepadReader(&platform::ReadGamepad);
  };
  hooks.reset_particle_system = [] { Particles::ResetParticleSystem(); };
  return hooks;
}

ShellApp::ShellApp(EngineHooks hooks) : hooks_(std::move(hooks)) {}

ShellApp::~ShellApp() {
  game_.reset();
}

bool ShellApp::StartApplication() {
  if (started_) return false;
  FrameClock::Instance().Start();
  if (!hooks_.mount_resource_archives()) return false;
  // A second copy of the game must not start anything that could write the first one's files.
  profile_lock_.reset();
  if (hooks_.claim_profile) {
    profile_lock_ = hooks_.claim_profile();
    if (!profile_lock_) {
      start_declined_ = true;
      hooks_.close_file_system();
      return false;
    }
  }
  if (!hooks_.start_thread_pool()) return false;
  started_ = true;
  if (game_ == nullptr) game_ = hooks_.create_game();
  if (game_ == nullptr) {
    // Without a game object nothing could run a frame: undo the start and end the run.
    EngineStop();
    return false;
  }
  Shell::Link().current_game = game_.get();
  return true;
}

bool ShellApp::StopApplication() {
  EngineStop();
  Shell::Link().current_game = nullptr;
  return true;
}

bool ShellApp::EngineStop() {
  if (!started_) return false;
  hooks_.stop_thread_pool();
  bool closed = hooks_.close_file_system();
  started_ = false;
  return closed;
}

bool ShellApp::CreateView() {
  if (game_ == nullptr) return false;
  hooks_.enable_gamepad();
  game_->Initialize();
  game_->lifecycle = 1;
  return true;
}

bool ShellApp::DestroyView() {
  if (game_ != nullptr) {
    game_->Shutdown();
    game_->lifecycle = 1;
  }
  hooks_.reset_particle_system();
  return true;
}

void ShellApp::OnDeviceLost() {
  drawn_once_ = false;
  if (game_ != nullptr) game_->HandleCommand(kCommandDeviceLost);
}

void ShellApp::OnDeviceReset() {
  drawn_once_ = false;
  if (game_ != nullptr) game_->HandleCommand(kCommandDeviceReset);
}

bool ShellApp::QueuePointerEvents() {
  return ::QueuePointerEvents();
}

bool ShellApp::DoFrame() {
  if (game_ == nullptr) return false;

  // Frame time: uncapped here; each consumer caps it at 0.1 s.
  FrameClock::Instance().Tick();
  game_->UpdateFrameRate(FrameDelta());

  // The input of the last dispatch becomes this frame's pointer event.
  if (!QueuePointerEvents()) return false;

  if (game_->enabled != 0) game_->Update();

  game_->UpdateSound();

  bool drawn = true;
  // The scene exists only with a renderer to draw it.
  const bool can_draw = game_->CanDraw();
  if (can_draw && game_->visible != 0 && drawn_once_ && PointerAsDrawn() &&
      game_->FrameUnchanged()) {
    // The window still shows this frame: drawing and presenting it again would cost the whole
    // frame's fill for nothing.
    drawn = false;
  } else if (can_draw) {
    platform::gpu::Device* device = Shell::D3DDevice();
    if (Shell::InScene() != 1) {
      if (device != nullptr) device->BeginScene();
      Shell::InScene() = 1;
    }
    if (game_->visible != 0) game_->Draw();
    DrawSoftwareCursor();
    if (Shell::InScene() == 1) {
      if (device != nullptr) device->EndScene();
      Shell::InScene() = 0;
    }
    const InputState& input = Input();
    drawn_cursor_ = {GetCurrentCursor().get(), input.cursor_ui_x, input.cursor_ui_y};
    drawn_once_ = true;
  }

  // Keys released during the next dispatch must read as released in the next frame.
  CopyKeyStates();
  return drawn;
}

bool ShellApp::PointerAsDrawn() const {
  const InputState& input = Input();
  return input.pointer_events.empty() && GetCurrentCursor().get() == drawn_cursor_.image &&
         input.cursor_ui_x == drawn_cursor_.x && input.cursor_ui_y == drawn_cursor_.y;
}
