// What the player sees and hears of scoring: every mode's formula with its labels, mode 1's
// combo steps, timer, effect and voices, a saturated score's label, and the high score in the
// player profile. Over the content pack.

#include "game/modes.h"
#include "scoring_view_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace scoring_testing;

TEST_F(ScoringViewTest, Mode1LinesScoreWithTheMultiplierAndOnlyTheFirstScoringAfterASwapStepsIt) {
  // A line of three in column 2 and one of four in row 0 (columns 4..7).
  Start(kModeZizidiVazi, BottomRows({"..A.....", "..A.....", "..A.BBBB"}));
  ASSERT_TRUE(FindMatches(Board(), false));
  ASSERT_EQ(Board().Matches().size(), 2u);
  SilenceVoices();
  Record().ScoreLines(Board());
  // Multiplier 1 while scoring: 5 x 20 + 5 x 10.
  EXPECT_EQ(Record().score, 150);
  EXPECT_EQ(Record().combo_multiplier, 2);
  EXPECT_EQ(Record().best_multiplier, 2);
  EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"100", "50"}));
  // Each label stands over its group's centre: x the column, z the row.
  const Math::Vec3 row_line = Labels().Labels()[0]->Position();
  const Math::Vec3 column_line = Labels().Labels()[1]->Position();
  EXPECT_FLOAT_EQ(row_line.x, 5.5f);
  EXPECT_FLOAT_EQ(row_line.z, 0.0f);
  EXPECT_FLOAT_EQ(column_line.x, 2.0f);
  EXPECT_FLOAT_EQ(column_line.z, 1.0f);
  EXPECT_TRUE(VoicePlays(66));
  EXPECT_EQ(screenshots_, 1);
  EXPECT_TRUE(achievements_.IsUnlocked(1411442));
  EXPECT_FALSE(achievements_.IsUnlocked(1411432)) << "no line of five";
  EXPECT_TRUE(shown_.View().Effects().TimeBarEffect())
      << "the time bar appears with the first step";

  // A cascade before the next swap scores at the multiplier without stepping it.
  FindMatches(Board(), false);
  Board().Matches().resize(1);
  Record().ScoreLines(Board());
  EXPECT_EQ(Record().score, 150 + 2 * 100);
  EXPECT_EQ(Record().combo_multiplier, 2);
  EXPECT_EQ(LabelTexts().back(), "200");

  Record().CountMove();
  FindMatches(Board(), false);
  Board().Matches().resize(1);
  Record().ScoreLines(Board());
  EXPECT_EQ(Record().score, 350 + 2 * 100);
  EXPECT_EQ(Record().combo_multiplier, 3);
  EXPECT_EQ(Record().moves, 1);
}

TEST_F(ScoringViewTest, ALineOfFiveUnlocksItsAchievementAndAnLShapeCountsTwoLines) {
  Start(kModeZizidiVazi, BottomRows({"A.......", "A.......", "AAA.....", "...CCCCC"}));
  ASSERT_TRUE(FindMatches(Board(), false));
  ASSERT_EQ(Board().Matches().size(), 2u);
  SilenceVoices();
  Record().ScoreLines(Board());
  EXPECT_TRUE(achievements_.IsUnlocked(1411432));
  // The L of five is merged into one group of two lines: three lines in all.
  EXPECT_FALSE(VoicePlays(66));
  EXPECT_TRUE(VoicePlays(67));
  EXPECT_EQ(screenshots_, 1);
  EXPECT_FALSE(achievements_.IsUnlocked(1411442));
}

TEST_F(ScoringViewTest, TheRunningComboTimerCountsCappedStepsAndItsEndResetsTheMultiplier) {
  Start(kModeZizidiVazi, BottomRows({"A......."}));
  SilenceVoices();
  Record().combo_multiplier = 5;
  Record().combo_timer = 0.25f;
  Record().Update();
  EXPECT_FLOAT_EQ(Record().combo_timer, 0.25f) << "not running: it stands still";

  Record().SetComboRunning();
  FrameClock::Instance().SetDelta(0.5f);
  Record().Update();
  EXPECT_FLOAT_EQ(Record().combo_timer, 0.15f) << "a long frame counts 0.1 s";
  EXPECT_EQ(Record().combo_multiplier, 5);
  Record().Update();
  EXPECT_EQ(Record().combo_multiplier, 5);
  Record().Update();
  EXPECT_EQ(Record().combo_multiplier, 1);
  EXPECT_FALSE(Record().IsComboRunning());
  EXPECT_FALSE(Record().IsComboTimerRunning());
  EXPECT_TRUE(VoicePlays(4));
}

