// Draws the particle textures the game's effects name into FOLDER/res-pc/textures/particles/:
// for additive effects, soft glows and sparks whose colour falls off with their alpha (so that
// they add up cleanly), a four-pointed glint, a six-rayed flare, a ring, a long streak for the
// line blasts, an even beam and a chevron; for alpha-blended ones, a crystal shard with a lit and
// a shaded face, a puff that darkens toward its rim, and the signs of the score labels (digits,
// dot and x) as white glyphs with a dark rim. Deterministic.
//
//   zanthelo_particle_art --output FOLDER [--face TTF]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output_file.h"
#include "uiart.h"

namespace {

using uiart::Canvas;
using uiart::Rgba;

// Fills every pixel with white at the brightness the shape gives for its centre and with the
// shape's alpha, for alpha-blended particles that the effect colours.
template <class Shape>
Canvas Blended(uint32_t width, uint32_t height, Shape shape) {
  Canvas canvas(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f;
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f - 1.0f;
      float brightness = 1.0f;
      const float alpha = std::clamp(shape(u, v, brightness), 0.0f, 1.0f);
      const float b = std::clamp(brightness, 0.0f, 1.0f);
      canvas.Blend(x, y, Rgba{b, b, b, alpha}, 1.0f);
    }
  }
  return canvas;
}

// Fills every pixel with white at the intensity the shape gives for its centre (in -1..1 units),
// colour and alpha alike.
template <class Shape>
Canvas Additive(uint32_t width, uint32_t height, Shape shape) {
  return Blended(width, height, [&shape](float u, float v, float& brightness) {
    brightness = shape(u, v);
    return brightness;
  });
}

float Smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float Glow(float u, float v) {
  const float r = std::sqrt(u * u + v * v);
  return std::pow(1.0f - Smooth(0.0f, 1.0f, r), 1.6f);
}

float Spark(float u, float v) {
  const float r = std::sqrt(u * u + v * v);
  const float core = 1.0f - Smooth(0.0f, 0.35f, r);
  const float halo = 0.45f * (1.0f - Smooth(0.2f, 1.0f, r));
  return core + halo;
}

float Glint(float u, float v) {
  const float r = std::sqrt(u * u + v * v);
  const float fade = 1.0f - Smooth(0.0f, 1.0f, r);
  const float rays = std::exp(-std::fabs(u) * 22.0f) + std::exp(-std::fabs(v) * 22.0f);
  const float core = 1.0f - Smooth(0.0f, 0.3f, r);
  return (rays * 0.9f + core) * fade;
}

float Ring(float u, float v) {
  const float r = std::sqrt(u * u + v * v);
  return std::exp(-std::pow((r - 0.78f) / 0.09f, 2.0f)) * (1.0f - Smooth(0.95f, 1.0f, r));
}

// The core of a burst: a hot middle and six thin rays.
float Flare(float u, float v) {
  const float r = std::sqrt(u * u + v * v);
  const float angle = std::atan2(v, u);
  const float core = 1.0f - Smooth(0.0f, 0.32f, r);
  const float rays =
      std::pow(std::fabs(std::cos(angle * 3.0f)), 40.0f) * (1.0f - Smooth(0.1f, 1.0f, r));
  const float halo = 0.35f * (1.0f - Smooth(0.0f, 0.8f, r));
  return core + 0.8f * rays + halo;
}

// A splinter of crystal, long axis up: a lit and a shaded face either side of a bright ridge,
// with a hard rim so it reads as a solid piece.
float Shard(float u, float v, float& brightness) {
  const float d = std::fabs(u) / 0.42f + std::fabs(v) / 0.95f;
  brightness = u < 0.0f ? 1.0f : 0.62f;
  if (std::fabs(u) < 0.07f) brightness = 1.0f;
  if (d > 0.8f) brightness *= 0.8f;
  return (1.0f - d) * 12.0f;
}

// A soft puff, full in the middle, its colour darkening toward the rim: laid under additive light
// it gives the light a ground to stand on over pale tiles.
float Puff(float u, float v, float& brightness) {
  const float r = std::sqrt(u * u + v * v);
  brightness = 1.0f - 0.5f * Smooth(0.1f, 0.95f, r);
  return 1.0f - Smooth(0.45f, 1.0f, r);
}

