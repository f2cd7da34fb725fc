// The headless harness itself: a game of each mode runs over the real pack, the scripted
// player's pointer reaches the cells it aims at, and two runs of one script trace the same.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/game_random.h"
#include "game/astar_grid.h"
#include "game/jewel.h"
#include "game/mode_states.h"
#include "support/game_harness.h"

namespace VeltraQuorn {
namespace {

using game_harness::GameHarness;

TEST(GameHarnessTest, EveryModeStartsAndGeneratesItsFirstBoard) {
  GameHarness harness({.mode = 0, .start_game = false});
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  struct Case {
    int32_t mode;
    const char* settles_in;
    int32_t jewels;
  };
  const Case cases[] = {
      {0, state_names::kM1Wait, 64}, {1, state_names::kM2Check, 64}, {2, state_names::kM3Wait, 0},
      {3, state_names::kM4Wait, 0},  {4, state_names::kM5Wait, 0},   {5, state_names::kM6Check, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    harness.StartGame(c.mode);
    EXPECT_EQ(harness.Game().CurrentStateName(), StartStateName(c.mode));
    EXPECT_EQ(harness.Board().CountJewels(), 0) << "no jewel before the first frame";
    harness.Frame();
    EXPECT_EQ(harness.Game().CurrentStateName(), ModeStates(c.mode)[1].name);
    ASSERT_TRUE(harness.RunUntilState(c.settles_in, 300));
    EXPECT_EQ(harness.Board().CountJewels(), c.jewels);
    EXPECT_TRUE(harness.Board().AllRotate());
  }
  // Mode 1's first board holds no line: the fill's lines were broken up.
  harness.StartGame(0);
  ASSERT_TRUE(harness.RunUntilState(state_names::kM1Wait));
  EXPECT_FALSE(harness.Board().FindMatches(false)) << harness.BoardText();
}

TEST(GameHarnessTest, ThePointerPicksTheCellItIsOverAndNothingOffTheBoard) {
  GameHarness harness;
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  ASSERT_TRUE(harness.RunUntilState(state_names::kM1Wait));
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      float x = 0.0f, y = 0.0f;
      ASSERT_TRUE(harness.CellToScreen(row, column, x, y));
      const AStarNode* cell = CellOfNode(harness.Game(), PickCellNode(harness.Game(), x, y));
      ASSERT_NE(cell, nullptr) << row << "," << column;
      EXPECT_EQ(cell->row, row);
      EXPECT_EQ(cell->column, column);
      EXPECT_EQ(JewelOfNode(PickJewelNode(harness.Game(), x, y)),
                harness.Board().JewelAt(row, column));
    }
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float off[][2] = {{0, 0}, {-500, -500}, {5000, 300}, {nan, nan}, {inf, -inf}, {1023, 767}};
  for (const auto& point : off) {
    EXPECT_EQ(PickCellNode(harness.Game(), point[0], point[1]), nullptr)
        << point[0] << "," << point[1];
    EXPECT_EQ(PickJewelNode(harness.Game(), point[0], point[1]), nullptr);
  }
  // A jewel's own node is no cell, and a cell node leads to no jewel.
  Jewel* jewel = harness.Board().JewelAt(3, 3);
  EXPECT_EQ(CellOfNode(harness.Game(), jewel->GetModelNode().get()), nullptr);
  EXPECT_EQ(JewelOfNode(harness.Game().Grid()->NodeAt(3, 3)->cell_node.get()), nullptr);
}

TEST(GameHarnessTest, LeavingAGameTakesEveryPieceOutOfTheScene) {
  GameHarness harness({.start_game = false});
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  const auto& root = harness.Painter().GetRoot();
  const size_t scenery = root->Children().size();
  for (int32_t mode : {kModeZizidiVazi, kModeRorodozAruz, kModeZuzide}) {
    SCOPED_TRACE(mode);
    harness.StartGame(mode);
    EXPECT_EQ(harness.Painter().CurrentBackgroundName(), "game");
    harness.Frames(30);
    JewelBoard& board = harness.Board();
    // Pieces of every sort: jewels with effects, one vanishing, a special, a board effect.
    harness.SetBoard({"ABCABCAB", "BCABCABC", "........", "........", "........", "........",
                      "........", "........"});
    board.Matches() = {{board.JewelAt(7, 0)}};
    board.RemoveMatches(true);
    board.JewelAt(6, 1)->ToggleSelection();
    board.JewelAt(6, 2)->StartSparkleEffect();
    ASSERT_TRUE(board.SpawnSpecialAtRandomFreeCell(0, false));
    board.StartBoardEffect("blast_bomb.part", 2.0f, 3.0f);
    harness.Frames(2);
    EXPECT_GT(root->Children().size(), scenery + 64);
    harness.Context().board_window->EndGame();
    EXPECT_EQ(root->Children().size(), scenery);
    EXPECT_EQ(harness.Painter().CurrentBackgroundName(), "menu");
    EXPECT_EQ(harness.Painter().selected_jewel, nullptr);
  }
}

// A small rule set built from the board's operations: drag a jewel onto a neighbour to swap
// them; lines go, the jewels above fall, the board refills. It makes a script's presses matter.
class SwapAndMatchState : public fsm::state {
 public:
  using fsm::state::state;
  void OnPointerDown(float x, float y) override {
    Owner().Board().SetPressArmed(true);
    pressed_ = JewelOfNode(PickJewelNode(Owner(), x, y));
  }
  void OnPointerMove(float x, float y) override {
    if (!Owner().Board().IsPressArmed() || pressed_ == nullptr) return;
    Jewel* over = JewelOfNode(PickJewelNode(Owner(), x, y));
    if (over != nullptr && over != pressed_ && Owner().Board().SwapJewels(over, pressed_))
      pressed_ = nullptr;
  }
  void OnPointerUp(float, float) override {
    Owner().Board().SetPressArmed(false);
    pressed_ = nullptr;
  }
  void Update() override {
    JewelBoard& board = Owner().Board();
    board.FinishAppear(true);
    board.FinishMoves(true, true, true, nullptr);
    board.FinishCascades();
    if (board.FindMatches(true)) board.RemoveMatches(true);
    DropJewels(board);
    board.ReapDisappeared();
    if (board.HasEmptyCell() && board.AllSettled() && board.AreColumnsCompact()) {
      board.FillEmpty();
      board.BreakNewLines();
    }
  }

