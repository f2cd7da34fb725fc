// What the view shows and sounds of mode 1: the selection's sounds, a drag's swap and its score,
// the labels' signs, countdowns and text fallback, the ending's acts and a new high score's
// closing voice. Over the content pack.

#include <cstdlib>
#include <map>
#include <set>

#include "core/game_random.h"
#include "game/game_end_sequence.h"
#include "game/jewel_game.h"
#include "game/mode1_fixture.h"
#include "gameview/jewel_painter.h"
#include "graphics/sprite_font.h"
#include "scene/camera.h"
#include "scoring_view_fixture.h"
#include "support/draw2d_recorder.h"

namespace VeltraQuorn {
namespace {

using namespace mode1_testing;

// The cases that also check what the player sees or hears: over the pack.
class Mode1ViewTest : public ScoringShown<Mode1Test> {
 protected:
  // A labels list of the test's own.
  FloatingLabel* MakeLabel(std::u16string text, int32_t style, bool raised) {
    own_labels_.push_back(std::make_unique<FloatingLabel>(
        shown_.Painter(), &shown_.Definitions(), kLabelScore, nullptr, std::move(text),
        Math::Vec3{3.0f, 0.0f, 2.0f}, 1.0f, style, raised));
    return own_labels_.back().get();
  }

  std::vector<std::unique_ptr<FloatingLabel>> own_labels_;
};

TEST_F(Mode1ViewTest, ASelectionADeselectionAndASwapSoundTheirModeSounds) {
  StartPlaying();
  harness_.Click(3, 3);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(97));
  harness_.Click(3, 3);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(98));
  harness_.SetBoard(kNoMoveBoard);
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(100));
}

TEST_F(Mode1ViewTest, ADragSwapsMidwayAndALineScoresWithTheComboClockStartingAtRest) {
  StartPlaying();
  Cell from, to;
  ASSERT_TRUE(harness_.FindLineSwap(from, to));
  harness_.Press(from.row, from.column);
  harness_.Move(to.row, to.column);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(100)) << "swapped in the middle of the drag";
  EXPECT_FALSE(Selected().has_value());
  // Moving on over other jewels without a selection does nothing.
  harness_.Move(7, 7);
  EXPECT_FALSE(Selected().has_value());
  harness_.Release(7, 7);

  GameRecord& record = harness_.Game().Record();
  ASSERT_TRUE(harness_.RunUntil([&] { return record.score > 0; }));
  EXPECT_EQ(record.combo_multiplier, 2);
  EXPECT_FALSE(Labels().Labels().empty());
  EXPECT_TRUE(record.IsComboTimerRunning());
  EXPECT_FALSE(record.IsComboRunning()) << "the board still moves";
  ASSERT_TRUE(harness_.RunUntil([&] { return record.IsComboRunning(); }));
  const BoardEffectsView& shown = shown_.View().Effects();
  ASSERT_TRUE(shown.ComboEffect());
  EXPECT_TRUE(shown.ComboEffect()->enabled);
  EXPECT_FALSE(shown.TimeBarEffect()->enabled);
  // Left alone, the timer runs out and the multiplier drops back.
  ASSERT_TRUE(harness_.RunUntil([&] { return record.combo_multiplier == 1; }, 60 * 30));
}

// --- floating labels -----------------------------------------------------------------------------

