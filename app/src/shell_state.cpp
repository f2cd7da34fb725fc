/*
 * Runs the game from start to exit as a state machine: RunShell calls Step until it returns false,
 * and run_state picks the next piece of work. The way up goes through StartApplication and
 * CreateView to RunFrame; the way down enters a chain of release states at the point that matches
 * how far start-up got. The platform object does the window and device work, while the application
 * object draws. They meet in prefs, the present parameters and the pointers in Shell::Link().
 * Setting quit does not stop anything at once: RunEnds reads it after the frame's messages and
 * keys are handled.
 */
#include "app/shell_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/shell_app.h"
#include "core/display_settings.h"
#include "core/files.h"
#include "core/input.h"
#include "core/machine_id.h"
#include "core/shell_link.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/virtual_keys.h"

namespace {

// Includes the terminating zero, so ShellDebugPrint passes on at most 1023 characters and cuts the
// rest.
constexpr std::size_t kDebugPrintBytes = 1024;
constexpr std::size_t kModuleNameBytes = 10240;

// A variable set to the empty string counts as unset; any other value turns the report on, "0"
// included.
bool TimingRequested() {
  const char* value = std::getenv("ZANTHELO_REPORT_TIMING");
  return value != nullptr && value[0] != '\0';
}

}  // namespace

// The choice goes by the nearest known aspect, not the exact size, so an unusual mode still gets a
// picture. CreateMainWindow turns the bare name into a path.
std::string SplashImageName(uint32_t mode_width, uint32_t mode_height) {
  int aspect = NearestAspectIndex(mode_width, mode_height);
  return aspect == kAspect4x3 || aspect == kAspect5x3 || aspect == kAspect5x4 ? "Default.png"
                                                                              : "DefaultHD.png";
}

void ShellDebugPrint(const char* format, ...) {
  char buffer[kDebugPrintBytes];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  platform::DebugOutput(buffer);
}

ShellState::ShellState(ShellPlatform& platform) : platform_(platform) {}

// The link is cleared only if it still points here, so destroying this object cannot unhook
// another one that has taken its place.
ShellState::~ShellState() {
  if (Shell::Link().instance == this) Shell::Link().instance = nullptr;
}

platform::ShellPrefs& ShellState::prefs() {
  return prefs_;
}

// Only prepares the state: the application is not started until the first Step. The pointer is
// kept, not owned, so the application must outlive the stepping.
void ShellState::Init(PVRShell* application) {
  app = application;
  start_tick = platform::TickCount();
  if (const char* path = std::getenv("ZANTHELO_FRAME_TIMES"); path != nullptr && *path != '\0') {
    frame_times_path_ = path;
    // Room for 65536 times, about 18 minutes at 60 presents a second, so that growing the vector
    // does not disturb the frames being measured. Longer runs still work; the vector then grows.
    present_times_.reserve(1 << 16);
  }
  pending_shell_key = kShellKeyNone;
  InitPlatform();
  quit = false;
  run_state = kRunStartApplication;
}

void ShellState::InitPlatform() {
  platform::ShellPrefs& options = prefs();
  window = WindowRecord{};
  Input().pointer = ShellPointerState{};

  // "/opt/game/run" gives the name "run" and the folder "/opt/game/". The slash stays on the
  // folder because file names are appended to it directly. An empty path leaves app_name as it was
  // and both folders empty.
  std::string path = platform_.ExecutablePath();
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!name.empty() && name.size() < kModuleNameBytes) options.app_name = name;
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  read_path = folder;
  write_path = folder;
}

