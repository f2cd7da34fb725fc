#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "image/image_internal.h"
#include "platform/image.h"

namespace platform {
using namespace image_detail;

namespace {

// A real progressive file has about ten scans; thousands only make decoding crawl.
constexpr int kMaxScans = 500;

struct JpegErrors {
  jpeg_error_mgr manager;
  jpeg_progress_mgr progress;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ExitWithError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->manager.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings are ignored, except running out of data: libjpeg would pad a truncated file with grey.
void EmitMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) ExitWithError(info);
}

void WatchScans(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->message, sizeof(errors->message), "more than %d scans", kMaxScans);
    std::longjmp(errors->jump, 1);
  }
}

// Everything that must survive a longjmp lives in the caller's frame, reached through pointers;
// this frame holds no object with a destructor.
bool DecodeInto(jpeg_decompress_struct* jpeg, JpegErrors* errors, std::span<const uint8_t> bytes,
                Image* image, std::string* reason) {
  if (setjmp(errors->jump) != 0) return false;
  jpeg_create_decompress(jpeg);
  jpeg->progress = &errors->progress;
  jpeg_mem_src(jpeg, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(jpeg, TRUE) != JPEG_HEADER_OK) {
    *reason = "JPEG: no image in the file";
    return false;
  }
  *reason = CheckDimensions("JPEG", jpeg->image_width, jpeg->image_height);
  if (reason->empty())
    reason->assign(CheckDecodedBytes("JPEG", uint64_t{jpeg->image_width} * jpeg->image_height * 4));
  if (!reason->empty()) return false;
  if (jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK) {
    *reason = "JPEG: CMYK images are not supported";
    return false;
  }
  bool grey = jpeg->jpeg_color_space == JCS_GRAYSCALE;
  jpeg->out_color_space = JCS_EXT_BGRA;
  // Progressive files keep every coefficient in memory; beyond this libjpeg stops with an error.
  jpeg->mem->max_memory_to_use = static_cast<long>(kMaxDecodedBytes);
  jpeg_start_decompress(jpeg);

  *image = SingleBgraLevel(jpeg->output_width, jpeg->output_height,
                           grey ? StoredFormat::L8 : StoredFormat::X8R8G8B8, ImageFileFormat::Jpeg);
  ImageLevel& level = image->levels[0];
  // Grown row by row so that a file that ends early costs only what it decoded.
  level.bytes.reserve(level.pitch * level.height);
  while (jpeg->output_scanline < jpeg->output_height) {
    size_t offset = level.bytes.size();
    level.bytes.resize(offset + level.pitch);
    JSAMPROW row = &level.bytes[offset];
    if (jpeg_read_scanlines(jpeg, &row, 1) != 1) {
      *reason = "JPEG: decoding stopped early";
      return false;
    }
  }
  // The end marker is not read: a file cut right after its last scan still holds every texel.
  return true;
}

// Only as far as the frame header; the same jump rules as DecodeInto.
bool ReadHeaderInto(jpeg_decompress_struct* jpeg, JpegErrors* errors,
                    std::span<const uint8_t> bytes) {
  if (setjmp(errors->jump) != 0) return false;
  jpeg_create_decompress(jpeg);
  jpeg_mem_src(jpeg, bytes.data(), static_cast<unsigned long>(bytes.size()));
  return jpeg_read_header(jpeg, TRUE) == JPEG_HEADER_OK;
}

void PrepareErrors(jpeg_decompress_struct* jpeg, JpegErrors* errors) {
  jpeg->err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = ExitWithError;
  errors->manager.emit_message = EmitMessage;
  errors->progress.progress_monitor = WatchScans;
}

}  // namespace

namespace image_detail {

bool JpegSize(std::span<const uint8_t> bytes, uint32_t* width, uint32_t* height) {
  if (bytes.empty()) return false;
  jpeg_decompress_struct jpeg{};
  JpegErrors errors{};
  PrepareErrors(&jpeg, &errors);
  const bool ok = ReadHeaderInto(&jpeg, &errors, bytes);
  if (ok) {
    *width = jpeg.image_width;
    *height = jpeg.image_height;
  }
  jpeg_destroy_decompress(&jpeg);
  return ok;
}

}  // namespace image_detail

ImageResult DecodeJpeg(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return Fail("JPEG: no data");
  jpeg_decompress_struct jpeg{};
  JpegErrors errors{};
  PrepareErrors(&jpeg, &errors);
  Image image;
  std::string reason;
  bool ok = DecodeInto(&jpeg, &errors, bytes, &image, &reason);
  jpeg_destroy_decompress(&jpeg);
  if (!ok) return Fail(reason.empty() ? std::string("JPEG: ") + errors.message : reason);
  ImageResult result;
  result.image = std::move(image);
  return result;
}

}  // namespace platform