TEST_F(Mode1ViewTest, LabelSignsAreCentredOnTheLabelFirstCharacterRightmost) {
  StartPlaying();
  Defines().ParticleSignWidth = 0.5f;
  Defines().ParticleSignZ = 0.25f;
  struct Case {
    std::u16string text;
    int32_t style;
    std::vector<float> xs;  // the signs' x, in order
  };
  const Case cases[] = {
      {u"120", kLabelStyleNormal, {3.5f, 3.0f, 2.5f}},
      {u"2x", kLabelStyleNormal, {3.0f, 2.5f}},  // an even count leans right
      {u"a1b", kLabelStyleInfinite, {3.0f}},     // letters keep their places
      {u"1.5", kLabelStyleInfiniteStart, {3.5f, 3.0f, 2.5f}},
      {u"99", 10, {}},  // no such style
  };
  const size_t children = shown_.Painter().GetRoot()->Children().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(NarrowString(c.text));
    FloatingLabel* label = MakeLabel(c.text, c.style, false);
    std::vector<float> xs;
    for (const auto& sign : label->Signs()) {
      xs.push_back(sign->position.x);
      EXPECT_FLOAT_EQ(sign->position.y, 0.25f);
      EXPECT_FLOAT_EQ(sign->position.z, 2.0f);
    }
    EXPECT_EQ(xs, c.xs);
    own_labels_.clear();
    EXPECT_EQ(shown_.Painter().GetRoot()->Children().size(), children) << "signs removed";
  }
  // A digit missing from a short list has no sign; a raised label stands 1.0 higher.
  Defines().NumberNormalWithStartParticles.resize(2);
  FloatingLabel* label = MakeLabel(u"1234", kLabelStyleNormal, true);
  ASSERT_EQ(label->Signs().size(), 1u);
  EXPECT_FLOAT_EQ(label->Position().y, 1.0f);
  EXPECT_FLOAT_EQ(label->Signs()[0]->position.y, 1.25f);
  label->SetVisible(false);
  EXPECT_FALSE(label->Signs()[0]->enabled);
}

TEST_F(Mode1ViewTest, ACountdownShowsItsWholeSecondsAndRebuildsOnlyWhenTheNumberChanges) {
  StartPlaying();
  FrameClock::Instance().SetDelta(0.1f);
  ShowCountdownLabel(Board(), {2.0f, 0.0f, 2.0f}, 5.0f);
  const FloatingLabel& label = *Labels().Labels().back();
  EXPECT_TRUE(label.Text().empty());
  EXPECT_TRUE(label.Signs().empty());
  shown_.View().Update();
  EXPECT_EQ(label.Text(), u"5");
  ASSERT_EQ(label.Signs().size(), 1u);
  // Held here so that a new sign cannot take the old one's address.
  const std::shared_ptr<sg::EmitterNode> five = label.Signs()[0];
  shown_.View().Update();
  EXPECT_EQ(label.Signs()[0], five) << "4.8 is still 5";
  for (int i = 0; i < 4; ++i) shown_.View().Update();
  EXPECT_EQ(label.Text(), u"4");
  ASSERT_EQ(label.Signs().size(), 1u);
  EXPECT_NE(label.Signs()[0], five);
}

TEST_F(Mode1ViewTest, TheTextFallbackWritesEachLabelCentredWhereItsCellProjects) {
  StartPlaying();
  Defines().ParticleSignZ = 0.0f;
  ShowPointsLabel(Board(), 150, {5.0f, 0.0f, 2.0f});
  const FloatingLabel& label = *Labels().Labels().back();
  ASSERT_TRUE(label.Font());
  float x = 0.0f, y = 0.0f, cell_x = 0.0f, cell_y = 0.0f;
  ASSERT_TRUE(LabelScreenPosition(shown_.Painter(), &harness_.Definitions(), label,
                                  *shown_.Painter().GetCamera(), x, y));
  ASSERT_TRUE(harness_.CellToScreen(2, 5, cell_x, cell_y));
  // The label stands over the cell's jewel (x the column, z the row).
  EXPECT_NEAR(x, cell_x, shown_.View().PickHalfSize());
  EXPECT_NEAR(y, cell_y, shown_.View().PickHalfSize());

  testing_support::RecordingDraw2D recorder;
  shown_.View().Draw();
  std::vector<testing_support::DrawCall> texts;
  for (const auto& call : recorder.calls)
    if (call.kind == testing_support::DrawCall::kText) texts.push_back(call);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, u"150");
  const float width = static_cast<float>(Graphics::SpriteFont::MeasureWidth(label.Font(), u"150"));
  // 1024 x 768 display: reference units are pixels.
  EXPECT_NEAR(texts[0].x + 0.5f * width, x, 1.0f);

  recorder.calls.clear();
  SetLabelTextFallback(false);
  shown_.View().Draw();
  SetLabelTextFallback(true);
  EXPECT_TRUE(recorder.calls.empty()) << "the particle signs draw the labels";
}

class EndingTest : public ScoringShown<Mode1Test> {
 protected:
  static game_harness::Options LongFrames() {
    game_harness::Options options;
    options.frame_seconds = 0.1f;
    return options;
  }
  EndingTest() : ScoringShown(LongFrames()) {}
};