TEST_F(ScoringViewTest, TheComboEffectFollowsTheIntervalStepsAndASlowdownHalvesItsSpeed) {
  Start(kModeZizidiVazi, BottomRows({"A......."}));
  SilenceVoices();
  Record().interval_steps = 2;
  Record().slowed = 1;
  Record().ShowComboEffect(true);
  std::shared_ptr<sg::EmitterNode> effect = shown_.View().Effects().ComboEffect();
  ASSERT_TRUE(effect);
  EXPECT_FLOAT_EQ(effect->time_scale, 0.5f);
  EXPECT_TRUE(effect->enabled);
  EXPECT_FALSE(effect->pickable);
  EXPECT_TRUE(VoicePlays(10));
  Record().ShowComboEffect(false);
  EXPECT_EQ(shown_.View().Effects().ComboEffect(), effect);
  EXPECT_FALSE(effect->enabled);
  // A step beyond the effect list shows nothing.
  Record().interval_steps = 99;
  Record().ShowComboEffect(true);
  EXPECT_FALSE(shown_.View().Effects().ComboEffect());

  Record().ShowTimeBar(false);
  ASSERT_TRUE(shown_.View().Effects().TimeBarEffect());
  EXPECT_FALSE(shown_.View().Effects().TimeBarEffect()->enabled);
  const size_t children = shown_.Painter().GetRoot()->Children().size();
  Record().RemoveEffects();
  EXPECT_FALSE(shown_.View().Effects().TimeBarEffect());
  EXPECT_EQ(shown_.Painter().GetRoot()->Children().size(), children - 1);
}

TEST_F(ScoringViewTest, ComboVoicesFollowTheNewMultiplierAndTheTimerLeftOver) {
  Start(kModeZizidiVazi, BottomRows({"A......."}));
  struct Case {
    int32_t before;     // the multiplier before the step
    float timer_share;  // timer left as a share of the interval
    int32_t voice;      // -1: none
    bool screenshot;
  };
  const Case cases[] = {
      {1, 0.9f, 5, false},  {2, 0.9f, -1, false}, {2, 0.2f, 5, false},  {5, 0.9f, 6, false},
      {6, 0.9f, -1, false}, {6, 0.4f, 6, false},  {10, 0.9f, 7, false}, {15, 0.9f, 8, true},
      {19, 0.9f, 8, true},  {20, 0.9f, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    SilenceVoices();
    const int shots = screenshots_;
    Record().combo_multiplier = c.before;
    Record().combo_interval = 4.0f;
    Record().combo_timer = 4.0f * c.timer_share;
    Record().StepCombo(true);
    EXPECT_EQ(Record().combo_multiplier, c.before + 1);
    for (int32_t v = 5; v <= 9; ++v) EXPECT_EQ(VoicePlays(v), v == c.voice) << "voice " << v;
    EXPECT_EQ(screenshots_ - shots, c.screenshot ? 1 : 0);
    EXPECT_EQ(achievements_.IsUnlocked(1411392), c.before + 1 >= 20);
  }
  // Without announce no voice plays; the multiplier never wraps.
  SilenceVoices();
  Record().combo_multiplier = kMax;
  Record().StepCombo(false);
  EXPECT_EQ(Record().combo_multiplier, kMax);
  EXPECT_FALSE(VoicePlays(9));
}

TEST_F(ScoringViewTest, TheOtherModesFormulasAndLabels) {
  // Column 0: five A (every A on the board); row 7: a line of four B and one of four C apart.
  Start(kModeZizidiVazi, {"BBBB....", "....CCCC", "........", "A.......", "A.......", "A.......",
                          "A.......", "A......."});
  Defines().M6_RemovedColorBonusMultiplier = 3;
  Defines().M4_Special_Multiplier = 5;
  const CellGroup column_a = {Cell{0, 0}, Cell{1, 0}, Cell{2, 0}, Cell{3, 0}, Cell{4, 0}};
  EXPECT_EQ(ClusterScore(Board(), column_a), std::make_pair(20000, 3));
  EXPECT_EQ(GravityClusterScore(Board(), column_a), std::make_pair(10000, 3));
  EXPECT_EQ(ClusterScore(Board(), {}), std::make_pair(0, 1));
  const CellGroup three_a(column_a.begin(), column_a.begin() + 3);
  EXPECT_EQ(ClusterScore(Board(), three_a), std::make_pair(6000, 1));

  // Mode 2: the whole colour scores its factor.
  Board().Matches() = {column_a};
  ScoreClusters(Record(), false, false);
  EXPECT_EQ(Record().score, 60000);
  EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"3x20000"}));
  EXPECT_EQ(achievements_.cluster_count, 1);

  // Mode 3: two lines of four scored together: 2000, then the same points twice.
  Record().score = 0;
  Labels().Clear();
  ASSERT_TRUE(FindMatches(Board(), false));
  MatchList lines = Board().Matches();
  ASSERT_EQ(lines.size(), 3u);
  Board().Matches() = {lines[0], lines[1]};
  ScoreFallingStarLines(Record());
  EXPECT_EQ(Record().score, 2000 + 2 * 2000);
  EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"2000", "2x2000"}));

  // Mode 4: a line of five is 25 x 3 x 4 x 5; the pending multiplier applies once.
  Record().score = 0;
  Labels().Clear();
  Board().Matches() = {column_a, column_a};
  Record().special_multiplier_pending = 1;
  ScoreMovingLines(Record());
  EXPECT_EQ(Record().score, 5 * 1500 + 1500);
  EXPECT_EQ(Record().special_multiplier_pending, 0);
  EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"7500", "1500"}));

  // Mode 5: lines of four and five at multiplier 3.
  Record().score = 0;
  Labels().Clear();
  Record().combo_multiplier = 3;
  Board().Matches() = {lines[0], column_a};
  SilenceVoices();
  ScorePathfinderLines(Record());
  EXPECT_EQ(Record().score, 3 * (2000 + 5000));
  EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"3x2000", "3x5000"}));
  EXPECT_TRUE(VoicePlays(67)) << "multiplier 3";

  // Special clears: one jewel takes the mode's single score, more the base x n x n.
  Record().score = 0;
  Defines().M3_SingleJewelSpecialScore = 70;
  Defines().M4_SingleJewelSpecialScore = 90;
  RulesOfMode(kModeRorodozAruz).ScoreSpecialClear(Record(), {column_a[0]}, 2.0f, 3.0f);
  EXPECT_EQ(Record().score, 70);
  RulesOfMode(kModeZuzide).ScoreSpecialClear(Record(), {column_a[0]}, 2.0f, 3.0f);
  EXPECT_EQ(Record().score, 160);
  RulesOfMode(kModePathfinder).ScoreSpecialClear(Record(), {column_a[0]}, 2.0f, 3.0f);
  EXPECT_EQ(Record().score, 250);
  EXPECT_EQ(achievements_.bonus_clear_count, 1);
  // Alone on the board, the label stands at the point of the clear.
  Labels().Clear();
  RulesOfMode(kModePathfinder).ScoreSpecialClear(Record(), three_a, 2.0f, 3.0f);
  EXPECT_EQ(Record().score, 250 + 200 * 9);
  EXPECT_EQ(achievements_.bonus_clear_count, 4);
  EXPECT_FLOAT_EQ(Labels().Labels().back()->Position().x, 2.0f);
  EXPECT_FLOAT_EQ(Labels().Labels().back()->Position().z, 3.0f);
}

