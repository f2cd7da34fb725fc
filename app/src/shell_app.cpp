#include "app/shell_app.h"

#include "core/files.h"

#include "app/game.h"
#include "app/shell_state.h"
#include "audio/audio_device.h"
#include "audio/services.h"
#include "core/clocks.h"
#include "core/files.h"
#include "core/game_interface.h"
#include "core/input.h"
#include "core/machine_id.h"
#include "core/services.h"
#include "core/threading.h"
#include "graphics/services.h"
#include "particles/particle_system.h"
#include "platform/dialogs.h"
#include "platform/gamepad.h"

namespace {

bool g_app_started = false;

}  // namespace

bool AppStarted() {
  return g_app_started;
}

void ResetAppStarted() {
  g_app_started = false;
}

PVRShell::PVRShell() : prefs(std::make_unique<platform::ShellPrefs>()) {}

PVRShell::~PVRShell() = default;

EngineHooks DefaultEngineHooks() {
  EngineHooks hooks;
  hooks.mount_resource_archives = [] { return MountResourceArchives(); };
  hooks.close_file_system = [] { return VfsDeinit(); };
  hooks.start_thread_pool = [] { return Threading::StartThreadPool(-1); };
  hooks.stop_thread_pool = [] { Threading::StopThreadPool(); };
  hooks.create_game = []() -> std::unique_ptr<Game::GameInterface> {
    return VeltraQuorn::CreateGame();
  };
  hooks.update_audio = [] {
    if (Audio::AudioDevice* device = Services::AudioDeviceSlot.Get()) device->Update();
  };
  hooks.enable_gamepad = [] { platform::EnableGamepad(true); };
  hooks.reset_particle_system = [] { Particles::ResetParticleSystem(); };
  return hooks;
}

ShellApp::ShellApp(EngineHooks hooks) : hooks_(std::move(hooks)) {}

ShellApp::~ShellApp() {
  game_.reset();
  if (Shell::Link().instance == this) Shell::Link().instance = nullptr;
}

bool ShellApp::StartApplication() {
  if (g_app_started) return false;
  FrameClock::Instance().Start();
  if (!hooks_.mount_resource_archives()) return false;
  if (!hooks_.start_thread_pool()) return false;
  g_app_started = true;
  Shell::Link().instance = this;
  if (game_ == nullptr) game_ = hooks_.create_game();
  if (game_ == nullptr) {
    // Without a game object nothing could run a frame: undo the start and end the run.
    EngineStop();
    Shell::Link().instance = nullptr;
    return false;
  }
  Shell::Link().current_game = game_.get();
  return true;
}

bool ShellApp::StopApplication() {
  EngineStop();
  Shell::Link().current_game = nullptr;
  Shell::Link().instance = nullptr;
  return true;
}

bool ShellApp::EngineStop() {
  if (!g_app_started) return false;
  hooks_.stop_thread_pool();
  bool closed = hooks_.close_file_system();
  g_app_started = false;
  return closed;
}

bool ShellApp::CreateView() {
  if (game_ == nullptr) return false;
  Shell::Link().d3d_object = state->platform().Direct3DObject();
  // The machine id names the display adapter, so it must be known before the game computes it.
  if (const platform::gpu::Direct3D* adapter = Shell::Link().d3d_object) {
    const platform::gpu::AdapterFacts& facts = adapter->Facts();
    SetDisplayAdapterInfo({facts.description, facts.vendor_id, facts.device_id});
  }
  Shell::Link().d3d_device = state->platform().Device();
  hooks_.enable_gamepad();
  game_->Initialize();
  game_->lifecycle = 1;
  return true;
}

bool ShellApp::DestroyView() {
  if (game_ != nullptr) {
    game_->QueueAllForRemoval();
    game_->Shutdown();
    game_->lifecycle = 1;
  }
  hooks_.reset_particle_system();
  return true;
}

void ShellApp::ReportDriverError() {
  if (!driver_error_reported_) {
    driver_error_reported_ = true;
    platform::MessageBox("Internal Driver Error ... Exiting", "Driver Error", platform::kBoxOk);
  }
  Shell::ExitCode() = kFailureExitCode;
  state->quit = true;
}

bool ShellApp::CheckDevice() {
  ShellPlatform& platform = state->platform();
  switch (platform.TestCooperativeLevel()) {
    case platform::gpu::Result::kDeviceLost:
      platform.Sleep(kLostDeviceWaitMs);
      return true;
    case platform::gpu::Result::kDriverInternalError:
      ReportDriverError();
      return true;
    case platform::gpu::Result::kDeviceNotReset: {
      // The game drops its device objects once per loss, however many resets it takes.
      if (!device_lost_sent_ && game_ != nullptr) game_->HandleCommand(kCommandDeviceLost);
      device_lost_sent_ = true;
      if (platform.ResetDevice(state->present_parameters) == platform::gpu::Result::kOk) {
        failed_resets_ = 0;
        device_lost_sent_ = false;
        if (game_ != nullptr) game_->HandleCommand(kCommandDeviceReset);
        return false;
      }
      // A failed reset leaves nothing to draw with: skip the frame, and give up when it keeps
      // failing rather than retrying for ever.
      if (++failed_resets_ >= kMaxFailedResets) {
        ReportDriverError();
      } else {
        platform.Sleep(kLostDeviceWaitMs);
      }
      return true;
    }
    default:
      return false;
  }
}

bool ShellApp::QueuePointerEvents() {
  return ::QueuePointerEvents();
}

bool ShellApp::DoFrame() {
  if (CheckDevice()) return false;
  if (game_ == nullptr) return false;

  // Frame time: uncapped here; each consumer caps it at 0.1 s.
  FrameClock::Instance().Tick();
  game_->UpdateFrameRate(FrameDelta());

  // The input of the last dispatch becomes this frame's pointer event.
  if (!QueuePointerEvents()) return false;

  game_->RemovePendingComponents();
  if (game_->enabled != 0) game_->Update();
  game_->UpdateComponents();

  if (Services::AudioDeviceSlot.Get() != nullptr && hooks_.update_audio) hooks_.update_audio();

  // The scene exists only with a renderer to draw it.
  if (Services::RendererSlot.Get() != nullptr) {
    platform::gpu::Device* device = Shell::D3DDevice();
    if (Shell::InScene() != 1) {
      if (device != nullptr) device->BeginScene();
      Shell::InScene() = 1;
    }
    if (game_->visible != 0) game_->Draw();
    game_->DrawComponents();
    DrawSoftwareCursor();
    if (Shell::InScene() == 1) {
      if (device != nullptr) device->EndScene();
      Shell::InScene() = 0;
    }
  }

  // Keys released during the next dispatch must read as released in the next frame.
  CopyKeyStates();
  return true;
}

void ShellApp::SetQuitFlag() {
  if (state != nullptr) state->quit = true;
}

bool ShellApp::ResetMultisample(uint32_t samples) {
  return state != nullptr && state->ResetMultisample(samples);
}

bool ShellApp::ResetDisplayMode(uint32_t width, uint32_t height, bool fullscreen) {
  return state != nullptr && state->ResetDisplayMode(width, height, fullscreen);
}

bool ShellApp::ResizeMainWindow(uint32_t width, uint32_t height, bool fullscreen) {
  return state != nullptr && state->ResizeMainWindow(width, height, fullscreen);
}
