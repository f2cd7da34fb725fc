#include <gtest/gtest.h>

#include <cmath>

#include "fakes.h"
#include "scene/camera.h"

namespace {

using Math::Vec3;

TEST(Camera, PerspectiveUsesTheTunedDegreeFactorAndMinusOneToOneDepth) {
  sg::Camera camera;
  EXPECT_FALSE(camera.changed);
  camera.SetPerspective(45.0f, 4.0f / 3.0f);
  EXPECT_TRUE(camera.changed);
  EXPECT_FLOAT_EQ(camera.FieldOfView(), 45.0f * 0.017444445f);
  EXPECT_LT(camera.FieldOfView(), static_cast<float>(M_PI / 4));
  EXPECT_EQ(camera.Near(), 1.0f);
  EXPECT_EQ(camera.Far(), 10000.0f);

  const Math::Matrix4& p = camera.Projection();
  // About 2.42 and 1.81; with the exact pi / 180 they would be 2.4142 and 1.8107.
  EXPECT_NEAR(p(1, 1), 2.41557f, 1e-4f);
  EXPECT_NEAR(p(0, 0), 1.81168f, 1e-4f);
  EXPECT_FLOAT_EQ(p(2, 2), 10001.0f / -9999.0f);
  EXPECT_EQ(p(2, 3), -1.0f);
  EXPECT_FLOAT_EQ(p(3, 2), 20000.0f / -9999.0f);
  EXPECT_EQ(p(3, 3), 0.0f);
}

TEST(Camera, LookAtBuildsRightHandedViewWithZUp) {
  sg::Camera camera;
  camera.LookAt({0, -10, 5}, {0, 0, 0});
  EXPECT_TRUE(camera.changed);
  EXPECT_EQ(camera.Up(), (Vec3{0, 0, 1}));
  const Math::Matrix4& m = camera.LookAtMatrix();
  // z axis = normalise(eye - target) in the third column; fourth row = -axis . eye.
  const float inv_len = 1.0f / std::sqrt(125.0f);
  EXPECT_NEAR(m(0, 2), 0.0f, 1e-6f);
  EXPECT_NEAR(m(1, 2), -10.0f * inv_len, 1e-6f);
  EXPECT_NEAR(m(2, 2), 5.0f * inv_len, 1e-6f);
  EXPECT_NEAR(m(0, 0), 1.0f, 1e-6f);  // x axis = up x z axis = +x
  EXPECT_NEAR(m(3, 2), -std::sqrt(125.0f), 1e-4f);
  EXPECT_NEAR(m(3, 0), 0.0f, 1e-6f);
  EXPECT_EQ(m(3, 3), 1.0f);
}

TEST(Camera, DerivedVectorsFollowTheNodeWorldMatrix) {
  sg::Camera camera;
  camera.LookAt({0, -10, 0}, {0, 0, 0});
  camera.SetPerspective(60.0f, 1.0f);
  camera.world = Math::Translation(100, 0, 0);
  camera.Refresh();
  EXPECT_FALSE(camera.changed);
  EXPECT_EQ(camera.WorldEye(), (Vec3{100, -10, 0}));
  EXPECT_EQ(camera.WorldTarget(), (Vec3{100, 0, 0}));
  EXPECT_EQ(camera.WorldUp(), (Vec3{0, 0, 1}));
  EXPECT_EQ(camera.ViewDirection(), (Vec3{0, -1, 0}));
  // The view is the world matrix followed by the look-at.
  EXPECT_EQ(camera.View(), camera.world * camera.LookAtMatrix());
  Math::Matrix4 identity = camera.View() * camera.InverseView();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(identity.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f);
}

TEST(Camera, ProjectionOfKnownPoints) {
  sg::Camera camera;  // on the 1024 x 768 reference display
  camera.LookAt({0, -10, 0}, {0, 0, 0});
  camera.SetPerspective(60.0f, 4.0f / 3.0f);

  // The eye itself has clip w 0: no projection, out untouched.
  Vec3 out{-7, -7, -7};
  EXPECT_FALSE(camera.Project({0, -10, 0}, out));
  EXPECT_EQ(out, (Vec3{-7, -7, -7}));

  struct Case {
    const char* what;
    Vec3 point;
    Vec3 screen;
  } cases[] = {
      {"target at the centre", {0, 0, 0}, {512, 384, -1}},
      {"near plane", {0, -9, 0}, {512, 384, 0}},
      {"far plane", {0, 9990, 0}, {512, 384, 1}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(camera.Project(c.point, out)) << c.what;
    EXPECT_NEAR(out.x, c.screen.x, 1e-3f) << c.what;
    EXPECT_NEAR(out.y, c.screen.y, 1e-3f) << c.what;
    if (c.screen.z >= 0) {
      EXPECT_NEAR(out.z, c.screen.z, 1e-4f) << c.what;
    }
  }

  // Right of the view axis lands right of centre; above it, nearer the top of the screen.
  ASSERT_TRUE(camera.Project({1, 0, 1}, out));
  EXPECT_GT(out.x, 512.0f);
  EXPECT_LT(out.y, 384.0f);
  EXPECT_GT(out.z, 0.0f);
  EXPECT_LT(out.z, 1.0f);
}

TEST(Camera, ProjectionMapsToTheViewportGivenLast) {
  sg::Camera camera;
  camera.LookAt({0, -10, 0}, {0, 0, 0});
  camera.SetPerspective(60.0f, 4.0f / 3.0f);
  Vec3 out;
  ASSERT_TRUE(camera.Project({0, 0, 0}, out));
  EXPECT_NEAR(out.x, 512.0f, 1e-3f);
  camera.SetViewport({0, 0, 1920, 1080, 0.0f, 1.0f});
  ASSERT_TRUE(camera.Project({0, 0, 0}, out));
  EXPECT_NEAR(out.x, 960.0f, 1e-3f);
  EXPECT_NEAR(out.y, 540.0f, 1e-3f);
  // A viewport away from the corner moves the picture with it.
  camera.SetViewport({100, 50, 800, 600, 0.0f, 1.0f});
  ASSERT_TRUE(camera.Project({0, 0, 0}, out));
  EXPECT_NEAR(out.x, 500.0f, 1e-3f);
  EXPECT_NEAR(out.y, 350.0f, 1e-3f);
}

TEST(Camera, ViewportKeepsRecordAndRectangle) {
  sg::Camera camera;
  EXPECT_EQ(camera.GetViewportRect().width, 1024);
  camera.SetViewport({10, 20, 800, 600, 0.0f, 1.0f});
  EXPECT_EQ(camera.GetViewport().width, 800u);
  EXPECT_EQ(camera.GetViewport().max_z, 1.0f);
  const sg::ViewportRect& rect = camera.GetViewportRect();
  EXPECT_EQ(rect.x, 10);
  EXPECT_EQ(rect.y, 20);
  EXPECT_EQ(rect.width, 800);
  EXPECT_EQ(rect.height, 600);
}

}  // namespace
