// The path grid's nodes in the view: invisible pickable cells in the painter's scene, and the
// grid effect the walking modes show. Over the content pack.

#include <gtest/gtest.h>

#include "core/display_settings.h"
#include "definitions/game_definitions.h"
#include "game/astar_grid.h"
#include "game/jewel_game.h"
#include "game/mode_rules.h"
#include "gameview/board_view.h"
#include "scene/scene.h"
#include "support/game_harness.h"

namespace VeltraQuorn {
namespace {

TEST(AStarGridSceneTest, CellsArePickableInvisibleNodesAndTheWalkingModesShowTheGridEffect) {
  game_harness::GameHarness harness({.mode = kModeZuzide});
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  ASSERT_NE(harness.Game().Grid(), nullptr);
  const auto& node = harness.View().CellNode(2, 5);
  ASSERT_TRUE(node);
  EXPECT_FALSE(node->enabled);
  EXPECT_TRUE(node->pickable);
  EXPECT_EQ(node->pick_group, BoardView::kGridPickGroup);
  EXPECT_EQ(node->Parent(), harness.Painter().GetRoot().get());
  const auto& effect = harness.View().GridEffect();
  ASSERT_TRUE(effect);
  // The scene file's x and z change places.
  EXPECT_FLOAT_EQ(effect->position.x, 3.5f);
  EXPECT_FLOAT_EQ(effect->position.y, 0.0f);
  const size_t children = harness.Painter().GetRoot()->Children().size();
  harness.StartGame(kModeClearingClusters);  // grid without its effect
  EXPECT_FALSE(harness.View().GridEffect());
  EXPECT_EQ(harness.Painter().GetRoot()->Children().size(), children - 1);
}

// A mode record asks for the grid effect; the desktop's device class shows it in every mode, the
// others only in the walking modes.
TEST(AStarGridSceneTest, OnlyTheWalkingModesShowTheGridEffectOnEveryDevice) {
  game_harness::GameHarness harness({.start_game = false, .sound = false});
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  for (const int32_t mode : {kModeClearingClusters, kModeZuzide, kModePathfinder})
    harness.Definitions().modes[static_cast<size_t>(mode)].grid_effect = 1;
  struct Case {
    int device_class;
    int32_t mode;
    bool shown;
  };
  for (const Case c : {Case{2, kModeClearingClusters, true}, Case{0, kModeClearingClusters, false},
                       Case{1, kModeClearingClusters, false}, Case{0, kModeZuzide, true},
                       Case{1, kModePathfinder, true}}) {
    SCOPED_TRACE(testing::Message() << "device class " << c.device_class << ", mode " << c.mode);
    DeviceClass() = c.device_class;
    harness.StartGame(c.mode);
    EXPECT_EQ(harness.View().GridEffect() != nullptr, c.shown);
  }
}

}  // namespace
}  // namespace VeltraQuorn
