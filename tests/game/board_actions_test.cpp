// The board actions by the rules alone: fills and their draws, broken new lines, pooled fills,
// falls and compaction, gravity steps, refills, walkers, spawns and arrivals, and deselection.
// What the view shows and sounds of them is in tests/gameview/board_actions_view_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>

#include "board_actions_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace actions_testing;

// The random state is reset to the same value before the replay below, so an extra, missing or
// reordered draw in the fill would shift the letters that follow and fail the comparison.
TEST_F(ActionsTest, AFillTakesOneDrawPerCellInRowMajorOrder) {
  Start(kModeZizidiVazi, {});
  harness_.Context().random.SetState(12345);
  Board().FillEmpty();
  harness_.Context().random.SetState(12345);
  std::string expected(64, '.');
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const int32_t kind =
          harness_.Game().KindsInPlay()[static_cast<size_t>(harness_.Context().random.Next() % 7)];
      // The text starts with row 7, so cell (0, 0) lands at 7 * 8 + 0 = 56 and cell (7, 0) at 0.
      expected[static_cast<size_t>((7 - row) * 8 + column)] = harness_.KindLetter(kind);
    }
  }
  // The board text puts a slash between rows; without the slashes its 64 letters line up with the
  // expected string.
  std::string text = harness_.BoardText();
  std::erase(text, '/');
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(MotionAt(0, 0) == Motion::kAppear && At(0, 0)->is_new);
}

// Lower-case letters lay new jewels and upper-case ones old jewels; the board text shows both in
// upper case. Each case has a single line in row 0, so exactly one jewel has to change.
TEST_F(ActionsTest, NewLinesAreBrokenAtTheirMiddleNewJewel) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;  // row 1 and row 0 of a board otherwise without lines
    Cell changed;
    char becomes;
  };
  // The changed jewel sits at index n / 2 among the n new ones of the line: 3 / 2 = 1 gives column
  // 1, 4 / 2 = 2 gives column 2, and in the last case the new ones are columns 1 and 2, so 2 / 2 =
  // 1 gives column 2. Its replacement is the first kind that no neighbour has: in the second case
  // A, A and the G above leave B, in the third A, B and the D above leave C.
  const Case cases[] = {
      // Neighbours of the middle: A, A and the B above: the first other kind is C.
      {"three new: the middle", {"DBDGFEDG", "aaaBCEFD"}, {0, 1}, 'C'},
      {"four new: the third", {"DBGDFEDG", "aaaaCEFD"}, {0, 2}, 'B'},
      {"new and old: the middle new one", {"DBDGFEDG", "AaaBCEFD"}, {0, 2}, 'C'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first six strings are rows 7 to 2; the case supplies rows 1 and 0 to complete the eight.
    std::vector<std::string> rows(kNoMoveBoard.begin(), kNoMoveBoard.begin() + 6);
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    Start(kModeZizidiVazi, rows);
    std::string before = harness_.BoardText();
    BreakNewLines(Board());
    std::string after = harness_.BoardText();
    // A row takes nine characters with its slash, so row 0, column 1 is at 7 * 9 + 1 = 64.
    const size_t at = static_cast<size_t>((7 - c.changed.row) * 9 + c.changed.column);
    EXPECT_EQ(after[at], c.becomes) << after;
    before[at] = c.becomes;
    EXPECT_EQ(after, before) << "nothing else changes";
    EXPECT_FALSE(FindMatches(Board(), false));
    EXPECT_FALSE(At(0, 0)->is_new) << "the new flags are cleared";
  }
}

TEST_F(ActionsTest, BreakingNewLinesEndsWhenAPassCanChangeNothing) {
  // A line of old jewels never goes away; the loop ends rather than spinning forever.
  Start(kModeZizidiVazi, BottomRows({"BAB.....", "AAA....."}));
  BreakNewLines(Board());
  // Row 0 starts at 7 * 9 = 63, after seven rows of eight letters and a slash.
  EXPECT_EQ(harness_.BoardText().substr(63), "AAA.....");
  EXPECT_TRUE(Board().Matches().empty());

  // Kinds in play 0, 1, 2: between the first and the last only A and B could replace, both are
  // neighbours, and the last kind is never taken: the line stays.
  ModeDefinition& mode = harness_.Definitions().modes[0];
  // A copy, because the definition itself is cut down to three kinds before the next game starts
  // and gets its full list back afterwards.
  const std::vector<int32_t> kinds = mode.jewel_kinds;
  mode.jewel_kinds = {kinds[0], kinds[1], kinds[2]};
  Start(kModeZizidiVazi, BottomRows({".B......", "aaa....."}));
  BreakNewLines(Board());
  EXPECT_EQ(harness_.BoardText().substr(63), "AAA.....");
  mode.jewel_kinds = kinds;

  // A mode whose kinds do not ascend has no kind between first and last.
  Start(kModeClearingClusters, BottomRows({"aaa....."}));
  BreakNewLines(Board());
  EXPECT_EQ(harness_.BoardText().substr(63), "AAA.....");
}

