// Mode 1 played through the pointer, the floating labels' signs and text, the end-of-game
// sequence, and whole games played by a scripted player.

#include <cstdlib>
#include <map>
#include <set>

#include "core/game_random.h"
#include "game/game_end_sequence.h"
#include "game/jewel_game.h"
#include "gameview/jewel_painter.h"
#include "graphics/sprite_font.h"
#include "scene/camera.h"
#include "scoring_fixture.h"
#include "support/draw2d_recorder.h"

namespace VeltraQuorn {
namespace {

using namespace scoring_testing;
using game_harness::kNoMoveBoard;

class Mode1Test : public ScoringTest {
 protected:
  explicit Mode1Test(const game_harness::Options& options = game_harness::RulesOnly())
      : ScoringTest(options) {}
  // A generated mode 1 board at rest in "m1_wait".
  void StartPlaying() {
    harness_.StartGame(kModeZizidiVazi);
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
    ASSERT_TRUE(harness_.RunUntilIdle());
  }
  const BoardRules::CellState* At(int32_t row, int32_t column) {
    return Board().JewelAt(row, column);
  }
  // The cell of the player's selected jewel, if any.
  std::optional<Cell> Selected() { return Board().Selected(); }
  // A labels list of the test's own.
  FloatingLabel* MakeLabel(std::u16string text, int32_t style, bool raised) {
    own_labels_.push_back(std::make_unique<FloatingLabel>(
        harness_.Painter(), &harness_.Definitions(), kLabelScore, nullptr, std::move(text),
        Math::Vec3{3.0f, 0.0f, 2.0f}, 1.0f, style, raised));
    return own_labels_.back().get();
  }
  // A neighbour of (row, column) whose kind differs (want_same false) or matches.
  bool FindNeighbour(bool want_same, Cell& a, Cell& b) {
    for (int32_t row = 0; row < kBoardSize; ++row) {
      for (int32_t column = 0; column + 1 < kBoardSize; ++column) {
        if ((At(row, column)->kind == At(row, column + 1)->kind) == want_same) {
          a = {row, column};
          b = {row, column + 1};
          return true;
        }
      }
    }
    return false;
  }
  GameEndSequence* Ending() { return harness_.Game().EndSequence(); }

  std::vector<std::unique_ptr<FloatingLabel>> own_labels_;
};

// The cases that also check what the player sees or hears: over the pack.
class Mode1ViewTest : public Mode1Test {
 protected:
  Mode1ViewTest() : Mode1Test({}) {}
};

TEST_F(Mode1Test, ClicksSelectDeselectAndMoveTheSelection) {
  StartPlaying();
  harness_.Click(3, 3);
  EXPECT_EQ(Selected(), (Cell{3, 3}));
  EXPECT_TRUE(At(3, 3)->selected);
  harness_.Click(3, 3);
  EXPECT_FALSE(Selected().has_value());
  EXPECT_FALSE(At(3, 3)->selected);

  // A jewel that is not a neighbour, and a neighbour of the same kind, take the selection.
  harness_.Click(3, 3);
  harness_.Click(6, 6);
  EXPECT_EQ(Selected(), (Cell{6, 6}));
  EXPECT_FALSE(At(3, 3)->selected);
  harness_.Click(6, 6);
  Cell same_a, same_b;
  if (FindNeighbour(true, same_a, same_b)) {
    harness_.Click(same_a.row, same_a.column);
    harness_.Click(same_b.row, same_b.column);
    EXPECT_EQ(Selected(), same_b);
  }
  EXPECT_EQ(harness_.Game().Record().moves, 0);
}

TEST_F(Mode1ViewTest, ASelectionADeselectionAndASwapSoundTheirModeSounds) {
  StartPlaying();
  harness_.Click(3, 3);
  EXPECT_TRUE(harness_.IsModeSoundPlaying(97));
  harness_.Click(3, 3);
  EXPECT_TRUE(harness_.IsModeSoundPlaying(98));
  harness_.SetBoard(kNoMoveBoard);
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  EXPECT_TRUE(harness_.IsModeSoundPlaying(100));
}

TEST_F(Mode1Test, ASwapWithoutALineGoesBackOnceBothRestAndAMovingJewelIgnoresClicks) {
  harness_.StartGame(kModeZizidiVazi);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
  ASSERT_TRUE(harness_.RunUntilIdle());
  harness_.SetBoard(kNoMoveBoard);
  const std::string before = harness_.BoardText();
  // No frame has passed: the state has not yet seen that no move is left.
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  EXPECT_EQ(harness_.Game().Record().moves, 1);
  EXPECT_NE(harness_.BoardText(), before);
  EXPECT_TRUE(At(0, 0)->motion.Running()) << "the pair is moving";

  // A moving jewel takes no click and leaves the selection as it is.
  harness_.Click(5, 5);
  const bool spins = At(0, 1)->selected;
  harness_.Click(0, 1);
  EXPECT_EQ(Selected(), (Cell{5, 5}));
  EXPECT_EQ(At(0, 1)->selected, spins);
  harness_.Click(5, 5);

  // The board never ends the game while a jewel moves; the pair comes back first.
  harness_.Frame();
  EXPECT_EQ(harness_.Game().CurrentStateName(), state_names::kM1Wait);
  ASSERT_TRUE(harness_.RunUntil([&] { return harness_.BoardText() == before; }));
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM1GameOver));
  EXPECT_EQ(harness_.Game().Record().score, 0);
  EXPECT_EQ(harness_.Game().Record().hint_count, 0);
  EXPECT_TRUE(harness_.Game().HasEndSequence());
}