// Returns true as long as it must be called again. The release states fall through on purpose:
// entering at kRunReleaseWindow, for example, skips the view and the device, which were never
// finished, and still runs everything below. Reordering the cases would change what is undone.
bool ShellState::Step() {
  switch (run_state) {
    case kRunStartApplication:
      StartApplication();
      return true;
    case kRunCreateView:
      CreateView();
      return true;
    case kRunFrame:
      RunFrame();
      return true;
    // Each release state undoes what start-up built from there down, in order.
    case kRunReleaseView:
      app->DestroyView();
      [[fallthrough]];
    case kRunReleaseDevice:
      ReleaseGraphics();
      [[fallthrough]];
    case kRunReleaseWindow:
      ReleaseWindow();
      // A repeat leaves the chain here, with the window gone but the application still started, so
      // the next Step goes straight to CreateView.
      if (RepeatRun()) return true;
      [[fallthrough]];
    case kRunStopApplication:
      app->StopApplication();
      Shell::Link().instance = nullptr;
      [[fallthrough]];
    case kRunExit:
      Exit();
      return false;
  }
  return false;
}

// Options are read and parsed here but reach prefs only in CreateView. InitDisplay fills in the
// size and fullscreen flag in between, so whatever Apply sets there replaces the display's values.
void ShellState::StartApplication() {
  ReadOptionsFile();
  command_line.Parse();
  // The screens reach the shell from the application's start to its stop.
  Shell::Link().instance = this;
  if (app->StartApplication()) {
    // Only once the application holds the player's profile: the display probe's GL context
    // makes the driver's shader cache, which a second copy of the game must leave alone.
    InitDisplay();
    run_state = EndRequestedDuringStartUp() ? kRunStopApplication : kRunCreateView;
    return;
  }
  // The application did not start, so its StopApplication is not called: the state jumps to
  // kRunExit, past the release chain, and the link is cleared here instead.
  Shell::Link().instance = nullptr;
  // Another copy of the game runs: the player was told, and nothing failed.
  Shell::ExitCode() = app->StartDeclined() ? 0 : kFailureExitCode;
  run_state = kRunExit;
}

// Copies the chosen mode into prefs, from which CreateMainWindow later takes the window's size and
// fullscreen flag.
void ShellState::InitDisplay() {
  InitDisplaySettings(platform_.Display());
  platform::ShellPrefs& options = prefs();
  options.width = static_cast<int>(CurrentDisplayMode().width);
  options.height = static_cast<int>(CurrentDisplayMode().height);
  options.fullscreen = FullscreenFlag();
}

void ShellState::ReadOptionsFile() {
  bool loaded = command_line.ReadOptionsFile(read_path + kOptionsFileName);
  std::string loaded_from = read_path + kOptionsFileName;
  // InitPlatform gives both folders the same value, so the second attempt happens only if one of
  // them has been changed since.
  if (!loaded && write_path != read_path) {
    loaded = command_line.ReadOptionsFile(write_path + kOptionsFileName);
    loaded_from = write_path + kOptionsFileName;
  }
  if (loaded) ShellDebugPrint("Loaded command-line options from %s.\n", loaded_from.c_str());
}

// Builds window, graphics and view in that order. Each failure or request to end picks the release
// state for what already stands: no window goes to kRunStopApplication, no graphics to
// kRunReleaseWindow, no view to kRunReleaseDevice. A step added here needs its own entry point in
// Step's chain.
void ShellState::CreateView() {
  command_line.Apply(prefs());
  ShellDebugPrint("Shell version %s, options applied.\n", kShellVersion);
  if (!CreateMainWindow()) return FailStartUp("InitOS failed!\n", kRunStopApplication);
  if (EndRequestedDuringStartUp()) {
    run_state = kRunReleaseWindow;
    return;
  }
  if (!CreateGraphics()) {
    // The way down from here passes RepeatRun, which would otherwise build everything again after
    // a failure. The window failure above needs no such flag, as kRunStopApplication lies beyond
    // that check.
    quit = true;
    return FailStartUp("InitAPI failed!\n", kRunReleaseWindow);
  }
  if (EndRequestedDuringStartUp()) {
    run_state = kRunReleaseDevice;
    return;
  }
  // Must come before the application's CreateView, which initializes the game, so that the game
  // finds the device and the adapter's identity already in place.
  PublishDevice();
  if (!app->CreateView()) {
    quit = true;
    return FailStartUp("InitView failed!\n", kRunReleaseDevice);
  }
  // Set by the first run only; a repeated run goes on counting from the same moment.
  if (!render_start_tick) render_start_tick = platform::TickCount();
  run_state = EndRequestedDuringStartUp() ? kRunReleaseView : kRunFrame;
}

