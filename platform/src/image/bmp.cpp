/*
 * Decodes a BMP file held in memory into a single level of 8-bit blue, green, red, alpha texels.
 * DecodeBmp checks the headers, the masks, the palette and the extent of the texel data in that
 * order, and each check makes the reads after it stay within the file. ReadMasks turns colour
 * masks into Channel values, which the texel loop then uses to widen 32-bit texels. Any refusal
 * ends the decoding with a reason, before memory for the texels is allocated.
 */
#include <array>
#include <bit>

#include "image/image_internal.h"
#include "platform/image.h"

namespace platform {
using namespace image_detail;

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;  // the OS/2 form: 16-bit sizes, 3-byte palette entries
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;

// One channel of a bit-field texel: where it sits and how to widen it to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;

  // Mask 0x0000F800 gives shift 11 and max 31. A zero mask leaves max at 0, which Read must catch
  // before it divides.
  static Channel Of(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask != 0) {
      c.shift = std::countr_zero(mask);
      c.max = mask >> c.shift;
    }
    return c;
  }
  // A mask that is not one run of bits has no sensible meaning.
  bool Contiguous() const { return (max & (max + 1)) == 0; }
  uint8_t Read(uint32_t texel, uint8_t absent) const {
    if (mask == 0) return absent;
    // Scales to 0..255 with rounding: value 16 with max 31 gives (16 * 255 + 15) / 31 = 132. The
    // 64-bit type keeps the product from overflowing for wide masks.
    uint64_t value = (texel & mask) >> shift;
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
  }
};

// The channels of a bit-field texel.
struct Channels {
  // These defaults serve uncompressed 32-bit texels, where no masks are read. The alpha mask stays
  // zero, so such texels come out opaque.
  Channel red = Channel::Of(0x00FF0000);
  Channel green = Channel::Of(0x0000FF00);
  Channel blue = Channel::Of(0x000000FF);
  Channel alpha;
};

// The colour masks of a bit-field bitmap: inside headers from 52 bytes on, else right after a
// 40-byte header (after_header then moves past them); the reason when they are refused.
std::string ReadMasks(std::span<const uint8_t> bytes, uint32_t header_bytes, uint32_t compression,
                      Channels* channels, size_t* after_header) {
  // Masks start at byte 54 in both cases, whether they belong to the header or follow it.
  const uint8_t* masks = bytes.data() + kFileHeaderBytes + kInfoHeaderBytes;
  size_t mask_count = compression == kAlphaBitFields ? 4 : 3;
  if (header_bytes == kInfoHeaderBytes) {
    if (bytes.size() - *after_header < mask_count * 4) return "BMP: colour masks are missing";
    *after_header += mask_count * 4;
  } else {
    // Headers of 56 bytes or more hold an alpha mask whatever the compression value. A 52-byte
    // header has room for three masks only, and a 48-byte one for two, which is refused.
    if (header_bytes >= 56) mask_count = 4;
    if (header_bytes < kInfoHeaderBytes + mask_count * 4)
      mask_count = (header_bytes - kInfoHeaderBytes) / 4;
    if (mask_count < 3) return "BMP: colour masks are missing";
  }
  channels->red = Channel::Of(LoadLE32(masks));
  channels->green = Channel::Of(LoadLE32(masks + 4));
  channels->blue = Channel::Of(LoadLE32(masks + 8));
  if (mask_count == 4) channels->alpha = Channel::Of(LoadLE32(masks + 12));
  if (!channels->red.Contiguous() || !channels->green.Contiguous() ||
      !channels->blue.Contiguous() || !channels->alpha.Contiguous()) {
    return "BMP: colour masks are not contiguous";
  }
  return {};
}

}  // namespace