 private:
  Jewel* pressed_ = nullptr;
};

// Plays the first line-making swap whenever the board rests, for a number of moves.
std::vector<game_harness::TraceFrame> PlayScript(GameHarness& harness, int moves, int* played) {
  harness.StartGame(0);
  harness.Game().InstallState(state_names::kM1Wait,
                              std::make_shared<SwapAndMatchState>(harness.Game()));
  harness.SetTracing(true);
  *played = 0;
  for (int move = 0; move < moves; ++move) {
    const bool rested = harness.RunUntil(
        [&] {
          JewelBoard& board = harness.Board();
          return harness.Game().CurrentStateName() == state_names::kM1Wait && board.IsFull() &&
                 board.AllSettled() && board.Dying().empty() && !board.FindMatches(true);
        },
        1200);
    if (!rested) break;
    Cell from, to;
    if (!harness.FindLineSwap(from, to)) break;
    const Jewel* moved = harness.Board().JewelAt(from.row, from.column);
    harness.Drag(from.row, from.column, to.row, to.column);
    // The drag went through the scene pick to the state, which swapped the pair.
    if (harness.Board().JewelAt(to.row, to.column) == moved) ++*played;
  }
  harness.Frames(120);
  return harness.Trace();
}

TEST(GameHarnessTest, TwoRunsOfOneScriptTraceTheSameFramesDrawsAndBoards) {
  GameHarness harness({.start_game = false});
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  int first_moves = 0;
  int second_moves = 0;
  const auto first = PlayScript(harness, 6, &first_moves);
  const auto second = PlayScript(harness, 6, &second_moves);
  EXPECT_EQ(first_moves, 6);
  EXPECT_EQ(second_moves, first_moves);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i], second[i]) << "frame " << first[i].frame;
  }
  // The script did play: refills drew from the generator and the board changed.
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first.front().board, first.back().board);
  EXPECT_NE(first.front().random_state, first.back().random_state);
}

}  // namespace
}  // namespace VeltraQuorn