// A level picks its list of amounts, one amount per kind. The intact lists add up to the 64 cells:
// 20 + 22 + 22, 16 * 4, and 12 + 12 + 10 * 4. The last three cases do not fit the board, so for
// them the test asks only for a full board made of kinds in play.
TEST_F(ActionsTest, APooledFillUsesTheLevelsAmountsAndSurvivesBrokenData) {
  struct Case {
    const char* what;
    int32_t level;
    std::vector<std::vector<int32_t>> amounts;  // empty: the pack's
    std::vector<int32_t> counts;                // sorted counts per kind; empty: any
  };
  const Case cases[] = {
      {"level 0 of the pack", 0, {}, {20, 22, 22}},
      {"level 1 of the pack", 1, {}, {16, 16, 16, 16}},
      {"a level past the lists keeps the last one",
       7,
       {{22, 22, 20}, {12, 12, 10, 10, 10, 10}},
       {10, 10, 10, 10, 12, 12}},
      {"fewer amounts than kinds", 0, {{30, 30}}, {}},
      {"a pool smaller than the board", 0, {{5, 5, 5}}, {}},
      {"negative amounts", 0, {{-4, 70, 0}}, {}},
  };
  GameDefines& defines = harness_.Definitions().defines;
  const auto pack_amounts = defines.M6_JewelTypeAmounts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.amounts.empty()) defines.M6_JewelTypeAmounts = c.amounts;
    Start(kModeGravitySwitch, {});
    // The level goes in before the kinds are prepared and the board is filled, because the result
    // depends on it: three kinds at level 0, four at level 1.
    Board().level = c.level;
    harness_.Game().PrepareKinds();
    FillBoard(Board());
    EXPECT_TRUE(Board().Rules().IsFull());
    std::vector<int32_t> counts;
    for (const auto& [kind, count] : Board().Rules().CountKinds()) {
      const auto& in_play = harness_.Game().KindsInPlay();
      EXPECT_NE(std::find(in_play.begin(), in_play.end(), kind), in_play.end()) << kind;
      counts.push_back(count);
    }
    // Sorting makes the comparison independent of which kind received which amount.
    std::sort(counts.begin(), counts.end());
    if (!c.counts.empty()) {
      EXPECT_EQ(counts, c.counts);
    }
    // Put back after each case, so that an empty list in a case means the pack's amounts wherever
    // it stands in the table.
    defines.M6_JewelTypeAmounts = pack_amounts;
  }
}

TEST_F(ActionsTest, FallsWaitForAnimatingJewelsAndCompactionFillsTheLowestRows) {
  // Column 0: an appearing jewel holds up the one above it. Column 1: two fall two rows.
  Start(kModeZizidiVazi, BottomRows({"CE......", "BD......", "........", "A......."}));
  Board().Play({2, 0}, Motion::kAppear, false, false);
  // The ids are taken before the drop because the jewels change cells: D goes from row 2 to 0 and
  // E from row 3 to 1.
  const uint32_t d = At(2, 1)->id;
  const uint32_t e = At(3, 1)->id;
  DropJewels(Board());
  // The cells already hold the landed layout while the cascades are still to be played. Row 3
  // starts at (7 - 3) * 9 = 36.
  EXPECT_EQ(harness_.BoardText().substr(36), "C......./B......./.E....../AD......");
  EXPECT_EQ(At(0, 1)->id, d);
  EXPECT_EQ(At(1, 1)->id, e);
  EXPECT_EQ(MotionAt(0, 1), Motion::kCascade2);
  EXPECT_EQ(MotionAt(1, 1), Motion::kCascade2);
  EXPECT_EQ(MotionAt(3, 0), Motion::kRotate) << "held up by the appearing jewel";

  // Compaction moves each resting jewel down onto the lowest empty row.
  harness_.SetBoard(BottomRows({"C.......", "........", "B.......", "........", "A......."}));
  CompactColumns(Board());
  EXPECT_EQ(MotionAt(1, 0), Motion::kCascade1);
  EXPECT_EQ(MotionAt(2, 0), Motion::kCascade2);
  FinishAllMoves();
  EXPECT_EQ(harness_.BoardText().substr(45), "C......./B......./A.......");
}