ImageResult DecodeBmp(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return Fail("BMP: missing signature");
  if (bytes.size() < kFileHeaderBytes + 4) return Fail("BMP: file is shorter than its header");
  const uint8_t* b = bytes.data();
  uint32_t data_offset = LoadLE32(b + 10);
  uint32_t header_bytes = LoadLE32(b + kFileHeaderBytes);
  if (header_bytes != kCoreHeaderBytes && header_bytes < kInfoHeaderBytes) {
    return Fail("BMP: unsupported header size " + std::to_string(header_bytes));
  }
  // The length is at least 18 here, so the subtraction cannot wrap. Past this check every header
  // field read below lies inside the file.
  if (header_bytes > bytes.size() - kFileHeaderBytes)
    return Fail("BMP: file is shorter than its header");
  const uint8_t* h = b + kFileHeaderBytes;
  bool core = header_bytes == kCoreHeaderBytes;

  // 64 bits are wide enough to negate the lowest 32-bit height without overflow.
  int64_t width, height;
  uint32_t bits, compression = kRgb, colours_used = 0;
  if (core) {
    width = LoadLE16(h + 4);
    height = LoadLE16(h + 6);
    bits = LoadLE16(h + 10);
  } else {
    width = static_cast<int32_t>(LoadLE32(h + 4));
    height = static_cast<int32_t>(LoadLE32(h + 8));
    bits = LoadLE16(h + 14);
    compression = LoadLE32(h + 16);
    colours_used = LoadLE32(h + 32);
  }
  // A negative height marks rows stored top first.
  bool top_down = height < 0;
  if (top_down) height = -height;
  if (width < 0) return Fail("BMP: negative width");
  if (std::string reason = CheckDimensions("BMP", width, height); !reason.empty())
    return Fail(reason);
  if (std::string reason = CheckDecodedBytes("BMP", uint64_t(width) * height * 4);
      !reason.empty()) {
    return Fail(reason);
  }

  bool palette = bits == 1 || bits == 4 || bits == 8;
  if (!palette && bits != 24 && bits != 32)
    return Fail("BMP: unsupported bits per texel " + std::to_string(bits));
  bool bit_fields = compression == kBitFields || compression == kAlphaBitFields;
  // Masks are accepted for 32-bit texels only; 16-bit and run-length forms are refused.
  if (compression != kRgb && !(bit_fields && bits == 32)) {
    return Fail("BMP: unsupported compression " + std::to_string(compression));
  }

  Channels channels;
  size_t after_header = kFileHeaderBytes + header_bytes;
  if (bit_fields) {
    if (std::string reason = ReadMasks(bytes, header_bytes, compression, &channels, &after_header);
        !reason.empty()) {
      return Fail(reason);
    }
  }

  // Palette entries past those the file holds stay opaque black.
  std::array<uint8_t, 256 * 4> colours{};
  for (size_t i = 0; i < 256; ++i) colours[i * 4 + 3] = 255;
  if (palette) {
    size_t entry_bytes = core ? 3 : 4;
    size_t capacity = size_t{1} << bits;
    // Zero means a full palette, and a larger count is cut to what the index can reach. With 4
    // bits and a count of 0, 16 entries are read.
    size_t count = colours_used == 0 || colours_used > capacity ? capacity : colours_used;
    if (count * entry_bytes > bytes.size() - after_header) return Fail("BMP: palette is truncated");
    for (size_t i = 0; i < count; ++i) {
      // Only the three colour bytes are copied, so a fourth byte in the file never replaces the
      // opaque alpha set above.
      std::memcpy(&colours[i * 4], b + after_header + i * entry_bytes, 3);
    }
  }

  // Rows are padded to four bytes. At 24 bits a row of 5 texels has 15 bytes and a stride of 16,
  // so three rows need 2 * 16 + 15 = 47.
  uint64_t row_bytes = (uint64_t(width) * bits + 7) / 8;
  uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  // The last row's padding may be missing; its texels may not.
  uint64_t needed = stride * uint64_t(height - 1) + row_bytes;
  // Texel data may not begin inside the headers or masks. The order of the tests matters: the
  // second keeps the subtraction in the third from wrapping.
  if (data_offset < after_header || data_offset > bytes.size() ||
      needed > bytes.size() - data_offset) {
    return Fail("BMP: texel data is truncated");
  }

  StoredFormat stored = palette                    ? StoredFormat::P8
                        : bits == 24               ? StoredFormat::R8G8B8
                        : channels.alpha.mask != 0 ? StoredFormat::A8R8G8B8
                                                   : StoredFormat::X8R8G8B8;
  Image image = SingleBgraLevel(static_cast<uint32_t>(width), static_cast<uint32_t>(height), stored,
                                ImageFileFormat::Bmp);
  ImageLevel& level = image.levels[0];
  level.bytes.resize(level.pitch * level.height);
  for (uint32_t y = 0; y < level.height; ++y) {
    // Rows are normally stored bottom first: with height 3, output row 0 comes from file row 2.
    uint32_t file_row = top_down ? y : level.height - 1 - y;
    const uint8_t* in = b + data_offset + file_row * stride;
    uint8_t* out = &level.bytes[y * level.pitch];
    for (uint32_t x = 0; x < level.width; ++x, out += 4) {
      if (palette) {
        // The leftmost texel sits in the highest bits. At 4 bits, texel 2 takes the high half of
        // byte 1 with shift 4, and texel 3 the low half with shift 0.
        uint32_t bit = x * bits;
        uint32_t index = (in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        std::memcpy(out, &colours[index * 4], 4);
      } else if (bits == 24) {
        // The file already stores blue, green, red, so only the alpha byte has to be added.
        out[0] = in[x * 3];
        out[1] = in[x * 3 + 1];
        out[2] = in[x * 3 + 2];
        out[3] = 255;
      } else {
        uint32_t texel = LoadLE32(in + x * 4);
        out[0] = channels.blue.Read(texel, 0);
        out[1] = channels.green.Read(texel, 0);
        out[2] = channels.red.Read(texel, 0);
        out[3] = channels.alpha.Read(texel, 255);
      }
    }
  }
  ImageResult result;
  result.image = std::move(image);
  return result;
}

}  // namespace platform
