/*
 * Math support for particle drawing: matrix inversion and rotation, bounding boxes and their
 * frustum test, a fast sine and cosine, and a stack of drawing matrices. Vectors are rows
 * multiplied from the left, so translation sits in row 3 and the left factor of a product applies
 * first. The stack functions and TransformPoint share one DrawingState, so a pushed matrix must be
 * popped before other drawing relies on the current one.
 */
#include "particles/particle_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "drawing_state.h"

namespace Particles {

// The tolerance is absolute and applies to each component; a NaN in either vector gives false.
bool Vec4NearlyEqual(const Vec4& a, const Vec4& b) {
  return std::fabs(b.x - a.x) < 0.00001f && std::fabs(b.y - a.y) < 0.00001f &&
         std::fabs(b.z - a.z) < 0.00001f && std::fabs(b.w - a.w) < 0.00001f;
}

// Returns false for a singular matrix and leaves m untouched, since the result is written back
// only at the end.
bool InvertMatrix4x4(Matrix4& m) {
  // The augmented matrix [M | I], eliminated column by column.
  float a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m(r, c);
      a[r][c + 4] = r == c ? 1.0f : 0.0f;
    }
  }
  for (int col = 0; col < 4; ++col) {
    // The largest remaining value becomes the pivot; an equal one leaves the upper row in place.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    // Only an exact zero counts as singular; a nearly singular matrix is still inverted and can
    // give very large values.
    if (a[pivot][col] == 0.0f) return false;
    if (pivot != col) std::swap(a[pivot], a[col]);
    for (int r = col + 1; r < 4; ++r) {
      const float factor = a[r][col] / a[col][col];
      for (int c = col; c < 8; ++c) a[r][c] -= factor * a[col][c];
    }
  }
  // The left half is now upper triangular. Working upwards, each row is scaled to a pivot of 1 and
  // cleared from the rows above, which turns the right half into the inverse.
  for (int row = 3; row >= 0; --row) {
    const float pivot = a[row][row];
    for (int c = row; c < 8; ++c) a[row][c] /= pivot;
    for (int r = 0; r < row; ++r) {
      const float factor = a[r][row];
      for (int c = row; c < 8; ++c) a[r][c] -= factor * a[row][c];
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m(r, c) = a[r][c + 4];
  }
  return true;
}

// Rotation by angle in radians about an axis in the xz plane, which need not have unit length.
// About +z, a quarter turn takes +x to +y. A tiny angle or axis yields the identity.
void SetAxisRotation(Matrix4& m, float angle, float axis_x, float axis_z) {
  const float length = std::sqrt(axis_x * axis_x + axis_z * axis_z);
  m = Matrix4::Identity();
  if (std::fabs(angle) < 0.00001f || length < 0.00001f) return;
  const float ux = axis_x / length;
  const float uy = 0.0f;
  const float uz = axis_z / length;
  const auto s = static_cast<float>(std::sin(static_cast<double>(angle)));
  const auto c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float t = 1.0f - c;
  m(0, 0) = t * ux * ux + c;
  m(0, 1) = t * ux * uy + s * uz;
  m(0, 2) = t * ux * uz - s * uy;
  m(1, 0) = t * ux * uy - s * uz;
  m(1, 1) = t * uy * uy + c;
  m(1, 2) = t * uy * uz + s * ux;
  m(2, 0) = t * ux * uz + s * uy;
  m(2, 1) = t * uy * uz - s * ux;
  m(2, 2) = t * uz * uz + c;
}

namespace {

Vec4 Min4(const Vec4& a, const Vec4& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}
Vec4 Max4(const Vec4& a, const Vec4& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}

// The corner of the box with the upper x, y or z where the bits of i say so (bit 0 x, bit 1 y,
// bit 2 z), and w = 1.
Vec4 Corner(const Box4& box, int i) {
  return {(i & 1) ? box.upper.x : box.lower.x, (i & 2) ? box.upper.y : box.lower.y,
          (i & 4) ? box.upper.z : box.lower.z, 1.0f};
}

// One bit per clip plane the point lies beyond: (3, 0, 0, 2) gives 1, as x exceeds w.
int OutCode(const Vec4& clip) {
  int code = 0;
  if (clip.x > clip.w) code |= 1;
  if (clip.x < -clip.w) code |= 2;
  if (clip.y > clip.w) code |= 4;
  if (clip.y < -clip.w) code |= 8;
  if (clip.z > clip.w) code |= 16;
  if (clip.z < -clip.w) code |= 32;
  return code;
}

}  // namespace

