// The game record by the rules alone: a line's points from the combinations, the combo timer's
// steps, scores that cannot wrap, and the score achievements. What the player sees and hears of
// scoring, and the high score in the profile, are in tests/gameview/scoring_view_test.cpp.

#include "scoring_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace scoring_testing;

TEST_F(ScoringTest, ALinesPointsComeFromTheBestCombinationItsLengthReaches) {
  Start(kModeZizidiVazi, BottomRows({"A......."}));
  struct Case {
    std::vector<CombinationDefinition> table;
    int32_t length;
    int32_t points;
  };
  const std::vector<CombinationDefinition> mixed = {{3, 10}, {4, 20}, {4, 15}, {5, 50}};
  const Case cases[] = {
      {mixed, 3, 50},
      {mixed, 4, 100},  // the higher of the two entries of length 4
      {mixed, 6, 250},  // no entry of 6: the best it reaches
      {{{4, 20}, {3, 20}}, 4, 100},
      {mixed, 2, 0},  // shorter than every entry
      {{}, 3, 0},
  };
  for (const Case& c : cases) {
    harness_.Definitions().combinations = c.table;
    EXPECT_EQ(LinePoints(&harness_.Definitions(), GameRecord::kLineFactor, c.length), c.points)
        << c.length;
  }
}

TEST_F(ScoringTest, TheComboTimerShortensWithTheMultiplierAndDoublesOnASlowdown) {
  Start(kModeZizidiVazi, BottomRows({"A......."}));
  Defines().M1_ComboInitialInterval = 3.0f;
  Defines().M1_ComboFinalInterval = 1.0f;
  Defines().M1_ComboIntervalDiff = 0.5f;
  struct Case {
    int32_t multiplier;
    int32_t incidence;
    float timer;
    int32_t steps;
  };
  const Case cases[] = {
      {1, 3, 3.0f, 0},  {4, 3, 2.5f, 1}, {7, 3, 2.0f, 2},  // 7 - 3 = 4 > 0, 4 - 3 = 1 > 0
      {40, 3, 1.0f, 4},                                    // stops on the final interval
      {7, 0, 3.0f, 0},  // a step of 0 in the data never shortens (and never hangs)
      {7, -2, 3.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiplier);
    Defines().M1_ComboIntervalDecreaseIncidence = c.incidence;
    Record().combo_multiplier = c.multiplier;
    Record().slowdown_countdown = 100;
    Record().combo_running = 1;
    Record().ResetComboTimer();
    EXPECT_FLOAT_EQ(Record().combo_timer, c.timer);
    EXPECT_FLOAT_EQ(Record().combo_interval, c.timer);
    EXPECT_EQ(Record().interval_steps, c.steps);
    EXPECT_EQ(Record().combo_running, 0);
    EXPECT_EQ(Record().slowed, 0);
  }

  // The countdown's last step doubles the timer and rolls a new countdown.
  Defines().M1_ComboIntervalDecreaseIncidence = 3;
  Defines().M1_TimebarSlowdownMinIncidence = 8;
  Defines().M1_TimebarSlowdownMaxIncidence = 6;
  Record().combo_multiplier = 1;
  Record().slowdown_countdown = 1;
  Record().ResetComboTimer();
  EXPECT_FLOAT_EQ(Record().combo_timer, 6.0f);
  EXPECT_FLOAT_EQ(Record().combo_interval, 6.0f);
  EXPECT_EQ(Record().slowed, 1);
  EXPECT_GE(Record().slowdown_countdown, 8);
  EXPECT_LT(Record().slowdown_countdown, 14);

  // A maximum of 0 in the data cannot divide: the countdown is the minimum.
  Defines().M1_TimebarSlowdownMaxIncidence = 0;
  Record().RollSlowdown();
  EXPECT_EQ(Record().slowdown_countdown, 8);
}

TEST_F(ScoringTest, ScoresSaturateInsteadOfWrapping) {
  Start(kModeZizidiVazi, BottomRows({"AAA....."}));
  Record().score = kMax - 10;
  Record().AddScore(11);
  EXPECT_EQ(Record().score, kMax);
  Record().AddScore(-50);
  EXPECT_EQ(Record().score, kMax) << "nothing is taken away";

  // A huge multiplier and combination value still give the largest score, not a negative one.
  Record().score = 0;
  harness_.Definitions().combinations = {{3, kMax / 2}};
  Record().combo_multiplier = kMax;
  ASSERT_TRUE(FindMatches(Board(), false));
  Record().ScoreLines(Board());
  EXPECT_EQ(Record().score, kMax);
  EXPECT_EQ(Record().combo_multiplier, kMax);
}

TEST_F(ScoringTest, ScoreAchievementsNeedMoreThanTheRoundNumber) {
  Start(kModeZuzide, BottomRows({"A......."}));
  Record().score = 500000;
  Record().CheckHighScore();
  EXPECT_TRUE(achievements_.unlocked.empty());
  Record().score = 500001;
  Record().CheckHighScore();
  EXPECT_EQ(achievements_.unlocked, (std::set<int32_t>{1411602}));
  Record().score = 1000001;
  Record().CheckHighScore();
  EXPECT_EQ(achievements_.unlocked, (std::set<int32_t>{1411602, 1411612}));
}
}  // namespace
}  // namespace VeltraQuorn
