/*
 * Converts between TGA bytes and BGRA texels held top row first, and puts encoded files on disk.
 * Decoding validates the header, skips the optional id and colour map, and checks the remaining
 * data against the least the image could need before allocating, then sends raw and run-length
 * texels through one placement step that applies the file's origin. Encoding writes uncompressed
 * true-colour only, top row first. The file writer encodes in memory, fills a temporary file and
 * renames it over the target, so a failed write leaves an existing target as it was.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/image_internal.h"
#include "platform/image.h"

namespace platform {
using namespace image_detail;

namespace {

constexpr size_t kTgaHeaderBytes = 18;
constexpr uint8_t kTrueColour = 2, kGrey = 3, kRleTrueColour = 10, kRleGrey = 11;
constexpr uint8_t kRightToLeft = 0x10, kTopToBottom = 0x20, kAlphaBitsMask = 0x0F;

}  // namespace

ImageResult DecodeTga(std::span<const uint8_t> bytes) {
  if (bytes.size() < kTgaHeaderBytes) return Fail("TGA: file is shorter than its header");
  const uint8_t* h = bytes.data();
  uint8_t id_bytes = h[0], map_type = h[1], type = h[2], bits = h[16], descriptor = h[17];
  uint32_t width = LoadLE16(h + 12), height = LoadLE16(h + 14);
  bool rle = type == kRleTrueColour || type == kRleGrey;
  bool grey = type == kGrey || type == kRleGrey;
  if (map_type > 1) return Fail("TGA: bad colour map type");
  if (!((type == kTrueColour || type == kRleTrueColour) && (bits == 24 || bits == 32)) &&
      !(grey && bits == 8)) {
    return Fail("TGA: unsupported image type " + std::to_string(type) + " of " +
                std::to_string(bits) + " bits");
  }
  if (std::string reason = CheckDimensions("TGA", width, height); !reason.empty())
    return Fail(reason);
  if (std::string reason = CheckDecodedBytes("TGA", uint64_t{width} * height * 4);
      !reason.empty()) {
    return Fail(reason);
  }

  // A colour map that a true-colour image does not use is skipped.
  size_t map_bytes = map_type == 1 ? size_t{LoadLE16(h + 5)} * ((h[7] + 7u) / 8) : 0;
  size_t offset = kTgaHeaderBytes + id_bytes + map_bytes;
  // Must come before the subtraction below, which would wrap if the id and map ran past the end.
  if (offset > bytes.size()) return Fail("TGA: file is truncated");
  const uint8_t* src = bytes.data() + offset;
  size_t available = bytes.size() - offset;

  size_t texel_bytes = bits / 8;
  uint64_t texels = uint64_t{width} * height;
  // A run packet covers at most 128 texels with one header byte and one texel.
  uint64_t least = rle ? (texels + 127) / 128 * (1 + texel_bytes) : texels * texel_bytes;
  if (least > available) return Fail("TGA: texel data is truncated");

  // With no alpha bits declared, the fourth byte of a 32-bit texel is ignored and the texel
  // becomes opaque.
  bool alpha = bits == 32 && (descriptor & kAlphaBitsMask) != 0;
  StoredFormat stored = grey         ? StoredFormat::L8
                        : bits == 24 ? StoredFormat::R8G8B8
                        : alpha      ? StoredFormat::A8R8G8B8
                                     : StoredFormat::X8R8G8B8;
  Image image = SingleBgraLevel(width, height, stored, ImageFileFormat::Tga);
  ImageLevel& level = image.levels[0];
  level.bytes.resize(level.pitch * height);

  // Texels in file order, expanded to BGRA.
  auto put = [&](uint64_t index, const uint8_t* in) {
    uint32_t file_row = static_cast<uint32_t>(index / width);
    uint32_t file_column = static_cast<uint32_t>(index % width);
    uint32_t y = (descriptor & kTopToBottom) != 0 ? file_row : height - 1 - file_row;
    uint32_t x = (descriptor & kRightToLeft) != 0 ? width - 1 - file_column : file_column;
    uint8_t* out = &level.bytes[y * level.pitch + size_t{x} * 4];
    if (grey) {
      out[0] = out[1] = out[2] = in[0];
      out[3] = 255;
    } else {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = alpha ? in[3] : 255;
    }
  };

  if (!rle) {
    for (uint64_t i = 0; i < texels; ++i) put(i, src + i * texel_bytes);
  } else {
    size_t pos = 0;
    uint64_t i = 0;
    while (i < texels) {
      if (pos >= available) return Fail("TGA: run-length data is truncated");
      uint8_t packet = src[pos++];
      // The low seven bits hold the count less one: 0x83 repeats the one texel that follows 4
      // times, 0x03 is followed by 4 separate texels.
      uint64_t count = (packet & 0x7F) + 1u;
      bool run = (packet & 0x80) != 0;
      size_t needed = run ? texel_bytes : count * texel_bytes;
      // pos is at most available here, so the subtraction cannot wrap.
      if (needed > available - pos) return Fail("TGA: run-length data is truncated");
      // A packet that runs past the last texel is cut off there.
      for (uint64_t k = 0; k < count && i < texels; ++k, ++i) {
        put(i, src + pos + (run ? 0 : k * texel_bytes));
      }
      pos += needed;
    }
  }
  ImageResult result;
  result.image = std::move(image);
  return result;
}

std::vector<uint8_t> EncodeTga(const BgraRows& rows, TgaDepth depth) {
  if (rows.pixels == nullptr || rows.width == 0 || rows.height == 0 || rows.width > 0xFFFF ||
      rows.height > 0xFFFF || rows.pitch < size_t{rows.width} * 4) {
    return {};
  }
  size_t texel_bytes = depth == TgaDepth::Bgra32 ? 4 : 3;
  // The vector starts zeroed, so header fields not set below stay 0: no id, no colour map, origin
  // at 0,0.
  std::vector<uint8_t> out(kTgaHeaderBytes + size_t{rows.width} * rows.height * texel_bytes);
  uint8_t* h = out.data();
  h[2] = kTrueColour;
  StoreLE16(h + 12, static_cast<uint16_t>(rows.width));
  StoreLE16(h + 14, static_cast<uint16_t>(rows.height));
  h[16] = static_cast<uint8_t>(texel_bytes * 8);
  // Alpha bits, and the top-left origin: some readers (ImageMagick among them) keep a bottom-left
  // file's rows as stored and only note the origin, so such a file opens upside down there.
  h[17] = static_cast<uint8_t>((depth == TgaDepth::Bgra32 ? 8 : 0) | kTopToBottom);
  uint8_t* dst = h + kTgaHeaderBytes;
  for (uint32_t file_row = 0; file_row < rows.height; ++file_row) {
    uint32_t memory_row = rows.bottom_up ? rows.height - 1 - file_row : file_row;
    const uint8_t* src = rows.pixels + memory_row * rows.pitch;
    if (texel_bytes == 4) {
      std::memcpy(dst, src, size_t{rows.width} * 4);
      dst += size_t{rows.width} * 4;
    } else {
      // BGRA memory already has the file's blue, green, red order, so dropping alpha means copying
      // three bytes of each four.
      for (uint32_t x = 0; x < rows.width; ++x, dst += 3) std::memcpy(dst, src + x * 4, 3);
    }
  }
  return out;
}

bool WriteTgaFile(const std::string& path, const BgraRows& rows, TgaDepth depth,
                  std::string* error) {
  auto failed = [&](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
  };
  std::vector<uint8_t> data = EncodeTga(rows, depth);
  // A successful encoding holds at least the header, so empty means the rows were refused.
  if (data.empty()) return failed("TGA: nothing to write");
  // A name of our own beside the target, so the rename stays on one file system.
  static std::atomic<uint32_t> serial{0};
  // The process id separates processes and the atomic counter separates threads; O_EXCL then makes
  // open fail rather than reuse an existing file.
  std::string temporary = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return failed("TGA: cannot create a file beside " + path + ": " + std::strerror(errno));
  size_t written = 0;
  int saved_errno = 0;
  while (written < data.size()) {
    ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A short write just continues from where it stopped. A return of 0 sets no errno, so it is
    // reported as EIO instead of looping forever.
    if (n <= 0) {
      saved_errno = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // Closing can report a delayed write error, so it counts as a failure, but an earlier error is
  // kept as the cause.
  if (close(fd) != 0 && saved_errno == 0) saved_errno = errno;
  if (saved_errno != 0) {
    unlink(temporary.c_str());
    return failed("TGA: cannot write " + path + ": " + std::strerror(saved_errno));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved first because unlink may overwrite errno.
    int rename_errno = errno;
    unlink(temporary.c_str());
    return failed("TGA: cannot write " + path + ": " + std::strerror(rename_errno));
  }
  return true;
}

}  // namespace platform
