// Mode 3 by the rules alone: the start delay and the first full row, the arrival interval's
// floor, clicks and drags that swap settled neighbours, leaving a game with bombs, and the end of
// a full board. What the view shows and sounds is in tests/gameview/mode3_view_test.cpp.

#include <set>

#include "mode3_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace mode3_testing;

// --- arrivals -----------------------------------------------------------------------------------

TEST_F(Mode3Test, NothingArrivesBeforeTheStartDelayAndTheFirstArrivalIsAFullRow) {
  Play(BottomRows({}));
  const float delay = Defines().M3_JewelGenerationStartDelay;
  ASSERT_GT(delay, 0.5f);
  harness_.Frames(static_cast<int>(delay * 60.0f) - 2);
  EXPECT_EQ(Board().Rules().CountJewels(), 0);
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }, 5));
  EXPECT_EQ(Board().Rules().CountJewels(), kBoardSize) << "one in every column";
  for (int32_t column = 0; column < kBoardSize; ++column) {
    int32_t in_column = 0;
    for (int32_t row = 0; row < kBoardSize; ++row) in_column += At(row, column) != nullptr ? 1 : 0;
    EXPECT_EQ(in_column, 1) << "column " << column;
  }
}

TEST_F(Mode3Test, TheArrivalIntervalStopsShrinkingAtATenthOfASecond) {
  // Every arrival shrinks the interval by a whole second, far below its floor; many kinds keep
  // lines (whose removal would hide arrivals) out of the count.
  Defines().M3_JewelGenerationStartDelay = 0.0f;
  Defines().M3_JewelGenerationInitialInterval = 0.5f;
  Defines().M3_JewelGenerationDecreaseIncidence = 1;
  Defines().M3_JewelGenerationDecreaseValue = 1.0f;
  Defines().M3_BombGenerationInitialIncidence = 1000;
  Defines().M3_FullRowGenerationIncidence = 1000;
  std::vector<int32_t>& kinds = harness_.Definitions().modes[kModeRorodozAruz].jewel_kinds;
  kinds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25};
  Play(BottomRows({}));
  harness_.Game().PrepareKinds();
  std::set<uint32_t> arrived;
  // The second full row comes after 0.5 s; the interval shrinks after each arrival has set
  // the next countdown, so the first single comes 0.5 s later still, and then one every tenth
  // of a second: 10 singles in 2 s. Below the floor one would come every frame.
  for (int frame = 0; frame < 120; ++frame) {
    harness_.Frame();
    for (int32_t cell = 0; cell < kCellCount; ++cell) {
      if (const auto* jewel = At(cell / kBoardSize, cell % kBoardSize)) arrived.insert(jewel->id);
    }
  }
  ASSERT_EQ(Record().score, 0) << "a line was removed; the count would miss jewels";
  EXPECT_GE(arrived.size(), 2u * kBoardSize + 9u);
  EXPECT_LE(arrived.size(), 2u * kBoardSize + 11u);
}

// --- swaps --------------------------------------------------------------------------------------

TEST_F(Mode3Test, ClicksSelectAndSwapSettledNeighbours) {
  Defines().M3_JewelGenerationStartDelay = kNever;
  Play(BottomRows({"ABCD....", "CDAB...."}));
  const uint32_t a = At(1, 0)->id;
  const uint32_t b = At(1, 1)->id;
  harness_.Click(1, 0);
  EXPECT_EQ(Selected(), (Cell{1, 0}));
  harness_.Click(1, 0);
  EXPECT_FALSE(Selected().has_value()) << "a second click deselects";
  harness_.Click(1, 0);
  harness_.Click(1, 2);
  EXPECT_EQ(Selected(), (Cell{1, 2})) << "not a neighbour: the selection moves";
  harness_.Click(1, 1);
  EXPECT_FALSE(Selected().has_value());
  EXPECT_TRUE(Board().Rules().AnySwapMoving());
  ASSERT_TRUE(harness_.RunUntilIdle());
  EXPECT_EQ(harness_.BoardText().substr(54), "ACBD..../CDAB....");
  EXPECT_EQ(At(1, 0)->id, a);
  EXPECT_EQ(At(1, 2)->id, b);
  EXPECT_EQ(achievements_.swap_count, 1);
  EXPECT_FALSE(At(1, 0)->selected);
  EXPECT_FALSE(At(1, 2)->selected);
  // A jewel above an empty cell is not settled and cannot be selected.
  harness_.SetBoard(BottomRows({"A.......", "........"}));
  harness_.Click(1, 0);
  EXPECT_FALSE(Selected().has_value());
}

