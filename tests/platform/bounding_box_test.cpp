#include "platform/bounding_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::Box8;
using platform::BoxFromPoints;
using platform::IsBoxVisible;
using platform::Matrix16;
using platform::Point3;

constexpr Matrix16 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(BoundingBox, CornersSpanThePointsInBitOrder) {
  const std::vector<Point3> points = {{1, 2, 3}, {-1, 5, 0}, {0, 0, -2}};
  const Box8 box = BoxFromPoints(points);
  EXPECT_EQ(box[0], (Point3{-1, 0, -2}));
  EXPECT_EQ(box[1], (Point3{-1, 0, 3}));
  EXPECT_EQ(box[2], (Point3{-1, 5, -2}));
  EXPECT_EQ(box[4], (Point3{1, 0, -2}));
  EXPECT_EQ(box[7], (Point3{1, 5, 3}));
  EXPECT_EQ(platform::BoxMinimum(box), (Point3{-1, 0, -2}));
  EXPECT_EQ(platform::BoxMaximum(box), (Point3{1, 5, 3}));

  for (const Point3& corner : BoxFromPoints(std::vector<Point3>{}))
    EXPECT_EQ(corner, (Point3{0, 0, 0}));
}

TEST(BoundingBox, StridedPointsGiveTheSameBox) {
  // Positions inside 20-byte vertices, with other data between them.
  const std::vector<Point3> points = {{4, -1, 2}, {-3, 7, 0.5f}, {0, 0, 9}};
  std::vector<uint8_t> vertices(points.size() * 20, 0xAB);
  for (size_t i = 0; i < points.size(); ++i) std::memcpy(vertices.data() + i * 20, &points[i], 12);
  EXPECT_EQ(BoxFromPoints(vertices.data(), points.size(), 20), BoxFromPoints(points));
}

// With the identity as clip matrix X, Y, Z are the point and W is 1: the volume is
// −1 ≤ x, y ≤ 1, z ≥ 0.
TEST(BoundingBox, VisibilityRejectsOnlyBoxesWhollyOutsideOnePlane) {
  struct Case {
    const char* name;
    Point3 lo, hi;
    bool visible;
  } cases[] = {
      {"inside", {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1}, true},
      {"behind", {-0.5f, -0.5f, -3}, {0.5f, 0.5f, -1}, false},
      {"right", {1.5f, -0.5f, 1}, {2, 0.5f, 2}, false},
      {"left", {-2, -0.5f, 1}, {-1.5f, 0.5f, 2}, false},
      {"above", {-0.5f, 1.5f, 1}, {0.5f, 2, 2}, false},
      {"below", {-0.5f, -2, 1}, {0.5f, -1.5f, 2}, false},
      {"across the right plane", {0.5f, -0.5f, 1}, {2, 0.5f, 2}, true},
      {"partly behind", {-0.5f, -0.5f, -1}, {0.5f, 0.5f, 1}, true},
      // Every corner outside some plane, but no plane has them all: kept.
      {"around the volume", {-5, -5, 1}, {5, 5, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsBoxVisible(BoxFromPoints(std::vector<Point3>{c.lo, c.hi}), kIdentity), c.visible);
  }
}

TEST(BoundingBox, VisibilityUsesTheRowVectorTranslation) {
  const Box8 box = BoxFromPoints(std::vector<Point3>{{-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1}});
  Matrix16 moved = kIdentity;
  moved[12] = 3;  // carries the box to x 2.5 .. 3.5
  EXPECT_FALSE(IsBoxVisible(box, moved));
  moved[12] = 0;
  moved[15] = 4;  // w = 4 widens the volume
  EXPECT_TRUE(IsBoxVisible(BoxFromPoints(std::vector<Point3>{{3, 3, 1}, {3.5f, 3.5f, 2}}), moved));
}

}  // namespace
