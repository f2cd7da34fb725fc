/*
 * Reduces points to a low and a high extreme, which become an axis-aligned box of eight corners.
 * The minimum and maximum functions fold the corners back into extremes. The visibility test
 * projects the corners instead.
 */
#include "platform/bounding_box.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// The index bits choose each corner: 4 the high x, 2 the high y, 1 the high z, so corner 5 is
// (hi.x, lo.y, hi.z).
Box8 CornersOf(const Point3& lo, const Point3& hi) {
  Box8 box;
  for (size_t i = 0; i < box.size(); ++i) {
    box[i] = {(i & 4) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 1) ? hi.z : lo.z};
  }
  return box;
}

void Grow(Point3& lo, Point3& hi, const Point3& p) {
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

}  // namespace

Box8 BoxFromPoints(std::span<const Point3> points) {
  if (points.empty()) return CornersOf({}, {});
  Point3 lo = points[0];
  Point3 hi = points[0];
  for (const Point3& p : points) Grow(lo, hi, p);
  return CornersOf(lo, hi);
}

Box8 BoxFromPoints(const uint8_t* data, size_t count, size_t stride) {
  if (count == 0 || data == nullptr) return CornersOf({}, {});
  auto at = [&](size_t i) {
    Point3 p;
    // The copy lets a point start at an address not aligned for Point3.
    std::memcpy(&p, data + i * stride, sizeof p);
    return p;
  };
  Point3 lo = at(0);
  Point3 hi = lo;
  for (size_t i = 1; i < count; ++i) Grow(lo, hi, at(i));
  return CornersOf(lo, hi);
}

Point3 BoxMinimum(const Box8& box) {
  Point3 lo = box[0];
  Point3 hi = box[0];
  for (const Point3& p : box) Grow(lo, hi, p);
  return lo;
}

Point3 BoxMaximum(const Box8& box) {
  Point3 lo = box[0];
  Point3 hi = box[0];
  for (const Point3& p : box) Grow(lo, hi, p);
  return hi;
}

// Rejects a box only when all its corners lie outside one same plane, so a box past the meeting of
// two planes may still count as visible. Touching a plane counts as inside.
bool IsBoxVisible(const Box8& box, const Matrix16& m) {
  bool allBehind = true, allRight = true, allLeft = true, allAbove = true, allBelow = true;
  for (const Point3& p : box) {
    const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    allBehind = allBehind && z < 0.0f;
    allRight = allRight && x > w;
    allLeft = allLeft && x < -w;
    allAbove = allAbove && y > w;
    allBelow = allBelow && y < -w;
  }
  return !(allBehind || allRight || allLeft || allAbove || allBelow);
}

}  // namespace platform
