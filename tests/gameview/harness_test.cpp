// The headless harness itself: a game of each mode runs over the real pack, the scripted
// player's pointer reaches the cells it aims at, and two runs of one script trace the same.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/game_random.h"
#include "game/board_actions.h"
#include "game/mode_states.h"
#include "game/modes.h"
#include "gameview/jewel_game_window.h"
#include "gameview/painter_assets.h"
#include "gameview/run_context.h"
#include "scene/scene.h"
#include "support/game_harness.h"
#include "support/rules_definitions.h"

namespace VeltraQuorn {
namespace {

using game_harness::GameHarness;

// One harness plays all the modes in turn, so each StartGame also has to replace the game that the
// round before left running.
TEST(GameHarnessTest, EveryModeStartsAndGeneratesItsFirstBoard) {
  GameHarness harness({.mode = 0, .start_game = false});
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  struct Case {
    int32_t mode;
    const char* settles_in;
    int32_t jewels;
  };
  // Modes count from 0 while the state names count from 1, so mode 0 settles in kM1Wait and mode 5
  // in kM6Check. A jewel count of 64 is the full board of 8 x 8 cells; the modes with 0 come to
  // rest on an empty one.
  const Case cases[] = {
      {0, state_names::kM1Wait, 64}, {1, state_names::kM2Check, 64}, {2, state_names::kM3Wait, 0},
      {3, state_names::kM4Wait, 0},  {4, state_names::kM5Wait, 0},   {5, state_names::kM6Check, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    harness.StartGame(c.mode);
    EXPECT_EQ(harness.Game().CurrentStateName(), RulesOfMode(c.mode).StartState());
    EXPECT_EQ(harness.Board().Rules().CountJewels(), 0) << "no jewel before the first frame";
    harness.Frame();
    // One frame is enough to leave the start state for the second entry of the mode's state list,
    // so the order of that list matters here.
    EXPECT_EQ(harness.Game().CurrentStateName(), RulesOfMode(c.mode).States()[1].name);
    ASSERT_TRUE(harness.RunUntilState(c.settles_in, 300));
    EXPECT_EQ(harness.Board().Rules().CountJewels(), c.jewels);
    EXPECT_TRUE(harness.Board().Rules().AllIdle());
  }
  // Mode 1's first board holds no line: the fill's lines were broken up.
  harness.StartGame(0);
  ASSERT_TRUE(harness.RunUntilState(state_names::kM1Wait));
  EXPECT_FALSE(FindMatches(harness.Board(), false)) << harness.BoardText();
}

// CellToScreen and CellAt have to be each other's inverse: every cell is projected to the screen
// and picked back from there. The scripted clicks and drags of other tests rest on this.
TEST(GameHarnessTest, ThePointerPicksTheCellItIsOverAndNothingOffTheBoard) {
  GameHarness harness;
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  ASSERT_TRUE(harness.RunUntilState(state_names::kM1Wait));
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      float x = 0.0f, y = 0.0f;
      ASSERT_TRUE(harness.CellToScreen(row, column, x, y));
      const std::optional<Cell> cell = harness.View().CellAt(x, y);
      ASSERT_TRUE(cell.has_value()) << row << "," << column;
      EXPECT_EQ(*cell, (Cell{row, column}));
    }
  }
  // Comparisons with NaN are false, so a range check that only rejects values below or above its
  // limits would let NaN through as a cell. The pick has to refuse it, and the infinities, as it
  // does plain points off the board.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float off[][2] = {{0, 0}, {-500, -500}, {5000, 300}, {nan, nan}, {inf, -inf}, {1023, 767}};
  for (const auto& point : off) {
    EXPECT_FALSE(harness.View().CellAt(point[0], point[1]).has_value())
        << point[0] << "," << point[1];
  }
}

TEST(GameHarnessTest, LeavingAGameTakesEveryPieceOutOfTheScene) {
  GameHarness harness({.start_game = false});
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  const auto& root = harness.Painter().GetRoot();
  // Counted before any game starts, this is the baseline that the scene has to return to after
  // each mode.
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
    // The two jewel rows hold no line, since each jewel differs from its neighbours, so the match
    // list is filled by hand. The first string is the top row, so row 7, column 0 is its first A.
    board.Matches() = {{{7, 0}}};
    RemoveMatches(board, true);
    board.ToggleSelection({6, 1});
    board.ShowEffect({6, 2}, JewelEffect::kSparkle, true);
    ASSERT_TRUE(SpawnSpecialAtRandomFreeCell(board, 0, false));
    harness.Game().Events().Emit(board_events::BoardEffect{"blast_bomb.part", 2.0f, 3.0f});
    harness.Frames(2);
    // The count has to rise well above the baseline first, or the equality below would also hold
    // for a game that had put nothing into the scene.
    EXPECT_GT(root->Children().size(), scenery + 64);
    harness.Context().board_window->EndGame();
    // No frame runs between EndGame and this check, so EndGame itself has to take everything out,
    // including pieces whose effects are still playing.
    EXPECT_EQ(root->Children().size(), scenery);
    EXPECT_EQ(harness.Painter().CurrentBackgroundName(), "menu");
  }
}

