#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "particles/drawing_transforms.h"
#include "scene/camera.h"

namespace {

using Math::Matrix4;
using Math::Vec4;

TEST(BinaryHeading, ByteAnglesOfVectors) {
  struct Case {
    int32_t x, y, heading;
  } cases[] = {
      {1, 0, 64},
      {0, 1, 0},
      {-1, 0, 192},
      {0, -1, 128},
      {0, 0, 64},
      {100, 100, 32},
      {-1, 1000, 256},
      {100, -100, 96},
      {-100, -100, 160},
      {-100, 100, 224},
      {10000000, 10000000, 32},
      {2, 1, 64 - 19},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Particles::BinaryHeading(c.x, c.y, 0, 0), c.heading) << c.x << "," << c.y;
  // The vector runs from the second point to the first.
  EXPECT_EQ(Particles::BinaryHeading(5, 5, 5, 9), 128);
  // Extreme coordinates stay defined.
  EXPECT_EQ(Particles::BinaryHeading(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN), 32);
}

TEST(BinaryElevation, ByteAnglesOfSlopes) {
  struct Case {
    int32_t a, b, elevation;
  } cases[] = {
      {0, 0, 0},
      {0, 5, 64},
      {0, -5, -64},
      {100, 100, 32},
      {100, -100, -32},
      {100, 0, 0},
      {10000000, 10000000, 32},
      {1000, 1, 0},
      {1, 1000, 64},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Particles::BinaryElevation(c.a, c.b), c.elevation) << c.a << "," << c.b;
  EXPECT_EQ(Particles::BinaryElevation(0, -5) & 255, 192);
  EXPECT_EQ(Particles::BinaryElevation(100, -100) & 255, 224);
}

// Velocities reach here clamped to the int32 range, so the extremes must saturate, not wrap.
TEST(ApproxHorizontalLength, SaturatesAtTheExtremes) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    int32_t x, y, length;
  } cases[] = {
      {0, 0, 0},
      {3, -4, 5},
      {-10, 10, 15},
      {kMax, 0, kMax},
      {kMax, kMax, kMax},
      {kMin, kMin, kMax},
      {kMax / 2, kMax / 2, 1610612734},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Particles::ApproxHorizontalLength(c.x, c.y), c.length) << c.x << "," << c.y;
}

void ExpectRow(const Matrix4& m, int row, float x, float y, float z) {
  EXPECT_NEAR(m(row, 0), x, 1e-6f) << "row " << row;
  EXPECT_NEAR(m(row, 1), y, 1e-6f) << "row " << row;
  EXPECT_NEAR(m(row, 2), z, 1e-6f) << "row " << row;
}

TEST(OrientationMatrix, ForwardRightAndUpOfHeadingPitchAndRoll) {
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "integer angles" : "float angles");
    auto orient = [fast](int h, int p, int r) {
      Matrix4 m;
      m(0, 3) = 7;  // column 3 and row 3 keep their values
      m(3, 0) = 9;
      if (fast) {
        Particles::SetOrientationMatrixFast(m, h, p, r);
      } else {
        Particles::SetOrientationMatrix(m, static_cast<float>(h), static_cast<float>(p),
                                        static_cast<float>(r));
      }
      EXPECT_EQ(m(0, 3), 7);
      EXPECT_EQ(m(3, 0), 9);
      return m;
    };
    Matrix4 m = orient(0, 0, 0);
    ExpectRow(m, 0, 1, 0, 0);
    ExpectRow(m, 1, 0, 1, 0);
    ExpectRow(m, 2, 0, 0, 1);
    ExpectRow(orient(64, 0, 0), 1, 1, 0, 0);  // heading 64 looks along +x
    m = orient(0, 64, 0);
    ExpectRow(m, 1, 0, 0, 1);  // straight up
    ExpectRow(m, 2, 0, -1, 0);
    ExpectRow(orient(0, 0, 64), 0, 0, 0, -1);  // a quarter roll tips the right side down
  }
}

// A camera looking along +y from the origin, with +z up.
class CameraFacing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The camera's rotation into world space (x right, y up, z back) turned so that (x, 0, z)
    // lies in the image plane: here right is +x and up is +z.
    const int32_t screen[4] = {0, 0, 800, 600};
    Particles::SetParticleCamera(screen, 0.5f, 0.25f, Matrix4::Identity(), {1, 2, 3});
  }
};

TEST_F(CameraFacing, TheCameraRecordTakesAnglesInStepsOfTheTurn) {
  const Particles::ParticleCamera& camera = Particles::GetParticleCamera();
  EXPECT_FLOAT_EQ(camera.yaw, 0.5f * 40.743664f);
  EXPECT_FLOAT_EQ(camera.pitch, 0.25f * 40.743664f);
  EXPECT_EQ(camera.position, (Math::Vec3{1, 2, 3}));
  EXPECT_EQ(camera.screen[2], 800);
}

TEST_F(CameraFacing, ABillboardPutsItsYAlongTheCameraRightAndItsZAlongItsUp) {
  Matrix4& drawing = Particles::DrawingMatrix();
  drawing = Math::Translation(5, 6, 7);
  Particles::SetDrawingHeading(40);
  Particles::ResetDrawingRotation();
  EXPECT_EQ(Particles::DrawingAngle(), 0.0f);
  Particles::FaceCamera();
  const Vec4 right = Particles::TransformPoint({0, 1, 0, 1});
  const Vec4 up = Particles::TransformPoint({0, 0, 1, 1});
  EXPECT_NEAR(right.x, 6, 1e-5f);
  EXPECT_NEAR(right.y, 6, 1e-5f);
  EXPECT_NEAR(right.z, 7, 1e-5f);
  EXPECT_NEAR(up.x, 5, 1e-5f);
  EXPECT_NEAR(up.z, 8, 1e-5f);
}

TEST_F(CameraFacing, FacingBothWaysPointsTheForwardRowBackAtTheCamera) {
  const int32_t screen[4] = {0, 0, 800, 600};
  // Yaw 0 and pitch 0: the camera looks along +y (heading 0).
  Particles::SetParticleCamera(screen, 0, 0, Matrix4::Identity(), {});
  Particles::SetDrawingOrientationFacing(true, true, 10, 20, 0, 0, 0);
  EXPECT_FLOAT_EQ(Particles::DrawingAngle(), 128.0f);
  ExpectRow(Particles::DrawingMatrix(), 1, 0, -1, 0);
  // Without the flags the given angles hold.
  Particles::SetDrawingOrientationFacing(false, false, 64, 0, 0, 5, 5);
  ExpectRow(Particles::DrawingMatrix(), 1, 1, 0, 0);
}

TEST_F(CameraFacing, TheScreenProjectionMapsThroughTheCurrentCamera) {
  sg::Camera camera;
  Particles::SetCurrentCameraSource([&camera] { return &camera; });
  Particles::DrawingMatrix() = Math::Translation(0, 0, 0);
  Particles::UpdateScreenProjection();
  const Particles::ScreenProjection& projection = Particles::GetScreenProjection();
  EXPECT_EQ(projection.half_width, 400.0f);
  EXPECT_EQ(projection.half_height, 300.0f);
  EXPECT_EQ(projection.matrix, camera.ViewProjection());
  Particles::SetCurrentCameraSource(nullptr);
  EXPECT_EQ(Particles::GetCurrentCamera(), nullptr);  // no renderer has drawn a scene here
}

}  // namespace
