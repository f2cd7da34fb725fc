#pragma once
// Helpers shared by the image decoders and writers.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform/image.h"

namespace platform::image_detail {

inline uint16_t LoadLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

inline void StoreLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline ImageResult Fail(std::string reason) {
  ImageResult result;
  result.error = std::move(reason);
  return result;
}

// Bytes per 4x4 block, 0 for BGRA8.
inline size_t BlockBytes(PixelFormat format) {
  switch (format) {
    case PixelFormat::Dxt1:
      return 8;
    case PixelFormat::Dxt3:
    case PixelFormat::Dxt5:
      return 16;
    case PixelFormat::Bgra8:
      break;
  }
  return 0;
}

inline size_t LevelPitch(PixelFormat format, uint32_t width) {
  size_t block = BlockBytes(format);
  return block == 0 ? size_t{width} * 4 : (size_t{width} + 3) / 4 * block;
}

inline size_t LevelRows(PixelFormat format, uint32_t height) {
  return BlockBytes(format) == 0 ? height : (size_t{height} + 3) / 4;
}

inline size_t LevelBytes(PixelFormat format, uint32_t width, uint32_t height) {
  return LevelPitch(format, width) * LevelRows(format, height);
}

// Edge of mip level `mip` of an edge of `size` texels.
inline uint32_t MipEdge(uint32_t size, uint32_t mip) {
  uint32_t edge = mip < 32 ? size >> mip : 0;
  return edge == 0 ? 1 : edge;
}

// An empty string when width x height is within the limits, else the reason.
inline std::string CheckDimensions(const char* what, uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return std::string(what) + ": image has no texels";
  if (width > kMaxImageDimension || height > kMaxImageDimension) {
    return std::string(what) + ": " + std::to_string(width) + "x" + std::to_string(height) +
           " exceeds the largest supported edge of " + std::to_string(kMaxImageDimension);
  }
  return {};
}

// The size in a JPEG file's frame header, as the JPEG decoder reads it; false without one.
bool JpegSize(std::span<const uint8_t> bytes, uint32_t* width, uint32_t* height);

inline std::string CheckDecodedBytes(const char* what, uint64_t bytes) {
  if (bytes > kMaxDecodedBytes) {
    return std::string(what) + ": decoded image would take " + std::to_string(bytes) +
           " bytes, more than the limit of " + std::to_string(kMaxDecodedBytes);
  }
  return {};
}

// A single BGRA8 level of width x height, allocated but not filled.
inline Image SingleBgraLevel(uint32_t width, uint32_t height, StoredFormat stored,
                             ImageFileFormat file) {
  Image image;
  image.info.width = width;
  image.info.height = height;
  image.info.format = stored;
  image.info.file_format = file;
  image.format = PixelFormat::Bgra8;
  ImageLevel level;
  level.width = width;
  level.height = height;
  level.pitch = size_t{width} * 4;
  image.levels.push_back(std::move(level));
  return image;
}

}  // namespace platform::image_detail
