#include "tools/modelgen/textures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <stdexcept>

#include "tools/modelgen/content.h"
#include "tools/modelgen/geometry.h"

namespace tools::modelgen {
namespace {

// --- DXT1 -----------------------------------------------------------------------------------

uint16_t To565(const float c[3]) {
  auto q = [](float v, int bits) {
    const int max = (1 << bits) - 1;
    return static_cast<uint16_t>(
        std::clamp(static_cast<int>(std::lround(v / 255.0f * max)), 0, max));
  };
  return static_cast<uint16_t>(q(c[0], 5) << 11 | q(c[1], 6) << 5 | q(c[2], 5));
}

// The colours a decoder makes of two end points in the four-colour order.
void Palette(uint16_t c0, uint16_t c1, int out[4][3]) {
  auto expand = [](uint16_t c, int rgb[3]) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
  };
  expand(c0, out[0]);
  expand(c1, out[1]);
  for (int i = 0; i < 3; ++i) {
    if (c0 > c1) {
      out[2][i] = (2 * out[0][i] + out[1][i]) / 3;
      out[3][i] = (out[0][i] + 2 * out[1][i]) / 3;
    } else {
      out[2][i] = (out[0][i] + out[1][i]) / 2;
      out[3][i] = 0;
    }
  }
}

struct Encoded {
  uint16_t c0 = 0, c1 = 0;
  uint32_t indices = 0;
  long error = 0;
};

// Indices and error for two end points; equal end points use index 0 throughout.
Encoded Evaluate(const uint8_t rgb[16][3], const float a[3], const float b[3]) {
  Encoded e;
  e.c0 = To565(a);
  e.c1 = To565(b);
  if (e.c0 < e.c1) std::swap(e.c0, e.c1);
  int palette[4][3];
  Palette(e.c0, e.c1, palette);
  const int choices = e.c0 == e.c1 ? 1 : 4;
  for (int t = 0; t < 16; ++t) {
    long best = -1;
    int bestIndex = 0;
    for (int i = 0; i < choices; ++i) {
      long d = 0;
      for (int k = 0; k < 3; ++k) {
        const long diff = static_cast<long>(rgb[t][k]) - palette[i][k];
        d += diff * diff;
      }
      if (best < 0 || d < best) {
        best = d;
        bestIndex = i;
      }
    }
    e.indices |= static_cast<uint32_t>(bestIndex) << (2 * t);
    e.error += best;
  }
  return e;
}

// End points that best fit the chosen indices in the least-squares sense.
bool Refit(const uint8_t rgb[16][3], const Encoded& e, float a[3], float b[3]) {
  static constexpr float kWeight[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
  float aa = 0, ab = 0, bb = 0, ax[3] = {0, 0, 0}, bx[3] = {0, 0, 0};
  for (int t = 0; t < 16; ++t) {
    const float w = kWeight[(e.indices >> (2 * t)) & 3];
    const float v = 1.0f - w;
    aa += w * w;
    ab += w * v;
    bb += v * v;
    for (int k = 0; k < 3; ++k) {
      ax[k] += w * rgb[t][k];
      bx[k] += v * rgb[t][k];
    }
  }
  const float det = aa * bb - ab * ab;
  if (std::fabs(det) < 1e-6f) return false;
  for (int k = 0; k < 3; ++k) {
    a[k] = std::clamp((ax[k] * bb - bx[k] * ab) / det, 0.0f, 255.0f);
    b[k] = std::clamp((bx[k] * aa - ax[k] * ab) / det, 0.0f, 255.0f);
  }
  return true;
}

void Store(const Encoded& e, uint8_t out[8]) {
  out[0] = static_cast<uint8_t>(e.c0 & 0xFF);
  out[1] = static_cast<uint8_t>(e.c0 >> 8);
  out[2] = static_cast<uint8_t>(e.c1 & 0xFF);
  out[3] = static_cast<uint8_t>(e.c1 >> 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(e.indices >> (8 * i));
}

}  // namespace

void CompressDxt1Block(const uint8_t rgb[16][3], uint8_t out[8]) {
  // The end points span the colours along their main axis of spread.
  float mean[3] = {0, 0, 0};
  for (int t = 0; t < 16; ++t)
    for (int k = 0; k < 3; ++k) mean[k] += rgb[t][k] / 16.0f;
  float cov[6] = {0, 0, 0, 0, 0, 0};
  for (int t = 0; t < 16; ++t) {
    const float d[3] = {rgb[t][0] - mean[0], rgb[t][1] - mean[1], rgb[t][2] - mean[2]};
    cov[0] += d[0] * d[0];
    cov[1] += d[0] * d[1];
    cov[2] += d[0] * d[2];
    cov[3] += d[1] * d[1];
    cov[4] += d[1] * d[2];
    cov[5] += d[2] * d[2];
  }
  // Power iteration from the covariance column of the widest channel: a fixed start such as
  // grey can be at right angles to the spread (red against blue) and never turn toward it.
  const float columns[3][3] = {
      {cov[0], cov[1], cov[2]}, {cov[1], cov[3], cov[4]}, {cov[2], cov[4], cov[5]}};
  const int widest = cov[0] >= cov[3] && cov[0] >= cov[5] ? 0 : (cov[3] >= cov[5] ? 1 : 2);
  float axis[3] = {columns[widest][0], columns[widest][1], columns[widest][2]};
  if (std::fabs(axis[0]) + std::fabs(axis[1]) + std::fabs(axis[2]) < 1e-6f)
    axis[0] = axis[1] = axis[2] = 1.0f;
  for (int iteration = 0; iteration < 8; ++iteration) {
    const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
    const float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
    const float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length < 1e-6f) break;
    axis[0] = x / length;
    axis[1] = y / length;
    axis[2] = z / length;
  }
  float lo = 0.0f, hi = 0.0f;
  for (int t = 0; t < 16; ++t) {
    const float p = (rgb[t][0] - mean[0]) * axis[0] + (rgb[t][1] - mean[1]) * axis[1] +
                    (rgb[t][2] - mean[2]) * axis[2];
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  Encoded best;
  best.error = -1;
  auto consider = [&](const float a[3], const float b[3]) {
    const Encoded e = Evaluate(rgb, a, b);
    if (best.error < 0 || e.error < best.error) best = e;
  };
  for (float inset : {0.0f, 1.0f / 16.0f}) {
    const float span = (hi - lo) * inset;
    float a[3], b[3];
    for (int k = 0; k < 3; ++k) {
      a[k] = std::clamp(mean[k] + axis[k] * (hi - span), 0.0f, 255.0f);
      b[k] = std::clamp(mean[k] + axis[k] * (lo + span), 0.0f, 255.0f);
    }
    consider(a, b);
  }
  for (int round = 0; round < 2; ++round) {
    float a[3], b[3];
    if (!Refit(rgb, best, a, b)) break;
    consider(a, b);
  }
  Store(best, out);
}

platform::ImageLevel CompressDxt1(const Picture& picture) {
  platform::ImageLevel level;
  level.width = picture.width;
  level.height = picture.height;
  const uint32_t blocksX = (picture.width + 3) / 4, blocksY = (picture.height + 3) / 4;
  level.pitch = size_t{blocksX} * 8;
  level.bytes.resize(level.pitch * blocksY);
  auto byte = [](float v) {
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v * 255.0f)), 0, 255));
  };
  for (uint32_t by = 0; by < blocksY; ++by) {
    for (uint32_t bx = 0; bx < blocksX; ++bx) {
      uint8_t rgb[16][3];
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
          const Rgb& c = picture.At(std::min(bx * 4 + x, picture.width - 1),
                                    std::min(by * 4 + y, picture.height - 1));
          rgb[y * 4 + x][0] = byte(c.r);
          rgb[y * 4 + x][1] = byte(c.g);
          rgb[y * 4 + x][2] = byte(c.b);
        }
      }
      CompressDxt1Block(rgb, &level.bytes[by * level.pitch + bx * 8]);
    }
  }
  return level;
}

