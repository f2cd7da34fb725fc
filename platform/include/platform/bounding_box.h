// Axis-aligned boxes kept as their eight corner points, and the corner test against a clip matrix.
// Pure geometry: no GPU, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

struct Point3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  bool operator==(const Point3&) const = default;
};

// 16 floats stored row by row, used with row vectors: a point (x, y, z, 1) times the matrix, the
// translation in the fourth row.
using Matrix16 = std::array<float, 16>;

// Corner i takes x from the maximum when bit 2 of i is set, y when bit 1 is, z when bit 0 is:
// corner 0 is the minimum, corner 7 the maximum.
using Box8 = std::array<Point3, 8>;

// The eight corners of the axis-aligned box around the points; all corners at the origin when
// there are none.
Box8 BoxFromPoints(std::span<const Point3> points);

// The same over `count` points of three floats each, `stride` bytes apart starting at `data`
// (positions inside interleaved vertex data). The caller guarantees the bytes are there.
Box8 BoxFromPoints(const uint8_t* data, size_t count, size_t stride);

// Smallest and largest coordinates over the corners.
Point3 BoxMinimum(const Box8& box);
Point3 BoxMaximum(const Box8& box);

// Whether any part of the box may be inside the clip volume of `clip` (world × view × projection).
// Each corner (x, y, z, 1) × clip gives (X, Y, Z, W); the box is rejected only when all eight
// corners are on the outer side of one plane: Z < 0, X > W, X < −W, Y > W or Y < −W.
bool IsBoxVisible(const Box8& box, const Matrix16& clip);

}  // namespace platform
