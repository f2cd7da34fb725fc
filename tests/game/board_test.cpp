// The board and its jewels by the rules alone: swap and selection rules by mode, the lines of a
// swap, settling, scans, the spawn column, free cells and the specials' upkeep. What the jewels'
// view shows of them is in tests/gameview/board_view_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "board_fixture.h"
#include "core/game_random.h"
#include "definitions/game_definitions.h"
#include "game/board_actions.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/mode_states.h"
#include "game/special.h"

namespace VeltraQuorn {
namespace {
using namespace board_testing;

TEST_F(BoardTest, SwapAndSelectionRulesFollowTheMode) {
  // Row 0: A B A; row 1: B above the first A, C above the second.
  const std::vector<std::string> rows = {"........", "........", "........", "........",
                                         "........", "........", "B.C.....", "ABA....."};
  struct Case {
    int32_t mode;
    Cell a, b;
    bool can_swap;
  };
  const Case cases[] = {
      {kModeZizidiVazi, {0, 0}, {0, 1}, true},   // adjacent, different kinds
      {kModeZizidiVazi, {0, 0}, {0, 2}, false},  // not adjacent
      {kModeZizidiVazi, {0, 1}, {1, 0}, false},  // diagonal, one kind
      {kModeZizidiVazi, {0, 1}, {1, 2}, false},  // diagonal, different kinds
      {kModeZizidiVazi, {0, 1}, {1, 1}, false},  // nothing there
      {kModeRorodozAruz, {0, 0}, {0, 1}, true},       {kModeRorodozAruz, {0, 1}, {1, 2}, false},
      {kModeClearingClusters, {0, 0}, {0, 1}, false}, {kModeGravitySwitch, {0, 0}, {0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.a.row << "," << c.a.column
                                    << " " << c.b.row << "," << c.b.column);
    Start(c.mode, rows);
    EXPECT_EQ(Board().CanSwap(c.a, c.b), c.can_swap);
  }
  // Equal neighbours: not in mode 1, yes in mode 3.
  const std::vector<std::string> pair = {"........", "........", "........", "........",
                                         "........", "........", "........", "AA......"};
  Start(kModeZizidiVazi, pair);
  EXPECT_FALSE(Board().CanSwap({0, 0}, {0, 1}));
  Start(kModeRorodozAruz, pair);
  EXPECT_TRUE(Board().CanSwap({0, 0}, {0, 1}));

  // A falling jewel can be neither selected nor swapped in mode 1; a spinning one can.
  Start(kModeZizidiVazi, rows);
  Board().Play({1, 0}, Motion::kCascade2, false, false);
  EXPECT_FALSE(Board().CanSelect({1, 0}));
  EXPECT_FALSE(Board().SwapJewels({0, 0}, {1, 0}));
  Board().Play({1, 0}, Motion::kRotate, true, false);
  EXPECT_TRUE(At(1, 0)->Idle() && At(1, 0)->motion.Speed() > 0.0f) << "spinning";
  EXPECT_TRUE(Board().CanSelect({1, 0}));
  // Modes 4 and 5 select walkers that rest, shake or appear; 2 and 6 select clusters instead.
  for (int32_t mode : {kModeZuzide, kModePathfinder, kModeClearingClusters}) {
    Start(mode, rows);
    Board().Play({1, 0}, Motion::kAppear, false, false);
    EXPECT_EQ(Board().CanSelect({1, 0}), mode != kModeClearingClusters) << mode;
  }
}

TEST_F(BoardTest, ASwapsLinesAreInTheCellsBeforeItsJewelsArrive) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    Cell a, b;
    std::string lines;  // each line's letter, rows first; each line three long
  };
  const Case cases[] = {
      {"a row of three", BottomRows({"AABACDEF"}), {0, 2}, {0, 3}, "A"},
      {"a column of three", BottomRows({"B.......", "B.......", "AB......"}), {0, 0}, {0, 1}, "B"},
      {"a row and a column",
       BottomRows({"B.......", "B.......", "ABAA...."}),
       {0, 0},
       {0, 1},
       "AB"},
      {"no line", BottomRows({"ABCDEFGA"}), {0, 0}, {0, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(kModeZizidiVazi, c.rows);
    ASSERT_TRUE(Board().SwapJewels(c.a, c.b));
    ASSERT_TRUE(Cells().AnySwapMoving());
    EXPECT_FALSE(FindMatches(Board(), true)) << "nothing settled to score yet";
    const MatchList found = Cells().FindMatches(false);
    ASSERT_EQ(found.size(), c.lines.size());
    for (size_t i = 0; i < found.size(); ++i) {
      const CellGroup& line = found[i];
      ASSERT_EQ(line.size(), 3u) << "line " << i;
      for (const Cell& cell : line) {
        EXPECT_EQ(Cells().At(cell).kind, harness_.LetterKind(c.lines[i])) << "line " << i;
      }
      EXPECT_TRUE(GroupContains(line, c.a) || GroupContains(line, c.b))
          << "line " << i << " holds a swapped jewel";
    }
  }
}

TEST_F(BoardTest, SettledMeansRestingOnTheBottomOrOnSomething) {
  Start(kModeZizidiVazi, {});
  // The empty board.
  EXPECT_TRUE(Cells().AllIdle());
  EXPECT_TRUE(Cells().AllSpinning());
  EXPECT_TRUE(Cells().AllDisappearing());
  EXPECT_TRUE(Cells().AllSettled());
  EXPECT_FALSE(Cells().IsFull());
  EXPECT_EQ(Cells().CountJewels(), 0);

  harness_.SetBoard({"........", "........", "........", "........", "........", "..A.....",
                     "........", "A.B....."});
  EXPECT_FALSE(Cells().AllSettled()) << "an idle jewel floating over a gap";
  EXPECT_FALSE(Cells().IsSettled(2, 2));
  EXPECT_TRUE(Cells().IsSettled(0, 0));
  Board().Specials().Set(1, 2, Board().Specials().Make(0));
  EXPECT_TRUE(Cells().IsSettled(2, 2)) << "resting on a special";
  EXPECT_TRUE(Cells().AllSettled());
  Board().Play({0, 0}, Motion::kRotate, true, false);
  EXPECT_TRUE(Cells().AllSettled()) << "a spinning jewel is settled";
  EXPECT_FALSE(Cells().AllSpinning());
  EXPECT_TRUE(Cells().CanStillFall(kGravityDown));
  EXPECT_FALSE(Cells().IsFullBothLayers());
}

TEST_F(BoardTest, ScansCountKindsColumnsAndCells) {
  Start(kModeZizidiVazi, {});
  harness_.SetBoard({"........", "........", "......B.", "........", "........", "........",
                     "A.....B.", "AB....BC"});
  EXPECT_EQ(Cells().CountJewels(), 7);
  EXPECT_EQ(Cells().CountKind(harness_.LetterKind('B')), 4);
  EXPECT_EQ(Cells().CountKinds().size(), 3u);
  EXPECT_EQ(Cells().CountFreeCells(), 57);
  EXPECT_EQ(Cells().EmptyColumns(), (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_FALSE(Cells().AreColumnsCompact()) << "column 6 has a gap under row 5";
  EXPECT_EQ(FreeCells(Board(), false).front(), (Cell{0, 2}));
  std::vector<Cell> cells;
  CellsInBombRadius(Board(), cells, 0, 0, false);  // radius 1.5
  EXPECT_EQ(cells, (std::vector<Cell>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  CellsInBombRadius(Board(), cells, 0, 0, true);
  EXPECT_EQ(cells, (std::vector<Cell>{{0, 0}, {0, 1}, {1, 0}}));
  // The bomb range shrinks with the special's lifetime; one without a lifetime is at its least.
  std::shared_ptr<Special> special = Board().Specials().Make(0);
  Board().Specials().Set(4, 4, special);
  CellsInBombRange(Board(), cells, 4, 4, false);
  EXPECT_EQ(cells.size(), 21u) << "radius 2.5";
  special->lifetime = 0.0f;
  CellsInBombRange(Board(), cells, 4, 4, false);
  EXPECT_EQ(cells.size(), 5u) << "radius 1";
  special->initial_lifetime = 0.0f;
  CellsInBombRange(Board(), cells, 4, 4, false);
  EXPECT_EQ(cells.size(), 5u);
}

TEST_F(BoardTest, TheSpawnColumnPrefersEmptyColumnsAndNeedsAFreeTopCell) {
  Start(kModeRorodozAruz, {"AAA.AAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA",
                           "AAAAAAAA", "AAAAAAAA"});
  EXPECT_EQ(PickSpawnColumn(Board()), 3);
  harness_.SetBoard({"AAA.AAAA", "AAA.AAAA", "AAA.AAAA", "AAA.AAAA", "AAA.AAAA", "AAA.AAAA",
                     "AAA.AAAA", "AAA.AAAA"});
  EXPECT_EQ(PickSpawnColumn(Board()), 3);
  harness_.SetBoard(kFullBoard);
  const uint32_t seed = harness_.Context().random.State();
  EXPECT_EQ(PickSpawnColumn(Board()), -1);
  EXPECT_EQ(harness_.Context().random.State(), seed) << "no draw";
  EXPECT_FALSE(SpawnInWeightedColumn(Board()));
  // Columns with 8 free cells weigh 16, with 1 free cell 1: over many draws the empty one wins
  // far more often.
  harness_.SetBoard({".AAAAAA.", "AAAAAAA.", "AAAAAAA.", "AAAAAAA.", "AAAAAAA.", "AAAAAAA.",
                     "AAAAAAA.", "AAAAAAA."});
  int empty_column = 0;
  for (int i = 0; i < 170; ++i) empty_column += PickSpawnColumn(Board()) == 7 ? 1 : 0;
  EXPECT_GT(empty_column, 130);
}

TEST_F(BoardTest, FreeCellsLeaveTheWalkersPathsOutUnlessNothingWouldRemain) {
  auto send = [&](Cell from, Cell to) {
    Board().Edit(from)->has_target = true;
    Board().Edit(from)->target = to;
  };
  Start(kModeZuzide, {"AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA",
                      "AAA..AAA", "A......A"});
  send({0, 0}, {0, 6});
  // The path runs along row 0 from column 1 to 6; the free cells of row 1 are off it.
  EXPECT_EQ(FreeCells(Board(), true), (std::vector<Cell>{{1, 3}, {1, 4}}));
  harness_.SetBoard({"AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA",
                     "AAAAAAAA", "A......A"});
  send({0, 0}, {0, 6});
  EXPECT_EQ(FreeCells(Board(), true).size(), 6u) << "every free cell is on the path";
  EXPECT_EQ(FreeCells(Board(), false).size(), 6u);
}

TEST_F(BoardTest, SpecialsExpireByTheRulesOfTheMode) {
  struct Case {
    int32_t mode;
    bool fired;
    float lifetime_after;  // -1: deleted
  };
  const float step = 1.0f / 60.0f;
  const Case cases[] = {
      {kModeZizidiVazi, true, -1.0f},     // gone at the next update
      {kModeZuzide, false, 5.0f - step},  // counted down
      {kModeRorodozAruz, true, 5.0f},     // stays; its mode counts it down
      {kModePathfinder, false, 5.0f},     // not counted down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Start(c.mode, {});
    std::shared_ptr<Special> special = Board().Specials().Make(0);
    special->lifetime = 5.0f;
    special->fired = c.fired;
    Board().Specials().Set(2, 2, special);
    Board().Update();
    if (c.lifetime_after < 0.0f) {
      EXPECT_EQ(Board().SpecialAt(2, 2), nullptr);
      EXPECT_FALSE(Cells().HasSpecial(2, 2));
    } else {
      ASSERT_EQ(Board().SpecialAt(2, 2), special.get());
      EXPECT_NEAR(special->lifetime, c.lifetime_after, 1e-5f);
    }
  }
  // In the modes that count it down, a special goes once its time is up.
  Start(kModeZuzide, {});
  std::shared_ptr<Special> special = Board().Specials().Make(0);
  special->lifetime = 0.01f;
  Board().Specials().Set(2, 2, special);
  Board().Update();
  EXPECT_EQ(Board().SpecialAt(2, 2), nullptr);
}

TEST_F(BoardTest, TheHintWaitsForAFullRestingBoardAndNoRunningCombo) {
  // One possible move: the B of row 0 column 4 goes up into the row of Bs.
  const std::vector<std::string> rows = {"GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC",
                                         "ABGEDFAE", "CCFACGFD", "EABFABBC", "DAADBGGF"};
  std::vector<std::string> gap = rows;
  gap[0][7] = '.';
  Start(kModeZizidiVazi, gap);
  Board().Hints().SetTimer(0.05f);
  harness_.Frames(10);
  EXPECT_EQ(Board().Hints().Shown(), 0u) << "a board with a gap";
  harness_.SetBoard(rows);
  harness_.Game().Record().combo_multiplier = 2;
  harness_.Frames(10);
  EXPECT_EQ(Board().Hints().Shown(), 0u) << "a combo runs";
  harness_.Game().Record().combo_multiplier = 1;
  harness_.Frames(4);
  EXPECT_EQ(Board().Hints().Shown(), At(0, 4)->id);
}
}  // namespace
}  // namespace VeltraQuorn
