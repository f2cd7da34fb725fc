/*
 * Builds, combines, inverts and applies 4x4 float matrices, and makes eight-corner boxes and tests
 * them for visibility. Vectors are rows multiplied from the left, so the sixteen floats lie row by
 * row and a translation sits in elements 12 to 14. The builders fill in only the elements they
 * need and count on a fresh Matrix4 holding zeros. The functions share no state.
 */
#include "core/math3d.h"

#include <cmath>
#include <cstring>

namespace Math {

float Length(const Vec3& v) {
  return std::sqrt(Dot(v, v));
}

// A zero vector comes back unchanged, as its length cannot be divided by, so the result is not
// always of unit length. (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
Vec3 Normalize(const Vec3& v) {
  float length = Length(v);
  if (length == 0.0f) return v;
  return v * (1.0f / length);
}

Matrix4 Matrix4::Identity() {
  Matrix4 r;
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

// Compares exactly, without a tolerance; a matrix holding a NaN is unequal even to itself.
bool operator==(const Matrix4& a, const Matrix4& b) {
  for (int i = 0; i < 16; ++i) {
    if (a.m[i] != b.m[i]) return false;
  }
  return true;
}

// a acts first, then b: Translation(1, 0, 0) times Scaling(2, 2, 2) sends the origin to x = 2, the
// swapped order to x = 1.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int row = 0; row < 4; ++row) {
    const float* ar = &a.m[row * 4];
    for (int col = 0; col < 4; ++col) {
      r.m[row * 4 + col] =
          ar[0] * b.m[col] + ar[1] * b.m[4 + col] + ar[2] * b.m[8 + col] + ar[3] * b.m[12 + col];
    }
  }
  return r;
}

