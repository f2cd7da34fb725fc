// The thirty achievements over a headless game: each one reached by the shortest play that
// reaches it and missed by the nearest play that does not, the counters a new game starts again,
// the announcements, the listing, and the progress the player profile keeps between runs.

#include <functional>

#include "core/clocks.h"
#include "scoring_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace scoring_testing;
using namespace achievement_ids;

// Mode 1 boards without a line, each with one swap of (1, 2) and (0, 2) that makes what the name
// says.
const std::vector<std::string> kSwapMakesFive = {"GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC",
                                                 "DBGEDFAE", "CEFACGFD", "BCADEFGB", "AABAACDE"};
const std::vector<std::string> kSwapMakesFour = {"GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC",
                                                 "DBGEDFAE", "CEFACGFD", "BCADEFGB", "AABACCDE"};
const std::vector<std::string> kSwapMakesTwoLines = {
    "GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC", "DBGEDFAE", "CEFCCGFD", "BBAEDFGC", "AABCEGDE"};
const std::vector<std::string> kSwapMakesOneLine = {"GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC",
                                                    "DBGEDFAE", "CEFCCGFD", "BCAEDFGC", "AABCEGDE"};

// A full board of six kinds without a line, for the modes that have only six.
const std::vector<std::string> kSixKindBoard = {"ABCDEFAB", "FABCDEFA", "EFABCDEF", "DEFABCDE",
                                                "CDEFABCD", "BCDEFABC", "ABCDEFAB", "FABCDEFA"};

// The scripts below are free functions over the test, so what they use is public here.
class AchievementsTest : public ScoringTest {
 public:
  explicit AchievementsTest(const game_harness::Options& options = game_harness::RulesOnly())
      : ScoringTest(options) {}
  using ScoringTest::achievements_;
  using ScoringTest::Board;
  using ScoringTest::Game;
  using ScoringTest::harness_;
  using ScoringTest::Record;

  // A game of the mode on a full board, with nothing reached yet.
  void Begin(int32_t mode) {
    // Mode 1 ends a game whose board offers no move: its board has one. Mode 3 ends a full
    // one: its top row is left free.
    if (mode == kModeZizidiVazi) {
      Start(mode, kSwapMakesOneLine);
    } else if (mode == kModeRorodozAruz) {
      std::vector<std::string> rows = kSixKindBoard;
      rows.front() = "........";
      Start(mode, rows);
    } else {
      Start(mode, kSixKindBoard);
    }
    achievements_.Clear();
  }
  // The first n jewels of the board, row by row.
  CellGroup Jewels(size_t n) {
    CellGroup group;
    for (int32_t row = 0; row < kBoardSize && group.size() < n; ++row) {
      for (int32_t column = 0; column < kBoardSize && group.size() < n; ++column)
        group.push_back({row, column});
    }
    return group;
  }
  // On the board, the mode 1 player swaps (1, 2) with (0, 2) and the board settles.
  void SwapOn(const std::vector<std::string>& rows) {
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
    harness_.SetBoard(rows);
    harness_.Click(1, 2);
    harness_.Click(0, 2);
    ASSERT_TRUE(harness_.RunUntil([&] { return Record().score > 0; }));
    ASSERT_TRUE(harness_.RunUntilIdle());
  }
  // The player swaps the two neighbours by clicking one, then the other.
  void SwapByClicks(Cell a, Cell b) {
    harness_.Click(a.row, a.column);
    harness_.Click(b.row, b.column);
    ASSERT_TRUE(Board().Rules().AnySwapMoving()) << "no swap";
  }
  // A game of each listed mode, each ended as its game-over state ends it.
  void PlayAndEnd(std::initializer_list<int32_t> modes) {
    for (int32_t mode : modes) {
      harness_.StartGame(mode);
      harness_.Frames(2);
      harness_.Game().GameOver(false);
    }
  }
  void EndWithScore(int32_t score) {
    Record().score = score;
    harness_.Game().GameOver(false);
  }
  // Mode 6 with two touching jewels left on the board of the level, which the player clears.
  void ClearGravityLevel(int32_t level) {
    harness_.StartGame(kModeGravitySwitch);
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Wait));
    harness_.SetBoard(BottomRows({"AA......"}));
    Board().level = level;
    harness_.Game().PrepareKinds();
    ASSERT_TRUE(harness_.Game().ChangeState(state_names::kM6Check));
    harness_.Frame();
    harness_.Click(0, 0);
    harness_.Click(0, 1);
    ASSERT_TRUE(harness_.RunUntil([&] {
      const std::string& state = harness_.Game().CurrentStateName();
      return state == state_names::kM6GameOver || state == state_names::kM6Congratulations;
    }));
  }
  // Seconds the next frame adds to the play time.
  float NextStep() { return FrameClock::Instance().ClampedDelta(); }
};

