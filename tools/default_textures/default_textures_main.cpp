// Writes the two default textures models fall back to: default.dds, plain white so a material's
// tint shows as authored, and default_bump.dds, a flat normal map (every normal straight out of
// the surface). Both DXT1 with their whole mip chain, as the game expects of a ".dds" texture.
//
//   default_textures OUTPUT_FOLDER

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "output_file.h"
#include "platform/image.h"

namespace {

constexpr uint32_t kEdge = 16;

// A DXT1 image of one colour: both end points the colour, every index 0.
platform::Image SolidDxt1(uint8_t red, uint8_t green, uint8_t blue) {
  const uint16_t colour =
      static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
  const uint8_t block[8] = {static_cast<uint8_t>(colour),
                            static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour),
                            static_cast<uint8_t>(colour >> 8),
                            0,
                            0,
                            0,
                            0};
  platform::Image image;
  image.format = platform::PixelFormat::Dxt1;
  image.info.width = kEdge;
  image.info.height = kEdge;
  image.info.format = platform::StoredFormat::Dxt1;
  image.info.file_format = platform::ImageFileFormat::Dds;
  for (uint32_t edge = kEdge; edge >= 1; edge /= 2) {
    platform::ImageLevel level;
    level.width = edge;
    level.height = edge;
    const uint32_t blocks = (edge + 3) / 4;
    level.pitch = blocks * sizeof(block);
    for (uint32_t i = 0; i < blocks * blocks; ++i) {
      level.bytes.insert(level.bytes.end(), std::begin(block), std::end(block));
    }
    image.levels.push_back(std::move(level));
  }
  image.info.mip_levels = static_cast<uint32_t>(image.levels.size());
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: default_textures OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "default_textures: cannot create %s\n", folder.c_str());
    return 1;
  }
  const std::vector<uint8_t> diffuse = platform::EncodeDds(SolidDxt1(255, 255, 255));
  const std::vector<uint8_t> bump = platform::EncodeDds(SolidDxt1(128, 128, 255));
  if (diffuse.empty() || bump.empty() || !tools::WriteOutputFile(folder / "default.dds", diffuse) ||
      !tools::WriteOutputFile(folder / "default_bump.dds", bump)) {
    std::fprintf(stderr, "default_textures: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
