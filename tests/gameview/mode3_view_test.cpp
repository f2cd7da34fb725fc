// What the view shows and sounds of mode 3: the spawn sound, clicks on falling and resting
// bombs, and the alarm. Over the content pack.

#include <set>

#include "game/jewel_game.h"
#include "game/mode3_fixture.h"
#include "game/special.h"
#include "gameview/jewel_painter.h"
#include "scoring_view_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace mode3_testing;

// The cases that also check what the player sees or hears: over the pack.
class Mode3ViewTest : public ScoringShown<Mode3Test> {
 protected:
  // A bomb shown above its cell is on its way down.
  bool Falling(const Special& bomb) {
    const SpecialView* shown = shown_.View().Effects().Special(bomb.Id());
    return shown != nullptr && shown->Position().z > static_cast<float>(bomb.Row()) + 0.05f;
  }
};

TEST_F(Mode3ViewTest, TheFirstArrivalSoundsTheSpawnSound) {
  Play(BottomRows({}));
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }));
  EXPECT_TRUE(shown_.IsModeSoundPlaying(kModeSoundSpawn));
}

// --- bombs --------------------------------------------------------------------------------------

TEST_F(Mode3ViewTest, AClickOnAFallingBombDoesNothingAndOnARestingOneSetsItOff) {
  // The first timed arrival is a bomb, and it can only go to column 3.
  Defines().M3_JewelGenerationStartDelay = 0.0f;
  Defines().M3_JewelGenerationInitialInterval = 1.0f;
  Defines().M3_BombGenerationInitialIncidence = 0;
  Play(Holes({{7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}, {2, 3}, {1, 3}}));
  ASSERT_TRUE(harness_.RunUntil([&] { return OnlySpecial() != nullptr; }, 70));
  Special* bomb = OnlySpecial();
  EXPECT_EQ(bomb->Column(), 3);
  ASSERT_TRUE(harness_.RunUntil([&] { return Falling(*bomb); }, 10));
  harness_.Click(bomb->Row(), 3);
  EXPECT_FALSE(Selected().has_value());
  // It lands on the jewel that arrived first and stays there unarmed.
  ASSERT_TRUE(harness_.RunUntil([&] { return !Falling(*bomb) && bomb->Row() == 2; }, 300));
  harness_.Frames(30);
  ASSERT_EQ(OnlySpecial(), bomb);
  EXPECT_EQ(Record().score, 0);

  harness_.Click(2, 3);
  EXPECT_FALSE(Selected().has_value()) << "the click selects nothing";
  harness_.Frame();
  const int32_t score = Record().score;
  EXPECT_GT(score, 0) << "the blast took the jewels around it";
  EXPECT_TRUE(VoicePlays(42));
  // The spent bomb drops into the hole its blast made and goes once it rests.
  ASSERT_TRUE(harness_.RunUntil([&] { return OnlySpecial() == nullptr; }, 60));
  EXPECT_EQ(Record().score, score) << "a bomb explodes once";
}

// --- alarm and end ------------------------------------------------------------------------------

TEST_F(Mode3ViewTest, TheAlarmSoundsAtOnceWithTenFreeCellsAndNotWithEleven) {
  Defines().M3_JewelGenerationStartDelay = kNever;
  Play(Holes(
      {{7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}, {7, 7}, {6, 5}, {6, 6}, {6, 7}}));
  ASSERT_EQ(Board().Rules().CountFreeCells(), 11);
  harness_.Frames(2);
  EXPECT_FALSE(shown_.IsModeSoundPlaying(kModeSoundAlarm));
  EXPECT_FALSE(VoicePlays(kVoiceWarning));

  harness_.SetBoard(
      Holes({{7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}, {7, 7}, {6, 6}, {6, 7}}));
  SilenceVoices();
  harness_.Frame();
  EXPECT_TRUE(shown_.IsModeSoundPlaying(kModeSoundAlarm));
  EXPECT_TRUE(VoicePlays(kVoiceWarning));
  EXPECT_EQ(State(), state_names::kM3Wait);
}
}  // namespace
}  // namespace VeltraQuorn