// The cases that also read the saved profile: over the pack.
class AchievementsViewTest : public AchievementsTest {
 public:
  AchievementsViewTest() : AchievementsTest({}) {}
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

using Script = std::function<void(AchievementsTest&)>;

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
         t.PlayAndEnd({0, 1, 2, 3, 4, 5});
       },
       [](AchievementsTest& t) {
         t.PlayAndEnd({0, 1, 2, 3, 4, 0});
       }},
      {kFiveHoursPlayed, kModeZizidiVazi,
       [](AchievementsTest& t) {
         t.achievements_.total_time = Achievements::kTotalSecondsTarget - t.NextStep() / 2;
         t.harness_.Frame();
       },
       [](AchievementsTest& t) {
         t.achievements_.total_time = Achievements::kTotalSecondsTarget - 2 * t.NextStep();
         t.harness_.Frame();
       }},
      {kComboOfTwenty, kModeZizidiVazi,
       [](AchievementsTest& t) {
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
         t.Board().Matches() = {t.Jewels(16)};
         ScoreClusters(t.Record(), false, false);
       },
       [](AchievementsTest& t) {
         t.Board().Matches() = {t.Jewels(15)};
         ScoreClusters(t.Record(), false, false);
       }},
      {kThirtyClusters, kModeClearingClusters,
       [](AchievementsTest& t) {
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
         t.harness_.SetBoard(BottomRows({"AAA....."}));
         t.achievements_.red_cluster_count = 4;
         t.Board().Matches() = {t.Jewels(3)};
         ScoreClusters(t.Record(), false, false);
       },
       [](AchievementsTest& t) {
         t.harness_.SetBoard(BottomRows({"BAA....."}));
         t.achievements_.red_cluster_count = 3;
         t.Board().Matches() = {t.Jewels(3)};
         ScoreClusters(t.Record(), false, false);  // B first: not red
         t.harness_.SetBoard(BottomRows({"AAA....."}));
         t.Board().Matches() = {t.Jewels(3)};
         ScoreClusters(t.Record(), false, false);  // the fourth
       }},
      {kLongStarMatch, kModeRorodozAruz,
       [](AchievementsTest& t) {
         t.achievements_.match_time = Achievements::kMatchSecondsTarget - t.NextStep() / 2;
         t.harness_.Frame();
       },
       [](AchievementsTest& t) {
         t.achievements_.match_time = Achievements::kMatchSecondsTarget - t.NextStep() / 2;
         t.harness_.Game().TogglePause();  // a paused game's clock stands still
         t.harness_.Frame();
         t.harness_.Game().TogglePause();
         t.harness_.StartGame(kModeZuzide);  // and another mode's match does not count
         t.harness_.Frames(2);
         t.achievements_.match_time = Achievements::kMatchSecondsTarget;
         t.harness_.Frame();
       }},
      {kHundredSwaps, kModeRorodozAruz,
       [](AchievementsTest& t) {
         t.achievements_.swap_count = 99;
         t.SwapByClicks({0, 0}, {0, 1});
       },
       [](AchievementsTest& t) {
         t.achievements_.swap_count = 98;
         t.SwapByClicks({0, 0}, {0, 1});
       }},
      {kStarLineOfSeven, kModeRorodozAruz,
       [](AchievementsTest& t) {
         t.Board().Matches() = {t.Jewels(7)};
         ScoreFallingStarLines(t.Record());
       },
       [](AchievementsTest& t) {
         t.Board().Matches() = {t.Jewels(6), t.Jewels(8)};
         ScoreFallingStarLines(t.Record());
       }},
      {kBonusStreak, kModeZuzide,
       [](AchievementsTest& t) {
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
         t.Record().ScoreSpecialClear(t.Jewels(12), 0, 0, GameRecord::kMode5Base);
         t.Record().ScoreSpecialClear(t.Jewels(8), 0, 0, GameRecord::kMode5Base);
       },
       [](AchievementsTest& t) {
         t.Record().ScoreSpecialClear(t.Jewels(19), 0, 0, GameRecord::kMode5Base);
         // Mode 4's clears are not counted.
         t.Record().ScoreSpecialClear(t.Jewels(20), 0, 0, GameRecord::kMode4Base);
       }},
      // Clearing the board of the last level; the level before it leads to a next one.
      {kAllBonusLevels, kModeGravitySwitch, [](AchievementsTest& t) { t.ClearGravityLevel(3); },
       [](AchievementsTest& t) { t.ClearGravityLevel(2); }},
      {kThirtyGravitySwitches, kModeGravitySwitch,
       [](AchievementsTest& t) {
         for (int i = 0; i < 30; ++i) t.achievements_.CountGravitySwitch();
       },
       [](AchievementsTest& t) {
         for (int i = 0; i < 29; ++i) t.achievements_.CountGravitySwitch();
       }},
  };
  // The score achievements of each mode: more than the round number, at the end of a game.
  for (int32_t mode = 0; mode < kModeCount; ++mode) {
    cases.push_back({kScore500k[mode], mode, [](AchievementsTest& t) { t.EndWithScore(500001); },
                     [](AchievementsTest& t) { t.EndWithScore(500000); }});
    cases.push_back({kScore1M[mode],
                     mode,
                     [](AchievementsTest& t) { t.EndWithScore(1000001); },
                     [](AchievementsTest& t) { t.EndWithScore(1000000); },
                     {kScore500k[mode]}});
  }
  return cases;
}