TEST_F(EndingTest, TheEndingSpinsAndVanishesOneJewelPerActAndCountsDownOnlyBetweenActs) {
  StartPlaying();
  harness_.SetBoard(kNoMoveBoard);
  harness_.Frame();
  ASSERT_EQ(harness_.Game().CurrentStateName(), state_names::kM1GameOver);
  ASSERT_TRUE(Ending());
  EXPECT_FALSE(harness_.Game().CanPause());
  EXPECT_FALSE(shown_.View().Effects().TimeBarEffect()->enabled);
  SilenceVoices();

  // States and timers frame by frame (the timer after the frame), with the spinning jewels.
  // The game-over frame has already run the first step: a pause of 0.5 s follows.
  EXPECT_EQ(Ending()->state, GameEndSequence::kPause);
  int paused_frames = 0;
  ASSERT_TRUE(harness_.RunUntil([&] {
    if (Ending()->state == GameEndSequence::kPause) ++paused_frames;
    return Ending()->state == GameEndSequence::kSpinUp;
  }));
  EXPECT_GE(paused_frames, 5);
  EXPECT_LE(paused_frames, 6);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(94));
  EXPECT_TRUE(VoicePlays(3)) << "mode 1's closing voice";
  EXPECT_FALSE(VoicePlays(69));
  auto spinning = [&] {
    int32_t count = 0;
    for (int32_t cell = 0; cell < kCellCount; ++cell)
      count += At(cell / kBoardSize, cell % kBoardSize)->motion.Speed() > 0.0f ? 1 : 0;
    return count;
  };
  const struct {
    float timer;
    int32_t spinning;
  } frames[] = {{-0.07f, 0}, {-0.04f, 1}, {-0.01f, 2}, {0.02f, 3}, {-0.08f, 3}, {-0.05f, 4}};
  for (const auto& expected : frames) {
    harness_.Frame();
    EXPECT_NEAR(Ending()->timer, expected.timer, 1e-5f);
    EXPECT_EQ(spinning(), expected.spinning);
  }
  ASSERT_TRUE(harness_.RunUntil([&] { return Ending()->state == GameEndSequence::kVanish; }));
  EXPECT_EQ(spinning(), kCellCount);
  EXPECT_EQ(shown_.Painter().GetLightmapFlash()->state, LightmapFlash::kGameOverCycle);

  // Vanishing: one per act, the sound on the first and every fifth.
  int32_t with_sound = 0;
  ASSERT_TRUE(harness_.RunUntil([&] {
    const int32_t count = Ending()->count;
    if (count > 0 && (count - 1) % GameEndSequence::kSoundEvery == 0 &&
        shown_.IsModeSoundPlaying(111)) {
      ++with_sound;
    }
    return harness_.Game().IsEndSequenceFinished();
  }));
  EXPECT_EQ(Ending()->count, kCellCount);
  EXPECT_GT(with_sound, 0);
  harness_.Frames(30);
  EXPECT_EQ(Board().Rules().CountJewels(), 0) << "the vanished jewels are reaped";
  EXPECT_EQ(Ending()->state, GameEndSequence::kFinished);
}

TEST_F(Mode1ViewTest, ANewHighScoreChangesTheClosingVoiceAndTakesAScreenshot) {
  harness_.StartGame(kModeZuzide);
  harness_.Frames(2);
  FrameClock::Instance().SetDelta(0.1f);
  harness_.Game().Record().score = 1234;
  harness_.Game().GameOver(true);
  EXPECT_EQ(harness_.Game().Record().new_high_score, 1);
  SilenceVoices();
  ASSERT_TRUE(harness_.RunUntil([&] { return Ending()->state == GameEndSequence::kSpinUp; }));
  EXPECT_TRUE(shown_.IsModeSoundPlaying(94));
  EXPECT_TRUE(VoicePlays(69));
  EXPECT_FALSE(VoicePlays(28));
  EXPECT_EQ(screenshots_, 1);
  // An empty board is all spinning and all vanishing: the ending runs straight through.
  ASSERT_TRUE(harness_.RunUntil([&] { return harness_.Game().IsEndSequenceFinished(); }));
}
}  // namespace
}  // namespace VeltraQuorn
