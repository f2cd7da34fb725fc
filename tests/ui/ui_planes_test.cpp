/*
 * Checks that setting a UI plane fills just the record at its index and raises a flag that later
 * sets leave up, and that an index outside 0 to 2 changes neither.
 */
#include "ui/ui_planes.h"

#include <gtest/gtest.h>

#include "scene/camera.h"

namespace {

class UIPlanesTest : public ::testing::Test {};

TEST_F(UIPlanesTest, SettingAPlaneStoresItAndSwitchesToPlanesForGood) {
  // Holds only while no plane has been set earlier in the process; the empty fixture resets
  // nothing itself.
  EXPECT_FALSE(UI::UIPlanesActive());
  auto camera = std::make_shared<sg::Camera>();
  UI::SetUIPlane(1, {1, 2, 3}, {4, 5, 6}, 7.5f, camera);
  EXPECT_TRUE(UI::UIPlanesActive());
  const UI::UIPlane& plane = UI::UIPlanes()[1];
  EXPECT_EQ(plane.corner_a, (Math::Vec3{1, 2, 3}));
  EXPECT_EQ(plane.corner_b, (Math::Vec3{4, 5, 6}));
  EXPECT_EQ(plane.depth, 7.5f);
  EXPECT_EQ(plane.camera, camera);
  EXPECT_EQ(UI::UIPlanes()[0].camera, nullptr);

  // A later plane replaces the record whole; the flag stays.
  UI::SetUIPlane(1, {0, 0, 0}, {1, 1, 1}, 2.0f, nullptr);
  EXPECT_EQ(UI::UIPlanes()[1].camera, nullptr);
  EXPECT_EQ(UI::UIPlanes()[1].depth, 2.0f);
  EXPECT_TRUE(UI::UIPlanesActive());
}

TEST_F(UIPlanesTest, IndicesOutsideTheThreePlanesAreIgnored) {
  auto camera = std::make_shared<sg::Camera>();
  // 3 is the first index past the end; the negatives would slip past a check of the upper bound
  // alone.
  for (int32_t index : {3, 4, -1, INT32_MIN}) {
    UI::SetUIPlane(index, {1, 1, 1}, {2, 2, 2}, 1.0f, camera);
  }
  EXPECT_FALSE(UI::UIPlanesActive());
  for (const UI::UIPlane& plane : UI::UIPlanes()) {
    EXPECT_EQ(plane.camera, nullptr);
    EXPECT_EQ(plane.depth, 0.0f);
  }
  // Only the planes hold the camera now.
  EXPECT_EQ(camera.use_count(), 1);
}

}  // namespace
