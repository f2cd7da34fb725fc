// Achievements by the rules alone: each reached by its shortest play and missed by the nearest
// one, only mode 3's swaps counted, a new game's counters, and each reach announced once.
// Keeping them in the profile is in tests/gameview/achievements_view_test.cpp.

#include <functional>

#include "achievements_fixture.h"
#include "game/modes.h"

namespace VeltraQuorn {
namespace {

using namespace achievements_testing;

// The search resumes one character after the last hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

using Script = std::function<void(AchievementsTest&)>;

// Both scripts start from a fresh game of the given mode with nothing reached. The near miss
// differs from the reach by the smallest step that matters, which pins the threshold from both
// sides.
struct Case {
  int32_t id;
  int32_t mode;
  Script reach;
  Script near_miss;
  std::set<int32_t> also = {};  // reached together with the id
};

// Never reached: no event of the game reports the 'X' shape.
constexpr int32_t kNotScripted[] = {kXShape};

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {kEveryModePlayed, kModeZizidiVazi,
       [](AchievementsTest& t) {
         // One finished game in each of the six modes.
         t.PlayAndEnd({0, 1, 2, 3, 4, 5});
       },
       [](AchievementsTest& t) {
         // Also six games, but mode 0 is played twice and mode 5 not at all, so different modes
         // count and not games.
         t.PlayAndEnd({0, 1, 2, 3, 4, 0});
       }},
      {kFiveHoursPlayed, kModeZizidiVazi,
       [](AchievementsTest& t) {
         // Half a frame's step below the target, so the next frame crosses it whatever the step
         // is.
         t.achievements_.total_time = Achievements::kTotalSecondsTarget - t.NextStep() / 2;
         t.harness_.Frame();
       },
       [](AchievementsTest& t) {
         // Two steps below the target: after one frame a whole step is still missing.
         t.achievements_.total_time = Achievements::kTotalSecondsTarget - 2 * t.NextStep();
         t.harness_.Frame();
       }},
      {kComboOfTwenty, kModeZizidiVazi,
       [](AchievementsTest& t) {
         // One step takes the multiplier from 19 to 20; the near miss ends at 19.
         t.Record().combo_multiplier = 19;
         t.Record().StepCombo(false);
       },
       [](AchievementsTest& t) {
         t.Record().combo_multiplier = 18;
         t.Record().StepCombo(false);
       }},
      {kLineOfFive, kModeZizidiVazi, [](AchievementsTest& t) { t.SwapOn(kSwapMakesFive); },
       [](AchievementsTest& t) { t.SwapOn(kSwapMakesFour); }},
      {kTwoLines, kModeZizidiVazi, [](AchievementsTest& t) { t.SwapOn(kSwapMakesTwoLines); },
       [](AchievementsTest& t) { t.SwapOn(kSwapMakesOneLine); }},
      {kBigCluster, kModeClearingClusters,
       [](AchievementsTest& t) {
         // The matches are set by hand and scored directly, so no board has to be played to form
         // them. A cluster of 16 is enough, one of 15 is not.
         t.Board().Matches() = {t.Jewels(16)};
         ScoreClusters(t.Record(), false, false);
       },
       [](AchievementsTest& t) {
         t.Board().Matches() = {t.Jewels(15)};
         ScoreClusters(t.Record(), false, false);
       }},
      {kThirtyClusters, kModeClearingClusters,
       [](AchievementsTest& t) {
         // The two clusters are counted one by one: 28 + 2 reaches 30, while 27 + 2 stops at 29.
         t.achievements_.cluster_count = 28;
         t.Board().Matches() = {t.Jewels(3), t.Jewels(3)};
         ScoreClusters(t.Record(), false, false);
       },
       [](AchievementsTest& t) {
         t.achievements_.cluster_count = 27;
         t.Board().Matches() = {t.Jewels(3), t.Jewels(3)};
         ScoreClusters(t.Record(), false, false);
       }},
      // Kind 39 is the first of mode 2's kinds ("A"); only a cluster's first jewel is looked at.
      {kRedClusters, kModeClearingClusters,
       [](AchievementsTest& t) {
         // Row 0 is the bottom row, so the three jewels set here are the cells that Jewels(3)
         // lists. This cluster takes the count from 4 to 5.
         t.harness_.SetBoard(BottomRows({"AAA....."}));
         t.achievements_.red_cluster_count = 4;
         t.Board().Matches() = {t.Jewels(3)};
         ScoreClusters(t.Record(), false, false);
       },
       [](AchievementsTest& t) {
         // Starting from 3, two counted clusters would reach 5. The first one begins with B and
         // must not count, although its other two jewels are A, so the count ends at 4.
         t.harness_.SetBoard(BottomRows({"BAA....."}));
         t.achievements_.red_cluster_count = 3;
         t.Board().Matches() = {t.Jewels(3)};
         ScoreClusters(t.Record(), false, false);  // B first: not red
         // The board is set again so that the same three cells now begin with A.
         t.harness_.SetBoard(BottomRows({"AAA....."}));
         t.Board().Matches() = {t.Jewels(3)};
         ScoreClusters(t.Record(), false, false);  // the fourth
       }},
      {kLongStarMatch, kModeRorodozAruz,
       [](AchievementsTest& t) {
         // The match clock starts half a step short of its target and one frame carries it over.
         t.achievements_.match_time = Achievements::kMatchSecondsTarget - t.NextStep() / 2;
         t.harness_.Frame();
       },
       [](AchievementsTest& t) {
         // The same starting point as in the reach, but the frame that would cross the target runs
         // while the game is paused.
         t.achievements_.match_time = Achievements::kMatchSecondsTarget - t.NextStep() / 2;
         t.harness_.Game().TogglePause();  // a paused game's clock stands still
         t.harness_.Frame();
         // Resumes without running a frame, so the mode 3 match gains no time before the next game
         // starts.
         t.harness_.Game().TogglePause();
         t.harness_.StartGame(kModeZuzide);  // and another mode's match does not count
         t.harness_.Frames(2);
         // Starting the other game has reset the match time, so it is put at the target again.
         // Even then a frame of mode 4 must not unlock anything.
         t.achievements_.match_time = Achievements::kMatchSecondsTarget;
         t.harness_.Frame();
       }},
      {kHundredSwaps, kModeRorodozAruz,
       [](AchievementsTest& t) {
         // The swap is made by clicks, so the count goes up through the game itself: 99 becomes
         // 100, and in the near miss 98 becomes 99.
         t.achievements_.swap_count = 99;
         t.SwapByClicks({0, 0}, {0, 1});
       },
       [](AchievementsTest& t) {
         t.achievements_.swap_count = 98;
         t.SwapByClicks({0, 0}, {0, 1});
       }},
      {kStarLineOfSeven, kModeRorodozAruz,
       [](AchievementsTest& t) {
         // Seven jewels exactly. The near miss scores lines of 6 and of 8, so a longer line does
         // not count as one of seven.
         t.Board().Matches() = {t.Jewels(7)};
         ScoreFallingStarLines(t.Record());
       },
       [](AchievementsTest& t) {
         t.Board().Matches() = {t.Jewels(6), t.Jewels(8)};
         ScoreFallingStarLines(t.Record());
       }},
      {kBonusStreak, kModeZuzide,
       [](AchievementsTest& t) {
         // Five patterns in a row are needed. The near miss also makes five, but the break after
         // the fourth starts the streak over and leaves it at 1.
         for (int i = 0; i < 5; ++i) t.achievements_.CountBonusPattern();
       },
       [](AchievementsTest& t) {
         for (int i = 0; i < 4; ++i) t.achievements_.CountBonusPattern();
         t.achievements_.BreakBonusStreak();  // a square cleared in between
         t.achievements_.CountBonusPattern();
       }},
      // A group of 14 is worth 25 x 12 x 13 x 14 = 54600, one of 13 only 42900.
      {kMovingLine50k, kModeZuzide,
       [](AchievementsTest& t) {
         t.Board().Matches() = {t.Jewels(14)};
         ScoreMovingLines(t.Record());
       },
       [](AchievementsTest& t) {
         // The two groups together are worth 85800, well over 50000, yet neither is alone. The
         // limit applies to a single group.
         t.Board().Matches() = {t.Jewels(13), t.Jewels(13)};
         ScoreMovingLines(t.Record());
       }},
      {kTwoSnowballs, kModeZuzide,
       [](AchievementsTest& t) {
         t.achievements_.CountSnowball();
         t.achievements_.CountSnowball();
       },
       [](AchievementsTest& t) { t.achievements_.CountSnowball(); }},
      {kBonusClears, kModePathfinder,
       [](AchievementsTest& t) {
         // Cleared jewels add up over several clears: 12 + 8 makes 20.
         RulesOfMode(kModePathfinder).ScoreSpecialClear(t.Record(), t.Jewels(12), 0, 0);
         RulesOfMode(kModePathfinder).ScoreSpecialClear(t.Record(), t.Jewels(8), 0, 0);
       },
       [](AchievementsTest& t) {
         // 19 jewels leave the count one short. The 20 cleared after that go through another
         // mode's rules and must not add to it.
         RulesOfMode(kModePathfinder).ScoreSpecialClear(t.Record(), t.Jewels(19), 0, 0);
         // Mode 4's clears are not counted.
         RulesOfMode(kModeZuzide).ScoreSpecialClear(t.Record(), t.Jewels(20), 0, 0);
       }},
      // Clearing the board of the last level; the level before it leads to a next one.
      {kAllBonusLevels, kModeGravitySwitch, [](AchievementsTest& t) { t.ClearGravityLevel(3); },
       [](AchievementsTest& t) { t.ClearGravityLevel(2); }},
      {kThirtyGravitySwitches, kModeGravitySwitch,
       [](AchievementsTest& t) {
         // Thirty switches reach it; the near miss stops at 29.
         for (int i = 0; i < 30; ++i) t.achievements_.CountGravitySwitch();
       },
       [](AchievementsTest& t) {
         for (int i = 0; i < 29; ++i) t.achievements_.CountGravitySwitch();
       }},
  };
  // The score achievements of each mode: more than the round number, at the end of a game.
  for (int32_t mode = 0; mode < kModeCount; ++mode) {
    // The comparison is strict: 500000 is not enough, 500001 is. The scripts capture no mode,
    // because the test begins a game of the case's mode before it runs them.
    cases.push_back({kScore500k[mode], mode, [](AchievementsTest& t) { t.EndWithScore(500001); },
                     [](AchievementsTest& t) { t.EndWithScore(500000); }});
    // A score past a million also passes 500000, so the smaller achievement comes along. The near
    // miss at exactly 1000000 unlocks it as well, which is why it is listed as the companion.
    cases.push_back({kScore1M[mode],
                     mode,
                     [](AchievementsTest& t) { t.EndWithScore(1000001); },
                     [](AchievementsTest& t) { t.EndWithScore(1000000); },
                     {kScore500k[mode]}});
  }
  return cases;
}