// A line of light of even strength along its length: a thin hot core in a soft halo.
float Beam(float u, float v) {
  const float along = 1.0f - Smooth(0.9f, 1.0f, std::fabs(u));
  return along * (0.9f * std::exp(-v * v * 60.0f) + 0.35f * std::exp(-v * v * 6.0f));
}

// A chevron pointing right, its strokes bright in a soft halo.
float Arrow(float u, float v) {
  const float stroke = std::fabs(u + std::fabs(v) * 0.9f - 0.25f) / 0.16f;
  const float inside = 1.0f - Smooth(0.7f, 0.95f, std::fabs(v));
  return inside * (std::exp(-stroke * stroke * 2.0f) + 0.3f * std::exp(-stroke * stroke * 0.25f));
}

float Streak(float u, float v) {
  const float along = 1.0f - Smooth(0.4f, 1.0f, std::fabs(u));
  const float across = std::exp(-v * v * 9.0f) * 0.6f + std::exp(-v * v * 60.0f) * 0.6f;
  return along * across;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root;
  std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--output") == 0) root = argv[i + 1];
    if (std::strcmp(argv[i], "--face") == 0) face = argv[i + 1];
  }
  if (root.empty()) {
    std::fprintf(stderr, "usage: zanthelo_particle_art --output FOLDER [--face TTF]\n");
    return 2;
  }
  const std::filesystem::path folder = root / "res-pc" / "textures" / "particles";
  bool ok = true;
  auto png = [&](const std::string& name, const Canvas& canvas) {
    const std::vector<uint8_t> bytes = uiart::EncodePng(canvas);
    if (bytes.empty() || !tools::WriteOutputFile(folder / name, bytes)) {
      std::fprintf(stderr, "particle_art: cannot write %s\n", name.c_str());
      ok = false;
    }
  };
  png("glow.png", Additive(64, 64, Glow));
  png("spark.png", Additive(32, 32, Spark));
  png("glint.png", Additive(64, 64, Glint));
  png("ring.png", Additive(64, 64, Ring));
  png("streak.png", Additive(128, 32, Streak));
  png("flare.png", Additive(64, 64, Flare));
  png("beam.png", Additive(128, 32, Beam));
  png("arrow.png", Additive(64, 64, Arrow));
  png("shard.png", Blended(32, 32, Shard));
  png("puff.png", Blended(64, 64, Puff));

  // The signs: alpha-blended, so that they read on bright jewels too.
  const std::vector<uiart::FaceChoice> faces{{face, ""}};
  const std::pair<const char*, const char*> signs[] = {
      {"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"},   {"5", "5"},
      {"6", "6"}, {"7", "7"}, {"8", "8"}, {"9", "9"}, {"dot", "."}, {"x", "x"}};
  for (const auto& [name, text] : signs) {
    // A drop shadow down and to the right, then the glyph in its dark rim: readable over light
    // glows and bursts too.
    Canvas shadow(64, 64);
    Canvas canvas(64, 64);
    std::string error;
    if (!uiart::DrawCentredText(shadow, text, faces, 66, 5, Rgba{0, 0, 0, 0.75f}, error) ||
        !uiart::DrawCentredText(canvas, text, faces, 66, 5, Rgba{1, 1, 1, 1}, error)) {
      std::fprintf(stderr, "particle_art: sign %s: %s\n", name, error.c_str());
      ok = false;
      continue;
    }
    Canvas sign(64, 64);
    constexpr uint32_t kShadowShift = 3;
    for (uint32_t y = kShadowShift; y < 64; ++y) {
      for (uint32_t x = kShadowShift; x < 64; ++x) {
        sign.Blend(x, y, shadow.At(x - kShadowShift, y - kShadowShift), 1.0f);
      }
    }
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) sign.Blend(x, y, canvas.At(x, y), 1.0f);
    }
    png(std::string("sign_") + name + ".png", sign);
  }
  return ok ? 0 : 1;
}
