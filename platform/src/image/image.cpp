#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "image/image_internal.h"
#include "platform/image.h"

namespace platform {
using namespace image_detail;

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// TGA has no signature; D3D-era loaders accept a header whose fields are all sane.
bool LooksLikeTga(std::span<const uint8_t> b) {
  if (b.size() < 18) return false;
  uint8_t map_type = b[1], type = b[2], bits = b[16];
  // Without a colour map its length and entry size mean nothing; exporters often leave an entry
  // size there, so those bytes are not looked at.
  if (map_type > 1) return false;
  bool truecolour = (type == 2 || type == 10) && (bits == 24 || bits == 32);
  bool grey = (type == 3 || type == 11) && bits == 8;
  if (!truecolour && !grey) return false;
  if ((b[17] & 0xC0) != 0) return false;  // interleaving bits, unused since 1989
  return LoadLE16(&b[12]) != 0 && LoadLE16(&b[14]) != 0;
}

// Colours of a DXT colour block: 565 end points expanded to 8 bits, two more interpolated, or one
// and transparent black when the end points are in the "three colours" order.
void ColourPalette(const uint8_t* block, bool allow_transparent, std::array<uint8_t, 16>& out) {
  uint16_t c0 = LoadLE16(block), c1 = LoadLE16(block + 2);
  auto expand = [](uint16_t c, uint8_t* bgra) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    bgra[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
    bgra[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    bgra[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
    bgra[3] = 255;
  };
  expand(c0, &out[0]);
  expand(c1, &out[4]);
  for (int i = 0; i < 3; ++i) {
    uint32_t a = out[i], b = out[4 + i];
    if (c0 > c1 || !allow_transparent) {
      out[8 + i] = static_cast<uint8_t>((2 * a + b) / 3);
      out[12 + i] = static_cast<uint8_t>((a + 2 * b) / 3);
    } else {
      out[8 + i] = static_cast<uint8_t>((a + b) / 2);
      out[12 + i] = 0;
    }
  }
  out[11] = 255;
  out[15] = (c0 > c1 || !allow_transparent) ? 255 : 0;
}

// Decodes one 4x4 block into 16 BGRA texels, row by row.
void DecodeBlock(PixelFormat format, const uint8_t* block, uint8_t* texels) {
  const uint8_t* colour = format == PixelFormat::Dxt1 ? block : block + 8;
  std::array<uint8_t, 16> palette;
  // DXT3 and DXT5 always use the four-colour form.
  ColourPalette(colour, format == PixelFormat::Dxt1, palette);
  uint32_t indices = LoadLE32(colour + 4);
  for (int i = 0; i < 16; ++i) {
    std::memcpy(texels + i * 4, &palette[((indices >> (2 * i)) & 3) * 4], 4);
  }
  if (format == PixelFormat::Dxt3) {
    for (int i = 0; i < 16; ++i) {
      uint8_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
      texels[i * 4 + 3] = static_cast<uint8_t>(nibble * 17);
    }
  } else if (format == PixelFormat::Dxt5) {
    uint32_t a0 = block[0], a1 = block[1];
    std::array<uint8_t, 8> alpha{static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
    if (a0 > a1) {
      for (uint32_t i = 1; i < 7; ++i)
        alpha[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
      for (uint32_t i = 1; i < 5; ++i)
        alpha[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
      alpha[6] = 0;
      alpha[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) texels[i * 4 + 3] = alpha[(bits >> (3 * i)) & 7];
  }
}

ImageLevel DecompressLevel(PixelFormat format, const ImageLevel& in) {
  ImageLevel out;
  out.width = in.width;
  out.height = in.height;
  out.pitch = size_t{in.width} * 4;
  out.bytes.resize(out.pitch * in.height);
  // A level built by hand may be short; it then decodes as zeroes rather than overreading.
  if (in.pitch < LevelPitch(format, in.width) ||
      in.bytes.size() < in.pitch * LevelRows(format, in.height)) {
    return out;
  }
  if (format == PixelFormat::Bgra8) {
    for (uint32_t y = 0; y < in.height; ++y) {
      std::memcpy(&out.bytes[y * out.pitch], &in.bytes[y * in.pitch], out.pitch);
    }
    return out;
  }
  size_t block_bytes = BlockBytes(format);
  uint8_t texels[64];
  for (uint32_t by = 0; by * 4 < in.height; ++by) {
    for (uint32_t bx = 0; bx * 4 < in.width; ++bx) {
      DecodeBlock(format, &in.bytes[by * in.pitch + bx * block_bytes], texels);
      for (uint32_t y = 0; y < 4 && by * 4 + y < in.height; ++y) {
        uint32_t columns = std::min<uint32_t>(4, in.width - bx * 4);
        std::memcpy(&out.bytes[(by * 4 + y) * out.pitch + bx * 16], &texels[y * 16], columns * 4);
      }
    }
  }
  return out;
}

}  // namespace

bool IsBlockCompressed(StoredFormat format) {
  switch (format) {
    case StoredFormat::Dxt1:
    case StoredFormat::Dxt2:
    case StoredFormat::Dxt3:
    case StoredFormat::Dxt4:
    case StoredFormat::Dxt5:
      return true;
    default:
      return false;
  }
}

Image Image::Bgra(uint32_t width, uint32_t height) {
  if (!CheckDimensions("image", width, height).empty() ||
      !CheckDecodedBytes("image", uint64_t{width} * height * 4).empty()) {
    return {};
  }
  Image image = SingleBgraLevel(width, height, StoredFormat::A8R8G8B8, ImageFileFormat::Unknown);
  image.levels[0].bytes.assign(image.levels[0].pitch * height, 0);
  return image;
}

ImageFileFormat DetectImageFileFormat(std::span<const uint8_t> b) {
  if (b.size() >= 4 && std::memcmp(b.data(), "DDS ", 4) == 0) return ImageFileFormat::Dds;
  if (b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0) return ImageFileFormat::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFileFormat::Jpeg;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFileFormat::Bmp;
  if (LooksLikeTga(b)) return ImageFileFormat::Tga;
  return ImageFileFormat::Unknown;
}

bool ReadImageSize(std::span<const uint8_t> bytes, uint32_t* width, uint32_t* height) {
  const uint8_t* b = bytes.data();
  uint64_t w = 0;
  uint64_t h = 0;
  switch (DetectImageFileFormat(bytes)) {
    case ImageFileFormat::Dds:
      // "DDS ", the header's own size, its flags, then the height and the width.
      if (bytes.size() < 20) return false;
      h = LoadLE32(b + 12);
      w = LoadLE32(b + 16);
      break;
    case ImageFileFormat::Png:
      // The first chunk is always the 13-byte header, which starts with the width and height.
      if (bytes.size() < 24 || LoadBE32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0)
        return false;
      w = LoadBE32(b + 16);
      h = LoadBE32(b + 20);
      break;
    case ImageFileFormat::Jpeg: {
      uint32_t jw = 0;
      uint32_t jh = 0;
      if (!JpegSize(bytes, &jw, &jh)) return false;
      w = jw;
      h = jh;
      break;
    }
    case ImageFileFormat::Bmp: {
      // The file header, then the image header: 16-bit sizes in the old 12-byte form, else 32-bit
      // ones with a negative height for rows stored top first.
      if (bytes.size() < 26) return false;
      if (LoadLE32(b + 14) == 12) {
        w = LoadLE16(b + 18);
        h = LoadLE16(b + 20);
      } else {
        const int64_t signed_w = static_cast<int32_t>(LoadLE32(b + 18));
        const int64_t signed_h = static_cast<int32_t>(LoadLE32(b + 22));
        if (signed_w < 0) return false;
        w = static_cast<uint64_t>(signed_w);
        h = static_cast<uint64_t>(signed_h < 0 ? -signed_h : signed_h);
      }
      break;
    }
    case ImageFileFormat::Tga:
      w = LoadLE16(b + 12);
      h = LoadLE16(b + 14);
      break;
    case ImageFileFormat::Unknown:
      return false;
  }
  if (w > UINT32_MAX || h > UINT32_MAX) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

ImageResult DecodeImage(std::span<const uint8_t> bytes) {
  switch (DetectImageFileFormat(bytes)) {
    case ImageFileFormat::Dds:
      return DecodeDds(bytes);
    case ImageFileFormat::Png:
      return DecodePng(bytes);
    case ImageFileFormat::Jpeg:
      return DecodeJpeg(bytes);
    case ImageFileFormat::Bmp:
      return DecodeBmp(bytes);
    case ImageFileFormat::Tga:
      return DecodeTga(bytes);
    case ImageFileFormat::Unknown:
      break;
  }
  return Fail(bytes.empty() ? "image: no data" : "image: unrecognised file format");
}

Image DecompressToBgra(const Image& image) {
  Image out;
  out.info = image.info;
  out.format = PixelFormat::Bgra8;
  out.levels.reserve(image.levels.size());
  for (const ImageLevel& level : image.levels) {
    out.levels.push_back(DecompressLevel(image.format, level));
  }
  return out;
}

namespace {

// Each texel averages the two pairs along the rows, then the two results, each mean rounding
// half up: the order and rounding of llvmpipe's bilinear blit at the texel corners, where a
// single rounding of the sum of four would differ in about a third of the texels.
ImageLevel HalfLevel(const ImageLevel& above) {
  ImageLevel level;
  level.width = std::max(1u, above.width / 2);
  level.height = std::max(1u, above.height / 2);
  level.pitch = size_t{level.width} * 4;
  level.bytes.resize(level.pitch * level.height);
  const size_t next_texel = above.width > 1 ? 4 : 0;
  const size_t next_row = above.height > 1 ? above.pitch : 0;
  const size_t rows_down = above.height > 1 ? 2 : 1;
  const size_t texels_across = above.width > 1 ? 8 : 4;
  for (uint32_t y = 0; y < level.height; ++y) {
    const uint8_t* top = above.bytes.data() + y * rows_down * above.pitch;
    const uint8_t* bottom = top + next_row;
    uint8_t* out = level.bytes.data() + y * level.pitch;
    for (uint32_t x = 0; x < level.width; ++x) {
      const size_t at = x * texels_across;
      for (size_t c = at; c < at + 4; ++c) {
        const unsigned upper = (top[c] + top[c + next_texel] + 1u) >> 1;
        const unsigned lower = (bottom[c] + bottom[c + next_texel] + 1u) >> 1;
        *out++ = static_cast<uint8_t>((upper + lower + 1u) >> 1);
      }
    }
  }
  return level;
}

}  // namespace

uint32_t FullMipChainLevels(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  for (uint32_t edge = std::max(width, height); edge > 1; edge >>= 1) ++levels;
  return levels;
}

bool AddMipChain(Image* image) {
  if (image == nullptr || image->empty() || image->format != PixelFormat::Bgra8 ||
      image->info.mip_levels != 1 || !std::has_single_bit(image->info.width) ||
      !std::has_single_bit(image->info.height) || image->levels.size() != image->info.faces) {
    return false;
  }
  for (const ImageLevel& level : image->levels) {
    if (level.width != image->info.width || level.height != image->info.height ||
        level.pitch < size_t{level.width} * 4 || level.bytes.size() < level.pitch * level.height) {
      return false;
    }
  }
  const uint32_t levels = FullMipChainLevels(image->info.width, image->info.height);
  std::vector<ImageLevel> chain;
  chain.reserve(size_t{image->info.faces} * levels);
  for (ImageLevel& top : image->levels) {
    chain.push_back(std::move(top));
    for (uint32_t mip = 1; mip < levels; ++mip) chain.push_back(HalfLevel(chain.back()));
  }
  image->levels = std::move(chain);
  image->info.mip_levels = levels;
  return true;
}

BgraRows RowsOf(const ImageLevel& level) {
  BgraRows rows;
  rows.pixels = level.bytes.data();
  rows.width = level.width;
  rows.height = level.height;
  rows.pitch = level.pitch;
  return rows;
}

}  // namespace platform
