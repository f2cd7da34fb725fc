#pragma once
// Webcam capture on Video4Linux2: the cameras under /dev, the capture modes they offer, the
// choice of the mode closest to a wanted size, the conversion of what a camera sends into 24-bit
// frames (bytes B, G, R, bottom row first) and one capture thread per running camera. The head
// tracker sees cameras only through CaptureSource, so tests put their own frames in place of one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::capture {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// The pixel formats a camera may send that we convert.
inline constexpr uint32_t kFormatYuyv = FourCC('Y', 'U', 'Y', 'V');   // 4:2:2, Y0 U Y1 V
inline constexpr uint32_t kFormatMjpeg = FourCC('M', 'J', 'P', 'G');  // one JPEG per frame
inline constexpr uint32_t kFormatJpeg = FourCC('J', 'P', 'E', 'G');
inline constexpr uint32_t kFormatRgb24 = FourCC('R', 'G', 'B', '3');  // bytes R, G, B
inline constexpr uint32_t kFormatBgr24 = FourCC('B', 'G', 'R', '3');  // bytes B, G, R

// Frames larger than this are refused, whatever a driver claims.
inline constexpr int32_t kMaxFrameEdge = 8192;

// One pixel format at one frame size.
struct CaptureMode {
  uint32_t fourcc = 0;
  int32_t width = 0;
  int32_t height = 0;
};

bool CanConvert(uint32_t fourcc);

// The mode closest to the wanted size: score |wanted height - height| + |wanted width - width|,
// the first of equal scores wins. Modes of a format we cannot convert, or of a size outside
// 1..kMaxFrameEdge, are passed over. -1 when none is left.
int ChooseCaptureMode(std::span<const CaptureMode> modes, int32_t wanted_width,
                      int32_t wanted_height);

// Converts one frame of the mode's format and size into out (width * height * 3 bytes, B, G, R,
// bottom row first). stride is the driver's bytes per row for uncompressed formats (0 or too
// small: packed rows). False, out partly written, when the frame holds too few bytes for its
// size, or a compressed frame does not decode or decodes to another size. Any thread.
[[nodiscard]] bool ConvertFrame(const CaptureMode& mode, std::span<const uint8_t> frame,
                                size_t stride, uint8_t* out);

// One converted frame (width * height * 3 bytes), on the camera's capture thread. The bytes are
// valid only during the call.
using FrameCallback =
    std::function<void(const uint8_t* bgr, size_t length, int32_t width, int32_t height)>;
// Told once, on the capture thread, when the camera stops delivering for good (unplugged, read
// errors); the thread then ends by itself.
using LostCallback = std::function<void()>;

// One camera.
class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  virtual std::string Name() const = 0;
  // The modes the camera offers, in its own order; empty when it lists none.
  virtual std::vector<CaptureMode> Modes() = 0;
  // The mode the camera is set to now; a zero size when it cannot tell.
  virtual CaptureMode CurrentMode() = 0;
  // Asks for the mode. True with the mode the camera will deliver (the camera may change the
  // size) in applied; false when the camera refuses or would send a format we cannot convert.
  [[nodiscard]] virtual bool SetMode(const CaptureMode& wanted, CaptureMode* applied) = 0;
  // Starts delivering frames on the source's own thread; false when it cannot start.
  [[nodiscard]] virtual bool Start(FrameCallback frames, LostCallback lost) = 0;
  // Stops delivering and joins the thread: no callback runs after it returns. Safe when stopped.
  virtual void Stop() = 0;
};

// A "video<N>" device that could not be opened: its path and the errno of the open.
struct CameraOpenFailure {
  std::string path;
  int error = 0;
};

// Opens every "video<N>" under folder, in order of N, that captures video by streaming.
// Anything else there (other device kinds, plain files, devices in use) is passed over; the ones
// that could not even be opened are added to failures when it is given.
std::vector<std::unique_ptr<CaptureSource>> OpenV4l2Cameras(
    const std::string& folder = "/dev", std::vector<CameraOpenFailure>* failures = nullptr);

// One line for the log: the device, the system's reason and, when permission was refused, the
// usual cause (the user is not in the "video" group).
std::string DescribeCameraOpenFailure(const CameraOpenFailure& failure);

}  // namespace platform::capture