// A small rule set built from the board's operations: drag a jewel onto a neighbour to swap
// them; lines go, the jewels above fall, the board refills. It makes a script's presses matter.
class SwapAndMatchState : public fsm::state {
 public:
  using fsm::state::state;
  void OnPointerDown(const Pointer& pointer) override { pressed_ = PointedJewel(Owner(), pointer); }
  // The swap comes as soon as the pointer is over another jewel, without waiting for the release.
  // Success clears pressed_, so one press swaps at most once; if SwapJewels refuses, pressed_
  // stays and the next move tries again.
  void OnPointerMove(const Pointer& pointer) override {
    if (!pressed_) return;
    const std::optional<Cell> over = PointedJewel(Owner(), pointer);
    if (over && *over != *pressed_ && Owner().Board().SwapJewels(*over, *pressed_))
      pressed_.reset();
  }
  void OnPointerUp(const Pointer&) override { pressed_.reset(); }
  // Motions are finished first, so that jewels which have just come to rest are seen by this
  // update's search for lines. The drop comes after the removal and so works on the board as the
  // removal left it.
  void Update() override {
    JewelBoard& board = Owner().Board();
    FinishAppear(board, true);
    FinishMoves(board, true, true, true);
    FinishCascades(board);
    if (FindMatches(board, true)) RemoveMatches(board, true);
    DropJewels(board);
    const BoardRules& cells = board.Rules();
    // The refill waits until nothing moves and no gap lies under a jewel; otherwise new jewels
    // could take cells that falling ones are due to reach.
    if (cells.HasEmptyCell() && cells.AllSettled() && cells.AreColumnsCompact()) {
      board.FillEmpty();
      BreakNewLines(board);
    }
  }

 private:
  // The cell where the drag began; empty when no jewel is pressed or the press has already made
  // its swap.
  std::optional<Cell> pressed_;
};

// Plays the first line-making swap whenever the board rests, for a number of moves.
std::vector<game_harness::TraceFrame> PlayScript(GameHarness& harness, int moves, int* played) {
  harness.StartGame(0);
  // Installed under the name of the mode's own waiting state, so the game still goes through its
  // opening states and then arrives here. It has to follow StartGame, because states belong to one
  // game.
  harness.Game().InstallState(state_names::kM1Wait,
                              std::make_shared<SwapAndMatchState>(harness.Game()));
  harness.SetTracing(true);
  *played = 0;
  for (int move = 0; move < moves; ++move) {
    // A full, settled board is not enough: the view may still show dying jewels, and a line may
    // still await removal. Dragging earlier would mix the move with the previous one's aftermath.
    const bool rested = harness.RunUntil(
        [&] {
          JewelBoard& board = harness.Board();
          return harness.Game().CurrentStateName() == state_names::kM1Wait &&
                 board.Rules().IsFull() && board.Rules().AllSettled() &&
                 harness.View().Dying().empty() && !FindMatches(board, true);
        },
        1200);
    // Giving up leaves the played count short, which the test sees as fewer than 6 moves.
    if (!rested) break;
    Cell from, to;
    if (!harness.FindLineSwap(from, to)) break;
    // The id follows the jewel itself, so finding it at the target cell after the drag proves the
    // swap; a kind could match by chance.
    const uint32_t moved = harness.Board().JewelAt(from.row, from.column)->id;
    harness.Drag(from.row, from.column, to.row, to.column);
    // The drag went through the scene pick to the state, which swapped the pair.
    if (harness.Board().JewelAt(to.row, to.column)->id == moved) ++*played;
  }
  // These frames bring what follows the last swap into the trace as well.
  harness.Frames(120);
  // Returned by value, so the second run cannot change the first run's trace.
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
  // The assertion stops at the first difference, so the frame it names is where the two runs part.
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i], second[i]) << "frame " << first[i].frame;
  }
  // The script did play: refills drew from the generator and the board changed.
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first.front().board, first.back().board);
  EXPECT_NE(first.front().random_state, first.back().random_state);
}

