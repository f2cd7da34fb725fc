/*
 * Stands in for the window, graphics device, engine and game, so the shell's run machine can be
 * driven in a plain test process. FakePlatform, the engine hooks and TraceGame append short text
 * entries to a trace; given the same vector, they leave one ordered record of start-up, frames and
 * shut-down. Tests steer the outcome through public flags, counters and queues set beforehand. A
 * named trace entry can also raise an end request at that exact point. NewShellProcess comes first
 * in a test, since it clears process-wide state left by the one before.
 */
#pragma once
// A platform for the run machine that records every call and fails where a test says.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell_app.h"
#include "app/shell_platform.h"
#include "app/shell_state.h"
#include "core/display_settings.h"
#include "core/game_interface.h"
#include "core/input.h"
#include "core/profile_lock.h"
#include "core/shell_link.h"
#include "platform/display.h"
#include "platform/process.h"
#include "platform/process_state.h"

namespace app_testing {

// The build folder: the game, its content pack and its splash images.
inline const std::string kBinaryDir = ZANTHELO_BINARY_DIR;

// The trace entry right after which a signal asks the game to end; "" for none.
inline std::string& EndRequestedAt() {
  // A static local of an inline function is one object for the whole program, so a test's
  // assignment through the returned reference is seen by the fakes in every source file.
  static std::string entry;
  return entry;
}

inline void SignalIfEndRequestedAt(const std::string& entry) {
  // The whole entry must match, and only the stages that call this can trigger: "mount", "window",
  // "device", "gamepad" and "game update". The name is not cleared on a match, so a repeated stage
  // such as "game update" requests the end again each time.
  if (entry == EndRequestedAt()) platform::RequestEnd();
}

// A new process of the shell, as at program start; display settings from settings_file.
inline void NewShellProcess(const std::string& settings_file = "/nonexistent/settings.ini") {
  platform::ResetProcessState();
  // Written after the reset, so that nothing the reset does to the display settings can undo the
  // path.
  DisplaySettings().settings_file = settings_file;
  EndRequestedAt().clear();
}

using platform::gpu::Result;

class FakeDisplay : public platform::DisplayQuery {
 public:
  std::vector<platform::ScreenSize> AdapterModes() override { return {{800, 600}, {1024, 768}}; }
  std::optional<platform::ScreenSize> DesktopMode() override {
    return platform::ScreenSize{1024, 768};
  }
  std::optional<platform::ScreenSize> PrimaryMonitorSize() override {
    return platform::ScreenSize{1024, 768};
  }
  bool GraphicsAvailable() override { return true; }
  std::optional<uint32_t> MultisampleQualityLevels(uint32_t samples, bool) override {
    // Four samples are offered with one quality level; 2 or 8 give nullopt, whatever the second
    // argument.
    if (samples == 4) return 1u;
    return std::nullopt;
  }
};

// Flags hold until a test changes them, while the failure counter and result queues are used up
// call by call. It is its own PointerHost, so Pointer() returns this same object.
class FakePlatform : public ShellPlatform, public PointerHost {
 public:
  FakePlatform() {
    facts.gl_version = 33;
    facts.glsl_version = 330;
    facts.s3tc = true;
    facts.colour_render_target = true;
    facts.max_vertex_attribs = 16;
    facts.max_texture_units = 16;
  }

  std::string ExecutablePath() override { return executable; }
  platform::DisplayQuery& Display() override { return display; }

  bool CreateMainWindow(const platform::WindowOptions& options, const std::string& splash,
                        WindowRecord* record, int* screen_x, int* screen_y) override {
    trace.push_back("window");
    SignalIfEndRequestedAt("window");
    last_options = options;
    last_splash = splash;
    // A refused window still leaves its trace entry and its recorded options, but the record and
    // the screen position stay untouched.
    if (!window_ok) return false;
    record->width = options.width;
    record->height = options.height;
    record->fullscreen = options.fullscreen ? 1 : 0;
    *screen_x = 10;
    *screen_y = 20;
    return true;
  }
  void PaintSplash() override { trace.push_back("paint"); }
  void ReleaseWindow() override { trace.push_back("release window"); }
  bool ApplyWindowMode(bool, int width, int height) override {
    trace.push_back("apply window mode " + std::to_string(width) + "x" + std::to_string(height));
    return apply_ok;
  }
  void DispatchMessages(platform::MessageHandler& handler) override {
    trace.push_back("dispatch");
    std::vector<platform::WindowMessage> pending;
    // Emptying the queue before delivery means a message that a handler adds waits for the next
    // dispatch and cannot invalidate the loop's iterators.
    pending.swap(messages);
    for (const auto& message : pending) handler.OnMessage(message);
  }
  PointerHost& Pointer() override { return *this; }

