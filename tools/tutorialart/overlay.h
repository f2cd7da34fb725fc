// The marks drawn over a tutorial picture: anti-aliased fills and strokes, each touching only
// the pixels around its own shape, and the symbols built from them (arrows, rings, the pointer,
// the bomb). Coordinates are pixels of the canvas, y down. Build time only.
#pragma once

#include <vector>

#include "uiart.h"

namespace tutorialart {

using uiart::Canvas;
using uiart::Point;
using uiart::Rgba;

// A closed polygon (either winding, may be concave) filled with colour.
void FillPolygon(Canvas& canvas, const std::vector<Point>& points, Rgba colour);
// A line through the points, `width` pixels wide with round joins and ends.
void StrokePolyline(Canvas& canvas, const std::vector<Point>& points, float width, Rgba colour,
                    bool closed);
// A polygon filled with fill inside an outline of `outline` pixels around its edge.
void FillOutlined(Canvas& canvas, const std::vector<Point>& points, Rgba fill, Rgba outline,
                  float outline_width);

// An arrow from `from` to `to` (its tip), `width` pixels thick, with a head at the tip and, when
// `both_ends`, at the start too.
std::vector<Point> ArrowOutline(Point from, Point to, float width, bool both_ends);
// The pointer, its tip at `tip`, `size` pixels tall, with rays around the tip for a click.
void DrawPointer(Canvas& canvas, Point tip, float size, bool clicking);
// A round bomb with a lit fuse, centred at `centre`.
void DrawBomb(Canvas& canvas, Point centre, float radius);

}  // namespace tutorialart