void MergeBounds4(Box4& box, const Box4& other) {
  box.lower = Min4(box.lower, other.lower);
  box.upper = Max4(box.upper, other.upper);
}

void ExpandBounds4(Box4& box, const Vec4& point) {
  box.lower = Min4(box.lower, point);
  box.upper = Max4(box.upper, point);
}

void TransformBounds4(const Matrix4& m, Box4& box) {
  // The copy is needed because box is overwritten while the corners are still being read.
  const Box4 source = box;
  for (int i = 0; i < 8; ++i) {
    const Vec4 corner = Math::Transform(Corner(source, i), m);
    if (i == 0) {
      box.lower = box.upper = corner;
    } else {
      ExpandBounds4(box, corner);
    }
  }
}

// A bit survives the ANDs only if all corners tested lie beyond that plane, so a box is rejected
// when one plane excludes it whole. A box outside near a frustum corner can still pass.
bool BoxInFrustum(const Matrix4& m, const Box4& box) {
  // The lower-z corners first, in the order (lx, ly), (ux, ly), (ux, uy), (lx, uy); a box with
  // one of them inside every plane pair needs no further corner.
  static constexpr int kOrder[4] = {0, 1, 3, 2};
  int code = ~0;
  for (int i : kOrder) code &= OutCode(Math::Transform(Corner(box, i), m));
  if (code == 0) return true;
  for (int i : kOrder) code &= OutCode(Math::Transform(Corner(box, i | 4), m));
  return code == 0;
}

// A parabola through the zeros and peaks of the sine, with a second pass to reduce its error.
// Angle 64 gives x = pi/2 and s = 1; masking makes -64 the same as 192, with s = -1.
void FastSinCos(int32_t angle, float& s, float& c) {
  auto approximate = [](int32_t t) {
    const float x = static_cast<float>(128 - t) * kAngleToRadians;
    const float y = x * (1.2732395f - std::fabs(x) * 0.40528473f);
    return y + (y * std::fabs(y) - y) * 0.2225f;
  };
  const int32_t i = angle & 255;
  const int32_t j = (i + 64) & 255;
  s = approximate(i);
  c = approximate(j);
}

// Row 3 and v.w are left out, so translation has no effect.
Vec4 TransformDirection4(const Vec4& v, const Matrix4& m) {
  Vec4 out;
  out.x = v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0);
  out.y = v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1);
  out.z = v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2);
  out.w = v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3);
  return out;
}

Vec4 TransformPoint(const Vec4& p) {
  return Math::Transform({p.x, p.y, p.z, 1.0f}, DrawingMatrix());
}

Matrix4& DrawingMatrix() {
  return State().matrix;
}

void PushMatrix() {
  DrawingState& state = State();
  // Beyond the stack size nothing is saved, but depth still counts, so pushes and pops stay
  // paired. The matching pop then leaves the current matrix as it is.
  if (state.depth < DrawingState::kStackSize) state.stack[state.depth] = state.matrix;
  ++state.depth;
}

void PopMatrix() {
  DrawingState& state = State();
  if (state.depth == 0) return;
  --state.depth;
  if (state.depth < DrawingState::kStackSize) state.matrix = state.stack[state.depth];
}

void MultiplyBySavedMatrix() {
  DrawingState& state = State();
  if (state.depth == 0) return;
  // On an overfull stack this is the last slot that was really saved.
  const int32_t saved = std::min(state.depth, DrawingState::kStackSize) - 1;
  state.matrix = Math::Multiply(state.matrix, state.stack[saved]);
}

int32_t MatrixStackDepth() {
  return State().depth;
}

// Compares bytes as unsigned, so values above 127 sort after ASCII. A prefix sorts first: "ab" is
// less than "abc", because its terminator is below 'c'.
bool CSStringLess(const CSString& a, const CSString& b) {
  if (&a == &b) return false;
  const auto* x = reinterpret_cast<const unsigned char*>(a.CStr());
  const auto* y = reinterpret_cast<const unsigned char*>(b.CStr());
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return *x < *y;
}

}  // namespace Particles
