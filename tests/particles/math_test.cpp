/*
 * Tests the arithmetic under the particle code: table angles, matrices, bounds, the frustum test,
 * the matrix stack, the growing array and string order. Vectors are rows multiplied from the left,
 * so a translation sits in row 3 and the left factor of a product acts first. Most checks use
 * plain values, but the matrix stack and its drawing matrix are shared state, so that test must
 * pop what it pushes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "particles/cs_array.h"
#include "particles/drawing_transforms.h"
#include "particles/particle_math.h"

namespace {

using Math::Matrix4;
using Math::Vec4;
using Particles::Box4;

TEST(FastSinCos, ApproximatesSineAndCosineOfEveryStep) {
  float s, c;
  Particles::FastSinCos(0, s, c);
  EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_NEAR(s, 0.0f, 0.001f);
  Particles::FastSinCos(64, s, c);
  EXPECT_FLOAT_EQ(s, 1.0f);
  float s2, c2;
  // Compared exactly, not nearly: angles a full turn of 256 apart, negative ones included, must
  // give the very same values.
  Particles::FastSinCos(-64, s, c);
  Particles::FastSinCos(192, s2, c2);
  EXPECT_EQ(s, s2);
  EXPECT_EQ(c, c2);
  Particles::FastSinCos(256, s, c);
  Particles::FastSinCos(0, s2, c2);
  EXPECT_EQ(s, s2);
  EXPECT_EQ(c, c2);
  // Close to the library's over the whole turn.
  for (int a = 0; a < 256; ++a) {
    Particles::FastSinCos(a, s, c);
    EXPECT_NEAR(s, std::sin(a * M_PI / 128), 0.002) << a;
    EXPECT_NEAR(c, std::cos(a * M_PI / 128), 0.002) << a;
  }
}

TEST(Vec4NearlyEqual, IsStrictAtTheTolerance) {
  EXPECT_TRUE(Particles::Vec4NearlyEqual({1, 2, 3, 4}, {1, 2, 3.000005f, 4}));
  // A difference of exactly the tolerance already counts as unequal.
  EXPECT_FALSE(Particles::Vec4NearlyEqual({0, 0, 0, 0}, {0, 0, 0, 0.00001f}));
}

TEST(InvertMatrix4x4, InvertsOrRefusesAndLeavesTheMatrixAlone) {
  Matrix4 diagonal = Matrix4::Identity();
  diagonal(0, 0) = 2;
  diagonal(1, 1) = 4;
  diagonal(2, 2) = 8;
  ASSERT_TRUE(Particles::InvertMatrix4x4(diagonal));
  EXPECT_EQ(diagonal(0, 0), 0.5f);
  EXPECT_EQ(diagonal(1, 1), 0.25f);
  EXPECT_EQ(diagonal(2, 2), 0.125f);
  EXPECT_EQ(diagonal(3, 3), 1.0f);

  Matrix4 singular = Matrix4::Identity();
  singular(1, 1) = 0;  // a zero column
  singular(2, 1) = 0;
  const Matrix4 before = singular;
  // The inversion works in place, so a refusal must leave the input untouched; callers can go on
  // using the matrix after a false.
  EXPECT_FALSE(Particles::InvertMatrix4x4(singular));
  EXPECT_EQ(singular, before);

  // A general matrix that needs row swaps times its inverse is the identity.
  Matrix4 m;
  // The leading element is 0, so elimination cannot start without swapping rows. The inverse is
  // made in a copy because m is still needed for the product.
  const float values[16] = {0, 2, 1, 0, 3, 0, 0, 1, 1, 1, 4, 0, 2, 5, 1, 1};
  for (int i = 0; i < 16; ++i) m.m[i] = values[i];
  Matrix4 inverse = m;
  ASSERT_TRUE(Particles::InvertMatrix4x4(inverse));
  const Matrix4 product = Math::Multiply(m, inverse);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
  }
}

TEST(SetAxisRotation, TurnsXTowardYAndDegeneratesToIdentity) {
  Matrix4 m;
  // The last two arguments act as the x and z components of the axis: 0, 1 turns about z, and 2, 0
  // below turns about x, its length of 2 leaving the angle unchanged. A tiny angle or a tiny axis
  // gives the exact identity.
  Particles::SetAxisRotation(m, static_cast<float>(M_PI / 2), 0, 1);
  const Vec4 turned = Math::Transform({1, 0, 0, 1}, m);
  EXPECT_NEAR(turned.x, 0, 1e-6f);
  EXPECT_NEAR(turned.y, 1, 1e-6f);
  Particles::SetAxisRotation(m, 0.000009f, 0, 1);
  EXPECT_EQ(m, Matrix4::Identity());
  Particles::SetAxisRotation(m, 1.0f, 0, 0.000001f);
  EXPECT_EQ(m, Matrix4::Identity());
  // About x, a quarter turn takes +y to +z.
  Particles::SetAxisRotation(m, static_cast<float>(M_PI / 2), 2, 0);
  const Vec4 up = Math::Transform({0, 1, 0, 1}, m);
  EXPECT_NEAR(up.z, 1, 1e-6f);
}

TEST(Bounds, MergeExpandAndTransform) {
  Box4 box{{0, 0, 0, 0}, {1, 1, 1, 1}};
  Particles::ExpandBounds4(box, {-1, 2, 0.5f, 1});
  EXPECT_EQ(box.lower.x, -1);
  EXPECT_EQ(box.upper.y, 2);
  Particles::MergeBounds4(box, {{0, -3, 0, 0}, {0, 0, 5, 0}});
  EXPECT_EQ(box.lower.y, -3);
  EXPECT_EQ(box.upper.z, 5);

  // A quarter turn about z and a move: the box of the eight turned corners.
  Box4 unit{{0, 0, 0, 0}, {2, 1, 1, 0}};
  Matrix4 m;
  Particles::SetAxisRotation(m, static_cast<float>(M_PI / 2), 0, 1);
  m(3, 0) = 10;
  // The turn takes x of 0 to 2 onto y, and y of 0 to 1 onto x of -1 to 0; the move by 10 then
  // gives 9 to 10.
  Particles::TransformBounds4(m, unit);
  EXPECT_NEAR(unit.lower.x, 9, 1e-5f);
  EXPECT_NEAR(unit.upper.x, 10, 1e-5f);
  EXPECT_NEAR(unit.lower.y, 0, 1e-5f);
  EXPECT_NEAR(unit.upper.y, 2, 1e-5f);
  EXPECT_EQ(unit.lower.w, 1);  // the corners carry w = 1
}

TEST(BoxInFrustum, OutsideOnlyWhenOutsideOnePlaneEntirely) {
  // The answer is false only if all eight corners lie beyond the same plane, so true means not
  // shown to be outside rather than surely visible.
  const Matrix4 clip = Matrix4::Identity();  // the volume -1..1 on every axis
  struct Case {
    const char* what;
    Box4 box;
    bool inside;
  } cases[] = {
      {"entirely left", {{-5, -0.5f, -0.5f, 0}, {-2, 0.5f, 0.5f, 0}}, false},
      {"straddles the left plane", {{-5, -0.5f, -0.5f, 0}, {0, 0.5f, 0.5f, 0}}, true},
      {"inside", {{-0.5f, -0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}}, true},
      // Every corner is out of some plane, but no plane has them all.
      {"corners outside different planes", {{-3, -3, -0.5f, 0}, {3, 3, 0.5f, 0}}, true},
      {"entirely beyond the far plane", {{-0.5f, -0.5f, 2, 0}, {0.5f, 0.5f, 3, 0}}, false},
      {"lower-z corners inside decide at once", {{-0.5f, -0.5f, 0, 0}, {0.5f, 0.5f, 9, 0}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Particles::BoxInFrustum(clip, c.box), c.inside) << c.what;
}

TEST(MatrixStack, SavesRestoresAndSurvivesPushesBeyondItsDepth) {
  Matrix4& drawing = Particles::DrawingMatrix();
  drawing = Math::Translation(1, 2, 3);
  Particles::PushMatrix();
  drawing = Math::Scaling(2, 2, 2);
  // The product is drawing times saved, so the new scaling acts before the saved move. The saved
  // matrix stays on the stack for the pop below.
  Particles::MultiplyBySavedMatrix();
  EXPECT_EQ(drawing, Math::Multiply(Math::Scaling(2, 2, 2), Math::Translation(1, 2, 3)));
  Particles::PopMatrix();
  EXPECT_EQ(drawing, Math::Translation(1, 2, 3));

  // Twelve pushes and twelve pops: the last nine are kept, the first matrix comes back.
  for (int i = 0; i < 12; ++i) {
    Particles::PushMatrix();
    drawing = Math::Translation(static_cast<float>(i), 0, 0);
  }
  // The depth counts pushes beyond the stored matrices too, which keeps later pops paired with
  // their pushes.
  EXPECT_EQ(Particles::MatrixStackDepth(), 12);
  for (int i = 0; i < 12; ++i) Particles::PopMatrix();
  EXPECT_EQ(Particles::MatrixStackDepth(), 0);
  EXPECT_EQ(drawing, Math::Translation(1, 2, 3));
  Particles::PopMatrix();  // nothing saved: nothing happens
  EXPECT_EQ(drawing, Math::Translation(1, 2, 3));
}

TEST(CSArray, GrowsBySixteenAndReservesExactly) {
  Particles::CSArray<int32_t> array;
  array.Append(1);
  EXPECT_EQ(array.Capacity(), 16);
  for (int i = 2; i <= 16; ++i) array.Append(i);
  EXPECT_EQ(array.Capacity(), 16);
  array.Append(17);
  EXPECT_EQ(array.Capacity(), 32);
  EXPECT_EQ(array.Count(), 17);
  EXPECT_EQ(array[16], 17);
  // Reserve takes the exact size, 40, and does not round up to a multiple of 16 such as 48.
  ASSERT_TRUE(array.Reserve(40));
  EXPECT_EQ(array.Capacity(), 40);
  EXPECT_TRUE(array.Reserve(8));  // never shrinks
  EXPECT_EQ(array.Capacity(), 40);
  Particles::CSArray<int32_t> copy = array;
  EXPECT_EQ(copy.Count(), 17);
  EXPECT_EQ(copy[0], 1);
}

TEST(CSStringLess, OrdersBytesAsUnsigned) {
  const CSString abc("abc"), abd("abd"), high("ab\xe9"), same("abc");
  EXPECT_TRUE(Particles::CSStringLess(abc, abd));
  EXPECT_FALSE(Particles::CSStringLess(abd, abc));
  // As a signed char 0xe9 would be negative and sort before 'd'. Equal strings are not less in
  // either direction, as a strict ordering requires.
  EXPECT_TRUE(Particles::CSStringLess(abd, high));  // 0xe9 sorts after 'd'
  EXPECT_FALSE(Particles::CSStringLess(abc, same));
  EXPECT_FALSE(Particles::CSStringLess(abc, abc));
  EXPECT_TRUE(Particles::CSStringLess(CSString(""), abc));
}

}  // namespace