TEST_F(Mode1Test, ASwapWhoseJewelWasReplacedIsNotUndoneWithTheNewcomer) {
  harness_.StartGame(kModeZizidiVazi);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
  ASSERT_TRUE(harness_.RunUntilIdle());
  harness_.SetBoard(kNoMoveBoard);
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  const uint32_t stays = At(0, 0)->id;
  // The swapped jewel goes while moving; a new one at rest takes its cell.
  const uint32_t newcomer = Board().PlaceNewJewel(1, 0, At(0, 1)->kind, false);
  ASSERT_NE(newcomer, 0u);
  Board().Play({0, 1}, Motion::kRotate, true, false);
  ASSERT_TRUE(harness_.RunUntil([&] { return At(0, 0)->Idle(); }));
  harness_.Frames(3);
  EXPECT_EQ(At(0, 0)->id, stays);
  EXPECT_EQ(At(0, 1)->id, newcomer);
}

TEST_F(Mode1ViewTest, ADragSwapsMidwayAndALineScoresWithTheComboClockStartingAtRest) {
  StartPlaying();
  Cell from, to;
  ASSERT_TRUE(harness_.FindLineSwap(from, to));
  harness_.Press(from.row, from.column);
  harness_.Move(to.row, to.column);
  EXPECT_TRUE(harness_.IsModeSoundPlaying(100)) << "swapped in the middle of the drag";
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
  const BoardEffectsView& shown = harness_.View().Effects();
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
  const size_t children = harness_.Painter().GetRoot()->Children().size();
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
    EXPECT_EQ(harness_.Painter().GetRoot()->Children().size(), children) << "signs removed";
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
  harness_.View().Update();
  EXPECT_EQ(label.Text(), u"5");
  ASSERT_EQ(label.Signs().size(), 1u);
  // Held here so that a new sign cannot take the old one's address.
  const std::shared_ptr<sg::EmitterNode> five = label.Signs()[0];
  harness_.View().Update();
  EXPECT_EQ(label.Signs()[0], five) << "4.8 is still 5";
  for (int i = 0; i < 4; ++i) harness_.View().Update();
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
  ASSERT_TRUE(LabelScreenPosition(harness_.Painter(), &harness_.Definitions(), label,
                                  *harness_.Painter().GetCamera(), x, y));
  ASSERT_TRUE(harness_.CellToScreen(2, 5, cell_x, cell_y));
  // The label stands over the cell's jewel (x the column, z the row).
  EXPECT_NEAR(x, cell_x, harness_.View().PickHalfSize());
  EXPECT_NEAR(y, cell_y, harness_.View().PickHalfSize());

  testing_support::RecordingDraw2D recorder;
  harness_.View().Draw();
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
  harness_.View().Draw();
  SetLabelTextFallback(true);
  EXPECT_TRUE(recorder.calls.empty()) << "the particle signs draw the labels";
}

// --- the ending ----------------------------------------------------------------------------------

// Frames of 0.1 s, the longest step the game takes.
TEST_F(Mode1Test, AFullBoardWithASingleMoveLeftPlaysOn) {
  StartPlaying();
  // The board without moves, with one jewel changed: B at row 0, column 7 can only swap up into
  // the B B of row 1.
  std::vector<std::string> one_move = kNoMoveBoard;
  one_move.back() = "DAADDGGB";
  harness_.SetBoard(one_move);
  ASSERT_EQ(Board().Rules().CountHints(), 1);
  harness_.Frames(30);
  EXPECT_EQ(harness_.Game().CurrentStateName(), state_names::kM1Wait);
  EXPECT_FALSE(harness_.Game().HasEndSequence());

  harness_.Click(0, 7);
  harness_.Click(1, 7);
  ASSERT_TRUE(harness_.RunUntil([&] { return Record().score > 0; }));
  EXPECT_FALSE(harness_.Game().HasEndSequence());
}

class EndingTest : public Mode1Test {
 protected:
  static game_harness::Options LongFrames() {
    game_harness::Options options;
    options.frame_seconds = 0.1f;
    return options;
  }
  EndingTest() : Mode1Test(LongFrames()) {}
};

