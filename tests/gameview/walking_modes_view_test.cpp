// What the view shows and sounds of the walking modes (4 and 5): the deselection's sound and the
// specials of mode 4 (cash, multiplier, clock, rolling, clearing). Over the content pack.

#include <algorithm>
#include <cstdio>
#include <set>

#include "game/astar_grid.h"
#include "game/jewel_game.h"
#include "game/side_boards.h"
#include "game/special.h"
#include "game/walking_modes_fixture.h"
#include "gameview/jewel_painter.h"
#include "scoring_view_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace walking_testing;

// The cases that also check what the player sees or hears: over the pack.
class WalkingModesViewTest : public ScoringShown<WalkingModesTest> {
 protected:
  int32_t LabelsOfKind(int32_t kind) {
    const auto& labels = Labels().Labels();
    return static_cast<int32_t>(std::count_if(labels.begin(), labels.end(),
                                              [kind](const auto& l) { return l->Kind() == kind; }));
  }
};

TEST_F(WalkingModesViewTest, AClickOnTheSelectedJewelSoundsTheDeselection) {
  Play(kModeZuzide, BottomRows({"AB......"}));
  harness_.Click(0, 1);
  harness_.Click(0, 1);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(kModeSoundDeselect));
}

// --- mode 4 specials ----------------------------------------------------------------------------

TEST_F(WalkingModesViewTest, Mode4CashAndMultiplierSpecialsPayOnAClick) {
  Play(kModeZuzide, BottomRows({"AA......", "AA......"}));
  // Lines wait for the frame, so the square stands until the multiplier is armed.
  PutSpecial(6, 5, 5);
  harness_.Click(5, 5);
  EXPECT_EQ(Record().score, 1000 * 5) << "a fresh cash special pays its largest amount";
  EXPECT_EQ(LabelTexts(), std::vector<std::string>{"5000"});
  EXPECT_TRUE(VoicePlays(43));
  PutSpecial(3, 6, 6);
  harness_.Click(6, 6);
  EXPECT_EQ(Record().special_multiplier_pending, 1);
  EXPECT_EQ(LabelTexts().back(), "5x");
  EXPECT_TRUE(VoicePlays(40));
  harness_.Frame();
  // The square of four scores 25 x 2 x 3 x 4, five times over.
  EXPECT_EQ(Record().score, 5000 + 600 * 5);
  EXPECT_EQ(Record().special_multiplier_pending, 0);
  EXPECT_EQ(Board().Rules().CountJewels(), 0);
  harness_.Frame();
  EXPECT_EQ(Board().SpecialAt(5, 5), nullptr) << "a special that paid is gone";
  EXPECT_EQ(Board().SpecialAt(6, 6), nullptr);

  // Half its life gone, it pays half-way between the smallest and the largest amount.
  Special& aged = PutSpecial(6, 5, 5);
  aged.lifetime = aged.initial_lifetime / 2.0f;
  const int32_t before = Record().score;
  harness_.Click(5, 5);
  EXPECT_EQ(Record().score - before, 550 * 5);
}

TEST_F(WalkingModesViewTest, Mode4ClockSpecialHoldsTheArrivals) {
  Play(kModeZuzide, BottomRows({}), true);
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }, 200));
  const int32_t first = Board().Rules().CountJewels();
  EXPECT_EQ(first, Defines().M4_JewelGenerationStartCount) << "the first arrival brings them all";
  EXPECT_GE(harness_.FrameCount(), static_cast<int>(Defines().M4_JewelGenerationStartDelay * 60));
  // Without the clock the next one comes after the interval.
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > first; }, 200));
  const int32_t second = Board().Rules().CountJewels();
  EXPECT_EQ(second, first + 1);

  Cell free{7, 7};
  for (const Cell& cell : FreeCells(Board(), false)) free = cell;
  PutSpecial(5, free.row, free.column);
  harness_.Click(free.row, free.column);
  EXPECT_EQ(LabelsOfKind(kLabelCountdown), 1);
  EXPECT_TRUE(VoicePlays(41));
  // A fresh clock holds them for its longest interval (8 s); the interval itself was 3 s.
  harness_.Frames(7 * 60);
  EXPECT_EQ(Board().Rules().CountJewels(), second);
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > second; }, 5 * 60));
}

TEST_F(WalkingModesViewTest, Mode4RollingSpecialTakesRestingJewelsUntilItsLifetimeEnds) {
  std::vector<std::string> rows = kCheckerBoard;
  rows[4][3] = '.';  // the special's cell, row 3
  Play(kModeZuzide, rows);
  PutSpecial(4, 3, 3);
  harness_.Click(3, 3);
  EXPECT_EQ(achievements_.snowball_count, 1);
  EXPECT_TRUE(VoicePlays(44));
  const int32_t full = Board().Rules().CountJewels();
  // Its kind shows no effect when set off, only where it stops.
  ASSERT_TRUE(shown_.View().Effects().Effects().empty());
  int frames = 0;
  for (; frames < 9 * 60 && shown_.View().Effects().Effects().empty(); ++frames) harness_.Frame();
  EXPECT_EQ(shown_.View().Effects().Effects().size(), 1u);
  EXPECT_NEAR(frames, 8 * 60, 2) << "a fresh rolling special lives its longest";
  const int32_t left = Board().Rules().CountJewels();
  EXPECT_LT(left, full - 4) << "it rolled over resting jewels and took them";
  EXPECT_EQ(Record().score, (full - left) * Defines().M4_SingleJewelSpecialScore);
  harness_.Frames(60);
  EXPECT_EQ(Board().Rules().CountJewels(), left) << "nothing rolls after its end";

  // A second one in the same game is the achievement.
  PutSpecial(4, 3, 3);
  harness_.Click(3, 3);
  EXPECT_TRUE(achievements_.IsUnlocked(achievement_ids::kTwoSnowballs));
}

TEST_F(WalkingModesViewTest, ClearingSpecialsRemoveTheirShapeInBothModes) {
  struct Case {
    int32_t kind;
    int32_t taken;  // jewels of the checkerboard the shape holds around (3, 3)
  };
  // Row and column: 7 + 7; diagonals: 3 + 4 + 3 + 3. The blast's range varies with the data.
  for (const Case& c : {Case{1, 14}, Case{2, 13}}) {
    for (int32_t mode : {kModeZuzide, kModePathfinder}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode + 1 << " kind " << c.kind);
      std::vector<std::string> rows = kCheckerBoard;
      rows[4][3] = '.';
      Play(mode, rows);
      const int32_t before = Board().Rules().CountJewels();
      PutSpecial(c.kind, 3, 3);
      harness_.Click(3, 3);
      EXPECT_EQ(Board().Rules().CountJewels(), before - c.taken);
      EXPECT_GT(Record().score, 0);
      EXPECT_EQ(VoicePlays(42), mode == kModeZuzide) << "mode 5 sets specials off silently";
      SilenceVoices();
    }
  }
}
}  // namespace
}  // namespace VeltraQuorn
