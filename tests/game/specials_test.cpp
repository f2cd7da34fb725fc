// The specials by the rules alone: a blast's reach, kinds and modes without a shape, the rolling
// special, patterns and their streak, and an incoming board's empty front. What the view shows
// and sounds is in tests/gameview/specials_view_test.cpp.

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "specials_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace specials_testing;

// A blast at lifetime 0 has radius 1. The first half shows its shape on a full board, the second
// the score when one jewel or none is in reach.
TEST_F(SpecialsTest, ABlastShrinksWithTheSpecialsLifetime) {
  Start(kModeZuzide, Filled('A', {{3, 3}}));
  PutSpecial(3, 3, 0)->lifetime = 0.0f;
  TriggerSpecial(Game(), 3, 3);
  // Rows print from row 7 down, so the new gaps are the four direct neighbours of (3, 3). The
  // diagonal cells are farther than 1 and keep their jewels.
  EXPECT_EQ(harness_.BoardText(), Joined({"AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAA.AAAA",
                                          "AA...AAA", "AAA.AAAA", "AAAAAAAA", "AAAAAAAA"}));
  // One jewel in reach scores the single-jewel value, not base x 1 x 1.
  Start(kModeZuzide, BottomRows({"A.......", "........", "........", "........"}));
  PutSpecial(1, 0, 0)->lifetime = 0.0f;
  const int32_t before = Record().score;
  // TriggerSpecial takes the column before the row, unlike PutSpecial: 0, 1 here is the special at
  // row 1, column 0.
  TriggerSpecial(Game(), 0, 1);
  EXPECT_EQ(Record().score - before, 0) << "(3, 0) is out of reach at radius 1";
  // A fresh special keeps its starting lifetime, which is enough to reach the jewel two rows up.
  // The first blast added nothing, so the same starting score still serves.
  PutSpecial(1, 0, 0);
  TriggerSpecial(Game(), 0, 1);
  EXPECT_EQ(Record().score - before, Defines().M4_SingleJewelSpecialScore);
}

TEST_F(SpecialsTest, KindsWithoutAShapeAndModesWithoutAVersionClearNothing) {
  Start(kModeZuzide, Filled('A', {{4, 4}}));
  Special* multiplier = PutSpecial(4, 4, 3);
  TriggerSpecial(Game(), 4, 4);
  EXPECT_TRUE(multiplier->fired);
  EXPECT_EQ(harness_.BoardText(), Joined(Filled('A', {{4, 4}})));
  // Nothing at the cell: nothing happens.
  TriggerSpecial(Game(), 0, 0);
  EXPECT_EQ(harness_.BoardText(), Joined(Filled('A', {{4, 4}})));
  // Mode 3 has only the blast.
  Start(kModeRorodozAruz, Filled('A', {{4, 4}}));
  PutSpecial(4, 4, 1);
  TriggerSpecial(Game(), 4, 4);
  EXPECT_EQ(harness_.BoardText(), Joined(Filled('A', {{4, 4}})));
}

TEST_F(SpecialsTest, TheRollingSpecialTakesOnlyAJewelAtRest) {
  Start(kModeZuzide, BottomRows({"AB......"}));
  // A streak above zero makes the reset visible: the refused hit must leave it at 3, the one that
  // takes a jewel must clear it.
  achievements_.bonus_streak = 3;
  Board().Play({0, 1}, Motion::kGoLeft, false, false);
  HitRollingSpecialCell(Game(), 0, 1);
  // Each row takes 8 characters and a slash, so row 0 starts at 7 x 9 = 63.
  EXPECT_EQ(harness_.BoardText().substr(63), "AB......") << "a walking jewel stays";
  EXPECT_EQ(achievements_.bonus_streak, 3);
  HitRollingSpecialCell(Game(), 0, 0);
  EXPECT_EQ(harness_.BoardText().substr(63), ".B......");
  EXPECT_EQ(Record().score, Defines().M4_SingleJewelSpecialScore);
  EXPECT_EQ(achievements_.bonus_streak, 0);
}

