// Procedural textures of the model compiler and their DXT1 compression into DDS files: the
// colour and normal maps the models' materials name, the board lightmaps, the interface texture
// and the two environment cube maps. Build time only; deterministic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.h"

namespace tools::modelgen {

struct Rgb {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

// A picture of linear 0..1 colours, rows top first.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Rgb> texels;

  Picture() = default;
  Picture(uint32_t w, uint32_t h) : width(w), height(h), texels(size_t{w} * h) {}
  Rgb& At(uint32_t x, uint32_t y) { return texels[size_t{y} * width + x]; }
  const Rgb& At(uint32_t x, uint32_t y) const { return texels[size_t{y} * width + x]; }
};

// One 4x4 block of DXT1 (two 565 end points, then 2-bit indices of texels in row order) for 16
// colours given as bytes R, G, B, row by row. Opaque four-colour blocks only.
void CompressDxt1Block(const uint8_t rgb[16][3], uint8_t out[8]);
// A whole level as DXT1 blocks; edges of levels smaller than a block repeat their last texel.
platform::ImageLevel CompressDxt1(const Picture& picture);
// Half-size levels down to 1x1, each texel the mean of the 2x2 it covers.
std::vector<Picture> MipChain(const Picture& top);
// A DXT1 DDS file of one picture (or six cube faces in +X, -X, +Y, -Y, +Z, -Z order) with its
// full mip chain. Empty when the sizes are unusable.
std::vector<uint8_t> Dxt1Dds(const std::vector<Picture>& faces);

// The texture files the content needs, by file name ("gem.dds", "lightmap_red.dds", ...).
struct TextureFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Jewel colours of the data files, used for the lightmaps' light pools.
struct KindColour {
  std::string name;  // "green", ...
  Rgb colour;
};
const std::vector<KindColour>& KindColours();

// Every texture: colour maps with their "_bump" normal maps, lightmaps, cube maps.
std::vector<TextureFile> BuildTextures();

}  // namespace tools::modelgen