void ShellState::FailStartUp(const char* message, int release_from) {
  ShellDebugPrint("%s", message);
  Shell::ExitCode() = kFailureExitCode;
  run_state = release_from;
}

void ShellState::RunFrame() {
  DrawFrame();
  // Input reaches the listeners here, after the frame was drawn.
  DispatchMessages();
  TakeShellKeys();
  // A signal to end is answered as a closed window: at the end of the frame.
  if (platform::EndRequested()) quit = true;
  if (RunEnds()) {
    run_state = kRunReleaseView;
  } else {
    // Counted up last, so that the capture range, the capture's file name and the frame limit all
    // see the number of the frame just drawn.
    ++prefs().frame_number;
  }
}

// A frame ends in one of three ways: skipped because the device is not usable, drawn and
// presented, or found unchanged by DoFrame. The last has no present to hold the loop back, so the
// platform waits instead; without that the loop would spin.
void ShellState::DrawFrame() {
  if (CheckDevice()) return;
  if (app->DoFrame()) {
    Present();
  } else {
    ++unpresented_frames_;
    platform_.WaitAfterUnpresentedFrame();
  }
}

void ShellState::TakeShellKeys() {
  // The key and the range share one if chain, so a frame is captured at most once even when both
  // ask for it. Both ends of the range count: 10 to 12 captures three frames.
  if (pending_shell_key == kShellKeyCapture) {
    pending_shell_key = kShellKeyNone;
    CaptureFrame();
  } else if (prefs().frame_number >= prefs().capture_first &&
             prefs().frame_number <= prefs().capture_last) {
    CaptureFrame();
  }
  if (pending_shell_key == kShellKeyQuit) {
    pending_shell_key = kShellKeyNone;
    quit = true;
  }
}

// A negative limit means no limit. With quit_after_frame at 2, frame 1 goes on because 2 > 1, and
// frame 2 ends the run after it was drawn. Time is in seconds: 5000 ticks of a millisecond become
// 5.0.
bool ShellState::RunEnds() {
  const platform::ShellPrefs& options = prefs();
  const float seconds =
      static_cast<float>(platform::TickCount() - render_start_tick.value_or(0)) * 0.001f;
  const bool frames_left =
      options.quit_after_frame < 0 || options.quit_after_frame > options.frame_number;
  const bool time_left = options.quit_after_time < 0.0f || options.quit_after_time > seconds;
  return quit || !frames_left || !time_left;
}

// Only a run that ended by its frame or time limit is repeated. The count is of extra runs: 2
// gives three runs in all.
bool ShellState::RepeatRun() {
  if (quit || prefs().repeat_count <= 0) return false;
  --prefs().repeat_count;
  run_state = kRunCreateView;
  return true;
}

// The message box needs both the message and the application's name, so the two are cleared only
// after it was shown.
void ShellState::Exit() {
  run_state = kRunExit;
  ShowExitMessage();
  ReportTiming();
  prefs().exit_message.clear();
  prefs().app_name.clear();
}

bool ShellState::EndRequestedDuringStartUp() {
  if (!platform::EndRequested()) return false;
  // What start-up built so far is undone in order; the run ends as a quit does, and no repeat
  // count brings it back.
  quit = true;
  return true;
}

