/*
 * Reads DDS files into images and writes images back as DDS files. DecodeDds checks the header,
 * lets ReadPixelFormat choose the formats, adds up the size of every level and only then copies
 * the texels. Block-compressed data is kept as it is, while uncompressed texels are rearranged to
 * blue, green, red, alpha by ConvertRgbLevel. EncodeDds checks that the image agrees with itself,
 * then writes a header and the levels in list order. A ByteLayout whose bytes_per_texel is zero
 * marks compressed data throughout the decoding.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "image/image_internal.h"
#include "platform/image.h"

namespace platform {
using namespace image_detail;

namespace {

// Layout of the 124-byte header that follows the "DDS " signature.
constexpr size_t kSignatureBytes = 4;
constexpr uint32_t kHeaderBytes = 124;
// Texel data starts at byte 128, right after the signature and header.
constexpr size_t kDataOffset = kSignatureBytes + kHeaderBytes;
// Offsets count from the end of the signature, not from the start of the file, so both directions
// add them to a pointer already moved 4 bytes on.
constexpr size_t kFlags = 4, kHeight = 8, kWidth = 12, kPitch = 16, kDepth = 20, kMipCount = 24;
constexpr size_t kPfSize = 72, kPfFlags = 76, kFourCC = 80, kBitCount = 84, kRedMask = 88,
                 kGreenMask = 92, kBlueMask = 96, kAlphaMask = 100, kCaps = 104, kCaps2 = 108;

// Decoding looks only at the mip count flag; the others are written for other readers.
constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8,
                   kFlagPixelFormat = 0x1000, kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfFourCC = 0x4, kPfRgb = 0x40;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;

// Packs the first letter into the lowest byte, so the result equals what LoadLE32 reads from the
// file: "DXT1" becomes 0x31545844. Being constexpr, it can serve as a case label. The casts to
// uint8_t stop a negative char from spreading its sign into the higher bytes.
constexpr uint32_t FourCC(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 |
         uint32_t(uint8_t(name[2])) << 16 | uint32_t(uint8_t(name[3])) << 24;
}

// Where each channel sits in an uncompressed texel: byte index, or -1 when absent.
struct ByteLayout {
  uint32_t bytes_per_texel = 0;
  int red = -1, green = -1, blue = -1, alpha = -1;
};

// A mask that covers exactly one whole byte of the texel gives that byte's index.
int ByteOfMask(uint32_t mask, uint32_t bytes_per_texel) {
  // Mask 0x00FF0000 has shift 16 and gives index 2. Mask 0x00000FF0 has eight bits but starts
  // inside a byte, so it gives -1, as does 0xFF000000 in a 3-byte texel.
  if (mask == 0 || std::popcount(mask) != 8) return -1;
  int shift = std::countr_zero(mask);
  if (shift % 8 != 0 || mask != (0xFFu << shift)) return -1;
  int index = shift / 8;
  return index < static_cast<int>(bytes_per_texel) ? index : -1;
}

// Only names the layout for the image's information and refuses nothing. A 3-byte texel with red
// first is Unknown here, yet ConvertRgbLevel still converts it by its byte indexes.
StoredFormat NameRgbFormat(const ByteLayout& l) {
  bool alpha = l.alpha >= 0;
  if (l.bytes_per_texel == 3 && l.red == 2 && l.green == 1 && l.blue == 0)
    return StoredFormat::R8G8B8;
  if (l.bytes_per_texel != 4 || l.green != 1) return StoredFormat::Unknown;
  if (l.red == 2 && l.blue == 0) return alpha ? StoredFormat::A8R8G8B8 : StoredFormat::X8R8G8B8;
  if (l.red == 0 && l.blue == 2) return alpha ? StoredFormat::A8B8G8R8 : StoredFormat::X8B8G8R8;
  return StoredFormat::Unknown;
}

// Expects level.bytes to be sized already and the three colour indexes to be valid, which
// ReadPixelFormat ensures. Source rows are taken as tightly packed: 5 texels of 3 bytes advance by
// 15. A missing alpha becomes 255.
void ConvertRgbLevel(const ByteLayout& l, const uint8_t* src, ImageLevel& level) {
  size_t src_pitch = size_t{level.width} * l.bytes_per_texel;
  for (uint32_t y = 0; y < level.height; ++y) {
    const uint8_t* in = src + y * src_pitch;
    uint8_t* out = &level.bytes[y * level.pitch];
    for (uint32_t x = 0; x < level.width; ++x, in += l.bytes_per_texel, out += 4) {
      out[0] = in[l.blue];
      out[1] = in[l.green];
      out[2] = in[l.red];
      out[3] = l.alpha >= 0 ? in[l.alpha] : 255;
    }
  }
}

// The stored format of the texels the header names (image's formats), and where each channel
// sits when they are not block-compressed (layout); the reason when the format is refused.
std::string ReadPixelFormat(const uint8_t* h, Image* image, ByteLayout* layout) {
  const uint32_t pf_flags = LoadLE32(h + kPfFlags), four_cc = LoadLE32(h + kFourCC);
  // The four-letter code wins when both flags are set. This branch leaves layout untouched, so its
  // zero bytes_per_texel tells DecodeDds to copy blocks.
  if ((pf_flags & kPfFourCC) != 0) {
    switch (four_cc) {
      case FourCC("DXT1"):
        image->info.format = StoredFormat::Dxt1;
        image->format = PixelFormat::Dxt1;
        break;
      case FourCC("DXT2"):
        image->info.format = StoredFormat::Dxt2;
        // DXT2 shares its block layout with DXT3 and differs only in having colours multiplied by
        // alpha. The stored format keeps that difference, so EncodeDds can write the same code
        // back; DXT4 and DXT5 are paired likewise.
        image->format = PixelFormat::Dxt3;
        break;
      case FourCC("DXT3"):
        image->info.format = StoredFormat::Dxt3;
        image->format = PixelFormat::Dxt3;
        break;
      case FourCC("DXT4"):
        image->info.format = StoredFormat::Dxt4;
        image->format = PixelFormat::Dxt5;
        break;
      case FourCC("DXT5"):
        image->info.format = StoredFormat::Dxt5;
        image->format = PixelFormat::Dxt5;
        break;
      case FourCC("DX10"):
        return "DDS: extended (DX10) headers are not supported";
      default:
        return "DDS: unsupported compressed format";
    }
  } else if ((pf_flags & kPfRgb) != 0) {
    uint32_t bits = LoadLE32(h + kBitCount);
    if (bits != 24 && bits != 32) return "DDS: unsupported bits per texel " + std::to_string(bits);
    layout->bytes_per_texel = bits / 8;
    layout->red = ByteOfMask(LoadLE32(h + kRedMask), layout->bytes_per_texel);
    layout->green = ByteOfMask(LoadLE32(h + kGreenMask), layout->bytes_per_texel);
    layout->blue = ByteOfMask(LoadLE32(h + kBlueMask), layout->bytes_per_texel);
    // Some writers raise the alpha flag with an empty mask: that is no alpha.
    uint32_t alpha_mask = LoadLE32(h + kAlphaMask);
    // An alpha mask counts only when the flag is raised too. One that does not cover a whole byte
    // is refused rather than dropped.
    if ((pf_flags & kPfAlphaPixels) != 0 && alpha_mask != 0) {
      layout->alpha = ByteOfMask(alpha_mask, layout->bytes_per_texel);
      if (layout->alpha < 0) return "DDS: unsupported alpha mask";
    }
    if (layout->red < 0 || layout->green < 0 || layout->blue < 0) {
      return "DDS: unsupported colour masks";
    }
    image->info.format = NameRgbFormat(*layout);
    image->format = PixelFormat::Bgra8;
  } else {
    return "DDS: unsupported pixel format";
  }
  return {};
}

}  // namespace

ImageResult DecodeDds(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSignatureBytes || std::memcmp(bytes.data(), "DDS ", 4) != 0) {
    return Fail("DDS: missing signature");
  }
  if (bytes.size() < kDataOffset) return Fail("DDS: file is shorter than its header");
  const uint8_t* h = bytes.data() + kSignatureBytes;
  if (LoadLE32(h) != kHeaderBytes) return Fail("DDS: bad header size");

  uint32_t flags = LoadLE32(h + kFlags);
  uint32_t height = LoadLE32(h + kHeight), width = LoadLE32(h + kWidth);
  uint32_t caps2 = LoadLE32(h + kCaps2);
  if (std::string reason = CheckDimensions("DDS", width, height); !reason.empty())
    return Fail(reason);
  // The volume flag alone is tolerated: a depth of 0 or 1 is read as a flat texture.
  if ((caps2 & kCaps2Volume) != 0 && LoadLE32(h + kDepth) > 1) {
    return Fail("DDS: volume textures are not supported");
  }

  Image image;
  image.info.width = width;
  image.info.height = height;
  image.info.file_format = ImageFileFormat::Dds;

  ByteLayout layout;
  if (std::string reason = ReadPixelFormat(h, &image, &layout); !reason.empty()) {
    return Fail(reason);
  }

  if ((caps2 & kCaps2Cube) != 0) {
    // The face bits must all be set, because the loop below expects data for six faces in a row.
    if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces)
      return Fail("DDS: cube map lacks some of its six faces");
    if (width != height) return Fail("DDS: cube map faces are not square");
    image.info.faces = 6;
  }

  // The count is used only when its flag is set, and a zero count means the main level alone.
  uint32_t mips = (flags & kFlagMipCount) != 0 ? LoadLE32(h + kMipCount) : 1;
  if (mips == 0) mips = 1;
  // The chain halves the longer edge down to 1: an edge of 300 has bit width 9, for 300, 150, 75,
  // 37, 18, 9, 4, 2 and 1.
  uint32_t full_chain = static_cast<uint32_t>(std::bit_width(std::max(width, height)));
  if (mips > full_chain) {
    return Fail("DDS: " + std::to_string(mips) + " mip levels for a chain of " +
                std::to_string(full_chain));
  }
  image.info.mip_levels = mips;

  // Sizes first, so that a lying header costs neither time nor memory.
  uint64_t file_bytes = 0, decoded_bytes = 0;
  for (uint32_t mip = 0; mip < mips; ++mip) {
    uint32_t w = MipEdge(width, mip), hh = MipEdge(height, mip);
    // The two sums differ for 24-bit texels: a 4 by 4 level takes 48 bytes in the file, but each
    // of its texels decodes to four bytes.
    file_bytes += layout.bytes_per_texel != 0 ? uint64_t{w} * hh * layout.bytes_per_texel
                                              : LevelBytes(image.format, w, hh);
    decoded_bytes += LevelBytes(image.format, w, hh);
  }
  file_bytes *= image.info.faces;
  decoded_bytes *= image.info.faces;
  if (std::string reason = CheckDecodedBytes("DDS", decoded_bytes); !reason.empty())
    return Fail(reason);
  // The header length check above keeps this subtraction from wrapping. Once it passes, src in the
  // loops below cannot run past the input, since it advances by the same amounts as were summed
  // here. Extra bytes at the end are ignored.
  if (file_bytes > bytes.size() - kDataOffset) {
    return Fail("DDS: file is truncated (" + std::to_string(bytes.size()) + " bytes, needs " +
                std::to_string(kDataOffset + file_bytes) + ")");
  }

  const uint8_t* src = bytes.data() + kDataOffset;
  image.levels.reserve(size_t{image.info.faces} * mips);
  // The file holds a face with its whole mip chain before the next face, and image.levels takes
  // the same order.
  for (uint32_t face = 0; face < image.info.faces; ++face) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      ImageLevel level;
      level.width = MipEdge(width, mip);
      level.height = MipEdge(height, mip);
      level.pitch = LevelPitch(image.format, level.width);
      size_t size = LevelBytes(image.format, level.width, level.height);
      if (layout.bytes_per_texel == 0) {
        level.bytes.assign(src, src + size);
        src += size;
      } else {
        level.bytes.resize(size);
        ConvertRgbLevel(layout, src, level);
        // Advances by the size in the file, not by the decoded size, which is larger for 24-bit
        // texels.
        src += size_t{level.width} * level.height * layout.bytes_per_texel;
      }
      image.levels.push_back(std::move(level));
    }
  }
  ImageResult result;
  result.image = std::move(image);
  return result;
}

// Returns an empty vector when the image is inconsistent; otherwise the result is at least 128
// bytes long. The checks come first because the writing loop at the end trusts sizes and pitches.
std::vector<uint8_t> EncodeDds(const Image& image) {
  const ImageInfo& info = image.info;
  if (info.faces != 1 && info.faces != 6) return {};
  if (info.faces == 6 && info.width != info.height) return {};
  if (!CheckDimensions("DDS", info.width, info.height).empty() || info.mip_levels == 0 ||
      info.mip_levels > static_cast<uint32_t>(std::bit_width(std::max(info.width, info.height))) ||
      image.levels.size() != size_t{info.faces} * info.mip_levels) {
    return {};
  }
  bool compressed = image.format != PixelFormat::Bgra8;
  for (uint32_t face = 0; face < info.faces; ++face) {
    for (uint32_t mip = 0; mip < info.mip_levels; ++mip) {
      // A pitch wider than needed is accepted, since the padding is left out when the rows are
      // written. A pitch or buffer that is too small would make that loop read past the level's
      // bytes.
      const ImageLevel& level = image.Level(face, mip);
      if (level.width != MipEdge(info.width, mip) || level.height != MipEdge(info.height, mip) ||
          level.pitch < LevelPitch(image.format, level.width) ||
          level.bytes.size() < level.pitch * LevelRows(image.format, level.height)) {
        return {};
      }
    }
  }

  // Zero filling also settles the header fields that are not stored below, such as the depth.
  std::vector<uint8_t> out(kDataOffset, 0);
  std::memcpy(out.data(), "DDS ", 4);
  uint8_t* h = out.data() + kSignatureBytes;
  bool mipmapped = info.mip_levels > 1;
  StoreLE32(h, kHeaderBytes);
  StoreLE32(h + kFlags, kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat |
                            (mipmapped ? kFlagMipCount : 0) |
                            (compressed ? kFlagLinearSize : kFlagPitch));
  StoreLE32(h + kHeight, info.height);
  StoreLE32(h + kWidth, info.width);
  // This field has two meanings, matching the flag chosen above: the byte size of the whole main
  // level for compressed data, or the bytes in one row otherwise.
  StoreLE32(h + kPitch,
            static_cast<uint32_t>(compressed ? LevelBytes(image.format, info.width, info.height)
                                             : size_t{info.width} * 4));
  // Stored even when it is 1 and its flag is clear; DecodeDds then assumes one level anyway.
  StoreLE32(h + kMipCount, info.mip_levels);
  StoreLE32(h + kPfSize, 32);
  if (compressed) {
    // The stored format picks between codes with the same block layout. Any value other than Dxt2
    // or Dxt4 falls back to the plain code of the pixel format.
    uint32_t code = image.format == PixelFormat::Dxt1 ? FourCC("DXT1")
                    : image.format == PixelFormat::Dxt3
                        ? (info.format == StoredFormat::Dxt2 ? FourCC("DXT2") : FourCC("DXT3"))
                        : (info.format == StoredFormat::Dxt4 ? FourCC("DXT4") : FourCC("DXT5"));
    StoreLE32(h + kPfFlags, kPfFourCC);
    StoreLE32(h + kFourCC, code);
  } else {
    // Uncompressed texels are written as 32 bits with blue in the lowest byte, whatever layout the
    // source had. An image that came from R8G8B8 thus grows an alpha channel, filled with 255 by
    // the decoder.
    bool alpha = info.format != StoredFormat::X8R8G8B8;
    StoreLE32(h + kPfFlags, kPfRgb | (alpha ? kPfAlphaPixels : 0));
    StoreLE32(h + kBitCount, 32);
    StoreLE32(h + kRedMask, 0x00FF0000);
    StoreLE32(h + kGreenMask, 0x0000FF00);
    StoreLE32(h + kBlueMask, 0x000000FF);
    StoreLE32(h + kAlphaMask, alpha ? 0xFF000000 : 0);
  }
  // A cube map counts as complex even with a single level; the mipmap bit needs more than one.
  StoreLE32(h + kCaps, kCapsTexture | (mipmapped || info.faces == 6 ? kCapsComplex : 0) |
                           (mipmapped ? kCapsMipMap : 0));
  StoreLE32(h + kCaps2, info.faces == 6 ? kCaps2Cube | kCaps2AllFaces : 0);

  for (const ImageLevel& level : image.levels) {
    // Copies only the tight part of each row. At a width of 5 uncompressed texels and a pitch of
    // 32, 20 bytes are written and 12 skipped, which is the packing ConvertRgbLevel expects.
    size_t row_bytes = LevelPitch(image.format, level.width);
    for (size_t row = 0; row < LevelRows(image.format, level.height); ++row) {
      const uint8_t* src = &level.bytes[row * level.pitch];
      out.insert(out.end(), src, src + row_bytes);
    }
  }
  return out;
}

}  // namespace platform