std::vector<Picture> MipChain(const Picture& top) {
  std::vector<Picture> chain{top};
  while (chain.back().width > 1 || chain.back().height > 1) {
    const Picture& src = chain.back();
    Picture dst(std::max(1u, src.width / 2), std::max(1u, src.height / 2));
    for (uint32_t y = 0; y < dst.height; ++y) {
      for (uint32_t x = 0; x < dst.width; ++x) {
        Rgb sum;
        for (uint32_t dy = 0; dy < 2; ++dy) {
          for (uint32_t dx = 0; dx < 2; ++dx) {
            const Rgb& c =
                src.At(std::min(x * 2 + dx, src.width - 1), std::min(y * 2 + dy, src.height - 1));
            sum.r += c.r * 0.25f;
            sum.g += c.g * 0.25f;
            sum.b += c.b * 0.25f;
          }
        }
        dst.At(x, y) = sum;
      }
    }
    chain.push_back(std::move(dst));
  }
  return chain;
}

std::vector<uint8_t> Dxt1Dds(const std::vector<Picture>& faces) {
  if (faces.empty()) return {};
  platform::Image image;
  image.format = platform::PixelFormat::Dxt1;
  image.info.width = faces[0].width;
  image.info.height = faces[0].height;
  image.info.faces = static_cast<uint32_t>(faces.size());
  image.info.format = platform::StoredFormat::Dxt1;
  image.info.file_format = platform::ImageFileFormat::Dds;
  for (const Picture& face : faces) {
    if (face.width != image.info.width || face.height != image.info.height) return {};
    std::vector<Picture> chain = MipChain(face);
    image.info.mip_levels = static_cast<uint32_t>(chain.size());
    for (const Picture& level : chain) image.levels.push_back(CompressDxt1(level));
  }
  return platform::EncodeDds(image);
}

