/*
 * Draws anti-aliased shapes straight onto a canvas by blending a colour into each pixel according
 * to how much of it is covered. Two primitives do the pixel work, a polygon fill and a
 * distance-based stroke, and both limit themselves to a clamped box around their points. The
 * outlined fill combines them, and the pointer and bomb are lists of points passed to these three.
 * Later calls paint over earlier ones, so the order inside each symbol decides what hides what.
 */
#include "overlay.h"

#include <algorithm>
#include <cmath>

namespace tutorialart {
namespace {

using uiart::PixelCoverage;
using uiart::SegmentDistance;

constexpr float kPi = 3.14159265f;

// Both corners are inclusive. A box with x0 > x1 or y0 > y1 is empty, which is how shapes outside
// the canvas end up drawing nothing.
struct Box {
  int x0, y0, x1, y1;
};

// The pixels a shape spanning the points, grown by `margin`, may touch.
Box Bounds(const Canvas& canvas, const std::vector<Point>& points, float margin) {
  // Reads points[0] at once, so the list must not be empty; both callers check that first.
  float min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
  for (const Point& p : points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  return {
      std::max(0, static_cast<int>(std::floor(min_x - margin))),
      std::max(0, static_cast<int>(std::floor(min_y - margin))),
      std::min(static_cast<int>(canvas.Width()) - 1, static_cast<int>(std::ceil(max_x + margin))),
      std::min(static_cast<int>(canvas.Height()) - 1, static_cast<int>(std::ceil(max_y + margin)))};
}

// The first corner lies to the right of the centre and is not repeated at the end, since fills and
// closed strokes join the last point to the first themselves.
std::vector<Point> Circle(Point centre, float radius, int sides) {
  std::vector<Point> points;
  for (int i = 0; i < sides; ++i) {
    const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
    points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return points;
}

}  // namespace

void FillPolygon(Canvas& canvas, const std::vector<Point>& points, Rgba colour) {
  // This also absorbs the empty list that ArrowOutline returns for an arrow without length.
  if (points.size() < 3) return;
  const Box box = Bounds(canvas, points, 1.0f);
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) {
      const float coverage =
          PixelCoverage(static_cast<uint32_t>(x), static_cast<uint32_t>(y), points);
      if (coverage > 0.0f)
        canvas.Blend(static_cast<uint32_t>(x), static_cast<uint32_t>(y), colour, coverage);
    }
  }
}

void StrokePolyline(Canvas& canvas, const std::vector<Point>& points, float width, Rgba colour,
                    bool closed) {
  if (points.empty()) return;
  const Box box = Bounds(canvas, points, width * 0.5f + 1.0f);
  // A single point counts as one segment from itself to itself. A closed line has one segment more
  // than an open one, and the modulo below leads it back to the start.
  const size_t segments = points.size() == 1 ? 1 : (closed ? points.size() : points.size() - 1);
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) {
      const Point centre{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      float distance = 1e9f;
      for (size_t i = 0; i < segments; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        // Taking the nearest segment first and blending once keeps a translucent line even where
        // segments meet, and makes the joins round.
        distance = std::min(distance, SegmentDistance(centre, a, b));
      }
      // Coverage fades over one pixel centred on the line's edge. For width 4 it is 1 up to
      // distance 1.5, 0.5 at distance 2 and 0 from 2.5.
      const float coverage = std::clamp(width * 0.5f + 0.5f - distance, 0.0f, 1.0f);
      if (coverage > 0.0f)
        canvas.Blend(static_cast<uint32_t>(x), static_cast<uint32_t>(y), colour, coverage);
    }
  }
}

void FillOutlined(Canvas& canvas, const std::vector<Point>& points, Rgba fill, Rgba outline,
                  float outline_width) {
  if (outline_width > 0.0f) {
    // The stroke is centred on the edge, so it is drawn at double width: the outer half remains as
    // the outline and the fill covers the inner half. Filling with the outline colour first gives
    // the fill's soft edge pixels that colour to mix with.
    StrokePolyline(canvas, points, outline_width * 2.0f, outline, true);
    FillPolygon(canvas, points, outline);
  }
  FillPolygon(canvas, points, fill);
}