TEST_F(AchievementsTest, EachIsReachedByItsShortestPlayAndMissedByTheNearestOne) {
  std::set<int32_t> covered(std::begin(kNotScripted), std::end(kNotScripted));
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.id);
    covered.insert(c.id);

    Begin(c.mode);
    c.near_miss(*this);
    EXPECT_FALSE(achievements_.IsUnlocked(c.id)) << "near miss";
    for (int32_t id : achievements_.unlocked) EXPECT_TRUE(c.also.count(id) != 0) << id;

    Begin(c.mode);
    c.reach(*this);
    std::set<int32_t> expected = c.also;
    expected.insert(c.id);
    EXPECT_EQ(achievements_.unlocked, expected);
  }
  // The profile's progress keeps only the ids that exist: all thirty lie among these.
  AchievementProgress every;
  for (int32_t id = *covered.begin() - 1000; id <= *covered.rbegin() + 1000; ++id)
    every.unlocked.push_back(id);
  Achievements known;
  known.Restore(every);
  EXPECT_EQ(known.unlocked.size(), 30u);
  EXPECT_EQ(covered, known.unlocked);
}

TEST_F(AchievementsTest, OnlyMode3SwapsCount) {
  Begin(kModeZizidiVazi);
  achievements_.swap_count = 99;
  SwapOn(kSwapMakesOneLine);
  EXPECT_EQ(achievements_.swap_count, 99);
  EXPECT_FALSE(achievements_.IsUnlocked(kHundredSwaps));
}