TEST_F(Mode3Test, ADragPullsTheJewelOneCellAtATimeTowardThePointer) {
  Defines().M3_JewelGenerationStartDelay = kNever;
  Play(BottomRows({"ABCDEFAB", "CDEFABCD"}));
  const uint32_t dragged = At(0, 0)->id;
  harness_.Press(0, 0);
  ASSERT_EQ(Selected(), (Cell{0, 0}));
  // The pointer jumps three cells: one swap toward it, and the selection stays on the jewel.
  harness_.Move(0, 3);
  EXPECT_EQ(Where(dragged), (Cell{0, 1}));
  EXPECT_EQ(Selected(), Where(dragged));
  harness_.Move(0, 3);
  EXPECT_EQ(Where(dragged), (Cell{0, 1})) << "no second swap while the first still moves";
  ASSERT_TRUE(harness_.RunUntilIdle());
  EXPECT_EQ(Selected(), Where(dragged));
  EXPECT_TRUE(Board().Rules().At(Where(dragged)).selected) << "kept selected through its move";
  // Diagonal: the row step is tried first.
  harness_.Move(1, 2);
  EXPECT_EQ(Where(dragged), (Cell{1, 1}));
  ASSERT_TRUE(harness_.RunUntilIdle());
  harness_.Release(1, 1);
  EXPECT_FALSE(Selected().has_value()) << "swapped during the press and at rest: deselected";
  EXPECT_FALSE(Board().Rules().At(Where(dragged)).selected);
  EXPECT_EQ(harness_.BoardText().substr(54), "ACCDEFAB/DBEFABCD");

  // A press that swaps nothing keeps its selection after the release.
  harness_.Click(0, 5);
  EXPECT_EQ(Selected(), (Cell{0, 5}));
  harness_.Click(0, 5);
  ASSERT_FALSE(Selected().has_value());
  // Released while its swap still moves: the selection goes, and the jewel's own selection once
  // it has arrived.
  const uint32_t moving = At(0, 5)->id;
  harness_.Press(0, 5);
  harness_.Move(0, 6);
  ASSERT_EQ(Where(moving), (Cell{0, 6}));
  harness_.Release(0, 6);
  EXPECT_FALSE(Selected().has_value());
  EXPECT_TRUE(Board().Rules().At(Where(moving)).selected);
  ASSERT_TRUE(harness_.RunUntilIdle());
  EXPECT_FALSE(Board().Rules().At(Where(moving)).selected);
}

TEST_F(Mode3Test, LeavingTheGameTakesItsBombsOffTheBoard) {
  Defines().M3_JewelGenerationStartDelay = 0.0f;
  Defines().M3_JewelGenerationInitialInterval = 0.2f;
  Defines().M3_BombGenerationInitialIncidence = 0;
  Play(BottomRows({}));
  ASSERT_TRUE(harness_.RunUntil([&] { return OnlySpecial() != nullptr; }, 30));
  harness_.Game().CurrentState()->Abort();
  EXPECT_EQ(OnlySpecial(), nullptr);
  harness_.Frame();
  EXPECT_EQ(OnlySpecial(), nullptr);
}

TEST_F(Mode3Test, TheGameEndsOnceEveryCellIsTakenInEitherLayerAndAllRests) {
  Defines().M3_JewelGenerationStartDelay = 0.0f;
  Defines().M3_JewelGenerationInitialInterval = 0.5f;
  Defines().M3_BombGenerationInitialIncidence = 0;
  Play(BottomRows({}));
  harness_.Frame();
  ASSERT_GT(Board().Rules().CountJewels(), 0) << "the first row has arrived";
  // One free cell, at the top of column 3: the game goes on until the bomb takes it.
  harness_.SetBoard(Holes({{7, 3}}));
  harness_.Frame();
  EXPECT_EQ(State(), state_names::kM3Wait);
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().SpecialAt(7, 3) != nullptr; }, 40));
  EXPECT_TRUE(Board().Rules().IsFullBothLayers());
  harness_.Frame();
  EXPECT_EQ(State(), state_names::kM3GameOver);
  EXPECT_TRUE(harness_.Game().HasEndSequence());
  EXPECT_EQ(Board().SpecialAt(7, 3), nullptr) << "leaving the wait state takes the bombs";
}

// --- whole games --------------------------------------------------------------------------------

}  // namespace
}  // namespace VeltraQuorn