// Prefs and the window record change only when the platform reports success. Fullscreen may give
// another size than the one asked for, so that size is copied back into prefs; the position is
// replaced by the one the platform returns.
bool ShellState::CreateMainWindow() {
  platform::ShellPrefs& options = prefs();
  platform::WindowOptions window_options;
  window_options.title = options.app_name + " - Build " + kShellVersion;
  window_options.x = options.pos_x;
  window_options.y = options.pos_y;
  window_options.width = options.width;
  window_options.height = options.height;
  window_options.fullscreen = options.fullscreen != 0;
  window_options.centre = options.centre != 0;

  WindowRecord record;
  int screen_x = 0;
  int screen_y = 0;
  std::string splash =
      LocateStartupFile(SplashImageName(CurrentDisplayMode().width, CurrentDisplayMode().height));
  if (!platform_.CreateMainWindow(window_options, splash, &record, &screen_x, &screen_y))
    return false;
  window = record;
  window_exists = true;
  if (record.fullscreen != 0) {
    options.width = record.width;
    options.height = record.height;
  }
  options.pos_x = screen_x;
  options.pos_y = screen_y;
  return true;
}

bool ShellState::CreateGraphics() {
  if (!CreateDirect3DDevice()) return false;
  // From here on kPaint messages no longer draw the splash, so this must wait until the device
  // really exists.
  device_exists = true;
  platform_.SetForeground();
  return true;
}

// Tries the requested presentation interval first and then kImmediate. present_parameters is left
// holding the set that worked, because CheckDevice passes the same set to every later reset.
bool ShellState::CreateDirect3DDevice() {
  const platform::gpu::AdapterFacts* facts = platform_.CreateDirect3D();
  if (facts == nullptr) {
    // Nothing else could tell the player why the game does not start.
    const std::string reason = platform_.MissingGraphicsReason();
    platform::MessageBox(std::string(kMissingGlText) + (reason.empty() ? "" : ": " + reason) +
                             ". Check game requirements.",
                         kMissingGlTitle, platform::kBoxOk);
    return false;
  }
  if (!platform_.GetAdapterDisplayMode()) return false;
  if (!platform_.CheckDeviceType()) return false;
  if (!platform::gpu::CheckAdapterCapabilities(*facts)) return false;

  platform::gpu::PresentParameters parameters;
  parameters.back_buffer_width = CurrentDisplayMode().width;
  parameters.back_buffer_height = CurrentDisplayMode().height;
  parameters.back_buffer_count = 2;
  parameters.multisample_type = CurrentMultisampleMode().samples;
  // Quality is an index below the level count: 4 levels give 3. The test keeps a count of 0 at 0
  // instead of subtracting from it.
  parameters.multisample_quality =
      CurrentMultisampleMode().quality_levels > 0 ? CurrentMultisampleMode().quality_levels - 1 : 0;
  parameters.windowed = FullscreenFlag() == 0;
  parameters.auto_depth_stencil = true;
  parameters.presentation_interval = platform::gpu::IntervalFromSwapInterval(prefs().swap_interval);
  present_parameters = parameters;

  if (platform_.CreateDevice(present_parameters) == platform::gpu::Result::kOk) return true;
  ShellDebugPrint("Could not create D3D device context with specified presentation interval: %d",
                  static_cast<int>(present_parameters.presentation_interval));
  present_parameters.presentation_interval = platform::gpu::PresentInterval::kImmediate;
  if (platform_.CreateDevice(present_parameters) == platform::gpu::Result::kOk) return true;
  platform::MessageBox("Could not create D3D device context... quiting game", "General Error",
                       platform::kBoxOk);
  return false;
}

// The platform owns the graphics objects, so the plain pointers in the link must be cleared with
// them. The scene flag is cleared too: left at 1, it would make DoFrame skip BeginScene on the
// next device.
void ShellState::ReleaseGraphics() {
  platform_.ReleaseGraphics();
  Shell::Link().d3d_device = nullptr;
  Shell::Link().d3d_object = nullptr;
  Shell::InScene() = 0;
  device_exists = false;
}

void ShellState::ReleaseWindow() {
  platform_.ReleaseWindow();
  window_exists = false;
}

// Only successful presents are counted and timed. The first one also fixes the start time for the
// timing report.
void ShellState::Present() {
  if (platform_.Present() == platform::gpu::Result::kOk) {
    last_present_ms_ = platform::MonotonicMilliseconds();
    if (presented_frames_++ == 0) first_present_ms_ = last_present_ms_;
    if (!frame_times_path_.empty()) present_times_.push_back(last_present_ms_);
    return;
  }
  // Back to the frame loop after one check, so messages keep flowing while the device is lost.
  if (Shell::Link().instance != nullptr && !quit) CheckDevice();
}

