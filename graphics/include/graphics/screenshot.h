#pragma once
// Screenshots: the game's image saved as a TGA file under the player's pictures folder. Two
// captures exist, the back buffer read back and the last presented image; which one is faster
// depends on the driver, so both are timed once, at the run's first screenshot, and the faster
// one is kept for the run. Every capture runs on the main thread, between frames, against the
// device the shell published.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Graphics {

// Which capture the device keeps (32-bit, as the device stores it).
enum class CaptureMethod : int32_t {
  kNone = 0,  // not chosen yet, or neither capture works
  kBackBuffer = 1,
  kFrontBuffer = 2,
};

// The capture to keep, from the test durations in milliseconds (empty: that test capture
// failed). The back buffer only when it was strictly faster; a capture that failed is never
// chosen while the other one works.
CaptureMethod ChooseCaptureMethod(std::optional<int64_t> back_buffer_ms,
                                  std::optional<int64_t> front_buffer_ms);

// The file name of the test captures, written into a folder of their own and deleted again.
inline constexpr const char* kCaptureTestFile = "TEMPORARY_TEST1.tga";

// The screenshot part of the graphics device: the two captures, the choice between them and
// the chosen capture. The device owns one; the choice waits for the first screenshot, so that a
// run without one never pays for the test captures (two full reads and files).
class ScreenCapture {
 public:
  using CaptureFunction = bool (ScreenCapture::*)(const std::string& name, bool flag);

  // The resolved back buffer, at its own size, saved as GetPicturesFolder() + "/" + name (a
  // 32-bit TGA, alpha 255). True when the file was written; a failed capture leaves no file.
  // flag is accepted and ignored.
  bool CaptureBackBuffer(const std::string& name, bool flag);
  // The last presented image, as the window shows it (stretched to the window's drawable size),
  // saved like CaptureBackBuffer. It is read from the resolved frame, which without
  // multisampling is the back buffer itself: between frames, where the game takes its
  // screenshots, that is the image on screen. The window manager's frame is not ours to read.
  bool CaptureFrontBuffer(const std::string& name, bool flag);

  // Times one test capture of each kind (front first) into a temporary folder, which is deleted
  // again, and keeps the faster capture. The player's pictures folder is not touched.
  void SelectCaptureMethod();

  // The chosen capture with flag false, choosing first when no choice was made yet; false when
  // neither capture works.
  bool CaptureScreen(const std::string& name);

  CaptureMethod Method() const { return method_; }
  // The chosen capture as a member to call with (name, flag); null when none was chosen.
  CaptureFunction Function() const { return function_; }
  // Milliseconds of the test captures; empty when that capture failed or did not run.
  std::optional<int64_t> BackBufferTestDuration() const { return back_buffer_test_ms_; }
  std::optional<int64_t> FrontBufferTestDuration() const { return front_buffer_test_ms_; }

  // The two captures to a full path, as the pictures-folder forms and the test captures use.
  [[nodiscard]] static bool SaveBackBuffer(const std::string& path);
  [[nodiscard]] static bool SaveFrontBuffer(const std::string& path);

 private:
  CaptureMethod method_ = CaptureMethod::kNone;
  CaptureFunction function_ = nullptr;
  bool selected_ = false;
  std::optional<int64_t> back_buffer_test_ms_;
  std::optional<int64_t> front_buffer_test_ms_;
};

// The folder of the game's screenshots under the pictures folder.
inline constexpr const char* kScreenshotFolder = "/Zanthelo/";
// Longest title part of a screenshot name in bytes, so that the name with its millisecond
// counter and extension stays within the 255 bytes a file name may have.
inline constexpr std::size_t kMaxScreenshotTitleBytes = 200;

// A translated title as part of a file name: UTF-8, with every character a file name cannot
// hold on the player's disks replaced by '_' ('/', '\\', NUL and the other control characters,
// and the ':', '*', '?', '"', '<', '>', '|' that other file systems refuse), a leading '.'
// (which would hide the file) likewise, broken UTF-16 as U+FFFD, cut to
// kMaxScreenshotTitleBytes on a character boundary.
std::string ScreenshotFileTitle(std::u16string_view title);

// The pictures-folder name of a screenshot: kScreenshotFolder, the title made safe, then " ",
// the millisecond clock and ".tga" ("/Zanthelo/Gravity Switch 81234567.tga").
std::string MakeScreenshotName(std::u16string_view title);

// The game's screenshot of a running game: the screenshot folder is created when missing (a
// failure there lets the capture report its own), then the chosen capture saves the image under
// MakeScreenshotName(title). True when the file was written.
[[nodiscard]] bool SaveScreenshot(ScreenCapture& capture, std::u16string_view title);

}  // namespace Graphics
