// The tutorial pictures' software renderer and the tutorials' own data.

#include <gtest/gtest.h>

#include <string_view>

#include "rasterizer.h"
#include "tutorial.h"

namespace {

using tutorialart::Colour;
using tutorialart::Material;
using tutorialart::Renderer;
using tutorialart::Vertex;

constexpr uint32_t kSize = 64;

// Looking straight down on the board plane (y up) from 5 units above.
tutorialart::Camera TopDown() {
  tutorialart::Camera camera;
  camera.eye = {0.0f, 5.0f, 0.0f};
  camera.target = {0.0f, 0.0f, 0.0f};
  return camera;
}

// A square of side 2 at height y, facing up, in one colour.
void Square(Renderer& renderer, float y, Colour colour) {
  Material material;
  material.tint = colour;
  const Vertex a{{-1, y, -1}, {0, 1, 0}}, b{{1, y, -1}, {0, 1, 0}}, c{{1, y, 1}, {0, 1, 0}},
      d{{-1, y, 1}, {0, 1, 0}};
  renderer.Triangle(a, b, c, material);
  renderer.Triangle(a, c, d, material);
}

TEST(TutorialRenderer, NearerSurfaceWinsWhicheverIsDrawnFirst) {
  const Colour red{1, 0, 0}, blue{0, 0, 1}, background{0, 1, 0};
  Renderer alone(kSize, kSize, TopDown());
  Square(alone, 1.0f, red);
  const uiart::Rgba expected = alone.Resolve(background).At(kSize / 2, kSize / 2);
  EXPECT_GT(expected.r, expected.b + 0.3f);
  for (bool red_first : {true, false}) {
    SCOPED_TRACE(red_first);
    Renderer renderer(kSize, kSize, TopDown());
    if (red_first) Square(renderer, 1.0f, red);
    Square(renderer, 0.0f, blue);
    if (!red_first) Square(renderer, 1.0f, red);
    const uiart::Canvas canvas = renderer.Resolve(background);
    const uiart::Rgba centre = canvas.At(kSize / 2, kSize / 2);
    EXPECT_EQ(centre.r, expected.r);
    EXPECT_EQ(centre.g, expected.g);
    EXPECT_EQ(centre.b, expected.b);
    const uiart::Rgba corner = canvas.At(0, 0);
    EXPECT_EQ(corner.g, 1.0f) << "uncovered pixels keep the background";
    EXPECT_EQ(corner.r, 0.0f);
  }
}

TEST(TutorialRenderer, TriangleReachingBehindTheEyeIsCutAtTheNearPlane) {
  Renderer renderer(kSize, kSize, TopDown());
  Material material;
  material.tint = {1, 1, 1};
  // One corner far above the eye: only the part in front of it may be drawn.
  renderer.Triangle({{-1, 0, -1}, {0, 1, 0}}, {{1, 0, -1}, {0, 1, 0}}, {{0, 50, 1}, {0, 1, 0}},
                    material);
  const uiart::Canvas canvas = renderer.Resolve({0, 0, 0});
  int lit = 0;
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) lit += canvas.At(x, y).r > 0.1f ? 1 : 0;
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, static_cast<int>(kSize * kSize));
}

TEST(Tutorials, EveryModeHasThreeStepsOnWellFormedBoards) {
  const auto& tutorials = tutorialart::Tutorials();
  for (size_t mode = 0; mode < tutorials.size(); ++mode) {
    SCOPED_TRACE(mode);
    // The description layout shows three pictures per mode.
    ASSERT_EQ(tutorials[mode].steps.size(), 3u);
    for (const tutorialart::Step& step : tutorials[mode].steps) {
      for (std::string_view row : step.board) {
        ASSERT_EQ(row.size(), 8u) << row;
        for (char cell : row)
          EXPECT_TRUE(cell == '.' || (cell >= '0' && cell < '0' + tutorialart::kKindCount)) << row;
      }
      EXPECT_FALSE(step.marks.empty()) << "every step shows what to do";
    }
  }
  EXPECT_EQ(tutorialart::PictureName(5, 2), "tutorial_6_3.png");
}

}  // namespace
