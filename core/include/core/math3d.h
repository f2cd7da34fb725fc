#pragma once
// 4x4 matrix and vector math shared by the scene graph, the renderer, the particle layer and the
// game. Matrices are 16 floats stored row by row and used with row vectors: p' = p x M, the
// translation sits in the fourth row, and A x B applies A first. Views and projections are
// right-handed with Direct3D's clip depth 0..1 (the GL shaders convert).

#include <cstddef>
#include <optional>

namespace Math {

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(const Vec3& v, float s) {
  return {v.x * s, v.y * s, v.z * s};
}
inline bool operator==(const Vec3& a, const Vec3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline float Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Euclidean length, in single precision.
float Length(const Vec3& v);
// v / |v|; a zero vector stays zero.
Vec3 Normalize(const Vec3& v);

struct Matrix4 {
  float m[16] = {};  // row by row; all zero unless built otherwise

  static Matrix4 Identity();
  float& operator()(int row, int col) { return m[row * 4 + col]; }
  float operator()(int row, int col) const { return m[row * 4 + col]; }
};

bool operator==(const Matrix4& a, const Matrix4& b);

// a x b: a point transformed by the result goes through a first, then b.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
inline Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
  return Multiply(a, b);
}

// General 4x4 inverse (computed in double precision); nothing when the matrix is singular.
std::optional<Matrix4> Inverse(const Matrix4& m);

// (p, 1) x M without the perspective divide: the first three components.
Vec3 TransformPoint(const Vec3& p, const Matrix4& m);
// (d, 0) x M: the fourth row (translation) does not apply.
Vec3 TransformDirection(const Vec3& d, const Matrix4& m);
// v x M, all four components.
Vec4 Transform(const Vec4& v, const Matrix4& m);

Matrix4 Translation(float x, float y, float z);
Matrix4 Scaling(float x, float y, float z);
// Rotation about the Y axis by an angle in radians; rows (c, 0, -s), (0, 1, 0), (s, 0, c) with
// c = cos(angle), s = sin(angle).
Matrix4 RotationY(float radians);

// Right-handed view: z axis = normalise(eye - target), x axis = normalise(up x z axis),
// y axis = z axis x x axis; those axes are the columns of the upper 3x3 block and the fourth row
// is (-x.eye, -y.eye, -z.eye, 1).
Matrix4 LookAtRH(const Vec3& eye, const Vec3& target, const Vec3& up);

// An axis-aligned box as its eight corners. Corner i takes the maximum x when bit 2 of i is set,
// the maximum y for bit 1 and the maximum z for bit 0: corner 0 is the minimum, corner 7 the
// maximum.
struct Box8 {
  Vec3 corners[8];
};

struct Sphere {
  Vec3 centre;
  float radius = 0.0f;
};

// The box around count points; no points give a box of zero corners.
Box8 BoxFromPoints(const Vec3* points, std::size_t count);

// The eight-corner visibility test: each corner (x, y, z, 1) x M gives (X, Y, Z, W); the box is
// out of view when all eight have Z < 0, or all X > W, or all X < -W, or all Y > W, or all
// Y < -W. M is usually world x view-projection.
bool IsBoxVisible(const Box8& box, const Matrix4& m);

}  // namespace Math
