// Feeds arbitrary camera frames to the frame conversion: the first bytes choose the format, the
// size and the row stride a driver would report, the rest is the frame. The output buffer is
// exactly the size the mode asks for, so AddressSanitizer catches any write past it.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/video_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 5;
  if (size < kHeader) return 0;
  constexpr uint32_t kFormats[] = {platform::capture::kFormatYuyv, platform::capture::kFormatMjpeg,
                                   platform::capture::kFormatJpeg, platform::capture::kFormatRgb24,
                                   platform::capture::kFormatBgr24};
  platform::capture::CaptureMode mode;
  mode.fourcc = kFormats[data[0] % 5];
  // Small sizes keep each run fast; 0 is allowed and must be refused.
  mode.width = data[1] % 97;
  mode.height = data[2] % 73;
  const size_t stride = static_cast<size_t>(data[3]) | static_cast<size_t>(data[4] & 3) << 8;
  std::vector<uint8_t> out(static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height) * 3);
  // Refused or converted alike, what is checked is that nothing is read or written out of bounds.
  [[maybe_unused]] const bool converted = platform::capture::ConvertFrame(
      mode, std::span<const uint8_t>(data + kHeader, size - kHeader), stride, out.data());
  return 0;
}