TEST_F(AchievementsTest, EachIsReachedByItsShortestPlayAndMissedByTheNearestOne) {
  // Starts with the ids that have no script, so that these and the ids of the cases together must
  // make up the full set at the end.
  std::set<int32_t> covered(std::begin(kNotScripted), std::end(kNotScripted));
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.id);
    covered.insert(c.id);

    // Begin starts a new game and clears the achievements, so nothing carries over from the
    // previous case or from the near miss to the reach.
    Begin(c.mode);
    c.near_miss(*this);
    EXPECT_FALSE(achievements_.IsUnlocked(c.id)) << "near miss";
    // A near miss may unlock the companions of the case but nothing else.
    for (int32_t id : achievements_.unlocked) EXPECT_TRUE(c.also.count(id) != 0) << id;

    Begin(c.mode);
    c.reach(*this);
    std::set<int32_t> expected = c.also;
    expected.insert(c.id);
    // The whole set is compared, so an achievement that is unlocked by accident fails the case
    // too.
    EXPECT_EQ(achievements_.unlocked, expected);
  }
  // The profile's progress keeps only the ids that exist: all thirty lie among these.
  AchievementProgress every;
  // Offers each number from 1000 below the smallest covered id to 1000 above the largest. Restore
  // drops the unknown ones, which leaves the real ids within that range.
  for (int32_t id = *covered.begin() - 1000; id <= *covered.rbegin() + 1000; ++id)
    every.unlocked.push_back(id);
  Achievements known;
  known.Restore(every);
  EXPECT_EQ(known.unlocked.size(), 30u);
  // Fails when an id has neither a script nor a place in the list of unscripted ones, so a new
  // achievement has to be added here.
  EXPECT_EQ(covered, known.unlocked);
}

