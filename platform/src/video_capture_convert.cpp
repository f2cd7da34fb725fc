/*
 * Picks a camera mode and turns the camera's frames into tightly packed rows of three bytes per
 * pixel, bottom row first. ConvertFrame checks the mode and the input length, then sends JPEG data
 * through the image decoder and raw formats through a row converter. CanConvert is the list of
 * accepted formats, and ChooseCaptureMode uses it so that it won't pick a mode ConvertFrame would
 * refuse.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/image.h"
#include "platform/video_capture.h"

namespace platform::capture {

namespace {

bool UsableSize(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxFrameEdge && height <= kMaxFrameEdge;
}

uint8_t Clamp8(int32_t value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Rows of the input that hold at least row_bytes each, the last one possibly without padding.
bool HoldsRows(std::span<const uint8_t> frame, size_t stride, size_t row_bytes, int32_t rows) {
  // The row count must be at least 1, which UsableSize has checked. Two rows of 6 bytes at a
  // stride of 8 need 8 + 6 = 14 bytes, not 16.
  return frame.size() >= stride * static_cast<size_t>(rows - 1) + row_bytes;
}

// Video range BT.601, as webcams send it.
void YuvToBgr(int32_t y, int32_t u, int32_t v, uint8_t* out) {
  // Fixed point scaled by 256, with 128 added for rounding. With neutral colour, y 16 gives 128 >>
  // 8 = 0 and y 235 gives 65390 >> 8 = 255; y 255 gives 278, which Clamp8 cuts to 255.
  const int32_t c = 298 * (y - 16) + 128;
  const int32_t d = u - 128;
  const int32_t e = v - 128;
  out[0] = Clamp8((c + 516 * d) >> 8);
  out[1] = Clamp8((c - 100 * d - 208 * e) >> 8);
  out[2] = Clamp8((c + 409 * e) >> 8);
}

void ConvertYuyvRow(const uint8_t* in, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; x += 2) {
    const uint8_t* pair = in + static_cast<size_t>(x) * 2;
    YuvToBgr(pair[0], pair[1], pair[3], out + static_cast<size_t>(x) * 3);
    // Two pixels share one u and v. With an odd width the last pair has a second pixel outside the
    // row, and writing it would run past the row's end.
    if (x + 1 < width) YuvToBgr(pair[2], pair[1], pair[3], out + static_cast<size_t>(x + 1) * 3);
  }
}

void ConvertRgbRow(const uint8_t* in, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// The decoded size must equal the mode's, since out is sized by the mode. Four-byte pixels lose
// their last byte, and rows are flipped as in ConvertFrame.
bool ConvertJpeg(const CaptureMode& mode, std::span<const uint8_t> frame, uint8_t* out) {
  ImageResult decoded = DecodeJpeg(frame);
  if (!decoded.ok() || decoded.image.levels.empty()) return false;
  const ImageLevel& level = decoded.image.levels[0];
  if (level.width != static_cast<uint32_t>(mode.width) ||
      level.height != static_cast<uint32_t>(mode.height)) {
    return false;
  }
  const size_t out_row = static_cast<size_t>(mode.width) * 3;
  for (int32_t y = 0; y < mode.height; ++y) {
    const uint8_t* in = level.bytes.data() + level.pitch * static_cast<size_t>(y);
    uint8_t* row = out + out_row * static_cast<size_t>(mode.height - 1 - y);
    for (int32_t x = 0; x < mode.width; ++x, in += 4, row += 3) std::memcpy(row, in, 3);
  }
  return true;
}

}  // namespace

bool CanConvert(uint32_t fourcc) {
  return fourcc == kFormatYuyv || fourcc == kFormatMjpeg || fourcc == kFormatJpeg ||
         fourcc == kFormatRgb24 || fourcc == kFormatBgr24;
}

// Returns the index of the usable mode with the smallest sum of width and height differences, or
// -1 if none is usable. For a wanted 640x480, 800x600 scores 120 + 160 = 280 and beats 320x240
// with 560. On a tie the earlier mode stays.
int ChooseCaptureMode(std::span<const CaptureMode> modes, int32_t wanted_width,
                      int32_t wanted_height) {
  int chosen = -1;
  int64_t best = 0;
  for (size_t i = 0; i < modes.size(); ++i) {
    const CaptureMode& mode = modes[i];
    if (!CanConvert(mode.fourcc) || !UsableSize(mode.width, mode.height)) continue;
    const int64_t score = std::llabs(int64_t{wanted_height} - mode.height) +
                          std::llabs(int64_t{wanted_width} - mode.width);
    if (chosen < 0 || score < best) {
      chosen = static_cast<int>(i);
      best = score;
    }
  }
  return chosen;
}

// The caller provides width * height * 3 bytes at out. They are left untouched whenever the result
// is false.
bool ConvertFrame(const CaptureMode& mode, std::span<const uint8_t> frame, size_t stride,
                  uint8_t* out) {
  if (out == nullptr || !UsableSize(mode.width, mode.height)) return false;
  if (mode.fourcc == kFormatMjpeg || mode.fourcc == kFormatJpeg) {
    return ConvertJpeg(mode, frame, out);
  }
  size_t row_bytes = 0;
  if (mode.fourcc == kFormatYuyv) {
    // Four bytes hold two pixels, so an odd width is rounded up: width 3 needs 8 bytes.
    row_bytes = (static_cast<size_t>(mode.width) + 1) / 2 * 4;
  } else if (mode.fourcc == kFormatRgb24 || mode.fourcc == kFormatBgr24) {
    row_bytes = static_cast<size_t>(mode.width) * 3;
  } else {
    return false;
  }
  // A stride of 0, or one too small for a row, is taken to mean rows without padding.
  if (stride < row_bytes) stride = row_bytes;
  if (!HoldsRows(frame, stride, row_bytes, mode.height)) return false;

  const size_t out_row = static_cast<size_t>(mode.width) * 3;
  for (int32_t y = 0; y < mode.height; ++y) {
    const uint8_t* in = frame.data() + stride * static_cast<size_t>(y);
    // The camera sends the top row first; the tracker wants the bottom row first.
    uint8_t* row = out + out_row * static_cast<size_t>(mode.height - 1 - y);
    if (mode.fourcc == kFormatYuyv) {
      ConvertYuyvRow(in, mode.width, row);
    } else if (mode.fourcc == kFormatRgb24) {
      ConvertRgbRow(in, mode.width, row);
    } else {
      std::memcpy(row, in, out_row);
    }
  }
  return true;
}

}  // namespace platform::capture