  const platform::gpu::AdapterFacts* CreateDirect3D() override {
    trace.push_back("direct3d");
    // The pointer refers to this object's own facts, so it is valid only as long as the fake, and
    // later edits to facts show through it.
    return direct3d_ok ? &facts : nullptr;
  }
  std::string MissingGraphicsReason() override { return missing_graphics_reason; }
  bool GetAdapterDisplayMode() override { return true; }
  bool CheckDeviceType() override { return true; }
  std::optional<uint32_t> CheckDeviceMultiSampleType(uint32_t samples) override {
    // Zero, meaning no multisampling, is accepted here because the display's answer would refuse
    // it.
    if (samples == 0) return 1u;
    return display.MultisampleQualityLevels(samples, true);
  }
  Result CreateDevice(const platform::gpu::PresentParameters& parameters) override {
    trace.push_back("device");
    SignalIfEndRequestedAt("device");
    // Refused attempts are recorded too: with device_failures at 2, three calls leave three
    // entries, and only the third becomes current.
    created_with.push_back(parameters);
    if (device_failures > 0) {
      --device_failures;
      return Result::kInvalidCall;
    }
    current = parameters;
    return Result::kOk;
  }
  void SetForeground() override { trace.push_back("foreground"); }
  void ReleaseGraphics() override { trace.push_back("release graphics"); }
  Result TestCooperativeLevel() override {
    // An empty queue means a healthy device. This poll leaves no trace entry, so expected traces
    // need not count it.
    if (cooperative.empty()) return Result::kOk;
    Result result = cooperative.front();
    cooperative.pop_front();
    return result;
  }
  Result ResetDevice(const platform::gpu::PresentParameters& parameters) override {
    // The sample count is part of the entry, as in "reset 4", which lets a test tell a retry with
    // other multisampling from a repeat.
    trace.push_back("reset " + std::to_string(parameters.multisample_type));
    Result result = Result::kOk;
    if (!resets.empty()) {
      result = resets.front();
      resets.pop_front();
    }
    // A failed reset leaves the parameters of the last success in place.
    if (result == Result::kOk) current = parameters;
    return result;
  }
  Result Present() override {
    trace.push_back("present");
    if (presents.empty()) return Result::kOk;
    Result result = presents.front();
    presents.pop_front();
    return result;
  }
  void WaitAfterUnpresentedFrame() override { trace.push_back("wait"); }
  bool ReadFrame(int width, int height, uint8_t* rgb) override {
    trace.push_back("read frame " + std::to_string(width) + "x" + std::to_string(height));
    if (!read_ok) return false;
    // Every pixel becomes 200, 50, 50, so 2 x 1 pixels fill six bytes. The caller's buffer must
    // hold width * height * 3 bytes; it is left unwritten when read_ok is false.
    for (int i = 0; i < width * height * 3; ++i)
      rgb[i] = static_cast<uint8_t>(i % 3 == 0 ? 200 : 50);
    return true;
  }
  platform::gpu::Direct3D* Direct3DObject() override { return nullptr; }
  platform::gpu::Device* Device() override { return nullptr; }
  void Sleep(uint32_t milliseconds) override {
    trace.push_back("sleep " + std::to_string(milliseconds));
  }

  // PointerHost
  void ClientSize(int* width, int* height) const override {
    *width = 1024;
    *height = 768;
  }
  void SetCapture(bool) override {}
  bool ButtonHeld(PointerButton) const override { return false; }