TEST_F(AchievementsTest, OnlyMode3SwapsCount) {
  Begin(kModeZizidiVazi);
  // One below the target, so a single wrongly counted swap would change the counter and unlock the
  // achievement.
  achievements_.swap_count = 99;
  SwapOn(kSwapMakesOneLine);
  EXPECT_EQ(achievements_.swap_count, 99);
  EXPECT_FALSE(achievements_.IsUnlocked(kHundredSwaps));
}

TEST_F(AchievementsTest, ANewGameStartsTheCountersAgainButKeepsTheRunsProgress) {
  Begin(kModeRorodozAruz);
  // Each counter gets a value other than 0, so the zeros checked later can come only from the new
  // game.
  achievements_.swap_count = 50;
  achievements_.cluster_count = 20;
  achievements_.red_cluster_count = 3;
  achievements_.bonus_streak = 4;
  achievements_.snowball_count = 1;
  achievements_.bonus_clear_count = 19;
  achievements_.gravity_count = 29;
  harness_.Frames(10);
  const float total = achievements_.total_time;
  const float match = achievements_.match_time;
  EXPECT_GT(match, 0.0f);
  // Begin cleared both clocks and one game has run since, so the run's time and the match's time
  // are still equal.
  EXPECT_FLOAT_EQ(total, match);
  // Ending the game is what marks its mode as played; the count of 1 below comes from this call.
  harness_.Game().GameOver(false);
  achievements_.Unlock(kTwoSnowballs);

  harness_.StartGame(kModeRorodozAruz);
  // The match clock belongs to one game and starts again, while the total belongs to the whole run
  // and goes on from its old value.
  EXPECT_EQ(achievements_.match_time, 0.0f);
  EXPECT_EQ(achievements_.total_time, total);
  for (int32_t counter :
       {achievements_.swap_count, achievements_.cluster_count, achievements_.red_cluster_count,
        achievements_.bonus_streak, achievements_.snowball_count, achievements_.bonus_clear_count,
        achievements_.gravity_count}) {
    EXPECT_EQ(counter, 0);
  }
  EXPECT_EQ(achievements_.PlayedModeCount(), 1);
  EXPECT_TRUE(achievements_.IsUnlocked(kTwoSnowballs));

  // Once a game has ended its clock stands still while the ending plays.
  harness_.Frames(2);
  // The clock is read right after the end of the game, so any time added by the five frames that
  // follow would show.
  harness_.Game().GameOver(true);
  const float ended = achievements_.total_time;
  harness_.Frames(5);
  EXPECT_EQ(achievements_.total_time, ended);
}

