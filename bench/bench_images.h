/*
 * Builds two deterministic inputs: uncompressed BGRA texels and an encoded DDS file with a full
 * DXT1 mip chain. Both draw noise from fixed seeds, so repeated runs work on the same data.
 */
#pragma once
// Generated 1024x1024 images shared by the image and texture benchmarks.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace bench_images {

constexpr uint32_t kEdge = 1024;

// Texels that vary like a real picture (gradients and noise), so the PNG compresses realistically.
inline platform::Image SourceTexels() {
  platform::Image image = platform::Image::Bgra(kEdge, kEdge);
  uint32_t noise = 12345;
  std::vector<uint8_t>& bytes = image.levels[0].bytes;
  for (uint32_t y = 0; y < kEdge; ++y) {
    for (uint32_t x = 0; x < kEdge; ++x) {
      // Unsigned overflow wraps by definition; the value is taken from bit 16 upwards because the
      // low bits of such a generator repeat quickly.
      noise = noise * 214013 + 2531011;
      uint8_t* t = &bytes[(size_t{y} * kEdge + x) * 4];
      // The cast wraps: at x = 1020 with noise 3, 255 + 3 is stored as 2.
      t[0] = static_cast<uint8_t>(x / 4 + ((noise >> 16) & 7));
      t[1] = static_cast<uint8_t>(y / 4);
      t[2] = static_cast<uint8_t>((x + y) / 8);
      t[3] = 255;
    }
  }
  return image;
}

inline std::vector<uint8_t> Dxt1File() {
  platform::Image image;
  image.format = platform::PixelFormat::Dxt1;
  image.info.width = image.info.height = kEdge;
  // Halving 1024 ten times reaches 1, hence eleven levels.
  image.info.mip_levels = 11;
  image.info.format = platform::StoredFormat::Dxt1;
  uint32_t noise = 1;
  for (uint32_t mip = 0; mip < image.info.mip_levels; ++mip) {
    platform::ImageLevel level;
    level.width = level.height = std::max(1u, kEdge >> mip);
    // DXT1 stores each 4x4 block in 8 bytes, so the top level has a pitch of 2048, and levels
    // narrower than 4 still take one whole block.
    level.pitch = (level.width + 3) / 4 * 8;
    level.bytes.resize(level.pitch * ((level.height + 3) / 4));
    for (uint8_t& b : level.bytes)
      b = static_cast<uint8_t>((noise = noise * 214013 + 2531011) >> 16);
    image.levels.push_back(std::move(level));
  }
  return platform::EncodeDds(image);
}

}  // namespace bench_images