// The rules tests run on their own copy of what the rules read of the pack; it must stay the
// shipped game's.
TEST(GameHarnessTest, TheRulesCopyOfTheDefinitionsAndClipTimingsIsThePacks) {
  GameHarness harness({.start_game = false, .sound = false});
  ASSERT_TRUE(harness.Ready()) << harness.Error();
  const GameDefinitions& pack = harness.Definitions();
  GameDefinitions copy;
  game_harness::FillRulesDefinitions(copy);

  // Sizes are asserted before each loop, because one index then reads both lists.
  ASSERT_EQ(copy.modes.size(), pack.modes.size());
  for (size_t i = 0; i < pack.modes.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "mode " << i);
    const ModeDefinition& a = copy.modes[i];
    const ModeDefinition& b = pack.modes[i];
    EXPECT_EQ(a.jewel_kinds, b.jewel_kinds);
    EXPECT_EQ(a.initial_kind_count, b.initial_kind_count);
    // The list is written out by hand, so a flag added to ModeDefinition is compared only once it
    // is named here too.
    for (int32_t ModeDefinition::*flag :
         {&ModeDefinition::has_astar_grid, &ModeDefinition::grid_effect,
          &ModeDefinition::has_mini_board, &ModeDefinition::has_incoming_board,
          &ModeDefinition::has_counter_board, &ModeDefinition::has_gravity_indicators,
          &ModeDefinition::show_score, &ModeDefinition::show_high_score,
          &ModeDefinition::show_combo, &ModeDefinition::pause_allowed,
          &ModeDefinition::show_grid_3x3, &ModeDefinition::show_grid_2x3}) {
      EXPECT_EQ(a.*flag, b.*flag);
    }
  }
  EXPECT_EQ(copy.jewels.size(), pack.jewels.size());
  ASSERT_EQ(copy.specials.size(), pack.specials.size());
  for (size_t i = 0; i < pack.specials.size(); ++i) {
    EXPECT_EQ(copy.specials[i].weight, pack.specials[i].weight) << "special " << i;
    EXPECT_EQ(copy.specials[i].lifetime, pack.specials[i].lifetime) << "special " << i;
  }
  ASSERT_EQ(copy.combinations.size(), pack.combinations.size());
  for (size_t i = 0; i < pack.combinations.size(); ++i) {
    EXPECT_EQ(copy.combinations[i].length, pack.combinations[i].length);
    EXPECT_EQ(copy.combinations[i].value, pack.combinations[i].value);
  }
  ASSERT_EQ(copy.extra_combinations.size(), pack.extra_combinations.size());
  for (size_t i = 0; i < pack.extra_combinations.size(); ++i) {
    const ExtraCombinationDefinition& a = copy.extra_combinations[i];
    const ExtraCombinationDefinition& b = pack.extra_combinations[i];
    EXPECT_EQ(a.pattern, b.pattern);
    EXPECT_EQ(a.shuffled, b.shuffled);
    EXPECT_EQ(a.weight, b.weight);
    EXPECT_EQ(a.score, b.score);
  }
  // Every tuning define the rules read: the modes' and the random particles' intervals.
  for (const DefineKey& key : DefineKeys()) {
    const std::string name = key.key;
    // Accepts M, one character and an underscore, as in M6_JewelTypeAmounts; a name starting M10_
    // would not pass, its third character being 0. The length test comes first and keeps the
    // indexing in range.
    const bool of_a_mode = name.size() > 3 && name[0] == 'M' && name[2] == '_';
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (!of_a_mode && name.rfind("RandomParticle", 0) != 0) continue;
    SCOPED_TRACE(name);
    if (const auto* field = std::get_if<float GameDefines::*>(&key.field)) {
      EXPECT_EQ(copy.defines.*(*field), pack.defines.*(*field));
    } else if (const auto* number = std::get_if<int32_t GameDefines::*>(&key.field)) {
      EXPECT_EQ(copy.defines.*(*number), pack.defines.*(*number));
    }
  }
  // The loop above compares only float and int32_t fields, so this define is compared by itself.
  EXPECT_EQ(copy.defines.M6_JewelTypeAmounts, pack.defines.M6_JewelTypeAmounts);

  const MotionTimings copied = game_harness::RulesMotions();
  const MotionTimings& read = harness.Painter().Assets().Motions();
  EXPECT_EQ(copied.frames_per_second, read.frames_per_second);
  // Starts at 1, so the motion with value 0 is not compared.
  for (int32_t i = 1; i < kMotionCount; ++i) {
    const auto motion = static_cast<Motion>(i);
    SCOPED_TRACE(MotionName(motion));
    EXPECT_EQ(copied.Clip(motion).first, read.Clip(motion).first);
    EXPECT_EQ(copied.Clip(motion).end, read.Clip(motion).end);
    EXPECT_EQ(copied.Clip(motion).event_frame, read.Clip(motion).event_frame);
    EXPECT_EQ(copied.Clip(motion).speed, read.Clip(motion).speed);
  }
}

}  // namespace
}  // namespace VeltraQuorn