TEST_F(SpecialsTest, APatternMatchesTheFirstWindowOfRestingJewels) {
  struct Case {
    const char* what;
    std::vector<std::string> board;  // from row 4 down
    std::vector<std::string> mini;
    std::string after;  // rows 4 to 0
    bool matched;
  };
  // The pattern is a 3 x 3 window laid over the board, and it may hang over the edge. In the third
  // case it starts at column -1, where the pattern is empty, so it matches. In the last case the
  // cells on the board fit as well, but the B and A of the pattern's first column fall at column
  // -1, so it does not.
  const Case cases[] = {
      {"four cells, other kinds around",
       {"CDCDC...", "DCABD...", "CDBAC...", "DCDCD...", "........"},
       {"...", "AB.", "BA."},
       "CDCDC.../DC..D.../CD..C.../DCDCD.../........",
       true},
      {"a wrong kind",
       {"..AB....", "..BB....", "........", "........", "........"},
       {"...", "AB.", "BA."},
       "..AB..../..BB..../......../......../........",
       false},
      {"partly off the board, the outside cells empty",
       {"........", "........", "........", "BA......", "AB......"},
       {"...", ".BA", ".AB"},
       "......../......../......../......../........",
       true},
      {"a pattern cell off the board never matches",
       {"........", "........", "........", "A.......", "BA......"},
       {"...", "BA.", "AB."},
       "......../......../......../A......./BA......",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(kModeZuzide, BottomRows(c.board));
    ShowOnMini(c.mini);
    // Counted before the check, because a match empties the mini board.
    const int32_t shown = Mini().CountJewels();
    CheckMiniBoardPattern(Game());
    EXPECT_EQ(harness_.BoardText().substr(27), c.after);
    EXPECT_EQ(Mini().CountJewels(), c.matched ? 0 : shown);
    EXPECT_EQ(Mini().pattern_timer, c.matched ? Defines().M4_ExtraCombinationDelayInterval : 0.0f);
    EXPECT_EQ(Record().score,
              c.matched ? 25 * harness_.Definitions().extra_combinations[0].score : 0);
  }
}

TEST_F(SpecialsTest, AJewelOnItsWayOrAHiddenPatternMatchesNothing) {
  Start(kModeZuzide, BottomRows({"AB......", "BA......"}));
  ShowOnMini({"...", "AB.", "BA."});
  Board().Play({0, 0}, Motion::kAppear, false, false);
  CheckMiniBoardPattern(Game());
  EXPECT_EQ(Record().score, 0);
  // With the jewel at rest again the board forms the pattern, so only the running timer can hold
  // the match back.
  Board().Rest({0, 0});
  Mini().pattern_timer = 1.0f;
  CheckMiniBoardPattern(Game());
  EXPECT_EQ(Record().score, 0) << "no pattern is shown while the timer runs";
  // A pattern the mini board could not show (no jewels) is not formed by any board; the next
  // one is awaited.
  Mini().Clear();
  Mini().pattern_timer = 0.0f;
  CheckMiniBoardPattern(Game());
  EXPECT_EQ(Record().score, 0);
  EXPECT_EQ(Mini().pattern_timer, Defines().M4_ExtraCombinationDelayInterval);
  EXPECT_EQ(harness_.BoardText().substr(54), "AB....../BA......");
}

TEST_F(SpecialsTest, FivePatternsInARowReachTheStreakAndASquareStartsAgain) {
  Start(kModeZuzide, {});
  int32_t streak = 0;
  for (int32_t round = 1; round <= 5; ++round) {
    harness_.SetBoard(BottomRows({"AB......", "BA......"}));
    // Shown anew each round, since a match clears the mini board and starts its delay; this also
    // sets the timer back to 0.
    ShowOnMini({"...", "AB.", "BA."});
    CheckMiniBoardPattern(Game());
    EXPECT_EQ(achievements_.bonus_streak, ++streak);
    if (round == 3) {
      // The square of C ends the streak at 3, so rounds 4 and 5 bring it only to 2.
      harness_.SetBoard(BottomRows({"CC......", "CC......"}));
      CheckMovingMatches(Game());
      EXPECT_EQ(achievements_.bonus_streak, streak = 0);
    }
  }
  // Five patterns were formed in all, but not in a row. The three rounds below raise the streak
  // from 2 to 5.
  EXPECT_FALSE(achievements_.IsUnlocked(1411572));
  for (int32_t round = 0; round < 3; ++round) {
    harness_.SetBoard(BottomRows({"AB......", "BA......"}));
    ShowOnMini({"...", "AB.", "BA."});
    CheckMiniBoardPattern(Game());
  }
  EXPECT_TRUE(achievements_.IsUnlocked(1411572));
}

TEST_F(SpecialsTest, TakingAnEmptyFrontStillMovesTheQueue) {
  EXPECT_TRUE(TakeAnEmptyFront());
  const IncomingBoard& queue = *harness_.Game().GetIncomingBoard();
  // Arguments are member, then position, and -1 means none. The jewel moved from position 1 to the
  // front and the special from position 2 to 1.
  EXPECT_NE(queue.JewelAt(0, 0), -1);
  EXPECT_NE(queue.SpecialAt(1, 1), -1);
  EXPECT_EQ(queue.SpecialAt(1, 2), -1);
}
}  // namespace
}  // namespace VeltraQuorn
