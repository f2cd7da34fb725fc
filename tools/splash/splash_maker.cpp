// Draws the start-up splash images: a dark backdrop, a ring of faceted jewels and the game's
// name. Deterministic: the same program always writes the same pixels.
//
// usage: splash_maker OUTPUT.png WIDTH HEIGHT FONT.ttf

#include <SDL.h>
#include <SDL_ttf.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Paints a picture into a float RGB canvas and saves it as an 8-bit PNG. The arguments are checked
// first; then the painting goes from back to front, because each step mixes over the pixels
// already there: a radial backdrop, jewels built from flat triangles, the title's shadow and the
// title. SDL_ttf rasterises the text, of which the canvas uses just the alpha, taking the colour
// from a tint. Bad arguments end with exit code 2, later failures with 1.
constexpr float kPi = 3.14159265358979f;

// Channels run nominally from 0 to 1. Scale can push them higher, and they stay unclamped until
// Byte converts them.
struct Colour {
  float r, g, b;
};

Colour Mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Scale(Colour c, float s) {
  return {c.r * s, c.g * s, c.b * s};
}

class Canvas {
 public:
  // The cast widens the product before it is taken, so it is not computed in int. The pixels start
  // out black.
  Canvas(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

  int width() const { return width_; }
  int height() const { return height_; }

  // Overwrites every pixel instead of mixing, so it has to run before anything else is drawn.
  void Backdrop() {
    const Colour centre{0.10f, 0.16f, 0.32f};
    const Colour edge{0.01f, 0.02f, 0.06f};
    const float cx = width_ * 0.5f;
    const float cy = height_ * 0.45f;
    const float reach = std::sqrt(cx * cx + cy * cy);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / reach;
        // The factor 1.2 reaches the edge colour at 1 / 1.2, about 83% of the reach. Beyond that
        // the min holds t at 1, where Mix would otherwise overshoot the edge colour.
        At(x, y) = Mix(centre, edge, std::min(1.0f, d * 1.2f));
      }
    }
  }

  // A filled triangle, anti-aliased by 4 x 4 samples per pixel.
  void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, Colour colour) {
    // The box is clamped to the canvas because At does no range check. A triangle wholly outside
    // gives an empty range and draws nothing.
    int left = std::max(0, static_cast<int>(std::floor(std::min({x0, x1, x2}))));
    int right = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({x0, x1, x2}))));
    int top = std::max(0, static_cast<int>(std::floor(std::min({y0, y1, y2}))));
    int bottom = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({y0, y1, y2}))));
    // Twice the signed area. Its sign depends on the winding, and dividing the weights by it
    // cancels that sign, so corners may come in either order. Corners in a line would divide by
    // about zero, hence the early return.
    float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (std::fabs(area) < 1e-6f) return;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        int inside = 0;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 4; ++sx) {
            float px = x + (sx + 0.5f) / 4.0f;
            float py = y + (sy + 0.5f) / 4.0f;
            // Barycentric weights, which add up to 1; a sample is inside when none is negative.
            float w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area;
            float w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area;
            float w2 = 1.0f - w0 - w1;
            if (w0 >= 0 && w1 >= 0 && w2 >= 0) ++inside;
          }
        }
        // With 8 of the 16 samples inside, the pixel moves halfway to the new colour.
        if (inside > 0) At(x, y) = Mix(At(x, y), colour, inside / 16.0f);
      }
    }
  }

  // A round-cut jewel seen from above: a ring of crown facets around an octagonal table, lit
  // from the upper left.
  void Jewel(float cx, float cy, float radius, Colour base) {
    constexpr int kSides = 8;
    const float table = radius * 0.55f;
    // An underlay in the jewel's shadow colour hides the seams between anti-aliased facets.
    for (int i = 0; i < kSides; ++i) {
      // The half step centres facet i on i * 45 degrees, so facet 0 spans -22.5 to 22.5.
      float a0 = (i - 0.5f) * 2.0f * kPi / kSides;
      float a1 = (i + 0.5f) * 2.0f * kPi / kSides;
      // Two facets that each half cover a shared edge pixel let 0.5 * 0.5 = 25% of what lies below
      // through; this makes it the jewel's own colour.
      Triangle(cx, cy, cx + radius * std::cos(a0), cy + radius * std::sin(a0),
               cx + radius * std::cos(a1), cy + radius * std::sin(a1), Scale(base, 0.6f));
    }
    for (int i = 0; i < kSides; ++i) {
      float a0 = (i - 0.5f) * 2.0f * kPi / kSides;
      float a1 = (i + 0.5f) * 2.0f * kPi / kSides;
      float mid = i * 2.0f * kPi / kSides;
      // Facets facing the light (up and left) are brighter.
      float light = 0.55f + 0.45f * std::cos(mid - 1.25f * kPi);
      // With y pointing down, 1.25 pi is up and left. Facet 5, at 225 degrees, gets light 1.0 and
      // scale 1.1; facet 1, opposite, gets 0.10 and 0.425.
      Colour facet = Scale(base, 0.35f + 0.75f * light);
      float ox0 = cx + radius * std::cos(a0), oy0 = cy + radius * std::sin(a0);
      float ox1 = cx + radius * std::cos(a1), oy1 = cy + radius * std::sin(a1);
      float ix0 = cx + table * std::cos(a0), iy0 = cy + table * std::sin(a0);
      float ix1 = cx + table * std::cos(a1), iy1 = cy + table * std::sin(a1);
      // The crown facet is a four-sided piece split along one diagonal, its inner half slightly
      // darker. The third triangle is this side's wedge of the table.
      Triangle(ox0, oy0, ox1, oy1, ix1, iy1, facet);
      Triangle(ox0, oy0, ix1, iy1, ix0, iy0, Scale(facet, 0.9f));
      Triangle(cx, cy, ix0, iy0, ix1, iy1, Scale(base, 0.95f + 0.15f * light));
    }
    // A glint on the table.
    float g = radius * 0.16f;
    float gx = cx - radius * 0.22f, gy = cy - radius * 0.22f;
    Triangle(gx - g, gy, gx, gy - g, gx + g, gy, Colour{1.0f, 1.0f, 1.0f});
    Triangle(gx - g, gy, gx + g, gy, gx, gy + g, Colour{0.9f, 0.95f, 1.0f});
  }

  // Blends an RGBA surface (SDL_PIXELFORMAT_RGBA32) with its corner at x, y.
  void Blend(const SDL_Surface* surface, int x, int y, Colour tint) {
    for (int sy = 0; sy < surface->h; ++sy) {
      // Rows are stepped by pitch, as a surface may pad them beyond w * 4 bytes.
      const auto* row = static_cast<const uint8_t*>(surface->pixels) +
                        static_cast<std::size_t>(sy) * surface->pitch;
      for (int sx = 0; sx < surface->w; ++sx) {
        int px = x + sx;
        int py = y + sy;
        if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
        float alpha = row[sx * 4 + 3] / 255.0f;
        if (alpha > 0.0f) At(px, py) = Mix(At(px, py), tint, alpha);
      }
    }
  }

  bool WritePng(const std::string& path) const {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(width_) * height_ * 3);
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      const Colour& c = pixels_[i];
      bytes[i * 3 + 0] = Byte(c.r);
      bytes[i * 3 + 1] = Byte(c.g);
      bytes[i * 3 + 2] = Byte(c.b);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGB;
    // The zero stride tells libpng that the rows are packed without padding, as the loop above
    // lays them out.
    return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
  }

 private:
  static uint8_t Byte(float v) {
    // The clamp matters for bright facets: 0.98 * 1.1 * 255 rounds to 275, which would wrap to 19
    // in a byte.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }
  Colour& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

// Needs TTF_Init to have succeeded. Returns null when the font, the rendering or the conversion
// fails; otherwise the caller owns the surface and must free it.
SDL_Surface* RenderText(const char* font_path, int pixels, const char* text) {
  TTF_Font* font = TTF_OpenFont(font_path, pixels);
  if (font == nullptr) return nullptr;
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
  TTF_CloseFont(font);
  if (rendered == nullptr) return nullptr;
  // Blend reads the alpha from the fourth byte of a pixel, so the layout is fixed here.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(rendered);
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: splash_maker OUTPUT.png WIDTH HEIGHT FONT.ttf\n");
    return 2;
  }
  const std::string output = argv[1];
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const char* font_path = argv[4];
  // Text that is not a number becomes 0 in atoi and is refused here too.
  if (width < 64 || height < 64 || width > 4096 || height > 4096) {
    std::fprintf(stderr, "splash_maker: size out of range\n");
    return 2;
  }

  Canvas canvas(width, height);
  canvas.Backdrop();

  // Seven jewels on an arc above the title, one of each colour.
  const std::array<Colour, 7> colours = {{{0.90f, 0.12f, 0.15f},
                                          {0.98f, 0.55f, 0.10f},
                                          {0.98f, 0.86f, 0.15f},
                                          {0.15f, 0.80f, 0.30f},
                                          {0.15f, 0.55f, 0.98f},
                                          {0.60f, 0.25f, 0.95f},
                                          {0.92f, 0.92f, 0.98f}}};
  // Sizes are given for a shorter side of 768 pixels, where unit is 1, and scale with it.
  const float unit = std::min(width, height) / 768.0f;
  const float arc_cx = width * 0.5f;
  const float arc_cy = height * 0.58f;
  const float arc_r = 300.0f * unit;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // Runs from 207 to 333 degrees in steps of 21, with the fourth jewel at 270, straight up.
    // Neighbours are about 109 units apart against a diameter of 92, so they do not touch.
    float angle =
        kPi * (1.15f + 0.7f * static_cast<float>(i) / static_cast<float>(colours.size() - 1));
    canvas.Jewel(arc_cx + arc_r * std::cos(angle), arc_cy + arc_r * std::sin(angle), 46.0f * unit,
                 colours[i]);
  }

  if (TTF_Init() != 0) {
    std::fprintf(stderr, "splash_maker: %s\n", TTF_GetError());
    return 1;
  }
  SDL_Surface* title = RenderText(font_path, static_cast<int>(120 * unit), "Zanthelo");
  if (title == nullptr) {
    std::fprintf(stderr, "splash_maker: cannot render with %s\n", font_path);
    TTF_Quit();
    return 1;
  }
  int tx = (width - title->w) / 2;
  int ty = static_cast<int>(height * 0.70f) - title->h / 2;
  // The shadow goes first, shifted right and down, so that the title covers all but its rim.
  canvas.Blend(title, tx + static_cast<int>(4 * unit), ty + static_cast<int>(5 * unit),
               Colour{0.0f, 0.0f, 0.0f});
  canvas.Blend(title, tx, ty, Colour{1.0f, 0.86f, 0.45f});
  SDL_FreeSurface(title);
  TTF_Quit();

  if (!canvas.WritePng(output)) {
    std::fprintf(stderr, "splash_maker: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