namespace {

// --- Procedural patterns ----------------------------------------------------------------------

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

float Lattice(int x, int y, uint32_t seed, int periodX, int periodY) {
  if (periodX > 0) x = ((x % periodX) + periodX) % periodX;
  if (periodY > 0) y = ((y % periodY) + periodY) % periodY;
  return static_cast<float>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) &
                            0xFFFFu) /
         65535.0f;
}

float Smooth(float t) {
  return t * t * (3.0f - 2.0f * t);
}

// Value noise at (x, y) in lattice cells; with periods it repeats every that many cells.
float Noise(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = Smooth(x - fx), ty = Smooth(y - fy);
  const float a = Lattice(ix, iy, seed, periodX, periodY),
              b = Lattice(ix + 1, iy, seed, periodX, periodY);
  const float c = Lattice(ix, iy + 1, seed, periodX, periodY),
              d = Lattice(ix + 1, iy + 1, seed, periodX, periodY);
  const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

// Octaves of noise over u, v in 0..1, `cellsU` by `cellsV` lattice cells at the first octave.
// With `tile` the result repeats over 0..1 in both directions.
float Fbm2(float u, float v, int cellsU, int cellsV, int octaves, uint32_t seed,
           bool tile = false) {
  float sum = 0.0f, amplitude = 0.5f, norm = 0.0f;
  int cu = cellsU, cv = cellsV;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * Noise(u * cu, v * cv, seed + static_cast<uint32_t>(o) * 101u, tile ? cu : 0,
                             tile ? cv : 0);
    norm += amplitude;
    amplitude *= 0.5f;
    cu *= 2;
    cv *= 2;
  }
  return sum / norm;
}

float Fbm(float u, float v, int cells, int octaves, uint32_t seed, bool tile = false) {
  return Fbm2(u, v, cells, cells, octaves, seed, tile);
}

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(const Rgb& a, float s) {
  return {a.r * s, a.g * s, a.b * s};
}
Rgb Add(const Rgb& a, const Rgb& b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}

