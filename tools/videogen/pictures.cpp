/*
 * Turns canvases into premultiplied sprites, blends them onto float pictures and converts finished
 * pictures to bytes. FromCanvas multiplies alpha in once, Sample interpolates those texels, and
 * Draw composes them without multiplying the texel's colour by its own alpha again. Draw does not
 * clamp, so colours may pass 1 while layers pile up; MeanBytes and the two converters clamp as
 * they read and leave the picture as it was.
 */
#include "pictures.h"

#include <algorithm>
#include <cmath>

namespace videogen {
namespace {

uint8_t Byte(float value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// For values already in 0..255. The clamp matters for chroma: pure blue gives U = (255 - 29.07) /
// 1.77 + 128 = 255.6, which would round to 256 and wrap to 0.
uint8_t ByteOf(float value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

}  // namespace

Sprite Sprite::FromCanvas(const uiart::Canvas& canvas, Rgb tint) {
  Sprite sprite;
  sprite.width_ = static_cast<int>(canvas.Width());
  sprite.height_ = static_cast<int>(canvas.Height());
  sprite.texels_.resize(size_t(sprite.width_) * sprite.height_);
  for (int y = 0; y < sprite.height_; ++y) {
    for (int x = 0; x < sprite.width_; ++x) {
      const uiart::Rgba c = canvas.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      // Premultiplied so that Sample can mix a texel with a transparent neighbour without that
      // neighbour's colour bleeding in. The tint leaves alpha alone.
      sprite.texels_[size_t(y) * sprite.width_ + x] = {c.r * c.a * tint.r, c.g * c.a * tint.g,
                                                       c.b * c.a * tint.b, c.a};
    }
  }
  return sprite;
}

Sprite::Texel Sprite::Sample(float x, float y) const {
  // Texel centres lie at halves: x = 0.5 reads texel 0 alone, x = 1 mixes texels 0 and 1 equally.
  const float fx = x - 0.5f, fy = y - 0.5f;
  // Floor, not a bare cast: x = 0.25 gives fx = -0.25, so x0 = -1 and tx = 0.75. A cast would give
  // x0 = 0 and a negative weight.
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto at = [&](int px, int py) -> Texel {
    if (px < 0 || py < 0 || px >= width_ || py >= height_) return {};
    return texels_[size_t(py) * width_ + px];
  };
  const Texel a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  auto mix = [&](float p, float q, float r, float s) {
    return (p * (1 - tx) + q * tx) * (1 - ty) + (r * (1 - tx) + s * tx) * ty;
  };
  return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
          mix(a.a, b.a, c.a, d.a)};
}

void Draw(Picture& picture, const Sprite& sprite, const Placement& p) {
  // Both scales are divisors below, so zero must stop here.
  if (p.alpha <= 0.0f || p.scale_x <= 0.0f || p.scale_y <= 0.0f) return;
  const float half_w = sprite.Width() * p.scale_x * 0.5f;
  const float half_h = sprite.Height() * p.scale_y * 0.5f;
  // The box is cut to the picture, so At needs no check of its own; a sprite wholly outside leaves
  // an empty range.
  const int left = std::max(0, static_cast<int>(std::floor(p.x - half_w)));
  const int right = std::min(picture.Width(), static_cast<int>(std::ceil(p.x + half_w)));
  const int top = std::max(0, static_cast<int>(std::floor(p.y - half_h)));
  const int bottom = std::min(picture.Height(), static_cast<int>(std::ceil(p.y + half_h)));
  for (int y = top; y < bottom; ++y) {
    // Maps the pixel's centre back to sprite units. Height 10 at scale 2 around y = 5 starts at
    // -5, so row 0 samples (0.5 + 5) / 2 = 2.75.
    const float sy = (static_cast<float>(y) + 0.5f - (p.y - half_h)) / p.scale_y;
    for (int x = left; x < right; ++x) {
      const float sx = (static_cast<float>(x) + 0.5f - (p.x - half_w)) / p.scale_x;
      Sprite::Texel t = sprite.Sample(sx, sy);
      if (t.a <= 0.0f) continue;
      if (p.shine_half_width > 0.0f) {
        // The band leans: it runs from lower left to upper right.
        const float distance = std::fabs(sx + 0.5f * sy - p.shine_x) / p.shine_half_width;
        // Adds 0.8 in the middle of the band and about 0.29 one half width away.
        const float shine = std::exp(-distance * distance) * 0.8f;
        // Scaled by the texel's alpha to stay premultiplied, so soft edges get only their share of
        // the shine.
        t.r += shine * t.a;
        t.g += shine * t.a;
        t.b += shine * t.a;
      }
      Rgb& d = picture.At(x, y);
      const float a = t.a * p.alpha;
      if (p.additive) {
        d.r += t.r * p.alpha;
        d.g += t.g * p.alpha;
        d.b += t.b * p.alpha;
      } else {
        // t.r already holds t.a, so only the placement's alpha is applied. With t.r = t.a = 0.5,
        // alpha 0.5 and 0.4 beneath: 0.25 + 0.4 * 0.75 = 0.55.
        d.r = t.r * p.alpha + d.r * (1 - a);
        d.g = t.g * p.alpha + d.g * (1 - a);
        d.b = t.b * p.alpha + d.b * (1 - a);
      }
    }
  }
}

// Rounds each pixel before summing, so the mean matches the bytes of ToRgb24. The picture must
// have at least one pixel, as the count divides.
Rgb MeanBytes(const Picture& picture) {
  double r = 0, g = 0, b = 0;
  for (const Rgb& c : picture.Pixels()) {
    r += Byte(c.r);
    g += Byte(c.g);
    b += Byte(c.b);
  }
  const double n = static_cast<double>(picture.Pixels().size());
  return {static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n)};
}

std::vector<uint8_t> ToYuv420FullRange(const Picture& picture) {
  const int w = picture.Width(), h = picture.Height();
  const size_t luma = size_t(w) * h;
  const size_t chroma = size_t(w / 2) * (h / 2);
  std::vector<uint8_t> planes(luma + 2 * chroma);
  // Chroma stays in floats at full size until the 2x2 averages, so it is rounded only once.
  std::vector<float> u(luma), v(luma);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb& c = picture.At(x, y);
      // Clamped before the matrix, since additive layers can exceed 1 and would otherwise skew
      // brightness and chroma.
      const float r = std::clamp(c.r, 0.0f, 1.0f) * 255.0f;
      const float g = std::clamp(c.g, 0.0f, 1.0f) * 255.0f;
      const float b = std::clamp(c.b, 0.0f, 1.0f) * 255.0f;
      const float luminance = 0.299f * r + 0.587f * g + 0.114f * b;
      const size_t i = size_t(y) * w + x;
      planes[i] = ByteOf(luminance);
      // The inverse of R = Y + 1.403 V and B = Y + 1.77 U.
      u[i] = (b - luminance) / 1.77f + 128.0f;
      v[i] = (r - luminance) / 1.403f + 128.0f;
    }
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      // a is the block's upper left pixel and b the one below it: with w = 4, x = 1, y = 0 they
      // are 2 and 6.
      const size_t a = size_t(2 * y) * w + 2 * x, b = a + w;
      const size_t o = size_t(y) * (w / 2) + x;
      planes[luma + o] = ByteOf((u[a] + u[a + 1] + u[b] + u[b + 1]) * 0.25f);
      planes[luma + chroma + o] = ByteOf((v[a] + v[a + 1] + v[b] + v[b + 1]) * 0.25f);
    }
  }
  return planes;
}

std::vector<uint8_t> ToRgb24(const Picture& picture) {
  std::vector<uint8_t> bytes;
  bytes.reserve(picture.Pixels().size() * 3);
  for (const Rgb& c : picture.Pixels()) {
    bytes.push_back(Byte(c.r));
    bytes.push_back(Byte(c.g));
    bytes.push_back(Byte(c.b));
  }
  return bytes;
}

}  // namespace videogen