void ShellState::DispatchMessages() {
  platform_.DispatchMessages(*this);
}

void ShellState::PublishDevice() {
  Shell::Link().d3d_object = platform_.Direct3DObject();
  // The machine id names the display adapter, so it must be known before the game computes it.
  if (const platform::gpu::Direct3D* adapter = Shell::Link().d3d_object) {
    const platform::gpu::AdapterFacts& facts = adapter->Facts();
    SetDisplayAdapterInfo({facts.description, facts.vendor_id, facts.device_id});
  }
  Shell::Link().d3d_device = platform_.Device();
}

// Can be reached on several frames, but the flag lets the player see the box just once. The run
// then ends through the normal release chain with a failure code.
void ShellState::ReportDriverError() {
  if (!driver_error_reported_) {
    driver_error_reported_ = true;
    platform::MessageBox("Internal Driver Error ... Exiting", "Driver Error", platform::kBoxOk);
  }
  Shell::ExitCode() = kFailureExitCode;
  quit = true;
}

// True means the frame must be skipped. False means the device can draw, which includes the case
// where it was reset successfully just now.
bool ShellState::CheckDevice() {
  switch (platform_.TestCooperativeLevel()) {
    case platform::gpu::Result::kDeviceLost:
      platform_.Sleep(kLostDeviceWaitMs);
      return true;
    case platform::gpu::Result::kDriverInternalError:
      ReportDriverError();
      return true;
    case platform::gpu::Result::kDeviceNotReset: {
      // The game drops its device objects once per loss, however many resets it takes.
      if (!device_lost_sent_) app->OnDeviceLost();
      device_lost_sent_ = true;
      if (platform_.ResetDevice(present_parameters) == platform::gpu::Result::kOk) {
        failed_resets_ = 0;
        device_lost_sent_ = false;
        app->OnDeviceReset();
        return false;
      }
      // A failed reset leaves nothing to draw with: skip the frame, and give up when it keeps
      // failing rather than retrying for ever.
      if (++failed_resets_ >= kMaxFailedResets) {
        ReportDriverError();
      } else {
        platform_.Sleep(kLostDeviceWaitMs);
      }
      return true;
    }
    default:
      return false;
  }
}

void ShellState::SetQuitFlag() {
  quit = true;
}

void ShellState::RestorePresentParameters(const platform::gpu::PresentParameters& previous) {
  present_parameters = previous;
  if (platform_.ResetDevice(present_parameters) == platform::gpu::Result::kOk) return;
  // The device stays unreset: the next frame's device check retries these settings and gives
  // up as it does on any reset that keeps failing.
  ShellDebugPrint("The device did not take its previous settings back.\n");
}

// An unsupported sample count is refused before anything changes. Otherwise the highest quality is
// taken: 4 levels give 3, while no multisampling or no levels gives 0.
bool ShellState::ResetMultisample(uint32_t samples) {
  std::optional<uint32_t> levels = platform_.CheckDeviceMultiSampleType(samples);
  if (!levels) return false;
  const platform::gpu::PresentParameters previous = present_parameters;
  present_parameters.multisample_type = samples;
  present_parameters.multisample_quality = samples == 0 || *levels == 0 ? 0 : *levels - 1;
  if (platform_.ResetDevice(present_parameters) == platform::gpu::Result::kOk) return true;
  // Keep the setting that works, so that the per-frame reset does not retry the one that failed.
  RestorePresentParameters(previous);
  return false;
}