using Shader = std::function<Rgb(float u, float v)>;
using HeightShader = std::function<float(float u, float v)>;

// Samples at texel centres; u runs right, v down the rows.
Picture Paint(uint32_t width, uint32_t height, const Shader& shader) {
  Picture p(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      p.At(x, y) =
          shader((x + 0.5f) / static_cast<float>(width), (y + 0.5f) / static_cast<float>(height));
  return p;
}

// Tangent-space normal map (x along u, y along v, z out of the surface, each as 0..1) of a
// height field; `strength` is the slope per unit of height across one texel. Edges wrap.
Picture NormalMap(uint32_t width, uint32_t height, const HeightShader& heightAt, float strength) {
  std::vector<float> h(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      h[size_t{y} * width + x] =
          heightAt((x + 0.5f) / static_cast<float>(width), (y + 0.5f) / static_cast<float>(height));
  Picture p(width, height);
  auto at = [&](int x, int y) {
    x = (x + static_cast<int>(width)) % static_cast<int>(width);
    y = (y + static_cast<int>(height)) % static_cast<int>(height);
    return h[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
  };
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      const float dx = (at(ix + 1, iy) - at(ix - 1, iy)) * 0.5f * strength;
      const float dy = (at(ix, iy + 1) - at(ix, iy - 1)) * 0.5f * strength;
      const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
      p.At(x, y) = {(-dx / length) * 0.5f + 0.5f, (-dy / length) * 0.5f + 0.5f,
                    (1.0f / length) * 0.5f + 0.5f};
    }
  }
  return p;
}

void AddTexture(std::vector<TextureFile>& out, const std::string& name,
                const std::vector<Picture>& faces) {
  std::vector<uint8_t> bytes = Dxt1Dds(faces);
  if (bytes.empty()) throw std::runtime_error("texture " + name + " could not be encoded");
  out.push_back({name, std::move(bytes)});
}

// A colour map "NAME.dds" and its normal map "NAME_bump.dds".
void AddMaterialTextures(std::vector<TextureFile>& out, const std::string& name, uint32_t width,
                         uint32_t height, const Shader& colour, const HeightShader& bump,
                         float strength) {
  AddTexture(out, name + ".dds", {Paint(width, height, colour)});
  AddTexture(out, name + "_bump.dds", {NormalMap(width, height, bump, strength)});
}

// --- The content's textures -----------------------------------------------------------------

// Cut stones: near white so the jewel's tint gives the colour. Under the table (seen from above,
// u and v are the top view) the pavilion's facets show through as bright and deep wedges round
// the middle; broad shapes with hard edges, so they survive a reduced scene scale.
Rgb GemColour(float u, float v) {
  const float x = u - 0.5f, y = v - 0.5f;
  const float r = std::sqrt(x * x + y * y);
  const float angle = std::atan2(y, x);
  const float wedges = Smooth(Clamp01(0.5f + 1.6f * std::cos(angle * 6.0f)));
  const float table = Clamp01((0.27f - r) / 0.02f);
  const float rim = std::exp(-std::pow((r - 0.24f) / 0.025f, 2.0f));
  const float l = 0.96f - table * (0.24f * (1.0f - wedges) * Clamp01(r / 0.08f) + 0.2f * rim) +
                  0.03f * Fbm(u, v, 3, 2, 11);
  return {Clamp01(l), Clamp01(l), Clamp01(l * 1.02f)};
}

// Flat: the facets' own normals shade the stone.
float GemHeight(float, float) {
  return 0.0f;
}

// Orbs: a broad milky swirl under the cut, slow enough to survive a reduced scene scale.
Rgb OrbColour(float u, float v) {
  const float swirl = std::sin((u * 2.0f + Fbm(u, v, 3, 3, 21, true) * 2.0f) * 2.0f * kPi);
  const float l = 0.86f + 0.08f * swirl + 0.04f * Fbm(u, v, 4, 2, 22, true);
  return {Clamp01(l), Clamp01(l), Clamp01(l)};
}

float OrbHeight(float u, float v) {
  return 0.08f * Fbm(u, v, 4, 2, 23, true);
}

struct BoardStyle {
  Rgb light, dark;
  uint32_t seed;
  int kind;  // pattern: 0 marble, 1 sandstone, 2 wood, 3 jade, 4 slate, 5 brushed metal
};

// Tile colours as the lightmap leaves them, about: the light tiles in the middle tones and the
// dark ones deep, so that every jewel, the white one too, stands out from both.
BoardStyle StyleOf(int mode) {
  switch (mode) {
    case 0:
      return {{0.46f, 0.52f, 0.66f}, {0.11f, 0.14f, 0.27f}, 31, 0};
    case 1:
      return {{0.58f, 0.50f, 0.42f}, {0.30f, 0.21f, 0.16f}, 32, 1};
    case 2:
      return {{0.50f, 0.38f, 0.28f}, {0.25f, 0.16f, 0.11f}, 33, 2};
    case 3:
      return {{0.36f, 0.52f, 0.46f}, {0.10f, 0.23f, 0.20f}, 34, 3};
    case 4:
      return {{0.46f, 0.48f, 0.53f}, {0.17f, 0.18f, 0.23f}, 35, 4};
    default:
      return {{0.52f, 0.54f, 0.62f}, {0.22f, 0.24f, 0.33f}, 36, 5};
  }
}

// The pattern of one tile, u and v in 0..1 across it, as a brightness factor around 1.
float TilePattern(const BoardStyle& s, float u, float v) {
  switch (s.kind) {
    case 0: {  // marble veins
      const float vein =
          std::fabs(std::sin((u * 3.0f + v * 2.0f + Fbm(u, v, 3, 4, s.seed) * 4.0f) * kPi));
      return 0.92f + 0.10f * Fbm(u, v, 6, 3, s.seed + 1) - 0.25f * std::pow(1.0f - vein, 12.0f);
    }
    case 1:  // sand grains
      return 0.90f + 0.14f * Fbm(u, v, 16, 3, s.seed) + 0.05f * Fbm(u, v, 64, 1, s.seed + 2);
    case 2: {  // wood rings
      const float ring = std::sin((v + Fbm(u, v, 3, 3, s.seed) * 0.4f) * 28.0f * kPi);
      return 0.92f + 0.10f * ring + 0.06f * Fbm2(u, v, 32, 4, 2, s.seed + 3);
    }
    case 3:  // clouded jade
      return 0.85f + 0.25f * Fbm(u, v, 3, 5, s.seed);
    case 4: {  // slate layers
      const float layer = std::sin((v * 9.0f + Fbm(u, v, 4, 3, s.seed) * 2.0f) * kPi);
      return 0.93f + 0.08f * layer + 0.06f * Fbm(u, v, 12, 2, s.seed + 4);
    }
    default: {  // brushed metal with a turned dimple
      const float brush = Fbm2(u, v, 3, 72, 3, s.seed);
      const float x = u - 0.5f, y = v - 0.5f;
      const float r = std::sqrt(x * x + y * y);
      const float groove = std::exp(-std::pow((r - 0.28f) / 0.02f, 2.0f));
      return 0.90f + 0.16f * brush - 0.25f * groove;
    }
  }
}

// The board texture: the light tile in the left half, the dark one in the right half.
Rgb BoardColour(const BoardStyle& s, float u, float v) {
  const bool dark = u >= 0.5f;
  const float tu = dark ? (u - 0.5f) * 2.0f : u * 2.0f;
  const Rgb base = dark ? s.dark : s.light;
  const float edge = std::min(std::min(tu, 1.0f - tu), std::min(v, 1.0f - v));
  const float rim = 0.78f + 0.22f * Clamp01(edge / 0.08f);
  const float f = TilePattern(s, tu, v) * rim;
  return {Clamp01(base.r * f), Clamp01(base.g * f), Clamp01(base.b * f)};
}

float BoardHeight(const BoardStyle& s, float u, float v) {
  const float tu = u >= 0.5f ? (u - 0.5f) * 2.0f : u * 2.0f;
  const float edge = std::min(std::min(tu, 1.0f - tu), std::min(v, 1.0f - v));
  return TilePattern(s, tu, v) * 0.6f + 0.4f * Clamp01(edge / 0.05f);
}

// Light pools on the board: a wide one in the middle and four smaller ones toward the corners,
// over a dim floor; the mode's default lightmap is warm white.
Rgb LightmapColour(const Rgb& light, float u, float v) {
  auto pool = [](float u, float v, float cu, float cv, float radius) {
    const float du = u - cu, dv = v - cv;
    return std::exp(-(du * du + dv * dv) / (radius * radius));
  };
  const float centre = pool(u, v, 0.5f, 0.5f, 0.34f);
  float corners = 0.0f;
  for (float cu : {0.2f, 0.8f})
    for (float cv : {0.2f, 0.8f}) corners += pool(u, v, cu, cv, 0.16f);
  const float strength = std::min(1.0f, 0.75f * centre + 0.45f * corners);
  // Gentle: the board's shader doubles the lightmap and more, and tiles lit past white lose
  // their pattern and the jewels on them.
  const Rgb floor{0.36f, 0.36f, 0.39f};
  const Rgb lit = Add(floor, Scale(light, 0.2f * strength));
  return {Clamp01(lit.r), Clamp01(lit.g), Clamp01(lit.b)};
}

// Velvet behind the board with a faint gold lattice; repeats over 0..1.
Rgb InterfaceColour(float u, float v) {
  auto line = [](float t) {
    const float f = t - std::floor(t);
    return std::exp(-std::pow((f - 0.5f) / 0.018f, 2.0f));
  };
  const float lattice = std::max(line((u + v) * 4.0f), line((u - v) * 4.0f + 100.0f));
  const float velvet = Fbm(u, v, 8, 4, 41, true);
  const Rgb base{0.07f + 0.05f * velvet, 0.08f + 0.05f * velvet, 0.18f + 0.08f * velvet};
  return Mix(base, {0.42f, 0.34f, 0.18f}, 0.55f * lattice);
}

float InterfaceHeight(float u, float v) {
  auto line = [](float t) {
    const float f = t - std::floor(t);
    return std::exp(-std::pow((f - 0.5f) / 0.02f, 2.0f));
  };
  return 0.6f * std::max(line((u + v) * 4.0f), line((u - v) * 4.0f + 100.0f)) +
         0.2f * Fbm(u, v, 32, 2, 42, true);
}

Rgb GoldColour(float u, float v, uint32_t seed, float brightness) {
  const float brush = Fbm2(u, v, 1, 64, 4, seed, true);
  const float l = brightness * (0.86f + 0.18f * brush);
  return {Clamp01(0.95f * l), Clamp01(0.74f * l), Clamp01(0.34f * l)};
}

float BrushedHeight(float u, float v, uint32_t seed) {
  return 0.5f * Fbm2(u, v, 1, 64, 4, seed, true);
}

// Logo letters: gold, lighter toward the top of the word.
Rgb LogoColour(float u, float v) {
  const Rgb gold = GoldColour(u, v, 51, 1.0f);
  const float shine = 0.85f + 0.3f * (1.0f - v);
  return {Clamp01(gold.r * shine), Clamp01(gold.g * shine), Clamp01(gold.b * shine)};
}

Rgb PlateColour(float u, float v) {
  const float sparkle = std::pow(Fbm(u, v, 64, 1, 61), 8.0f) * 3.0f;
  const float l = 0.8f + 0.2f * Fbm(u, v, 6, 3, 62);
  return {Clamp01(0.10f * l + 0.2f * sparkle), Clamp01(0.07f * l + 0.2f * sparkle),
          Clamp01(0.17f * l + 0.25f * sparkle)};
}

Rgb PreviewEnamel(int mode) {
  switch (mode) {
    case 0:
      return {0.16f, 0.32f, 0.78f};
    case 1:
      return {0.76f, 0.16f, 0.16f};
    case 2:
      return {0.86f, 0.44f, 0.10f};
    case 3:
      return {0.12f, 0.58f, 0.30f};
    case 4:
      return {0.52f, 0.20f, 0.72f};
    default:
      return {0.10f, 0.56f, 0.62f};
  }
}

// The badge's enamel: a glow in the mode's colour over the plaque.
Rgb PreviewColour(int mode, float u, float v) {
  const float x = u - 0.5f, y = v - 0.5f;
  const float r = std::sqrt(x * x + y * y) * 2.0f;
  const Rgb enamel = PreviewEnamel(mode);
  const float glow = 1.15f - 0.55f * r + 0.1f * Fbm(u, v, 6, 3, 70 + static_cast<uint32_t>(mode));
  return {Clamp01(enamel.r * glow), Clamp01(enamel.g * glow), Clamp01(enamel.b * glow)};
}

Rgb GridcellColour(float u, float v) {
  const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
  const float l = edge < 0.06f ? 0.9f : 0.35f;
  return {l, l, l};
}

// Studio surroundings for reflections: a bright sky, dark floor and three hard-edged soft boxes
// that make facets flash as they turn; the metal variant is warmer.
Rgb Environment(float x, float y, float z, bool metal) {
  const float length = std::sqrt(x * x + y * y + z * z);
  x /= length;
  y /= length;
  z /= length;
  const Rgb sky = metal ? Rgb{0.95f, 0.85f, 0.62f} : Rgb{0.80f, 0.86f, 1.00f};
  const Rgb horizon = metal ? Rgb{0.45f, 0.34f, 0.18f} : Rgb{0.38f, 0.38f, 0.48f};
  const Rgb ground = metal ? Rgb{0.12f, 0.08f, 0.04f} : Rgb{0.05f, 0.05f, 0.08f};
  Rgb c =
      y >= 0.0f ? Mix(horizon, sky, std::pow(y, 0.6f)) : Mix(horizon, ground, std::pow(-y, 0.5f));
  struct Box {
    float x, y, z, size;
  };
  static constexpr Box kBoxes[] = {
      {0.48f, 0.80f, 0.36f, 0.22f}, {-0.62f, 0.58f, -0.52f, 0.18f}, {0.10f, 0.35f, -0.93f, 0.15f}};
  for (const Box& b : kBoxes) {
    const float bl = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    const float d = (x * b.x + y * b.y + z * b.z) / bl;
    if (d > std::cos(b.size)) c = {1.0f, 1.0f, 1.0f};
  }
  if (!metal) {
    // Strip lights round the horizon: seen from above, a stone's sloping crown facets mirror
    // this band, so some facets flash white and their neighbours do not.
    const float elevation = std::asin(std::clamp(y, -1.0f, 1.0f));
    const float azimuth = std::atan2(z, x);
    for (int i = 0; i < 5; ++i) {
      const float centre = -kPi + (static_cast<float>(i) + 0.3f) * 2.0f * kPi / 5.0f;
      float d = std::fabs(azimuth - centre);
      d = std::min(d, 2.0f * kPi - d);
      if (d < 0.17f && elevation > 0.05f && elevation < 0.75f) c = {1.0f, 1.0f, 1.0f};
    }
  }
  return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
}

std::vector<Picture> EnvironmentCube(uint32_t size, bool metal) {
  std::vector<Picture> faces;
  for (int face = 0; face < 6; ++face) {
    faces.push_back(Paint(size, size, [&](float u, float v) {
      const float s = u * 2.0f - 1.0f, t = v * 2.0f - 1.0f;
      switch (face) {
        case 0:
          return Environment(1.0f, -t, -s, metal);
        case 1:
          return Environment(-1.0f, -t, s, metal);
        case 2:
          return Environment(s, 1.0f, t, metal);
        case 3:
          return Environment(s, -1.0f, -t, metal);
        case 4:
          return Environment(s, -t, 1.0f, metal);
        default:
          return Environment(-s, -t, -1.0f, metal);
      }
    }));
  }
  return faces;
}

}  // namespace

