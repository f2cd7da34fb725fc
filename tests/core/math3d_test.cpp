/*
 * Checks the matrix, box and visibility math, and the saturating conversion to int, against values
 * that can be worked out by hand. Points are row vectors, so the translation sits in row 3 and the
 * left factor of a product acts first. Perspective supplies the projection that the inverse and
 * visibility tests combine with an affine or a view matrix. Results subject to rounding are
 * compared within a tolerance.
 */
#include "core/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/saturating.h"

namespace {

using Math::Box8;
using Math::Matrix4;
using Math::Vec3;

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNearIdentity(const Matrix4& m, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, tolerance) << r << c;
  }
}

// A right-handed perspective, vertical field of view in radians, clip depth 0 at the near plane
// and 1 at the far one.
Matrix4 Perspective(float fov_y, float aspect, float near_z, float far_z) {
  // The cotangent of half the angle: 60 degrees gives about 1.732, so at depth 10 the view ends 10
  // / 1.732, about 5.77, from the axis.
  const float y_scale = 1.0f / std::tan(fov_y * 0.5f);
  Matrix4 r;
  r(0, 0) = y_scale / aspect;
  r(1, 1) = y_scale;
  // Depth comes out as (z * r(2, 2) + r(3, 2)) / -z. With near 1 and far 100 both elements are
  // -100/99, so z = -1 gives 0 and z = -100 gives 100 / 100 = 1.
  r(2, 2) = far_z / (near_z - far_z);
  r(2, 3) = -1.0f;
  r(3, 2) = near_z * far_z / (near_z - far_z);
  return r;
}

TEST(Math3D, ProductAppliesLeftOperandFirst) {
  const float quarter_turn = static_cast<float>(M_PI / 2);
  // The origin moves to (1, 0, 0) and then turns to (0, 0, -1); in the other order the turn leaves
  // it in place and only the shift shows.
  Matrix4 translate_then_rotate = Math::Translation(1, 0, 0) * Math::RotationY(quarter_turn);
  Matrix4 rotate_then_translate = Math::RotationY(quarter_turn) * Math::Translation(1, 0, 0);
  // A right-handed quarter turn about Y takes +x to -z.
  ExpectNear(Math::TransformPoint({0, 0, 0}, translate_then_rotate), {0, 0, -1});
  ExpectNear(Math::TransformPoint({0, 0, 0}, rotate_then_translate), {1, 0, 0});
  // Directions ignore the translation row.
  ExpectNear(Math::TransformDirection({0, 2, 0}, translate_then_rotate), {0, 2, 0});
}

TEST(Math3D, RotationYOf180Radians) {
  // The model rotation: 180 taken in radians, about 233 degrees.
  Matrix4 r = Math::RotationY(180.0f);
  // cos(180) is about -0.5985 and sin(180) about -0.8012; an angle taken as degrees would give -1
  // and 0.
  EXPECT_NEAR(r(0, 0), -0.5985f, 1e-4f);
  EXPECT_NEAR(r(0, 2), 0.8012f, 1e-4f);
  EXPECT_NEAR(r(2, 0), -0.8012f, 1e-4f);
  EXPECT_NEAR(r(2, 2), -0.5985f, 1e-4f);
  EXPECT_EQ(r(1, 1), 1.0f);
  EXPECT_EQ(r(3, 3), 1.0f);
}

TEST(Math3D, InverseUndoesAffineAndProjectiveMatrices) {
  Matrix4 affine = Math::Scaling(2, 3, 4) * Math::RotationY(0.7f) * Math::Translation(5, -6, 7);
  Matrix4 projection = Perspective(0.8f, 4.0f / 3.0f, 1.0f, 10000.0f);
  for (const Matrix4& m : {affine, projection, affine * projection}) {
    std::optional<Matrix4> inverse = Math::Inverse(m);
    // Must stop the test on failure, since the next lines dereference the optional.
    ASSERT_TRUE(inverse.has_value());
    ExpectNearIdentity(m * *inverse, 1e-4f);
    ExpectNearIdentity(*inverse * m, 1e-4f);
  }
}