  std::string executable = "/nowhere/zanthelo";
  FakeDisplay display;
  platform::gpu::AdapterFacts facts;
  bool window_ok = true;
  bool direct3d_ok = true;
  std::string missing_graphics_reason = "the driver offers OpenGL 2.1 on a test renderer";
  bool apply_ok = true;
  bool read_ok = true;
  int device_failures = 0;
  // Results are taken from the front, one per call; once a queue runs out, its calls succeed
  // again.
  std::deque<Result> cooperative;
  std::deque<Result> resets;
  std::deque<Result> presents;
  std::vector<platform::WindowMessage> messages;  // delivered at the next dispatch
  std::vector<platform::gpu::PresentParameters> created_with;
  platform::gpu::PresentParameters current;
  platform::WindowOptions last_options;
  std::string last_splash;
  std::vector<std::string> trace;
};

// A game object that writes what the shell asks of it into the shared trace.
class TraceGame : public Game::GameInterface {
 public:
  explicit TraceGame(std::vector<std::string>* trace) : trace_(trace) {}
  void Initialize() override { trace_->push_back("game initialize"); }
  void Shutdown() override { trace_->push_back("game shutdown"); }
  void Update() override {
    trace_->push_back("game update");
    SignalIfEndRequestedAt("game update");
    // Runs after the entry and any end request, so the callback can already find the end
    // requested.
    if (on_update) on_update();
  }
  void Draw() override {
    trace_->push_back("game draw");
    if (on_draw) on_draw();
  }
  void HandleCommand(int command) override {
    commands.push_back(command);
    trace_->push_back("game command " + std::to_string(command));
  }
  bool FrameUnchanged() override { return unchanged; }
  bool CanDraw() const override { return has_renderer; }
  void UpdateSound() override {
    if (has_sound_device) trace_->push_back("audio update");
  }
  std::vector<int> commands;
  bool unchanged = false;
  // Whether the game has a renderer and a sound device; without them nothing is drawn or heard.
  bool has_renderer = false;
  bool has_sound_device = false;
  std::function<void()> on_update;
  std::function<void()> on_draw;

 private:
  // Borrowed, so the vector must outlive the game, including the entry its Shutdown writes.
  std::vector<std::string>* trace_;
};

// Engine hooks that write into the trace; each stage can be made to fail.
struct TraceEngine {
  bool mount_ok = true;
  bool claim_ok = true;  // false: another copy of the game holds the profile
  bool pool_ok = true;
  bool game_ok = true;
  // Dangles once the application destroys that game, and keeps its old value when a later creation
  // fails.
  TraceGame* game = nullptr;        // the last one made (owned by the application)
  std::function<void()> on_update;  // runs in every game update
  bool renderer = false;            // the games made have a renderer
  bool sound_device = false;        // and a sound device

  // The hooks hold pointers to this object and the trace, so both must outlive them. The flags are
  // read when a hook runs, so a test may change them after this call.
  EngineHooks Hooks(std::vector<std::string>* trace) {
    EngineHooks hooks;
    hooks.mount_resource_archives = [this, trace] {
      trace->push_back("mount");
      SignalIfEndRequestedAt("mount");
      return mount_ok;
    };
    hooks.claim_profile = [this, trace]() -> std::optional<ProfileLock> {
      trace->push_back("claim profile");
      if (!claim_ok) return std::nullopt;
      return ProfileLock();
    };
    hooks.close_file_system = [trace] {
      trace->push_back("close file system");
      return true;
    };
    hooks.start_thread_pool = [this, trace] {
      trace->push_back("start pool");
      return pool_ok;
    };
    hooks.stop_thread_pool = [trace] { trace->push_back("stop pool"); };
    hooks.create_game = [this, trace]() -> std::unique_ptr<Game::GameInterface> {
      trace->push_back("create game");
      if (!game_ok) return nullptr;
      auto made = std::make_unique<TraceGame>(trace);
      // Copied at creation: changing the engine's callback or its renderer and sound flags later
      // affects only the next game made, not the running one.
      made->on_update = on_update;
      made->has_renderer = renderer;
      made->has_sound_device = sound_device;
      // Taken before the return hands ownership to the caller and leaves the local pointer empty.
      game = made.get();
      return made;
    };
    hooks.enable_gamepad = [trace] {
      trace->push_back("gamepad");
      SignalIfEndRequestedAt("gamepad");
    };
    hooks.reset_particle_system = [trace] { trace->push_back("reset particles"); };
    return hooks;
  }
};

}  // namespace app_testing
