#pragma once
// Pictures of the generated videos: linear-free RGB in 0..1, sprites drawn once and placed on
// every frame, and the 4:2:0 conversion the game's Ogg decoder undoes. Build time only;
// deterministic.

#include <cstdint>
#include <vector>

#include "uiart.h"

namespace videogen {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

class Picture {
 public:
  Picture(int width, int height)
      : width_(width), height_(height), pixels_(size_t(width) * height) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb& At(int x, int y) { return pixels_[size_t(y) * width_ + x]; }
  const Rgb& At(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
  std::vector<Rgb>& Pixels() { return pixels_; }
  const std::vector<Rgb>& Pixels() const { return pixels_; }

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

// A picture with alpha, premultiplied, placed by its centre.
class Sprite {
 public:
  // From a straight-alpha canvas, every colour multiplied by tint.
  static Sprite FromCanvas(const uiart::Canvas& canvas, Rgb tint = {1, 1, 1});
  int Width() const { return width_; }
  int Height() const { return height_; }

  struct Texel {
    float r = 0, g = 0, b = 0, a = 0;
  };
  // Bilinear, transparent outside.
  Texel Sample(float x, float y) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<Texel> texels_;
};

struct Placement {
  float x = 0, y = 0;  // centre, pixels
  float scale_x = 1, scale_y = 1;
  float alpha = 1;
  bool additive = false;
  // A bright diagonal band across the sprite's own pixels at this x (sprite units), of the
  // given half width; none while the width is 0.
  float shine_x = 0, shine_half_width = 0;
};
void Draw(Picture& picture, const Sprite& sprite, const Placement& placement);

// Mean colour in 0..255 per channel, as bytes of the picture would give it.
Rgb MeanBytes(const Picture& picture);

// The picture as full-range 4:2:0 planes (Y, then U, then V; width and height even) in the
// colour matrix the game's Ogg decoder converts back with.
std::vector<uint8_t> ToYuv420FullRange(const Picture& picture);
// The picture as packed 24-bit RGB rows.
std::vector<uint8_t> ToRgb24(const Picture& picture);

}  // namespace videogen