// The shared display mode and fullscreen flag change only after the device has accepted the new
// settings, so a refusal leaves them describing what is still in use.
bool ShellState::ResetDisplayMode(uint32_t width, uint32_t height, bool fullscreen) {
  const platform::gpu::PresentParameters previous = present_parameters;
  present_parameters.back_buffer_width = width;
  present_parameters.back_buffer_height = height;
  present_parameters.windowed = !fullscreen;
  if (platform_.ResetDevice(present_parameters) != platform::gpu::Result::kOk) {
    RestorePresentParameters(previous);
    return false;
  }
  if (fullscreen) {
    CurrentDisplayMode() = DesktopDisplayMode();
  } else if (std::optional<DisplayMode> mode = FindDisplayMode(width, height)) {
    CurrentDisplayMode() = *mode;
  }
  FullscreenFlag() = fullscreen ? 1 : 0;
  return true;
}

// A request that matches the record succeeds without touching the window. Otherwise the record
// holds the new values while the platform applies them, and gets all its old ones back on failure.
bool ShellState::ResizeMainWindow(uint32_t width, uint32_t height, bool fullscreen) {
  const auto new_width = static_cast<int>(width);
  const auto new_height = static_cast<int>(height);
  const uint8_t new_fullscreen = fullscreen ? 1 : 0;
  if (window.width == new_width && window.height == new_height &&
      window.fullscreen == new_fullscreen)
    return true;
  const WindowRecord previous = window;
  window.width = new_width;
  window.height = new_height;
  window.fullscreen = new_fullscreen;
  if (!window_exists || !platform_.ApplyWindowMode(fullscreen, new_width, new_height)) {
    window = previous;
    return false;
  }
  return true;
}

// Runs inside DispatchMessages, after the frame was drawn, so input noted here is seen by the next
// frame. A close request only sets quit, which RunEnds reads later in the same frame.
void ShellState::OnMessage(const platform::WindowMessage& message) {
  using platform::MessageKind;
  PointerHost& pointer = platform_.Pointer();
  switch (message.kind) {
    case MessageKind::kSize:
      if (message.size == platform::SizeKind::kRestored)
        Shell::PostAppCommand(kCommandWindowRestored);
      if (message.size == platform::SizeKind::kMinimized)
        Shell::PostAppCommand(kCommandWindowMinimised);
      break;
    case MessageKind::kSetFocus:
      focus = 1;
      break;
    case MessageKind::kKillFocus:
      focus = 0;
      break;
    case MessageKind::kPaint:
      // Once the device draws, every frame repaints the window.
      if (!device_exists) platform_.PaintSplash();
      break;
    case MessageKind::kClose:
      quit = true;
      break;
    case MessageKind::kKeyDown:
    case MessageKind::kSysKeyDown: {
      // A new key press drops a shell key still waiting. This comes before the dispatch so that a
      // shell key set during it is kept.
      pending_shell_key = kShellKeyNone;
      DispatchKeyDown(message.key);
      // A key press is also passed on as a character event with character 0 and a key code,
      // whereas kChar passes the character with code 0. Keys above 255 are not translated and send
      // code 0; Escape and kAbntC1 send no such event.
      if (message.key != platform::vk::kEscape && message.key != platform::vk::kAbntC1) {
        DispatchChar(0, message.key > 255 ? 0 : VirtualKeyToKeyCode(message.key));
      }
      break;
    }
    case MessageKind::kKeyUp:
    case MessageKind::kSysKeyUp:
      DispatchKeyUp(message.key);
      break;
    case MessageKind::kChar:
      DispatchChar(message.character, 0);
      break;
    case MessageKind::kMouseMove:
      OnMouseMove(pointer, message.x, message.y);
      break;
    case MessageKind::kLButtonDown:
      OnMouseButtonDown(pointer, PressCode(PointerButton::kLeft), message.x, message.y);
      break;
    case MessageKind::kRButtonDown:
      OnMouseButtonDown(pointer, PressCode(PointerButton::kRight), message.x, message.y);
      break;
    case MessageKind::kMButtonDown:
      OnMouseButtonDown(pointer, kMiddleButtonCode, message.x, message.y);
      break;
    case MessageKind::kLButtonUp:
      OnMouseButtonUp(pointer, kLeftEnded, message.x, message.y);
      break;
    case MessageKind::kRButtonUp:
      OnMouseButtonUp(pointer, kRightEnded, message.x, message.y);
      break;
    case MessageKind::kMButtonUp:
      OnMouseButtonUp(pointer, kMiddleButtonCode, message.x, message.y);
      break;
    case MessageKind::kMouseWheel:
      OnMouseWheel(message.wheel_delta);
      break;
  }
}