TEST(Math3D, SingularMatrixHasNoInverse) {
  EXPECT_FALSE(Math::Inverse(Math::Scaling(1, 0, 1)).has_value());
  EXPECT_FALSE(Math::Inverse(Matrix4{}).has_value());
}

TEST(Math3D, LookAtRHPutsTargetDownNegativeZ) {
  Matrix4 view = Math::LookAtRH({0, -10, 0}, {0, 0, 0}, {0, 0, 1});
  ExpectNear(Math::TransformPoint({0, -10, 0}, view), {0, 0, 0});
  ExpectNear(Math::TransformPoint({0, 0, 0}, view), {0, 0, -10});
  // Seen from -y toward the origin with z up: world +x is to the right, world +z is up.
  ExpectNear(Math::TransformPoint({1, -10, 0}, view), {1, 0, 0});
  ExpectNear(Math::TransformPoint({0, -10, 1}, view), {0, 1, 0});
  EXPECT_EQ(view(0, 3), 0.0f);
  EXPECT_EQ(view(3, 3), 1.0f);
}

TEST(Math3D, BoxCornersFollowBitOrder) {
  // No single point holds all the extremes, so each axis is searched on its own: minimum (-3, 2,
  // -2), maximum (1, 7, 4). Corner 5 is then (1, 2, 4).
  const Vec3 points[] = {{1, 5, -2}, {-3, 2, 4}, {0, 7, 1}};
  Box8 box = Math::BoxFromPoints(points, 3);
  for (int i = 0; i < 8; ++i) {
    ExpectNear(box.corners[i],
               {(i & 4) ? 1.0f : -3.0f, (i & 2) ? 7.0f : 2.0f, (i & 1) ? 4.0f : -2.0f});
  }
  Box8 empty = Math::BoxFromPoints(points, 0);
  for (const Vec3& c : empty.corners) EXPECT_EQ(c, (Vec3{0, 0, 0}));
}

TEST(Math3D, EightCornerVisibilityTest) {
  // Eye at the origin looking down -y with z up; 60 degree field of view.
  Matrix4 view_projection =
      Math::LookAtRH({0, 0, 0}, {0, -1, 0}, {0, 0, 1}) * Perspective(1.0472f, 1.0f, 1.0f, 100.0f);
  auto cube = [](Vec3 centre, float half) {
    const Vec3 points[] = {centre - Vec3{half, half, half}, centre + Vec3{half, half, half}};
    return Math::BoxFromPoints(points, 2);
  };
  // Around the eye no corner is in view: at depth 2 the view ends at 1.15 and the corners lie at
  // 2, yet the box must count as visible. Across the side edge the centre is outside, but the box
  // reaches in to -4.8.
  struct Case {
    const char* what;
    Box8 box;
    bool visible;
  } cases[] = {
      {"in front", cube({0, -10, 0}, 1), true},
      {"behind the eye", cube({0, 10, 0}, 1), false},
      {"around the eye", cube({0, 0, 0}, 2), true},
      {"far along -x", cube({-40, -10, 0}, 1), false},
      {"far along +x", cube({40, -10, 0}, 1), false},
      {"far above", cube({0, -10, 40}, 1), false},
      {"far below", cube({0, -10, -40}, 1), false},
      {"across a side edge", cube({-5.8f, -10, 0}, 1), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Math::IsBoxVisible(c.box, view_projection), c.visible) << c.what;
}

// The one conversion of outside numbers to int: defined for every float, as a cast is not.
TEST(SaturatingInt32, TruncatesTowardZeroAndSaturates) {
  // The minimum is spelled -2147483647 - 1 because 2147483648 does not fit an int before the minus
  // applies.
  const struct {
    double in;
    int32_t out;
  } cases[] = {
      {3.9, 3},
      {-3.9, -3},
      {2147483647.5, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {1e10, 2147483647},
      {-1e10, -2147483647 - 1},
      {std::numeric_limits<double>::infinity(), 2147483647},
      {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SaturatingInt32(c.in), c.out) << c.in;
}

}  // namespace
