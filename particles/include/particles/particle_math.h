#pragma once
// The particle layer's small numeric library: four-component vectors and boxes, the 4x4 matrix
// operations core/math3d.h does not have (inverse by elimination, rotation about an axis,
// four-component transforms), a fast sine and cosine of 256-step angles, the matrix stack over
// the current drawing matrix, the frustum test of an effect's bounds, colour conversions and the
// order of texts. Matrices are row-major and used with row vectors (p x M). Main thread only.

#include <cstdint>

#include "core/cs_string.h"
#include "core/math3d.h"

namespace Particles {

using Math::Matrix4;
using Math::Vec4;

// A box: the lower corner, then the upper one; the fourth components are carried along.
struct Box4 {
  Vec4 lower;
  Vec4 upper;
};

// 256-step angles to radians: pi / 128 in single precision.
inline constexpr float kAngleToRadians = 0.024543693f;

// Every component of b within 0.00001 of a's (strictly).
bool Vec4NearlyEqual(const Vec4& a, const Vec4& b);

// M becomes its inverse (elimination with partial pivoting); false, with M unchanged, when it is
// singular.
bool InvertMatrix4x4(Matrix4& m);

// The rotation by angle radians about the axis (x, 0, z); positive angles about +z turn +x toward
// +y. The identity for an angle or an axis shorter than 0.00001.
void SetAxisRotation(Matrix4& m, float angle, float axis_x, float axis_z);

void MergeBounds4(Box4& box, const Box4& other);
void ExpandBounds4(Box4& box, const Vec4& point);
// The box around the box's eight corners (w = 1) transformed by m.
void TransformBounds4(const Matrix4& m, Box4& box);
// False when the whole box lies outside one clip plane of the view-projection m.
bool BoxInFrustum(const Matrix4& m, const Box4& box);

// Approximate sine and cosine of an integer 256-step angle (any value; taken modulo 256).
void FastSinCos(int32_t angle, float& s, float& c);

// v.x x row 0 + v.y x row 1 + v.z x row 2 of m: all four components, no translation.
Vec4 TransformDirection4(const Vec4& v, const Matrix4& m);

// (x, y, z, 1) x the current drawing matrix, all four components.
Vec4 TransformPoint(const Vec4& p);

// The current drawing matrix (identity at start) and its stack of nine saved copies.
Matrix4& DrawingMatrix();
// Saves a copy of the drawing matrix. Pushes beyond nine are counted, not stored, so that their
// pops stay balanced.
void PushMatrix();
// Puts the last saved copy back.
void PopMatrix();
// Drawing matrix = drawing matrix x the last saved copy (which stays saved).
void MultiplyBySavedMatrix();
// Depth of the stack, pushes beyond nine included.
int32_t MatrixStackDepth();

// a's text sorts before b's, byte by byte as unsigned values; equal texts give false.
bool CSStringLess(const CSString& a, const CSString& b);
struct CSStringOrder {
  bool operator()(const CSString& a, const CSString& b) const { return CSStringLess(a, b); }
};

}  // namespace Particles