TEST_F(AchievementsTest, ANewGameStartsTheCountersAgainButKeepsTheRunsProgress) {
  Begin(kModeRorodozAruz);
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
  EXPECT_FLOAT_EQ(total, match);
  harness_.Game().GameOver(false);
  achievements_.Unlock(kTwoSnowballs);

  harness_.StartGame(kModeRorodozAruz);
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
  harness_.Game().GameOver(true);
  const float ended = achievements_.total_time;
  harness_.Frames(5);
  EXPECT_EQ(achievements_.total_time, ended);
}

TEST_F(AchievementsTest, EveryReachIsAnnouncedButTheSetHoldsItOnce) {
  Begin(kModeZuzide);
  testing::internal::CaptureStdout();
  EndWithScore(600000);
  EndWithScore(600000);
  EXPECT_EQ(Occurrences(testing::internal::GetCapturedStdout(), "ACHIEVEMENT 1411602 unlocked!\n"),
            2u);
  EXPECT_EQ(achievements_.unlocked, (std::set<int32_t>{kScore500k[kModeZuzide]}));

  // Past five hours each frame checks again, but the line comes once.
  testing::internal::CaptureStdout();
  achievements_.total_time = Achievements::kTotalSecondsTarget;
  harness_.StartGame(kModeZizidiVazi);
  harness_.Frames(5);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(output, "ACHIEVEMENT 1411382 unlocked!\n"), 1u);
  EXPECT_EQ(Occurrences(output, "ACHIEVEMENT"), 1u);
}

TEST_F(AchievementsViewTest, ReachedAchievementsSurviveASaveAndLoad) {
  auto store = std::make_unique<MemoryStore>();
  MemoryStore* memory = store.get();
  PlayerProfile profile(std::move(store));
  // The achievements keep their progress in their profile, the game its scores in its context's.
  achievements_.SetProfile(&profile);
  PlayerProfile* harness_profile = harness_.Context().profile;
  harness_.Context().profile = &profile;
  Begin(kModePathfinder);
  // Mode 5 ends at once on a full board; this game has to run a while.
  harness_.SetBoard(BottomRows({"AB"}));

  // A new achievement is written at once, before any other save.
  achievements_.CountSnowball();
  achievements_.CountSnowball();
  PlayerProfile early(std::make_unique<MemoryStore>(*memory));
  ASSERT_TRUE(early.Load());
  EXPECT_EQ(early.GetAchievementProgress().unlocked, (std::vector<int32_t>{kTwoSnowballs}));

  // The end of a game keeps the played mode and the play time.
  harness_.Frames(30);
  EndWithScore(500001);
  const float played_time = achievements_.total_time;
  EXPECT_GT(played_time, 0.0f);

  PlayerProfile reloaded(std::make_unique<MemoryStore>(*memory));
  ASSERT_TRUE(reloaded.Load());
  Achievements next_run;
  next_run.Clear();
  next_run.Restore(reloaded.GetAchievementProgress());
  EXPECT_EQ(next_run.unlocked, (std::set<int32_t>{kTwoSnowballs, kScore500k[kModePathfinder]}));
  EXPECT_EQ(next_run.PlayedModeCount(), 1);
  EXPECT_EQ(next_run.mode_played[kModePathfinder], 1);
  EXPECT_EQ(next_run.total_time, played_time);
  EXPECT_EQ(next_run.snowball_count, 0) << "per-game counters are not kept";

  // Ids that are no achievement are neither kept nor restored.
  achievements_.Unlock(42);
  EXPECT_EQ(profile.GetAchievementProgress().unlocked.size(), 2u);
  AchievementProgress odd = reloaded.GetAchievementProgress();
  odd.unlocked.push_back(7);
  next_run.Restore(odd);
  EXPECT_FALSE(next_run.IsUnlocked(7));
  achievements_.SetProfile(nullptr);
  harness_.Context().profile = harness_profile;
}

}  // namespace
}  // namespace VeltraQuorn
