#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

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

// The reader's state. libpng reports errors by longjmp, so the functions that call it keep only
// plain values on their frames and leave every C++ object to their callers.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t offset = 0;
  char message[128] = {};

  ~PngReader() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  bool alpha = false;
  bool colour = false;
};

void PngError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(reader->message, sizeof reader->message, "%s",
                message != nullptr ? message : "decoding failed");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (count > reader->size - reader->offset) png_error(png, "file is truncated");
  std::memcpy(out, reader->data + reader->offset, count);
  reader->offset += count;
}

// Reads the header and sets up the conversion to 8-bit BGRA. The stored values are taken as
// they are: 16-bit samples are scaled to 8 bits and no gamma is applied, whatever the file's
// gAMA or sRGB chunks say, as texture loaders treat texels as plain numbers.
bool BeginPngRead(PngReader& reader, PngHeader& header) {
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, PngError, PngWarning);
  if (reader.png == nullptr) return false;
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return false;
  if (setjmp(png_jmpbuf(reader.png)) != 0) return false;
  png_set_read_fn(reader.png, &reader, PngRead);
  // The sizes are checked against the decoder's own limits below, not libpng's.
  png_set_user_limits(reader.png, 0x7fffffff, 0x7fffffff);
  png_read_info(reader.png, reader.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0, interlace = 0;
  png_get_IHDR(reader.png, reader.info, &width, &height, &depth, &colour_type, &interlace, nullptr,
               nullptr);
  const bool transparency = png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0;
  header.width = width;
  header.height = height;
  header.alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  header.colour = (colour_type & PNG_COLOR_MASK_COLOR) != 0;

  if (depth == 16) png_set_scale_16(reader.png);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(reader.png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(reader.png);
  if (transparency) png_set_tRNS_to_alpha(reader.png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(reader.png);
  if (!header.alpha) png_set_filler(reader.png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(reader.png);
  png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  return png_get_rowbytes(reader.png, reader.info) == size_t{width} * 4;
}

bool FinishPngRead(PngReader& reader, png_bytepp rows) {
  if (setjmp(png_jmpbuf(reader.png)) != 0) return false;
  png_read_image(reader.png, rows);
  png_read_end(reader.png, nullptr);
  return true;
}

std::string ReaderReason(const PngReader& reader) {
  return std::string("PNG: ") + (reader.message[0] != 0 ? reader.message : "decoding failed");
}

}  // namespace

ImageResult DecodePng(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return Fail("PNG: not a PNG file");
  PngReader reader;
  reader.data = bytes.data();
  reader.size = bytes.size();
  PngHeader header;
  // The size is checked before the conversion is known to fit, so a header that claims more
  // than the file can hold is refused with its own reason.
  bool begun = BeginPngRead(reader, header);
  if (header.width != 0 || header.height != 0) {
    std::string reason = CheckDimensions("PNG", header.width, header.height);
    if (reason.empty())
      reason = CheckDecodedBytes("PNG", uint64_t{header.width} * header.height * 4);
    if (reason.empty() && TooSmallForImage(header.width, header.height, bytes.size())) {
      reason = "PNG: file is too small for a " + std::to_string(header.width) + "x" +
               std::to_string(header.height) + " image";
    }
    if (!reason.empty()) return Fail(reason);
  }
  if (!begun) return Fail(ReaderReason(reader));

  StoredFormat stored = header.alpha    ? StoredFormat::A8R8G8B8
                        : header.colour ? StoredFormat::X8R8G8B8
                                        : StoredFormat::L8;
  Image image = SingleBgraLevel(header.width, header.height, stored, ImageFileFormat::Png);
  ImageLevel& level = image.levels[0];
  level.bytes.resize(level.pitch * header.height);
  std::vector<png_bytep> rows(header.height);
  for (uint32_t y = 0; y < header.height; ++y) rows[y] = level.bytes.data() + y * level.pitch;
  if (!FinishPngRead(reader, rows.data())) return Fail(ReaderReason(reader));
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
