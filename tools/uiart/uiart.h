#pragma once
// The menus' own pictures, drawn in code: button and panel bodies, the language buttons with
// each language's name in its own script, the software cursors and the tutorial badge.
// Everything is drawn with anti-aliased shapes on straight-alpha BGRA canvases and is
// deterministic: the same fonts give the same bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace uiart {

// Straight-alpha colour, 0..1 per channel.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Point {
  float x = 0, y = 0;
};

// Distance from p to the segment a..b, and whether p lies inside the closed polygon (even-odd).
float SegmentDistance(Point p, Point a, Point b);
bool Inside(Point p, const std::vector<Point>& polygon);
// The part of pixel (x, y) that the polygon covers, 0..1, from a grid of samples.
float PixelCoverage(uint32_t x, uint32_t y, const std::vector<Point>& polygon);

class Canvas {
 public:
  Canvas(uint32_t width, uint32_t height);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  Rgba At(uint32_t x, uint32_t y) const { return pixels_[size_t{y} * width_ + x]; }
  // Source-over blend of colour at coverage (0..1).
  void Blend(uint32_t x, uint32_t y, Rgba colour, float coverage);

  // B, G, R, A bytes, rows top first.
  std::vector<uint8_t> Bgra() const;

 private:
  uint32_t width_, height_;
  std::vector<Rgba> pixels_;
};

// The look of a menu button or panel: a rounded body with a vertical gradient, a rim and a soft
// highlight along its top.
struct BodyStyle {
  float radius = 12.0f;
  float rim = 2.5f;
  Rgba top{0.24f, 0.20f, 0.42f, 0.92f};
  Rgba bottom{0.09f, 0.07f, 0.20f, 0.92f};
  Rgba rimColour{0.90f, 0.74f, 0.38f, 1.0f};
  float gloss = 0.18f;  // strength of the top highlight
};
void DrawBody(Canvas& canvas, const BodyStyle& style);

// A closed polygon (pixel coordinates) filled with fill and outlined outside its edge.
void DrawOutlinedPolygon(Canvas& canvas, const std::vector<Point>& points, Rgba fill, Rgba outline,
                         float outline_width);

// UTF-8 text centred on the canvas, white with a dark outline, from the first face of faces that
// has every character (later faces fill in). False with a reason when it cannot be drawn.
struct FaceChoice {
  std::string path;
  std::string family;  // for collections; empty: the first face
};
bool DrawCentredText(Canvas& canvas, const std::string& utf8, const std::vector<FaceChoice>& faces,
                     int pixel_size, int outline, Rgba colour, std::string& error);

// A DXT5 DDS of the canvas (one level; width and height multiples of 4).
std::vector<uint8_t> EncodeDxt5Dds(const Canvas& canvas);
// An RGBA PNG of the canvas.
std::vector<uint8_t> EncodePng(const Canvas& canvas);

}  // namespace uiart
