/*
 * Paints anti-aliased shapes and text on a canvas of float colours and turns the result into DXT5
 * DDS or PNG bytes. The drawing functions work out a coverage from 0 to 1 for a pixel and hand it
 * to Canvas::Blend, which does the writing, so later calls lie over earlier ones. Coverage comes
 * from a signed distance for bodies, from edge distances and a sample grid for polygons, and from
 * a baked glyph page for text. Colours stay straight-alpha floats until an encoder rounds them to
 * bytes, so stacked layers add no rounding steps of their own.
 */
#include "uiart.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "font_baker.h"
#include "platform/image.h"

namespace uiart {

namespace {

float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// Rounds to the nearest step instead of truncating, so 0.5 gives 128, and values outside 0..1 are
// clamped before the cast can wrap them.
uint8_t Byte(float v) {
  return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f));
}

// Signed distance from p to a rounded rectangle covering the canvas (negative inside).
float RoundedBoxDistance(float px, float py, float width, float height, float radius) {
  const float cx = width * 0.5f, cy = height * 0.5f;
  // The box is inset by half a pixel, so its edge runs through the centres of the outermost
  // pixels. On a canvas 100 wide with radius 12, the pixel centre at 0.5 on the middle row has qx
  // = 49.5 - 37.5 = 12 and a distance of 0, which DrawBody turns into half coverage.
  const float qx = std::fabs(px - cx) - (cx - 0.5f - radius);
  const float qy = std::fabs(py - cy) - (cy - 0.5f - radius);
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  // Outside the inner box the first term measures to its corner or side; inside it that term is 0
  // and the larger, negative q takes over. Subtracting the radius then grows the box and rounds
  // its corners.
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

uint16_t To565(const Rgba& c) {
  return static_cast<uint16_t>(((Byte(c.r) >> 3) << 11) | ((Byte(c.g) >> 2) << 5) |
                               (Byte(c.b) >> 3));
}

// Widens each channel by repeating its top bits in the low ones, so the ends of the range survive:
// 31 becomes 248 | 7 = 255 and 0 stays 0. A plain shift would leave white at 248.
void From565(uint16_t v, int out[3]) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  out[0] = (r << 3) | (r >> 2);
  out[1] = (g << 2) | (g >> 4);
  out[2] = (b << 3) | (b >> 2);
}

// One 4x4 block: eight bytes of alpha (two end points, 3-bit indices), eight of colour.
void CompressDxt5Block(const Rgba block[16], uint8_t out[16]) {
  uint8_t alpha[16];
  for (int i = 0; i < 16; ++i) alpha[i] = Byte(block[i].a);
  const uint8_t a0 = *std::max_element(alpha, alpha + 16);
  const uint8_t a1 = *std::min_element(alpha, alpha + 16);
  // The larger end point goes first, which selects DXT5's mode with six steps between the ends.
  // For 255 and 0 the steps run from 218 at index 2 down to 36 at index 7. When both ends are
  // equal the format switches to its other mode, but index 0 still reads a0.
  int palette[8] = {a0, a1};
  for (int i = 1; i <= 6; ++i) palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  uint64_t alpha_bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    for (int k = 1; k < 8; ++k) {
      if (std::abs(palette[k] - alpha[i]) < std::abs(palette[best] - alpha[i])) best = k;
    }
    if (a0 == a1) best = 0;
    // Texel 0 takes the lowest three bits; sixteen indices make 48 bits, written below as six
    // bytes, lowest first.
    alpha_bits |= uint64_t(best) << (3 * i);
  }
  out[0] = a0;
  out[1] = a1;
  for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(alpha_bits >> (8 * i));

  // Colour end points: the darkest and brightest texels that show at all.
  const Rgba* low = nullptr;
  const Rgba* high = nullptr;
  auto luma = [](const Rgba& c) { return c.r * 0.3f + c.g * 0.59f + c.b * 0.11f; };
  for (int i = 0; i < 16; ++i) {
    // Invisible texels may hold any colour, commonly the black of an empty canvas. Counting them
    // would drag an end point towards black and darken the visible edge.
    if (block[i].a <= 0.0f) continue;
    if (low == nullptr || luma(block[i]) < luma(*low)) low = &block[i];
    if (high == nullptr || luma(block[i]) > luma(*high)) high = &block[i];
  }
  // A block with nothing visible has no end points, so both fall back to black.
  const Rgba black{0, 0, 0, 1};
  uint16_t c0 = To565(high ? *high : black);
  uint16_t c1 = To565(low ? *low : black);
  // Brightness order is not the numeric order of the packed values: pure green is brighter than
  // pure red, yet 0x07E0 is below 0xF800. The swap has to come before the palette is built,
  // because the indices refer to the order in which the end points are stored.
  if (c0 < c1) std::swap(c0, c1);
  int e0[3], e1[3];
  From565(c0, e0);
  From565(c1, e1);
  int colours[4][3];
  for (int k = 0; k < 3; ++k) {
    colours[0][k] = e0[k];
    colours[1][k] = e1[k];
    colours[2][k] = (2 * e0[k] + e1[k]) / 3;
    colours[3][k] = (e0[k] + 2 * e1[k]) / 3;
  }
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    const int texel[3] = {Byte(block[i].r), Byte(block[i].g), Byte(block[i].b)};
    // The start value lies above the largest possible error, 3 * 255 * 255 = 195075, so index 0 is
    // always accepted first. On a tie the lower index stays.
    int best = 0, best_error = 1 << 30;
    for (int k = 0; k < 4; ++k) {
      int error = 0;
      for (int c = 0; c < 3; ++c) error += (colours[k][c] - texel[c]) * (colours[k][c] - texel[c]);
      if (error < best_error) {
        best_error = error;
        best = k;
      }
    }
    indices |= uint32_t(best) << (2 * i);
  }
  out[8] = static_cast<uint8_t>(c0);
  out[9] = static_cast<uint8_t>(c0 >> 8);
  out[10] = static_cast<uint8_t>(c1);
  out[11] = static_cast<uint8_t>(c1 >> 8);
  for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

