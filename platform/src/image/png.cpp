#include <png.h>

#include <climits>

#include "image/image_internal.h"
#include "platform/image.h"

namespace platform {
using namespace image_detail;

namespace {

// Deflate cannot expand data by more than 1032:1, and every row holds a filter byte and at least
// one bit per texel, so a smaller file than this cannot hold the image it claims.
constexpr uint64_t kDeflateMaxRatio = 1032;

bool TooSmallForImage(uint64_t width, uint64_t height, size_t file_bytes) {
  uint64_t least_raw = height * (1 + (width + 7) / 8);
  return least_raw > kDeflateMaxRatio * file_bytes;
}

std::string PngReason(const png_image& image) {
  return std::string("PNG: ") + (image.message[0] != 0 ? image.message : "decoding failed");
}

}  // namespace

ImageResult DecodePng(std::span<const uint8_t> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return Fail(PngReason(png));

  uint32_t width = png.width, height = png.height;
  std::string reason = CheckDimensions("PNG", width, height);
  if (reason.empty()) reason = CheckDecodedBytes("PNG", uint64_t{width} * height * 4);
  if (reason.empty() && TooSmallForImage(width, height, bytes.size())) {
    reason = "PNG: file is too small for a " + std::to_string(width) + "x" +
             std::to_string(height) + " image";
  }
  if (!reason.empty()) {
    png_image_free(&png);
    return Fail(reason);
  }

  StoredFormat stored = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0   ? StoredFormat::A8R8G8B8
                        : (png.format & PNG_FORMAT_FLAG_COLOR) != 0 ? StoredFormat::X8R8G8B8
                                                                    : StoredFormat::L8;
  Image image = SingleBgraLevel(width, height, stored, ImageFileFormat::Png);
  ImageLevel& level = image.levels[0];
  level.bytes.resize(level.pitch * height);
  png.format = PNG_FORMAT_BGRA;
  // finish_read releases the reader on success and on failure alike.
  if (!png_image_finish_read(&png, nullptr, level.bytes.data(),
                             static_cast<png_int_32>(level.pitch), nullptr)) {
    return Fail(PngReason(png));
  }
  ImageResult result;
  result.image = std::move(image);
  return result;
}

std::vector<uint8_t> EncodePng(const BgraRows& rows) {
  if (rows.pixels == nullptr || !CheckDimensions("PNG", rows.width, rows.height).empty() ||
      rows.pitch < size_t{rows.width} * 4 || rows.pitch > INT_MAX) {
    return {};
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = rows.width;
  png.height = rows.height;
  png.format = PNG_FORMAT_BGRA;
  // A negative stride tells libpng the rows in memory run bottom first.
  auto stride = static_cast<png_int_32>(rows.pitch);
  if (rows.bottom_up) stride = -stride;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(png, size, 0, rows.pixels, stride, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, rows.pixels, stride, nullptr))
    return {};
  out.resize(size);
  return out;
}

}  // namespace platform