TEST_F(ScoringViewTest, Mode5LinesScoreByTheirLength) {
  // 200 x 10, 25, 50, 100, 250, 500 for 4 to 9 jewels; 200 x 1000 for any other number.
  const struct {
    size_t n;
    int32_t points;
  } cases[] = {{4, 2000},   {5, 5000},    {6, 10000},   {7, 20000}, {8, 50000},
               {9, 100000}, {10, 200000}, {16, 200000}, {3, 200000}};
  Start(kModePathfinder, {});
  CellGroup cells;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) cells.push_back({row, column});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Record().score = 0;
    Labels().Clear();
    Board().Matches() = {
        CellGroup(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(c.n))};
    ScorePathfinderLines(Record());
    EXPECT_EQ(Record().score, c.points);
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{std::to_string(c.points)}));
  }
}

TEST_F(ScoringViewTest, ASaturatedLineScoreShowsTheLargestScoreInItsLabel) {
  Start(kModeZizidiVazi, BottomRows({"AAA....."}));
  harness_.Definitions().combinations = {{3, kMax / 2}};
  Record().combo_multiplier = kMax;
  ASSERT_TRUE(FindMatches(Board(), false));
  Record().ScoreLines(Board());
  EXPECT_EQ(LabelTexts(), (std::vector<std::string>{std::to_string(kMax)}));
}

TEST_F(ScoringViewTest, AHighScoreIsStoredOnlyAboveTheOldOneAndSurvivesASaveAndLoad) {
  Start(kModeZuzide, BottomRows({"A......."}));
  auto store = std::make_unique<MemoryStore>();
  MemoryStore* memory = store.get();
  PlayerProfile profile(std::move(store));
  PlayerProfile* harness_profile = harness_.Context().profile;
  harness_.Context().profile = &profile;
  struct Case {
    int32_t stored;
    int32_t score;
    int32_t after;
  };
  const Case cases[] = {
      {0, 0, 0}, {1000, 999, 1000}, {1000, 1000, 1000}, {1000, 1001, 1001}, {0, kMax, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    profile.SetScore(kModeZuzide, c.stored);
    Record().score = c.score;
    Record().new_high_score = 0;
    Record().CheckHighScore();
    EXPECT_EQ(Record().ModeHighScore(), c.after);
    EXPECT_EQ(Record().new_high_score, c.score > c.stored ? 1 : 0);
  }
  // The last one was saved: a fresh profile over the same store reads it back.
  PlayerProfile reloaded(std::make_unique<MemoryStore>(*memory));
  ASSERT_TRUE(reloaded.Load());
  EXPECT_EQ(reloaded.GetScore(kModeZuzide), kMax);
  EXPECT_EQ(reloaded.GetScore(kModeZizidiVazi), 0);
  harness_.Context().profile = harness_profile;
}
}  // namespace
}  // namespace VeltraQuorn
