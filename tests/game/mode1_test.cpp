// Mode 1 by the rules alone: clicks that select, deselect and move the selection, a swap without
// a line going back, a replaced jewel's swap, and a board with a single move left. What the view
// shows and sounds, and the ending, are in tests/gameview/mode1_view_test.cpp.

#include <cstdlib>
#include <map>
#include <set>

#include "mode1_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace mode1_testing;

TEST_F(Mode1Test, ClicksSelectDeselectAndMoveTheSelection) {
  StartPlaying();
  harness_.Click(3, 3);
  EXPECT_EQ(Selected(), (Cell{3, 3}));
  EXPECT_TRUE(At(3, 3)->selected);
  harness_.Click(3, 3);
  EXPECT_FALSE(Selected().has_value());
  EXPECT_FALSE(At(3, 3)->selected);

  // A jewel that is not a neighbour, and a neighbour of the same kind, take the selection.
  harness_.Click(3, 3);
  harness_.Click(6, 6);
  EXPECT_EQ(Selected(), (Cell{6, 6}));
  EXPECT_FALSE(At(3, 3)->selected);
  harness_.Click(6, 6);
  Cell same_a, same_b;
  if (FindNeighbour(true, same_a, same_b)) {
    harness_.Click(same_a.row, same_a.column);
    harness_.Click(same_b.row, same_b.column);
    EXPECT_EQ(Selected(), same_b);
  }
  EXPECT_EQ(harness_.Game().Record().moves, 0);
}

TEST_F(Mode1Test, ASwapWithoutALineGoesBackOnceBothRestAndAMovingJewelIgnoresClicks) {
  harness_.StartGame(kModeZizidiVazi);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
  ASSERT_TRUE(harness_.RunUntilIdle());
  harness_.SetBoard(kNoMoveBoard);
  const std::string before = harness_.BoardText();
  // No frame has passed: the state has not yet seen that no move is left.
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  EXPECT_EQ(harness_.Game().Record().moves, 1);
  EXPECT_NE(harness_.BoardText(), before);
  EXPECT_TRUE(At(0, 0)->motion.Running()) << "the pair is moving";

  // A moving jewel takes no click and leaves the selection as it is.
  harness_.Click(5, 5);
  const bool spins = At(0, 1)->selected;
  harness_.Click(0, 1);
  EXPECT_EQ(Selected(), (Cell{5, 5}));
  EXPECT_EQ(At(0, 1)->selected, spins);
  harness_.Click(5, 5);

  // The board never ends the game while a jewel moves; the pair comes back first.
  harness_.Frame();
  EXPECT_EQ(harness_.Game().CurrentStateName(), state_names::kM1Wait);
  ASSERT_TRUE(harness_.RunUntil([&] { return harness_.BoardText() == before; }));
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM1GameOver));
  EXPECT_EQ(harness_.Game().Record().score, 0);
  EXPECT_EQ(harness_.Game().Record().hint_count, 0);
  EXPECT_TRUE(harness_.Game().HasEndSequence());
}

TEST_F(Mode1Test, ASwapWhoseJewelWasReplacedIsNotUndoneWithTheNewcomer) {
  harness_.StartGame(kModeZizidiVazi);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
  ASSERT_TRUE(harness_.RunUntilIdle());
  harness_.SetBoard(kNoMoveBoard);
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  const uint32_t stays = At(0, 0)->id;
  // The swapped jewel goes while moving; a new one at rest takes its cell.
  const uint32_t newcomer = Board().PlaceNewJewel(1, 0, At(0, 1)->kind, false);
  ASSERT_NE(newcomer, 0u);
  Board().Play({0, 1}, Motion::kRotate, true, false);
  ASSERT_TRUE(harness_.RunUntil([&] { return At(0, 0)->Idle(); }));
  harness_.Frames(3);
  EXPECT_EQ(At(0, 0)->id, stays);
  EXPECT_EQ(At(0, 1)->id, newcomer);
}

// --- the ending ----------------------------------------------------------------------------------

// Frames of 0.1 s, the longest step the game takes.
TEST_F(Mode1Test, AFullBoardWithASingleMoveLeftPlaysOn) {
  StartPlaying();
  // The board without moves, with one jewel changed: B at row 0, column 7 can only swap up into
  // the B B of row 1.
  std::vector<std::string> one_move = kNoMoveBoard;
  one_move.back() = "DAADDGGB";
  harness_.SetBoard(one_move);
  ASSERT_EQ(Board().Rules().CountHints(), 1);
  harness_.Frames(30);
  EXPECT_EQ(harness_.Game().CurrentStateName(), state_names::kM1Wait);
  EXPECT_FALSE(harness_.Game().HasEndSequence());

  harness_.Click(0, 7);
  harness_.Click(1, 7);
  ASSERT_TRUE(harness_.RunUntil([&] { return Record().score > 0; }));
  EXPECT_FALSE(harness_.Game().HasEndSequence());
}

// --- whole games ---------------------------------------------------------------------------------

}  // namespace
}  // namespace VeltraQuorn