TEST_F(EndingTest, TheEndingSpinsAndVanishesOneJewelPerActAndCountsDownOnlyBetweenActs) {
  StartPlaying();
  harness_.SetBoard(kNoMoveBoard);
  harness_.Frame();
  ASSERT_EQ(harness_.Game().CurrentStateName(), state_names::kM1GameOver);
  ASSERT_TRUE(Ending());
  EXPECT_FALSE(harness_.Game().CanPause());
  EXPECT_FALSE(harness_.View().Effects().TimeBarEffect()->enabled);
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
  EXPECT_TRUE(harness_.IsModeSoundPlaying(94));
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
  EXPECT_EQ(harness_.Painter().GetLightmapFlash()->state, LightmapFlash::kGameOverCycle);

  // Vanishing: one per act, the sound on the first and every fifth.
  int32_t with_sound = 0;
  ASSERT_TRUE(harness_.RunUntil([&] {
    const int32_t count = Ending()->count;
    if (count > 0 && (count - 1) % GameEndSequence::kSoundEvery == 0 &&
        harness_.IsModeSoundPlaying(111)) {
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
  EXPECT_TRUE(harness_.IsModeSoundPlaying(94));
  EXPECT_TRUE(VoicePlays(69));
  EXPECT_FALSE(VoicePlays(28));
  EXPECT_EQ(screenshots_, 1);
  // An empty board is all spinning and all vanishing: the ending runs straight through.
  ASSERT_TRUE(harness_.RunUntil([&] { return harness_.Game().IsEndSequenceFinished(); }));
}

// --- whole games ---------------------------------------------------------------------------------

}  // namespace

void scoring_testing::SwapFirstLine(GameHarness& harness, int /*frame*/, WholeGame& played) {
  JewelBoard& board = harness.Board();
  if (harness.Game().CurrentStateName() != state_names::kM1Wait || !board.Rules().IsFull() ||
      !board.Rules().AllSettled()) {
    return;
  }
  Cell from, to;
  if (!harness.FindLineSwap(from, to)) return;
  harness.Click(from.row, from.column);
  harness.Click(to.row, to.column);
  ++played.moves;
}

namespace {

struct PlayedGame {
  int32_t score = 0;
  int64_t label_sum = 0;  // the points of every scoring, as its labels showed them
  int32_t moves = 0;
  int32_t stored_high_score = -1;
  std::vector<game_harness::TraceFrame> trace;
};

// A player who always plays the first move that makes a line, from the first frame the board is
// full and at rest, until the game is over and its ending has run. Every frame's score change
// must be what that frame's new labels show.
PlayedGame PlayWholeGame() {
  PlayedGame played;
  game_harness::Options options;
  options.start_game = false;
  options.frame_seconds = 0.05f;
  GameHarness harness(options);
  EXPECT_TRUE(harness.Ready()) << harness.Error();
  if (!harness.Ready()) return played;
  auto store = std::make_unique<MemoryStore>();
  MemoryStore* memory = store.get();
  PlayerProfile profile(std::move(store));
  harness.Context().profile = &profile;
  harness.StartGame(kModeZizidiVazi);
  harness.SetTracing(true);

  constexpr int kMaxFrames = 200000;
  std::set<const FloatingLabel*> seen;
  WholeGame counted;  // the record counts the moves
  for (int frame = 0; frame < kMaxFrames && !harness.Game().IsEndSequenceFinished(); ++frame) {
    SwapFirstLine(harness, frame, counted);
    const int32_t before = harness.Game().Record().score;
    harness.Frame();
    int64_t shown = 0;
    std::set<const FloatingLabel*> now;
    for (const auto& label : harness.View().Effects().Labels().Labels()) {
      now.insert(label.get());
      if (seen.count(label.get()) == 0) shown += std::atoll(NarrowString(label->Text()).c_str());
    }
    seen = std::move(now);
    EXPECT_EQ(harness.Game().Record().score - before, shown) << "frame " << frame;
    played.label_sum += shown;
  }
  EXPECT_TRUE(harness.Game().IsEndSequenceFinished()) << "the game did not end";
  played.score = harness.Game().Record().score;
  played.moves = harness.Game().Record().moves;
  played.trace = harness.Trace();
  PlayerProfile reloaded(std::make_unique<MemoryStore>(*memory));
  if (reloaded.Load()) played.stored_high_score = reloaded.GetScore(kModeZizidiVazi);
  harness.Context().profile = nullptr;
  return played;
}

TEST(WholeGame, AFirstHintPlayerPlaysMode1ToItsEndTheSameWayTwice) {
  const PlayedGame first = PlayWholeGame();
  EXPECT_GT(first.moves, 0);
  EXPECT_GT(first.score, 0);
  EXPECT_EQ(first.label_sum, first.score);
  EXPECT_EQ(first.stored_high_score, first.score) << "kept across a save and load";
  const PlayedGame second = PlayWholeGame();
  EXPECT_EQ(second.score, first.score);
  EXPECT_EQ(second.moves, first.moves);
  ASSERT_EQ(second.trace.size(), first.trace.size());
  EXPECT_TRUE(second.trace == first.trace);
  std::printf("whole game: %d moves, score %d, %zu frames\n", first.moves, first.score,
              first.trace.size());
}

}  // namespace
}  // namespace VeltraQuorn