// The code points of UTF-8 text, in order; empty on malformed text.
std::vector<char32_t> Decode(const std::string& utf8) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < utf8.size()) {
    // The lead byte gives the number of bytes that follow and the top bits of the code. C3 A9
    // starts with 3, then (3 << 6) | 0x29 gives 233, the letter e with an acute accent. A byte
    // from 80 to BF cannot start a character and empties the result.
    const auto lead = static_cast<uint8_t>(utf8[i]);
    int extra = 0;
    char32_t code = lead;
    if (lead >= 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else if (lead >= 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0x80) {
      return {};
    }
    // The last byte of the sequence must lie inside the string; text cut off in the middle of a
    // character gives an empty result, not a shortened one.
    if (i + static_cast<size_t>(extra) >= utf8.size()) return {};
    for (int k = 1; k <= extra; ++k) {
      code = (code << 6) | (static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    }
    out.push_back(code);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

// Projects p onto the line through a and b and clamps the position to the segment, so beyond an
// end the distance is to that end point. A segment of zero length is treated as the point a, which
// avoids dividing by zero.
float SegmentDistance(Point p, Point a, Point b) {
  const float vx = b.x - a.x, vy = b.y - a.y;
  const float length2 = vx * vx + vy * vy;
  float t = length2 > 0.0f ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / length2 : 0.0f;
  t = Clamp01(t);
  return std::hypot(p.x - (a.x + vx * t), p.y - (a.y + vy * t));
}

// Counts how many edges a ray from p towards larger x crosses; an odd count is inside. An empty
// polygon is outside, since the loop ends before the wrapped value of j is used.
bool Inside(Point p, const std::vector<Point>& polygon) {
  bool inside = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point& a = polygon[i];
    const Point& b = polygon[j];
    // Comparing with > on both ends makes an edge own just one of its end points, so a ray through
    // a shared vertex is not counted twice. It also rules out horizontal edges, so the division
    // never sees b.y == a.y.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

float PixelCoverage(uint32_t x, uint32_t y, const std::vector<Point>& polygon) {
  constexpr int kSamples = 4;  // per axis
  int inside = 0;
  for (int sy = 0; sy < kSamples; ++sy) {
    for (int sx = 0; sx < kSamples; ++sx) {
      // Samples sit in the middle of their cells, at 0.125, 0.375, 0.625 and 0.875 of the pixel,
      // so coverage moves in steps of 1/16.
      const Point sample{static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples,
                         static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples};
      inside += Inside(sample, polygon) ? 1 : 0;
    }
  }
  return static_cast<float>(inside) / (kSamples * kSamples);
}

// Pixels start as transparent black. The size is multiplied as size_t so that it is not limited to
// 32 bits where size_t is wider.
Canvas::Canvas(uint32_t width, uint32_t height)
    : width_(width), height_(height), pixels_(size_t{width} * height) {}

// Coordinates beyond the canvas are ignored, so callers may draw over the right and bottom edges.
void Canvas::Blend(uint32_t x, uint32_t y, Rgba colour, float coverage) {
  if (x >= width_ || y >= height_) return;
  Rgba& d = pixels_[size_t{y} * width_ + x];
  const float a = Clamp01(colour.a * coverage);
  const float out_a = a + d.a * (1.0f - a);
  // Nothing visible remains, and the division below would be by zero.
  if (out_a <= 0.0f) {
    d = {};
    return;
  }
  // Dividing by the new alpha keeps the colour straight. White at coverage 0.5 on an empty pixel
  // stays white with alpha 0.5; on opaque black it becomes mid grey with alpha 1.
  auto channel = [&](float s, float t) { return (s * a + t * d.a * (1.0f - a)) / out_a; };
  d = {channel(colour.r, d.r), channel(colour.g, d.g), channel(colour.b, d.b), out_a};
}

std::vector<uint8_t> Canvas::Bgra() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(pixels_.size() * 4);
  for (const Rgba& p : pixels_) {
    bytes.push_back(Byte(p.b));
    bytes.push_back(Byte(p.g));
    bytes.push_back(Byte(p.r));
    bytes.push_back(Byte(p.a));
  }
  return bytes;
}

void DrawBody(Canvas& canvas, const BodyStyle& style) {
  const auto width = static_cast<float>(canvas.Width());
  const auto height = static_cast<float>(canvas.Height());
  for (uint32_t y = 0; y < canvas.Height(); ++y) {
    for (uint32_t x = 0; x < canvas.Width(); ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float d = RoundedBoxDistance(px, py, width, height, style.radius);
      // Fades over one pixel: full at half a pixel inside the edge, none at half a pixel outside.
      const float coverage = Clamp01(0.5f - d);
      if (coverage <= 0.0f) continue;
      Rgba colour = Mix(style.top, style.bottom, py / height);
      // A soft sheen over the upper half, strongest at the top.
      const float sheen = style.gloss * Clamp01(1.0f - py / (height * 0.5f));
      // The white takes on the body's own alpha, so the sheen brightens the colour without making
      // the panel more opaque.
      colour = Mix(colour, Rgba{1, 1, 1, colour.a}, sheen);
      // With a rim of 2.5 the rim colour is full from 2 pixels inside the edge outwards and gone
      // at 3 pixels inside. The mix includes alpha, so an opaque rim can surround a translucent
      // body.
      const float rim = Clamp01(d + style.rim + 0.5f);
      colour = Mix(colour, style.rimColour, rim);
      canvas.Blend(x, y, colour, coverage);
    }
  }
}

// Visits the whole canvas and tests all edges for each pixel, so the cost grows with canvas area
// times corner count, however small the polygon is. Fewer than three points draw nothing.
void DrawOutlinedPolygon(Canvas& canvas, const std::vector<Point>& points, Rgba fill, Rgba outline,
                         float outline_width) {
  if (points.size() < 3) return;
  for (uint32_t y = 0; y < canvas.Height(); ++y) {
    for (uint32_t x = 0; x < canvas.Width(); ++x) {
      const Point centre{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      float edge = 1e9f;
      for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        edge = std::min(edge, SegmentDistance(centre, points[j], points[i]));
      }
      const float fill_coverage = PixelCoverage(x, y, points);
      const float outline_coverage = Clamp01(outline_width + 0.5f - edge);
      // The outline colour also goes under the interior. Where the fill fades out near the edge,
      // the pixel then shows the outline and not the picture behind it.
      canvas.Blend(x, y, outline, std::max(outline_coverage, fill_coverage));
      // The fill keeps clear of the outline by half its width inside the edge.
      const float inner = Clamp01(edge - outline_width * 0.5f + 0.5f);
      canvas.Blend(x, y, fill, fill_coverage * inner);
    }
  }
}

// Bakes just the characters needed, lays them out along a pen line to find the extent of the ink,
// then blends the glyph pixels. The canvas is untouched unless the text decodes, the bake
// succeeds, no character is missing and at least one glyph has ink.
bool DrawCentredText(Canvas& canvas, const std::string& utf8, const std::vector<FaceChoice>& faces,
                     int pixel_size, int outline, Rgba colour, std::string& error) {
  const std::vector<char32_t> codes = Decode(utf8);
  if (codes.empty()) {
    error = "no text in \"" + utf8 + "\"";
    return false;
  }
  fontbake::BakeOptions options;
  for (const FaceChoice& face : faces) options.faces.push_back({face.path, face.family});
  options.pixel_size = pixel_size;
  options.outline = outline;
  options.characters.insert(codes.begin(), codes.end());
  options.page_file = "text.png";
  fontbake::BakedFont font;
  if (!fontbake::Bake(options, font, error)) return false;
  if (!font.missing.empty()) {
    error = "the faces lack characters of \"" + utf8 + "\"";
    return false;
  }
  // The map and the placed list point into font.glyphs, so that vector must not change until
  // drawing is done.
  std::map<char32_t, const fontbake::BakedGlyph*> glyphs;
  for (const fontbake::BakedGlyph& glyph : font.glyphs) glyphs[glyph.code] = &glyph;

  // The ink's extent across the whole line.
  struct Placed {
    const fontbake::BakedGlyph* glyph;
    int x;
  };
  std::vector<Placed> placed;
  int pen = 0;
  int left = 1 << 30, right = -(1 << 30);
  for (char32_t code : codes) {
    auto found = glyphs.find(code);
    if (found == glyphs.end()) continue;
    const fontbake::BakedGlyph& glyph = *found->second;
    // A blank glyph such as a space moves the pen but adds no ink, so leading and trailing blanks
    // do not shift the centring.
    if (!glyph.blank) {
      placed.push_back({&glyph, pen + glyph.x_offset});
      left = std::min(left, pen + glyph.x_offset);
      right = std::max(right, pen + glyph.x_offset + glyph.width);
    }
    pen += glyph.advance;
  }
  // Without ink, left and right still hold their start values and give no usable width.
  if (placed.empty()) {
    error = "nothing to draw in \"" + utf8 + "\"";
    return false;
  }
  // Centred across by the ink; down by the baseline, so names with accents or descenders sit on
  // the same line as the others: capitals fill the middle.
  const int origin_x = (static_cast<int>(canvas.Width()) - (right - left)) / 2 - left;
  const int cap_height = static_cast<int>(static_cast<float>(pixel_size) * 0.72f);
  // With pixel size 168 on a canvas 240 high, capitals count as 120 high and the baseline falls at
  // 180, leaving 60 above and below.
  const int baseline = (static_cast<int>(canvas.Height()) + cap_height) / 2;
  // Glyph offsets count down from the top of the line, which lies font.base above the baseline.
  const int origin_y = baseline - static_cast<int>(font.base);
  for (const Placed& p : placed) {
    const fontbake::BakedGlyph& glyph = *p.glyph;
    for (int gy = 0; gy < glyph.height; ++gy) {
      for (int gx = 0; gx < glyph.width; ++gx) {
        // The page holds two bytes per pixel, grey then alpha.
        const size_t at = (static_cast<size_t>(glyph.y + gy) * font.page_width +
                           static_cast<size_t>(glyph.x + gx)) *
                          2;
        // Grey scales the requested colour, so a dark outline stays dark in whatever colour the
        // letters are drawn.
        const float grey = font.page[at] / 255.0f;
        const float alpha = font.page[at + 1] / 255.0f;
        const int x = origin_x + p.x + gx;
        const int y = origin_y + glyph.y_offset + gy;
        // Tested while still signed, because the casts below would turn a negative position into a
        // huge one.
        if (x < 0 || y < 0) continue;
        canvas.Blend(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                     Rgba{colour.r * grey, colour.g * grey, colour.b * grey, colour.a}, alpha);
      }
    }
  }
  return true;
}

std::vector<uint8_t> EncodeDxt5Dds(const Canvas& canvas) {
  platform::Image image;
  image.format = platform::PixelFormat::Dxt5;
  image.info.width = canvas.Width();
  image.info.height = canvas.Height();
  image.info.format = platform::StoredFormat::Dxt5;
  image.info.file_format = platform::ImageFileFormat::Dds;
  image.info.mip_levels = 1;
  platform::ImageLevel level;
  level.width = canvas.Width();
  level.height = canvas.Height();
  const uint32_t blocks_x = (canvas.Width() + 3) / 4, blocks_y = (canvas.Height() + 3) / 4;
  // A DXT5 block takes 16 bytes, so the pitch is that of a row of blocks, not of pixels.
  level.pitch = size_t{blocks_x} * 16;
  level.bytes.resize(level.pitch * blocks_y);
  for (uint32_t by = 0; by < blocks_y; ++by) {
    for (uint32_t bx = 0; bx < blocks_x; ++bx) {
      Rgba block[16];
      for (uint32_t i = 0; i < 16; ++i) {
        // Sizes that are not multiples of 4 repeat the last column and row to fill a block: at
        // width 6, columns 6 and 7 copy column 5. An empty canvas has no blocks, so the
        // subtraction is not reached with 0.
        const uint32_t x = std::min(bx * 4 + i % 4, canvas.Width() - 1);
        const uint32_t y = std::min(by * 4 + i / 4, canvas.Height() - 1);
        block[i] = canvas.At(x, y);
      }
      CompressDxt5Block(block, &level.bytes[by * level.pitch + bx * 16]);
    }
  }
  image.levels.push_back(std::move(level));
  return platform::EncodeDds(image);
}

std::vector<uint8_t> EncodePng(const Canvas& canvas) {
  const std::vector<uint8_t> bytes = canvas.Bgra();
  return platform::EncodePng(
      {bytes.data(), canvas.Width(), canvas.Height(), size_t{canvas.Width()} * 4, false});
}

}  // namespace uiart