TEST_F(AchievementsTest, EveryReachIsAnnouncedButTheSetHoldsItOnce) {
  Begin(kModeZuzide);
  // Announcements go to standard output. The capture has to be fetched before another one is
  // started, as happens further down.
  testing::internal::CaptureStdout();
  // 600000 lies between the two score limits, so each of the two endings reaches just the smaller
  // achievement.
  EndWithScore(600000);
  EndWithScore(600000);
  EXPECT_EQ(Occurrences(testing::internal::GetCapturedStdout(), "ACHIEVEMENT 1411602 unlocked!\n"),
            2u);
  // The second reach prints its line again but adds nothing to the set.
  EXPECT_EQ(achievements_.unlocked, (std::set<int32_t>{kScore500k[kModeZuzide]}));

  // Past five hours each frame checks again, but the line comes once.
  testing::internal::CaptureStdout();
  // Set before the new game starts, because a new game keeps the total time. Each of the five
  // frames then finds the target passed.
  achievements_.total_time = Achievements::kTotalSecondsTarget;
  harness_.StartGame(kModeZizidiVazi);
  harness_.Frames(5);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(output, "ACHIEVEMENT 1411382 unlocked!\n"), 1u);
  // Counting the bare word as well shows that no other achievement was announced in those frames.
  EXPECT_EQ(Occurrences(output, "ACHIEVEMENT"), 1u);
}
}  // namespace
}  // namespace VeltraQuorn