void ShellState::SetExitMessage(const char* message) {
  // A capture range fails frame after frame alike: each frame has its own line, the message
  // only the first time.
  if (prefs().exit_message == message) return;
  prefs().exit_message = message;
  ShellDebugPrint("Exit message has been set to: \"%s\".\n", message);
}

// Takes its size from the window record, at 3 bytes a pixel: 800x600 needs 1,440,000 bytes. The
// factors are widened before multiplying, so a large window cannot overflow an int. An empty
// window or a failed allocation leaves pixels null and is reported like a failed read.
void ShellState::CaptureFrame() {
  const int width = window.width;
  const int height = window.height;
  std::unique_ptr<uint8_t[]> pixels;
  if (width > 0 && height > 0) {
    pixels.reset(
        new (std::nothrow)
            uint8_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3]);
  }
  if (!pixels || !platform_.ReadFrame(width, height, pixels.get())) {
    ShellDebugPrint("Frame %d not captured: its %dx%d pixels could not be read\n",
                    prefs().frame_number, width, height);
    SetExitMessage("Screen capture failed.\n");
    return;
  }
  std::string path = platform::CaptureFileName(write_path, prefs().app_name, prefs().frame_number);
  if (!platform::WriteBitmapFile(path, width, height, pixels.get())) {
    ShellDebugPrint("Frame capture %s not written: %s\n", path.c_str(), std::strerror(errno));
    SetExitMessage("Screen-shot save failed.\n");
    // A capture run that lost frames must not look like one that made them all.
    Shell::ExitCode() = kFailureExitCode;
  }
}

void ShellState::ShowExitMessage() {
  const platform::ShellPrefs& options = prefs();
  if (options.exit_message.empty() || options.app_name.empty()) return;
  platform::MessageBox(options.exit_message, options.app_name, platform::kBoxIconInformation);
}

// Writes two independent reports: the list of present times if a path was given, and the summary
// line if timing was requested. Without a single present there is no start time, so no summary is
// printed. Ninety presented and ten unchanged frames print frames=100; frames skipped for a lost
// device are in neither count.
void ShellState::ReportTiming() {
  if (!frame_times_path_.empty()) {
    // One monotonic millisecond time a line, for measuring runs to cut into phases.
    if (std::FILE* file = std::fopen(frame_times_path_.c_str(), "w")) {
      for (uint64_t time : present_times_)
        std::fprintf(file, "%llu\n", static_cast<unsigned long long>(time));
      std::fclose(file);
    }
  }
  if (!TimingRequested() || presented_frames_ == 0) return;
  // Monotonic milliseconds, comparable with a launcher's clock: start-up ends at the first
  // present, the loop runs from there to the last one. Frames that changed nothing on screen
  // count as frames but were not presented.
  ShellDebugPrint("timing: first-present-ms=%llu last-present-ms=%llu presented=%d frames=%d\n",
                  static_cast<unsigned long long>(first_present_ms_),
                  static_cast<unsigned long long>(last_present_ms_), presented_frames_,
                  presented_frames_ + unpresented_frames_);
}

// Arguments must be set before the first Step, which parses them. The application is destroyed
// before the exit code is read, and while the state and the platform it may use still exist.
// Returns -1, with nothing started, if the application object cannot be allocated.
int RunShell(std::vector<std::string> arguments, ShellPlatform& platform, EngineHooks hooks) {
  ShellState state(platform);
  std::unique_ptr<ShellApp> app(new (std::nothrow) ShellApp(std::move(hooks)));
  if (!app) return -1;
  state.Init(app.get());
  state.command_line.SetArguments(std::move(arguments));
  while (state.Step()) {
  }
  app.reset();
  return Shell::ExitCode();
}