// The jewels start as C at (5, 3), A at (3, 3) and B at (3, 5). C and A share a column and A and B
// share a row, so each direction has a pair that must pile up in its old order.
TEST_F(ActionsTest, GravityStepsPileTheJewelsOnTheGravitySide) {
  const std::vector<std::string> rows = {"........", "........", "...C....", "........",
                                         "...A.B..", "........", "........", "........"};
  struct Case {
    Gravity gravity;
    std::vector<std::string> settled;
  };
  // The first character of a string is column 0, so kGravityLeft piles the jewels at column 7 and
  // kGravityRight at column 0.
  const Case cases[] = {
      {kGravityDown, BottomRows({"...C....", "...A.B.."})},
      {kGravityUp,
       {"...C.B..", "...A....", "........", "........", "........", "........", "........",
        "........"}},
      {kGravityLeft,
       {"........", "........", ".......C", "........", "......AB", "........", "........",
        "........"}},
      {kGravityRight,
       {"........", "........", "C.......", "........", "AB......", "........", "........",
        "........"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gravity);
    Start(kModeGravitySwitch, rows);
    // The generate state turns gravity down as it hands over; the board's own gravity comes after.
    ASSERT_TRUE(harness_.RunUntil(
        [&] { return harness_.Game().CurrentStateName() != state_names::kM6Generate; }));
    Board().gravity = c.gravity;
    int steps = 0;
    // Each step's motions are run out before the next step. The limit of 20 ends the loop if the
    // board never settles, and the comparison below then fails.
    while (Board().Rules().CanStillFall(Board().gravity) && steps < 20) {
      StepGravity(Board());
      FinishAllMoves();
      ++steps;
    }
    std::string expected;
    for (const std::string& row : c.settled) expected += row + "/";
    // The board text has no slash after its last row.
    expected.pop_back();
    EXPECT_EQ(harness_.BoardText(), expected);
    EXPECT_TRUE(Board().Rules().AllIdle());
  }
}

TEST_F(ActionsTest, EmptyColumnsRefillByHowManyColoursAreLeft) {
  ModeDefinition& mode = harness_.Definitions().modes[kModeClearingClusters];
  const int32_t initial = mode.initial_kind_count;
  struct Case {
    const char* what;
    int32_t kinds_in_play;
    std::vector<std::string> rows;
    int32_t most;
  };
  // The greatest height fits eight times the share of colours left on the board: 8 * 3 / 3 = 8, 8
  // * 1 / 4 = 2, and with -1 counted as one, 8 * 1 / 1 = 8.
  const Case cases[] = {
      {"every colour left: 1 to 8", 3, BottomRows({"ABC....."}), 8},
      {"a quarter of the colours: 1 or 2", 4, BottomRows({"A......."}), 2},
      {"the whole-list marker counts as one", -1, BottomRows({"A......."}), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mode.initial_kind_count = c.kinds_in_play;
    // Both start outside the possible heights, so the first refill replaces them.
    int32_t fewest = 9, most = 0;
    // Sixty fixed seeds sample the heights repeatably; the checks after the loop need both ends of
    // the range to turn up, not just heights within it.
    for (uint32_t seed = 0; seed < 60; ++seed) {
      Start(kModeClearingClusters, c.rows);
      harness_.Context().random.SetState(seed * 977u);
      RefillColumn(Board(), 7);
      int32_t height = 0;
      while (height < 8 && At(height, 7) != nullptr) ++height;
      // Counts the jewels the case laid in row 0, such as 3 for "ABC.....". As the height stops at
      // the first gap, the sum below also fails if the refill leaves a hole in column 7.
      const auto on_row_0 = 8 - std::count(c.rows.back().begin(), c.rows.back().end(), '.');
      EXPECT_EQ(Board().Rules().CountJewels(), height + on_row_0) << "only column 7 is refilled";
      fewest = std::min(fewest, height);
      most = std::max(most, height);
    }
    EXPECT_EQ(fewest, 1);
    EXPECT_EQ(most, c.most);
  }
  mode.initial_kind_count = initial;
  Start(kModeClearingClusters, BottomRows({"A......."}));
  EXPECT_TRUE(RefillEmptyColumns(Board()));
  EXPECT_TRUE(Board().Rules().EmptyColumns().empty());
  // Gravity 1 refills from the top; sideways gravity refills nothing.
  Start(kModeClearingClusters, BottomRows({"A......."}));
  // With gravity up the column hangs from row 7, so the top cell is filled and row 0 stays empty.
  Board().gravity = kGravityUp;
  RefillColumn(Board(), 5);
  EXPECT_NE(At(7, 5), nullptr);
  EXPECT_EQ(At(0, 5), nullptr);
  Board().gravity = kGravityLeft;
  EXPECT_FALSE(RefillEmptyColumns(Board()) && Board().JewelAt(0, 6) != nullptr);
  for (int32_t row = 0; row < kBoardSize; ++row) EXPECT_EQ(At(row, 6), nullptr);
}

TEST_F(ActionsTest, WalkersFollowTheirPathOrShakeWhenWalledIn) {
  // Rows 2 and 0 wall in columns 0 to 3 of row 1, which leaves the walker a straight corridor from
  // (1, 0) to (1, 3).
  Start(kModeZuzide, BottomRows({"BBBB....", "A.......", "BBBB...."}));
  const uint32_t walker = At(1, 0)->id;
  Board().Edit({1, 0})->has_target = true;
  Board().Edit({1, 0})->target = {1, 3};
  int steps = 0;
  // The walker is looked up by id because its cell changes with each step. Its target is cleared
  // by the call made once it stands there, hence a fourth pass for three cells.
  while (Board().Rules().At(*Board().FindJewel(walker)).has_target && steps < 10) {
    WalkToTargets(Board());
    FinishAllMoves();
    ++steps;
  }
  EXPECT_EQ(At(1, 3)->id, walker);
  EXPECT_EQ(steps, 4) << "three steps, then the arrival";
  EXPECT_EQ(TakeArrivals(Board()), 1);
  // Taking the arrivals also resets their count, so the same walker is not reported twice.
  EXPECT_EQ(TakeArrivals(Board()), 0);

  // A target walled in: the walker shakes, once, and keeps trying until the shake ends.
  harness_.SetBoard(BottomRows({".B......", "B.B.....", ".B......", "........", "A......."}));
  Board().Edit({0, 0})->has_target = true;
  Board().Edit({0, 0})->target = {3, 1};
  WalkToTargets(Board());
  EXPECT_EQ(MotionAt(0, 0), Motion::kShake);
  // Moves the shake on from its start, so that a restart would show as a different frame.
  harness_.Frames(3);
  const float frame = At(0, 0)->motion.Frame();
  WalkToTargets(Board());
  EXPECT_EQ(At(0, 0)->motion.Frame(), frame) << "the shake is not started again";
  ASSERT_TRUE(harness_.RunUntil([&] { return At(0, 0)->motion.Finished(); }));
  // Finishing the shake is what gives up the target and brings the jewel back to rest.
  FinishShakes(Board());
  EXPECT_FALSE(At(0, 0)->has_target);
  EXPECT_TRUE(At(0, 0)->Idle() && At(0, 0)->motion.Speed() == 0.0f);
}

TEST_F(ActionsTest, SpawnsOnAFullBoardFailWithoutADraw) {
  Start(kModeZuzide, kNoMoveBoard);
  // An unchanged state after the four failed calls shows that none of them drew a number.
  const uint32_t seed = harness_.Context().random.State();
  EXPECT_FALSE(PlaceAtRandomFreeCell(Board(), harness_.LetterKind('A'), true));
  EXPECT_FALSE(SpawnSpecialAtRandomFreeCell(Board(), 0, true));
  EXPECT_FALSE(SpawnInWeightedColumn(Board()));
  EXPECT_FALSE(FillTopRow(Board()));
  EXPECT_EQ(harness_.Context().random.State(), seed);
  // On a board with one free cell they land there.
  std::vector<std::string> rows = kNoMoveBoard;
  // The first string is row 7, so index 2 is row 5.
  rows[2][5] = '.';
  harness_.SetBoard(rows);
  EXPECT_TRUE(SpawnRandomSpecial(Board()));
  ASSERT_NE(Board().SpecialAt(5, 5), nullptr);
  EXPECT_LT(Board().SpecialAt(5, 5)->Kind(), 7);
  EXPECT_GT(Board().SpecialAt(5, 5)->lifetime, 0.0f);
  // The special now holds the last free cell, and it blocks a jewel just as another jewel would.
  EXPECT_FALSE(PlaceAtRandomFreeCell(Board(), harness_.LetterKind('A'), false));
}

TEST_F(ActionsTest, ArrivalsInTheTopRowComeWithoutAppearingOneDrawEach) {
  std::vector<std::string> rows(8, "........");
  rows[0] = "...B....";
  Start(kModeRorodozAruz, rows);
  const auto& kinds = harness_.Game().KindsInPlay();
  harness_.Context().random.SetState(4242);
  ASSERT_TRUE(FillTopRow(Board()));
  harness_.Context().random.SetState(4242);
  for (int32_t column = 0; column < kBoardSize; ++column) {
    SCOPED_TRACE(column);
    const BoardRules::CellState* jewel = At(7, column);
    ASSERT_NE(jewel, nullptr);
    // The occupied column is skipped before the replay draws, just as the fill spends no draw on
    // it.
    if (column == 3) continue;
    EXPECT_EQ(jewel->kind,
              kinds[static_cast<size_t>(harness_.Context().random.Next() % kinds.size())]);
    EXPECT_NE(jewel->motion.Current(), Motion::kAppear);
    EXPECT_TRUE(jewel->is_new);
  }
  EXPECT_EQ(harness_.Context().random.State(), [] {
    GameRandom expected(4242);
    for (int i = 0; i < 7; ++i) expected.Next();
    return expected.State();
  }()) << "one draw for each of the seven free columns";
  EXPECT_FALSE(FillTopRow(Board())) << "the top row is full";

  rows[0] = "BBBBB.BB";
  harness_.SetBoard(rows);
  ASSERT_TRUE(SpawnInWeightedColumn(Board()));
  ASSERT_NE(At(7, 5), nullptr) << "the only free top cell";
  EXPECT_NE(MotionAt(7, 5), Motion::kAppear);
  // Seven jewels were laid and one has arrived.
  EXPECT_EQ(Board().Rules().CountJewels(), 8);
}

TEST_F(ActionsTest, FinishedMovesDeselectEveryJewelButTheOneExcepted) {
  Start(kModeZizidiVazi, BottomRows({"AB.C....", "BAD....."}));
  const uint32_t kept = At(0, 0)->id;
  const uint32_t dropped = At(0, 1)->id;
  const uint32_t untouched = At(1, 3)->id;
  // All three are selected, but only the first two take part in the swap, which sets apart the
  // excepted jewel, a moved one and one that stayed put.
  for (const Cell& cell : {Cell{0, 0}, Cell{0, 1}, Cell{1, 3}}) Board().ToggleSelection(cell);
  ASSERT_TRUE(Board().SwapJewels({0, 0}, {0, 1}));
  // A jewel is followed by its id, wherever it stands.
  auto of = [&](uint32_t id) -> const BoardRules::CellState& {
    return Board().Rules().At(Board().FindJewel(id).value_or(Cell{-1, -1}));
  };
  ASSERT_TRUE(harness_.RunUntil(
      [&] { return of(kept).motion.Finished() && of(dropped).motion.Finished(); }));
  // The exception is a cell, so it is looked up after the swap, when the kept jewel has gone from
  // (0, 0) to (0, 1).
  FinishMoves(Board(), true, true, true, Board().FindJewel(kept));
  EXPECT_EQ(Board().FindJewel(kept), (Cell{0, 1}));
  EXPECT_TRUE(of(kept).selected);
  EXPECT_FALSE(of(dropped).selected);
  EXPECT_TRUE(of(untouched).selected) << "it did not move";
}
}  // namespace
}  // namespace VeltraQuorn
