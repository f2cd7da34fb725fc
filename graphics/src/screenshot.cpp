/*
 * Saves the picture on screen as a TGA file, read from either the back buffer or the presented
 * frame. The first CaptureScreen call times both ways, including the file writing, and keeps the
 * faster one in function_ for later calls. Each way is a grab function that fills a Frame, which
 * WriteFrame then stores. SaveScreenshot sits on top: it turns a UTF-16 title into a file name,
 * creates the folder and starts the capture.
 */
#include "graphics/screenshot.h"

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "core/clocks.h"
#include "core/diagnostics.h"
#include "core/files.h"
#include "core/shell_link.h"
#include "core/strings.h"
#include "platform/folders.h"
#include "platform/gpu.h"
#include "platform/gpu/frame_reads.h"
#include "platform/image.h"

namespace Graphics {
namespace {

// One captured image: BGRA8 rows, bottom row first, as GL reads them.
struct Frame {
  std::unique_ptr<uint8_t[]> bgra;
  int width = 0;
  int height = 0;

  // Fails on an empty size, such as that of a window without an area, and on lack of memory: the
  // non-throwing new gives null instead of an exception.
  bool Allocate(int frame_width, int frame_height) {
    if (frame_width <= 0 || frame_height <= 0) return false;
    width = frame_width;
    height = frame_height;
    bgra.reset(new (std::nothrow) uint8_t[Bytes()]);
    return bgra != nullptr;
  }
  std::size_t Bytes() const {
    // Widened before multiplying, so that a large frame does not overflow int.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  }
};

bool GrabBackBuffer(Frame* frame) {
  platform::gpu::Device* device = Shell::D3DDevice();
  if (device == nullptr || Shell::D3DObject() == nullptr) return false;
  const platform::gpu::PresentParameters& parameters = device->Parameters();
  if (!frame->Allocate(static_cast<int>(parameters.back_buffer_width),
                       static_cast<int>(parameters.back_buffer_height))) {
    return false;
  }
  return device->Reads().BackBuffer(frame->bgra.get());
}

bool GrabFrontBuffer(Frame* frame) {
  platform::gpu::Device* device = Shell::D3DDevice();
  if (device == nullptr) return false;
  int width = 0;
  int height = 0;
  // The size comes from the presented frame and not from the device parameters, and the read below
  // asks for exactly that size.
  device->Reads().PresentSize(&width, &height);
  if (!frame->Allocate(width, height)) return false;
  return device->Reads().FrameBgra(width, height, frame->bgra.get());
}

bool WriteFrame(const std::string& path, Frame& frame) {
  // The back buffer has no alpha of its own: whatever blending left there must not show
  // through in a picture viewer.
  uint8_t* pixels = frame.bgra.get();
  // Starts at the fourth byte of the first pixel and moves by whole pixels, so colour stays
  // untouched. This changes the caller's frame in place.
  for (std::size_t i = 3; i < frame.Bytes(); i += 4) pixels[i] = 0xFF;
  platform::BgraRows rows;
  rows.pixels = pixels;
  rows.width = static_cast<uint32_t>(frame.width);
  rows.height = static_cast<uint32_t>(frame.height);
  rows.pitch = static_cast<std::size_t>(frame.width) * 4;
  // The rows are handed over in GL order and marked as such, so nothing has to be flipped here.
  rows.bottom_up = true;
  std::string error;
  if (platform::WriteTgaFile(path, rows, platform::TgaDepth::Bgra32, &error)) return true;
  LOG_HERE("Screenshot not saved: %s", error.c_str());
  return false;
}

bool Capture(bool (*grab)(Frame*), const std::string& path) {
  // The frame lives for this one call only, and && keeps a failed grab from being written.
  Frame frame;
  return grab(&frame) && WriteFrame(path, frame);
}

std::string InPicturesFolder(const std::string& name) {
  // Screenshot names start with their folder's "/": one separator is enough.
  return GetPicturesFolder() + (name.starts_with('/') ? "" : "/") + name;
}

// A folder of our own for the test captures, deleted with everything in it when done.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "zanthelo-capture-XXXXXX").string();
    // mkdtemp replaces the X characters in the pattern itself, so pattern holds the real path
    // afterwards. On failure path_ stays empty, which is what Made and the destructor test.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code error;
    // The form with an error code is used because an exception must not leave a destructor.
    std::filesystem::remove_all(path_, error);
  }
  // A copy would delete the same folder a second time, perhaps while the other object still uses
  // it.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Refuses control characters, including DEL and the range 0x80 to 0x9F, as well as path separators
// and the characters Windows does not allow in file names.
bool IsRefusedInFileName(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

// A missing time means that the method failed. With equal times the front buffer wins, as the
// comparison is strict.
CaptureMethod ChooseCaptureMethod(std::optional<int64_t> back_buffer_ms,
                                  std::optional<int64_t> front_buffer_ms) {
  if (!back_buffer_ms && !front_buffer_ms) return CaptureMethod::kNone;
  if (!front_buffer_ms) return CaptureMethod::kBackBuffer;
  if (!back_buffer_ms) return CaptureMethod::kFrontBuffer;
  return *back_buffer_ms < *front_buffer_ms ? CaptureMethod::kBackBuffer
                                            : CaptureMethod::kFrontBuffer;
}

bool ScreenCapture::SaveBackBuffer(const std::string& path) {
  return Capture(GrabBackBuffer, path);
}

bool ScreenCapture::SaveFrontBuffer(const std::string& path) {
  return Capture(GrabFrontBuffer, path);
}

bool ScreenCapture::CaptureBackBuffer(const std::string& name, bool /*flag*/) {
  return SaveBackBuffer(InPicturesFolder(name));
}

bool ScreenCapture::CaptureFrontBuffer(const std::string& name, bool /*flag*/) {
  return SaveFrontBuffer(InPicturesFolder(name));
}

void ScreenCapture::SelectCaptureMethod() {
  // The test files go to a folder of our own: the player's pictures stay as they were.
  TemporaryFolder folder;
  const std::string test_path = folder.Path() + "/" + kCaptureTestFile;
  // Gives the time for allocating, reading and writing one frame, or no value when a step fails,
  // so a broken method cannot win by failing quickly.
  auto time_capture = [&](bool (*grab)(Frame*)) -> std::optional<int64_t> {
    MillisecondTimer timer;
    timer.Restart();
    Frame frame;
    if (!grab(&frame)) return std::nullopt;
    // Without a temporary folder the reads alone are timed: the file writing is the same for both.
    if (folder.Made() && !WriteFrame(test_path, frame)) return std::nullopt;
    return timer.Elapsed();
  };
  // Set whatever the outcome, so CaptureScreen does not repeat the test after both methods have
  // failed.
  selected_ = true;
  front_buffer_test_ms_ = time_capture(GrabFrontBuffer);
  back_buffer_test_ms_ = time_capture(GrabBackBuffer);

  method_ = ChooseCaptureMethod(back_buffer_test_ms_, front_buffer_test_ms_);
  switch (method_) {
    case CaptureMethod::kBackBuffer:
      function_ = &ScreenCapture::CaptureBackBuffer;
      break;
    case CaptureMethod::kFrontBuffer:
      function_ = &ScreenCapture::CaptureFrontBuffer;
      break;
    case CaptureMethod::kNone:
      // CaptureScreen takes a null function as "no method works" and returns false.
      function_ = nullptr;
      break;
  }
}

bool ScreenCapture::CaptureScreen(const std::string& name) {
  if (!selected_) SelectCaptureMethod();
  if (function_ == nullptr) return false;
  return (this->*function_)(name, false);
}

// Converts to UTF-8 one code point at a time, replacing what a file name cannot hold. An empty
// title gives an empty result.
std::string ScreenshotFileTitle(std::u16string_view title) {
  std::string out;
  for (std::size_t i = 0; i < title.size(); ++i) {
    char32_t c = title[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < title.size() && title[i + 1] >= 0xDC00 &&
        title[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra increment skips the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (title[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Half a pair on its own has no valid UTF-8 form, so the replacement character stands in for
      // it.
      c = 0xFFFD;
    }
    // A leading dot would hide the file on Unix systems; dots further on are kept.
    if (IsRefusedInFileName(c) || (out.empty() && c == '.')) c = '_';
    std::string encoded;
    AppendUtf8(encoded, c);
    // The limit counts bytes, and checking before appending means that a multi-byte character is
    // never cut in two.
    if (out.size() + encoded.size() > kMaxScreenshotTitleBytes) break;
    out += encoded;
  }
  return out;
}

std::string MakeScreenshotName(std::u16string_view title) {
  return MakeTimestampedFileName(kScreenshotFolder + ScreenshotFileTitle(title) + " .tga");
}

bool SaveScreenshot(ScreenCapture& capture, std::u16string_view title) {
  std::string folder = GetPicturesFolder() + kScreenshotFolder;
  folder.pop_back();
  // A folder that cannot be made still gets the attempt: the capture reports its own failure.
  static_cast<void>(platform::CreateFolders(folder));
  return capture.CaptureScreen(MakeScreenshotName(title));
}

}  // namespace Graphics
