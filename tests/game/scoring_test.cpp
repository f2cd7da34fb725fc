// The game record by the rules alone: a line's points from the combinations, the combo timer's
// steps, scores that cannot wrap, and the score achievements. What the player sees and hears of
// scoring, and the high score in the profile, are in tests/gameview/scoring_view_test.cpp.

#include <span>
#include <string>
#include <vector>

#include "game/game_sounds.h"
#include "game/modes.h"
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

TEST_F(ScoringTest, EachModesFormulaScoresItsLinesClustersAndClears) {
  // Column 0: five A (every A on the board); row 7: a line of four B and one of four C apart.
  Start(kModeZizidiVazi, {"BBBB....", "....CCCC", "........", "A.......", "A.......", "A.......",
                          "A.......", "A......."});
  Defines().M6_RemovedColorBonusMultiplier = 3;
  Defines().M4_Special_Multiplier = 5;
  const CellGroup column_a = {Cell{0, 0}, Cell{1, 0}, Cell{2, 0}, Cell{3, 0}, Cell{4, 0}};
  EXPECT_EQ(ClusterScore(Board(), column_a), std::make_pair(20000, 3));
  EXPECT_EQ(GravityClusterScore(Board(), column_a), std::make_pair(10000, 3));
  const CellGroup three_a(column_a.begin(), column_a.begin() + 3);
  EXPECT_EQ(ClusterScore(Board(), three_a), std::make_pair(6000, 1));

  // Mode 2: the whole colour scores its factor.
  Board().Matches() = {column_a};
  ScoreClusters(Record(), false, false);
  EXPECT_EQ(Record().score, 60000);

  // Mode 3: two lines of four scored together: 2000, then the same points twice.
  Record().score = 0;
  ASSERT_TRUE(FindMatches(Board(), false));
  const MatchList lines = Board().Matches();
  ASSERT_EQ(lines.size(), 3u);
  Board().Matches() = {lines[0], lines[1]};
  ScoreFallingStarLines(Record());
  EXPECT_EQ(Record().score, 2000 + 2 * 2000);

  // Mode 4: a line of five is 25 x 3 x 4 x 5; the pending multiplier applies once.
  Record().score = 0;
  Board().Matches() = {column_a, column_a};
  Record().special_multiplier_pending = 1;
  ScoreMovingLines(Record());
  EXPECT_EQ(Record().score, 5 * 1500 + 1500);
  EXPECT_EQ(Record().special_multiplier_pending, 0);

  // Mode 5: lines of four and five at multiplier 3.
  Record().score = 0;
  Record().combo_multiplier = 3;
  Board().Matches() = {lines[0], column_a};
  ScorePathfinderLines(Record());
  EXPECT_EQ(Record().score, 3 * (2000 + 5000));

  // Special clears: one jewel takes its mode's single score, more the base x n x n, and a
  // pending multiplier applies to the next clear alone.
  Record().score = 0;
  Defines().M3_SingleJewelSpecialScore = 70;
  Defines().M4_SingleJewelSpecialScore = 90;
  RulesOfMode(kModeRorodozAruz).ScoreSpecialClear(Record(), {column_a[0]}, 2.0f, 3.0f);
  EXPECT_EQ(Record().score, 70);
  RulesOfMode(kModeZuzide).ScoreSpecialClear(Record(), {column_a[0]}, 2.0f, 3.0f);
  EXPECT_EQ(Record().score, 160);
  RulesOfMode(kModePathfinder).ScoreSpecialClear(Record(), three_a, 2.0f, 3.0f);
  EXPECT_EQ(Record().score, 160 + 200 * 9);
  Record().score = 0;
  Record().special_multiplier_pending = 1;
  RulesOfMode(kModeZuzide).ScoreSpecialClear(Record(), {column_a[0]}, 2.0f, 3.0f);
  RulesOfMode(kModeZuzide).ScoreSpecialClear(Record(), {column_a[0]}, 2.0f, 3.0f);
  EXPECT_EQ(Record().score, 5 * 90 + 90);
}

// Keeps the voices a game asks for.
class VoiceRecorder : public GameSounds {
 public:
  void PlayVoice(int32_t code) override { voices.push_back(code); }
  void PlayModeSound(int32_t /*code*/, bool /*notWhilePlaying*/) override {}
  void PlaySoundByName(const std::string& /*name*/) override {}
  void LoadAhead(int32_t /*mode*/, int32_t /*voice_code*/,
                 std::span<const int32_t> /*mode_sound_codes*/) override {}
  void UpdateModeMusic() override {}
  void SetModeTrackIndex(int32_t /*index*/) override {}
  void SetRunningMode(int32_t /*mode*/) override {}

  std::vector<int32_t> voices;
};

TEST_F(ScoringTest, Mode5LinesScoreAndAreVoicedByTheirLength) {
  // 200 x 10, 25, 50, 100, 250, 500 for 4 to 9 jewels; 200 x 1000 for any other number. Four
  // say nothing, five to eleven their own voice, any other number the last; seven and more, or
  // another number, take a screenshot.
  const struct {
    size_t n;
    int32_t points;
    std::vector<int32_t> voices;
    int screenshots;
  } cases[] = {{4, 2000, {}, 0},      {5, 5000, {48}, 0},    {6, 10000, {49}, 0},
               {7, 20000, {50}, 1},   {8, 50000, {51}, 1},   {9, 100000, {52}, 1},
               {10, 200000, {53}, 1}, {11, 200000, {54}, 1}, {12, 200000, {55}, 1},
               {16, 200000, {55}, 1}, {3, 200000, {55}, 1}};
  Start(kModePathfinder, {});
  VoiceRecorder recorder;
  harness_.Context().sounds = &recorder;
  CellGroup cells;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) cells.push_back({row, column});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Record().score = 0;
    recorder.voices.clear();
    screenshots_ = 0;
    Board().Matches() = {
        CellGroup(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(c.n))};
    ScorePathfinderLines(Record());
    EXPECT_EQ(Record().score, c.points);
    EXPECT_EQ(recorder.voices, c.voices);
    EXPECT_EQ(screenshots_, c.screenshots);
  }
  harness_.Context().sounds = nullptr;
}
}  // namespace
}  // namespace VeltraQuorn