std::vector<Point> ArrowOutline(Point from, Point to, float width, bool both_ends) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float length = std::hypot(dx, dy);
  // Too short to have a direction; dividing by the length would fail.
  if (length < 1e-3f) return {};
  const float ux = dx / length, uy = dy / length;  // along the arrow
  const float nx = -uy, ny = ux;                   // across it
  // Short arrows shrink their heads. With two heads each takes at most 45% of the length, so at
  // least 10% is left between them and the outline cannot cross itself. For width 10 and length
  // 100 the head is 22 long; at length 20 it is 12, or 9 with two.
  const float head = std::min(width * 2.2f, length * (both_ends ? 0.45f : 0.6f));
  const float half = width * 0.5f, head_half = width * 1.4f;
  auto at = [&](float along, float across) {
    return Point{from.x + ux * along + nx * across, from.y + uy * along + ny * across};
  };
  // The corners run along one side to the tip and back along the other: 7 points with one head, 10
  // with two.
  std::vector<Point> points;
  if (both_ends) {
    points.push_back(at(0.0f, 0.0f));
    points.push_back(at(head, head_half));
    points.push_back(at(head, half));
  } else {
    points.push_back(at(0.0f, half));
  }
  points.push_back(at(length - head, half));
  points.push_back(at(length - head, head_half));
  points.push_back(at(length, 0.0f));
  points.push_back(at(length - head, -head_half));
  points.push_back(at(length - head, -half));
  if (both_ends) {
    points.push_back(at(head, -half));
    points.push_back(at(head, -head_half));
  } else {
    points.push_back(at(0.0f, -half));
  }
  return points;
}

void DrawPointer(Canvas& canvas, Point tip, float size, bool clicking) {
  // The shape is laid out on a height of 26 units, so s converts those units to pixels.
  const float s = size / 26.0f;
  // A pointing arrow leaning left, as a mouse pointer does.
  const std::vector<Point> shape = {
      {tip.x, tip.y},
      {tip.x, tip.y + 21.0f * s},
      {tip.x + 5.0f * s, tip.y + 16.5f * s},
      {tip.x + 9.0f * s, tip.y + 25.0f * s},
      {tip.x + 12.5f * s, tip.y + 23.5f * s},
      {tip.x + 8.5f * s, tip.y + 15.0f * s},
      {tip.x + 15.0f * s, tip.y + 15.0f * s},
  };
  if (clicking) {
    // Short rays up and to the left of the tip: the press.
    const Rgba ray{1.0f, 0.93f, 0.62f, 1.0f};
    // With y down, negative angles point up; -135 degrees is the diagonal to the upper left. The
    // wider dark stroke goes under the light one to leave a rim.
    for (float angle : {-100.0f, -135.0f, -170.0f}) {
      const float a = angle * kPi / 180.0f;
      const Point inner{tip.x + std::cos(a) * 5.0f * s, tip.y + std::sin(a) * 5.0f * s};
      const Point outer{tip.x + std::cos(a) * 11.0f * s, tip.y + std::sin(a) * 11.0f * s};
      StrokePolyline(canvas, {inner, outer}, 3.4f * s, {0.10f, 0.07f, 0.02f, 0.9f}, false);
      StrokePolyline(canvas, {inner, outer}, 1.8f * s, ray, false);
    }
  }
  FillOutlined(canvas, shape, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.3f * s);
}

// The radius is that of the body alone. Cap, fuse and spark reach beyond it: with radius 10 the
// spark's rays end 14.2 pixels right of the centre and 17.2 above it.
void DrawBomb(Canvas& canvas, Point centre, float radius) {
  const std::vector<Point> body = Circle(centre, radius, 40);
  FillOutlined(canvas, body, {0.16f, 0.15f, 0.20f, 1.0f}, {0.02f, 0.02f, 0.03f, 1.0f},
               radius * 0.08f);
  // A soft highlight on the upper left.
  FillPolygon(canvas,
              Circle({centre.x - radius * 0.35f, centre.y - radius * 0.35f}, radius * 0.28f, 24),
              {0.75f, 0.78f, 0.88f, 0.45f});
  // The fuse's cap and cord, and the spark.
  const Point cap{centre.x + radius * 0.55f, centre.y - radius * 0.75f};
  FillOutlined(canvas,
               {{cap.x - radius * 0.22f, cap.y - radius * 0.05f},
                {cap.x + radius * 0.05f, cap.y - radius * 0.3f},
                {cap.x + radius * 0.3f, cap.y - radius * 0.05f},
                {cap.x + radius * 0.05f, cap.y + radius * 0.2f}},
               {0.45f, 0.42f, 0.40f, 1.0f}, {0.05f, 0.05f, 0.05f, 1.0f}, radius * 0.05f);
  const Point fuse_end{cap.x + radius * 0.45f, cap.y - radius * 0.55f};
  StrokePolyline(canvas, {{cap.x + radius * 0.05f, cap.y - radius * 0.15f}, fuse_end},
                 radius * 0.12f, {0.80f, 0.66f, 0.42f, 1.0f}, false);
  std::vector<Point> spark;
  for (int i = 0; i < 16; ++i) {
    const float angle = 2.0f * kPi * static_cast<float>(i) / 16.0f;
    // Alternating long and short radii turn the 16 corners into a star with 8 rays.
    const float r = (i % 2 == 0 ? 0.42f : 0.16f) * radius;
    spark.push_back({fuse_end.x + r * std::cos(angle), fuse_end.y + r * std::sin(angle)});
  }
  FillPolygon(canvas, spark, {1.0f, 0.85f, 0.30f, 1.0f});
}

}  // namespace tutorialart