std::optional<Matrix4> Inverse(const Matrix4& src) {
  // Cofactor expansion by 2x2 sub-determinants; double precision keeps projection matrices with
  // a far plane thousands of units away accurate.
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = src.m[i];

  double s0 = a[0] * a[5] - a[4] * a[1];
  double s1 = a[0] * a[6] - a[4] * a[2];
  double s2 = a[0] * a[7] - a[4] * a[3];
  double s3 = a[1] * a[6] - a[5] * a[2];
  double s4 = a[1] * a[7] - a[5] * a[3];
  double s5 = a[2] * a[7] - a[6] * a[3];
  double c5 = a[10] * a[15] - a[14] * a[11];
  double c4 = a[9] * a[15] - a[13] * a[11];
  double c3 = a[9] * a[14] - a[13] * a[10];
  double c2 = a[8] * a[15] - a[12] * a[11];
  double c1 = a[8] * a[14] - a[12] * a[10];
  double c0 = a[8] * a[13] - a[12] * a[9];

  // The s terms come from the upper two rows, the c terms from the lower two. For Scaling(2, 4,
  // 5), s0 is 8 and c5 is 5, so det is 40 and r[0] becomes 4 * 5 / 40 = 0.5.
  double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
  double inv = 1.0 / det;

  double r[16];
  r[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
  r[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
  r[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
  r[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;
  r[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
  r[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
  r[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
  r[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;
  r[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
  r[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
  r[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
  r[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;
  r[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
  r[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
  r[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
  r[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;

  Matrix4 out;
  for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(r[i]);
  return out;
}

// Takes w as 1 and drops the fourth column, so a projection needs Transform instead.
Vec3 TransformPoint(const Vec3& p, const Matrix4& m) {
  return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
          p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
          p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

// Takes w as 0: the translation row has no effect, while scaling still changes the length.
Vec3 TransformDirection(const Vec3& d, const Matrix4& m) {
  return {d.x * m.m[0] + d.y * m.m[4] + d.z * m.m[8], d.x * m.m[1] + d.y * m.m[5] + d.z * m.m[9],
          d.x * m.m[2] + d.y * m.m[6] + d.z * m.m[10]};
}

// The result is not divided by w; that is left to the caller.
Vec4 Transform(const Vec4& v, const Matrix4& m) {
  return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8] + v.w * m.m[12],
          v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9] + v.w * m.m[13],
          v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10] + v.w * m.m[14],
          v.x * m.m[3] + v.y * m.m[7] + v.z * m.m[11] + v.w * m.m[15]};
}

Matrix4 Translation(float x, float y, float z) {
  Matrix4 r = Matrix4::Identity();
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}

Matrix4 Scaling(float x, float y, float z) {
  Matrix4 r;
  r.m[0] = x;
  r.m[5] = y;
  r.m[10] = z;
  r.m[15] = 1.0f;
  return r;
}

Matrix4 RotationY(float radians) {
  float c = std::cos(radians);
  float s = std::sin(radians);
  Matrix4 r = Matrix4::Identity();
  r(0, 0) = c;
  r(0, 2) = -s;
  r(2, 0) = s;
  r(2, 2) = c;
  return r;
}

// The camera axes become the columns and the last row moves eye to the origin, with the view along
// negative z. Eye must differ from target and up must not be parallel to the view, or a cross
// product of zero leaves the matrix singular. With eye (0, 0, 5) and target at the origin, the
// target lands at z = -5.
Matrix4 LookAtRH(const Vec3& eye, const Vec3& target, const Vec3& up) {
  Vec3 z = Normalize(eye - target);
  Vec3 x = Normalize(Cross(up, z));
  // Needs no Normalize: z and x are already perpendicular unit vectors.
  Vec3 y = Cross(z, x);
  Matrix4 r;
  r(0, 0) = x.x;
  r(0, 1) = y.x;
  r(0, 2) = z.x;
  r(1, 0) = x.y;
  r(1, 1) = y.y;
  r(1, 2) = z.y;
  r(2, 0) = x.z;
  r(2, 1) = y.z;
  r(2, 2) = z.z;
  r(3, 0) = -Dot(x, eye);
  r(3, 1) = -Dot(y, eye);
  r(3, 2) = -Dot(z, eye);
  r(3, 3) = 1.0f;
  return r;
}

namespace {

Box8 BoxFromExtent(const Vec3& lo, const Vec3& hi) {
  Box8 box;
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the side per axis: corner 5 is 4 + 1, so hi.x, lo.y, hi.z.
    box.corners[i] = {(i & 4) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 1) ? hi.z : lo.z};
  }
  return box;
}

// fmin and fmax prefer a number to a NaN, so a NaN coordinate does not spread into the extent.
void Widen(Vec3& lo, Vec3& hi, const Vec3& p) {
  lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
  hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
}

}  // namespace

Box8 BoxFromPoints(const Vec3* points, std::size_t count) {
  if (count == 0) return Box8{};
  Vec3 lo = points[0];
  Vec3 hi = points[0];
  for (std::size_t i = 1; i < count; ++i) Widen(lo, hi, points[i]);
  return BoxFromExtent(lo, hi);
}

// Hides a box only when all eight corners lie outside the same plane, so some boxes just off a
// frustum corner still count as visible. Four corners too far left and four too far right give 4
// and 4, and the box stays. The far plane is not tested.
bool IsBoxVisible(const Box8& box, const Matrix4& m) {
  // Counted per plane; the corner transform is written out so that the hot cull loop keeps
  // everything in registers.
  const float* a = m.m;
  int behind = 0, right = 0, left = 0, above = 0, below = 0;
  for (const Vec3& c : box.corners) {
    const float x = c.x * a[0] + c.y * a[4] + c.z * a[8] + a[12];
    const float y = c.x * a[1] + c.y * a[5] + c.z * a[9] + a[13];
    const float z = c.x * a[2] + c.y * a[6] + c.z * a[10] + a[14];
    const float w = c.x * a[3] + c.y * a[7] + c.z * a[11] + a[15];
    behind += z < 0.0f;
    // Comparing with w instead of dividing by it keeps the test valid for corners where w is zero
    // or negative.
    right += x > w;
    left += x < -w;
    above += y > w;
    below += y < -w;
  }
  return behind < 8 && right < 8 && left < 8 && above < 8 && below < 8;
}

}  // namespace Math
