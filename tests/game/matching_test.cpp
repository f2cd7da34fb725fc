// Matching by the rules alone: lines merged into groups, the motions that let jewels count,
// squares and diagonals, group queries, hints and the hint search. The selection effect of a
// spinning group is in tests/gameview/matching_view_test.cpp.

#include <gtest/gtest.h>

#include "matching_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace matching_testing;

TEST_F(MatchingTest, LinesMergeIntoGroupsInRowThenColumnOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<Cells> groups;
  };
  const Case cases[] = {
      {"a row of five is one group",
       BottomRows({"AAAAAB.."}),
       {{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}}},
      {"a row of eight",
       BottomRows({"AAAAAAAA"}),
       {{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}}},
      {"a run at the row's end", BottomRows({"BAB..AAA"}), {{{0, 5}, {0, 6}, {0, 7}}}},
      {"an L: the row, then the column's own jewels",
       BottomRows({"A.......", "A.......", "AAA....."}),
       {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}}}},
      {"a T",
       BottomRows({"AAA.....", ".A......", ".A......"}),
       {{{2, 0}, {2, 1}, {2, 2}, {0, 1}, {1, 1}}}},
      {"a cross",
       BottomRows({"..A.....", ".AAA....", "..A.....", "........"}),
       {{{2, 1}, {2, 2}, {2, 3}, {1, 2}, {3, 2}}}},
      {"a column joining two rows",
       BottomRows({"AAA.....", "A.......", "AAA....."}),
       {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}}},
      {"separate lines keep rows before columns",
       BottomRows({".......C", ".......C", ".......C", "........", "AAA.BBB."}),
       {{{0, 0}, {0, 1}, {0, 2}}, {{0, 4}, {0, 5}, {0, 6}}, {{2, 7}, {3, 7}, {4, 7}}}},
      {"two of a kind is no line", BottomRows({"AA.AA.BB"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness_.SetBoard(c.rows);
    EXPECT_EQ(FindMatches(Board(), false), !c.groups.empty());
    EXPECT_EQ(Groups(), c.groups);
  }
  // Before the merge a corner jewel is in both runs.
  harness_.SetBoard(BottomRows({"A.......", "A.......", "AAA....."}));
  FindLines(Board(), 3, false, false);
  EXPECT_EQ(Groups(), (std::vector<Cells>{{{0, 0}, {0, 1}, {0, 2}}, {{0, 0}, {1, 0}, {2, 0}}}));
}

TEST_F(MatchingTest, MotionsDecideWhichJewelsCountForClustersAndSettledLines) {
  // A 2 x 2 block is one cluster and one square.
  harness_.SetBoard(BottomRows({"AA......", "AAB....."}));
  EXPECT_TRUE(HasClusters(Board()));
  EXPECT_EQ(Groups(), (std::vector<Cells>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
  FindSquares(Board());
  EXPECT_EQ(Groups(), (std::vector<Cells>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));

  // An appearing or falling jewel splits a cluster; a spinning one does not.
  struct Case {
    Motion motion;
    bool loop;
    bool cluster;
  };
  const Case cases[] = {{Motion::kAppear, false, false},
                        {Motion::kCascade1, false, false},
                        {Motion::kRotate, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(MotionName(c.motion));
    harness_.SetBoard(BottomRows({"BAB.....", "AAA....."}));
    Board().Play({0, 1}, c.motion, c.loop, false);
    EXPECT_EQ(HasClusters(Board()), c.cluster);
    if (c.cluster) {
      EXPECT_EQ(Groups(), (std::vector<Cells>{{{0, 0}, {0, 1}, {0, 2}, {1, 1}}}));
    }
  }

  // Settled lines leave out a jewel floating over a gap.
  harness_.SetBoard(BottomRows({"...A....", "AAA.....", "...B...."}));
  EXPECT_TRUE(FindMatches(Board(), false));
  harness_.SetBoard(BottomRows({"AAAA....", "...B....", "........"}));
  EXPECT_TRUE(FindMatches(Board(), false));
  EXPECT_FALSE(FindMatches(Board(), true)) << "three of them float";
}

TEST_F(MatchingTest, GroupsSquaresAndDiagonals) {
  // A group grows from its first jewel through equal neighbours, nearest first.
  harness_.SetBoard(BottomRows({".A......", "AAA.....", ".AB....."}));
  Board().Matches() = {{{1, 1}}};
  FindGroups(Board());
  EXPECT_EQ(Groups(), (std::vector<Cells>{{{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}}}));

  // Two squares overlap in a 2 x 3 block; a walker with a target is in none.
  harness_.SetBoard(BottomRows({"AAA.....", "AAA....."}));
  FindSquares(Board());
  EXPECT_EQ(Groups().size(), 2u);
  Board().Edit({1, 2})->has_target = true;
  Board().Edit({1, 2})->target = {5, 5};
  FindSquares(Board());
  EXPECT_EQ(Groups(), (std::vector<Cells>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));

  // A diagonal of five gives one group per start with three successors, both ways; FindDiagonals
  // appends.
  harness_.SetBoard({"........", "........", "........", "....A..B", "...A..B.", "..A..B..",
                     ".A..B...", "A......."});
  Board().Matches().clear();
  FindDiagonals(Board());
  EXPECT_EQ(Groups(), (std::vector<Cells>{{{0, 0}, {1, 1}, {2, 2}, {3, 3}},
                                          {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
                                          {{1, 4}, {2, 5}, {3, 6}, {4, 7}}}));
}

TEST_F(MatchingTest, GroupQueriesAndHelpers) {
  harness_.SetBoard(BottomRows({"A.......", "A.......", "AAA.B..."}));
  ASSERT_TRUE(FindMatches(Board(), false));
  const Cell corner{0, 0};
  const Cell alone{0, 4};
  EXPECT_EQ(GroupOf(Board().Matches(), corner), 0);
  EXPECT_EQ(GroupOf(Board().Matches(), alone), -1);
  const CellGroup& group = Board().Matches()[0];
  EXPECT_EQ(GroupLineCount(group), 2);
  EXPECT_EQ(GroupLineCount({corner}), 1);
  EXPECT_EQ(GroupLineCount({corner, {0, 1}}), 1);
  const Math::Vec3 centre = GroupCentre(group);
  EXPECT_FLOAT_EQ(centre.x, 0.6f);  // mean row
  EXPECT_FLOAT_EQ(centre.z, 0.6f);  // mean column
  const Math::Vec3 none = GroupCentre({});
  EXPECT_EQ(none.x + none.y + none.z, 0.0f) << "an empty group has its centre at the origin";
  SpinGroup(Board(), corner, true);
  EXPECT_GT(Board().JewelAt(2, 0)->motion.Speed(), 0.0f) << "spinning";
  SpinGroup(Board(), corner, false);
  EXPECT_EQ(Board().JewelAt(2, 0)->motion.Speed(), 0.0f) << "resting";
  KeepOnlyGroupOf(Board(), alone);
  EXPECT_EQ(Board().Matches().size(), 1u) << "a cell in no group keeps the list";
}

TEST_F(MatchingTest, HintsListTheJewelsThatOneSwapLinesUp) {
  harness_.SetBoard(kNoMoveBoard);
  EXPECT_EQ(Board().Rules().CountHints(), 0);

  // One move: the B under the row of Bs goes up.
  std::vector<std::string> one = kNoMoveBoard;
  one[7][4] = 'B';
  harness_.SetBoard(one);
  EXPECT_EQ(Hints(), (Cells{{0, 4}}));

  // X X _ X: the last X slides left, and an X beside the gap is hinted by both the pair and the
  // gap (duplicates count).
  harness_.SetBoard(BottomRows({"..A.....", "AA.A....", "........"}));
  EXPECT_EQ(Hints(), (Cells{{2, 2}, {1, 3}, {2, 2}}));
  EXPECT_EQ(Board().Rules().CountHints(), 3);

  // Many moves on a board of few kinds.
  harness_.SetBoard({"ABABABAB", "BABABABA", "ABABABAB", "BABABABA", "ABABABAB", "BABABABA",
                     "ABABABAB", "BABABABA"});
  EXPECT_GT(Board().Rules().CountHints(), 20);
}

TEST_F(MatchingTest, TheHintSearchFindsAMoveExactlyWhenSomeSwapMakesALine) {
  Cell from, to;
  int with_moves = 0;
  int without = 0;
  auto check = [&](const char* what) {
    const bool swap = harness_.FindLineSwap(from, to);
    ASSERT_EQ(Board().Rules().CountHints() > 0, swap) << what << "\n" << harness_.BoardText();
    ++(swap ? with_moves : without);
  };
  // Every one-cell change of a board without moves that makes no line.
  harness_.SetBoard(kNoMoveBoard);
  const std::string letters = "ABCDEFG";
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const int32_t kept = Board().JewelAt(row, column)->kind;
      for (char letter : letters) {
        Board().PlaceNewJewel(column, row, harness_.LetterKind(letter), false);
        if (!FindMatches(Board(), false)) check("one cell changed");
      }
      Board().PlaceNewJewel(column, row, kept, false);
    }
  }
  // Boards as the game fills them, from the game generator.
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    harness_.Context().random.SetState(seed * 7919u);
    Board().DeleteJewels();
    Board().FillEmpty();
    BreakNewLines(Board());
    check("a filled board");
  }
  EXPECT_GT(with_moves, 100);
  EXPECT_GT(without, 100);
}
}  // namespace
}  // namespace VeltraQuorn
