#pragma once
// The shell's per-process record and its run machine: start-up (application, window, device,
// view), the frame loop with present, message dispatch, frame capture and the quit checks, and
// shut-down in reverse order. Also the window procedure and the device layer's operations.
// Main thread only.

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell_app.h"
#include "app/shell_platform.h"
#include "core/shell_link.h"
#include "platform/gpu.h"
#include "platform/shell.h"
#include "platform/window.h"

// The version the window title names.
inline constexpr const char* kShellVersion = "2.06.26.0649";
inline constexpr const char* kOptionsFileName = "PVRShellCL.txt";
inline constexpr const char* kWindowTitle = "Zanthelo";

enum RunState : int {
  kRunStartApplication = 0,
  kRunCreateView = 1,
  kRunFrame = 2,
  kRunReleaseView = 3,
  kRunReleaseDevice = 4,
  kRunReleaseWindow = 5,
  kRunStopApplication = 6,
  kRunExit = 7,
};

// Pending shell keys.
inline constexpr int kShellKeyNone = 6;
inline constexpr int kShellKeyQuit = 7;
inline constexpr int kShellKeyCapture = 10;

// The exit code of a run that could not start (no file system, pool, window, device or view) or
// that ended because the device failed.
inline constexpr int kFailureExitCode = 1;

// The box that refuses a driver without an OpenGL 3.3 core context.
inline constexpr const char* kMissingGlTitle = "Requirement Error";
inline constexpr const char* kMissingGlText = "OpenGL 3.3 Core Profile Not Supported";

// The splash image for a display mode: "Default.png" for 4:3 and 5:3, else "DefaultHD.png".
std::string SplashImageName(uint32_t mode_width, uint32_t mode_height);

// Debug text through the debugger output, cut at 1,023 characters.
void ShellDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

class ShellState final : public platform::MessageHandler, public Shell::Host {
 public:
  explicit ShellState(ShellPlatform& platform);
  // Leaves the shell link when it still names this state; a device never released takes its
  // back-buffer size with it.
  ~ShellState() override;
  ShellState(const ShellState&) = delete;
  ShellState& operator=(const ShellState&) = delete;

  // Takes the application to drive (not owned; it outlives the run).
  void Init(PVRShell* app);
  // The window record, the pointer state, the program's name and folder.
  void InitPlatform();
  // One step of the run machine; false once the run is over.
  bool Step();

  // The device layer.
  bool CreateMainWindow();
  bool CreateGraphics();
  void ReleaseGraphics();
  void ReleaseWindow();
  void Present();
  void DispatchMessages();
  // Tests the device at the start of every frame and after a failed present; true means skip
  // the frame (lost, being reset without success, or the driver failed). A reset is framed by
  // the application's device-lost and device-reset calls.
  bool CheckDevice();

  // Shell::Host, for the application's screens while it runs (from start to stop).
  void SetQuitFlag() override;
  bool ResetMultisample(uint32_t samples) override;
  bool ResetDisplayMode(uint32_t width, uint32_t height, bool fullscreen) override;
  bool ResizeMainWindow(uint32_t width, uint32_t height, bool fullscreen) override;

  // Consecutive failed resets after which the device counts as broken for good.
  static constexpr int kMaxFailedResets = 10;
  // Wait of a frame while the device is lost.
  static constexpr uint32_t kLostDeviceWaitMs = 20;

  // The window procedure.
  void OnMessage(const platform::WindowMessage& message) override;

  ShellPlatform& platform() { return platform_; }
  platform::ShellPrefs& prefs();

  platform::gpu::PresentParameters present_parameters;
  WindowRecord window;
  bool window_exists = false;
  bool device_exists = false;
  uint8_t focus = 0;
  PVRShell* app = nullptr;
  platform::CommandLine command_line;
  bool quit = false;
  int run_state = kRunStartApplication;
  int pending_shell_key = kShellKeyNone;
  uint32_t start_tick = 0;
  std::string read_path;
  std::string write_path;
  std::optional<uint32_t> render_start_tick;

 private:
  // Publishes window and device in the shell link before the application's view is made.
  // The run machine's steps.
  void StartApplication();
  // Display settings and the option record's window defaults from them.
  void InitDisplay();
  // The options file beside the program, else the one in the write folder.
  void ReadOptionsFile();
  void CreateView();
  // A start-up step failed: the run fails, and is undone from the given release state on.
  void FailStartUp(const char* message, int release_from);
  // One frame: drawn (unless the device says skip), input dispatched, shell keys taken, and the
  // run ended when asked or when the option limits are reached.
  void RunFrame();
  void DrawFrame();
  void TakeShellKeys();
  // Quit, or the frame or time limit of the options reached.
  bool RunEnds();
  // Whether another run follows the one just released (not after a quit).
  bool RepeatRun();
  void Exit();
  // After a refused reset: the settings that worked, reset to again.
  void RestorePresentParameters(const platform::gpu::PresentParameters& previous);
  void PublishDevice();
  void ReportDriverError();
  bool CreateDirect3DDevice();
  // True when a signal asked the game to end; sets the quit flag.
  bool EndRequestedDuringStartUp();
  void CaptureFrame();
  void SetExitMessage(const char* message);
  void ShowExitMessage();
  void ReportTiming();

  ShellPlatform& platform_;
  platform::ShellPrefs prefs_;
  int failed_resets_ = 0;
  bool device_lost_sent_ = false;
  bool driver_error_reported_ = false;
  uint64_t first_present_ms_ = 0;
  uint64_t last_present_ms_ = 0;
  int presented_frames_ = 0;
  int unpresented_frames_ = 0;  // the game found nothing changed
  // Every present's time, kept only when ZANTHELO_FRAME_TIMES names a file for them.
  std::vector<uint64_t> present_times_;
  std::string frame_times_path_;
};

// The program: runs the shell over the platform until it ends; answers the exit code.
int RunShell(std::vector<std::string> arguments, ShellPlatform& platform, EngineHooks hooks);