const std::vector<KindColour>& KindColours() {
  // The colours jewels.xml gives the seven kinds, as 0..1.
  static const std::vector<KindColour> kColours = {
      {"green", {0x30 / 255.0f, 0xD0 / 255.0f, 0x50 / 255.0f}},
      {"blue", {0x38 / 255.0f, 0x78 / 255.0f, 0xFF / 255.0f}},
      {"yellow", {0xFF / 255.0f, 0xD8 / 255.0f, 0x30 / 255.0f}},
      {"purple", {0xB0 / 255.0f, 0x48 / 255.0f, 0xF0 / 255.0f}},
      {"red", {0xF0 / 255.0f, 0x30 / 255.0f, 0x30 / 255.0f}},
      {"orange", {0xFF / 255.0f, 0x8C / 255.0f, 0x20 / 255.0f}},
      {"white", {0xF0 / 255.0f, 0xF0 / 255.0f, 0xF8 / 255.0f}}};
  return kColours;
}

std::vector<TextureFile> BuildTextures() {
  std::vector<TextureFile> out;
  AddMaterialTextures(out, "gem", 128, 128, GemColour, GemHeight, 2.0f);
  AddMaterialTextures(out, "orb", 128, 128, OrbColour, OrbHeight, 2.0f);
  for (size_t mode = 0; mode < kModeNames.size(); ++mode) {
    const BoardStyle style = StyleOf(static_cast<int>(mode));
    AddMaterialTextures(
        out, std::string("board_") + kModeNames[mode], 256, 128,
        [style](float u, float v) { return BoardColour(style, u, v); },
        [style](float u, float v) { return BoardHeight(style, u, v); }, 4.0f);
    AddMaterialTextures(
        out, std::string("preview_") + kModeNames[mode], 128, 128,
        [mode](float u, float v) { return PreviewColour(static_cast<int>(mode), u, v); },
        [mode](float u, float v) {
          return 0.3f * Fbm(u, v, 8, 3, 80 + static_cast<uint32_t>(mode));
        },
        2.0f);
  }
  AddTexture(out, "lightmap_default.dds", {Paint(128, 128, [](float u, float v) {
               return LightmapColour({1.0f, 0.93f, 0.80f}, u, v);
             })});
  for (const KindColour& kind : KindColours()) {
    const Rgb light = Mix({1.0f, 1.0f, 1.0f}, kind.colour, 0.8f);
    AddTexture(
        out, "lightmap_" + kind.name + ".dds",
        {Paint(128, 128, [light](float u, float v) { return LightmapColour(light, u, v); })});
  }
  AddMaterialTextures(out, "interface", 256, 256, InterfaceColour, InterfaceHeight, 3.0f);
  AddMaterialTextures(
      out, "frame", 128, 128, [](float u, float v) { return GoldColour(u, v, 45, 1.0f); },
      [](float u, float v) { return BrushedHeight(u, v, 45); }, 2.0f);
  AddMaterialTextures(
      out, "logo", 128, 128, LogoColour, [](float u, float v) { return BrushedHeight(u, v, 51); },
      1.5f);
  AddMaterialTextures(
      out, "logo_plate", 128, 128, PlateColour,
      [](float u, float v) { return 0.3f * Fbm(u, v, 16, 2, 63); }, 2.0f);
  AddMaterialTextures(
      out, "gridcell", 64, 64, GridcellColour,
      [](float u, float v) { return GridcellColour(u, v).r; }, 1.0f);
  AddTexture(out, "cubemap.dds", EnvironmentCube(64, false));
  AddTexture(out, "cuberef.dds", EnvironmentCube(64, true));
  return out;
}

}  // namespace tools::modelgen
