// What the view shows of matching: a spinning group's selection effect. Over the content pack.

#include <gtest/gtest.h>

#include "core/game_random.h"
#include "game/board_actions.h"
#include "game/jewel_board.h"
#include "game/matching_fixture.h"
#include "game/mode_states.h"
#include "gameview/board_view.h"
#include "support/shown_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace matching_testing;

// What the jewels' view shows of the same searches: over the pack.
class MatchingViewTest : public game_harness::ShownFixture<MatchingTest> {};

TEST_F(MatchingViewTest, ASpinningGroupShowsTheSelectionEffectAndARestingOneHidesIt) {
  harness_.SetBoard(BottomRows({"A.......", "A.......", "AAA.B..."}));
  ASSERT_TRUE(FindMatches(Board(), false));
  const Cell corner{0, 0};
  SpinGroup(Board(), corner, true);
  EXPECT_TRUE(shown_.View().JewelAt(2, 0)->Effect(JewelView::kSelectionEffect));
  SpinGroup(Board(), corner, false);
  EXPECT_FALSE(shown_.View().JewelAt(2, 0)->Effect(JewelView::kSelectionEffect));
}
}  // namespace
}  // namespace VeltraQuorn
