// What the view shows and sounds of the board actions: falls and compaction, mode 6's gravity
// steps, removals, labels and the mode sounds. Over the content pack.

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/audio_device.h"
#include "core/game_random.h"
#include "definitions/game_definitions.h"
#include "game/board_actions.h"
#include "game/board_actions_fixture.h"
#include "game/jewel_board.h"
#include "game/labels.h"
#include "game/mode_states.h"
#include "game/special.h"
#include "gameview/board_view.h"
#include "scene/scene.h"
#include "support/shown_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace actions_testing;

// The cases that also check what the view shows or the sounds played: over the pack.
class ActionsViewTest : public game_harness::ShownFixture<ActionsTest> {
 protected:
  JewelView* ViewOf(uint32_t id) { return shown_.View().Jewel(id); }
  const FloatingLabels& Labels() { return shown_.View().Effects().Labels(); }
};

TEST_F(ActionsViewTest, AFallingJewelPlaysItsFallAndACompactedOneStandsOnItsNewRow) {
  Start(kModeZizidiVazi, BottomRows({"CE......", "BD......", "........", "A......."}));
  const uint32_t d = At(2, 1)->id;
  DropJewels(Board());
  EXPECT_EQ(ViewOf(d)->Playing(), Motion::kCascade2);

  harness_.SetBoard(BottomRows({"C.......", "........", "B.......", "........", "A......."}));
  CompactColumns(Board());
  FinishAllMoves();
  EXPECT_FLOAT_EQ(ViewOf(At(2, 0)->id)->Position().z, 2.0f);
}

TEST_F(ActionsViewTest, Mode6GravityMovesAStackTogetherOneCellAStep) {
  // B, C and D stand in a row over a gap, the way gravity pulls; E E is a cluster at rest, so the
  // game waits for the player.
  struct Case {
    Gravity gravity;
    std::vector<std::string> rows;
    std::vector<Cell> stack;  // B, C, D
    Cell step;
  };
  const Case cases[] = {
      {kGravityDown,
       {"........", "........", "........", "D.......", "C.......", "B.......", "........",
        "A.....EE"},
       {{2, 0}, {3, 0}, {4, 0}},
       {-1, 0}},
      {kGravityUp,
       {"A.....EE", "........", "B.......", "C.......", "D.......", "........", "........",
        "........"},
       {{5, 0}, {4, 0}, {3, 0}},
       {1, 0}},
      {kGravityLeft,
       {".......E", ".......E", "........", "........", "........", "........", "........",
        "...DCB.A"},
       {{0, 5}, {0, 4}, {0, 3}},
       {0, 1}},
      {kGravityRight,
       {"E.......", "E.......", "........", "........", "........", "........", "........",
        "A.BCD..."},
       {{0, 2}, {0, 3}, {0, 4}},
       {0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gravity);
    Start(kModeGravitySwitch, c.rows);
    ASSERT_TRUE(harness_.RunUntil(
        [&] { return harness_.Game().CurrentStateName() != state_names::kM6Generate; }));
    Board().gravity = c.gravity;
    std::vector<uint32_t> ids;
    for (const Cell& cell : c.stack) ids.push_back(At(cell.row, cell.column)->id);
    StepGravity(Board());
    FinishAllMoves();
    // The player sees the whole stack one cell further, not its front jewel alone.
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(i);
      const Math::Vec3 shown = ViewOf(ids[i])->Position();
      EXPECT_FLOAT_EQ(shown.x, static_cast<float>(c.stack[i].column + c.step.column));
      EXPECT_FLOAT_EQ(shown.z, static_cast<float>(c.stack[i].row + c.step.row));
    }
  }
}

TEST_F(ActionsViewTest, StepsDownAndSidewaysMoveWholeColumnsInOneCall) {
  // A column above a gap drops one row together.
  Start(kModeRorodozAruz, BottomRows({"D.......", "C.......", "B.......", "........", "A......."}));
  StepDown(Board());
  EXPECT_EQ(harness_.BoardText().substr(36), "D......./C......./B......./A.......");
  EXPECT_EQ(MotionAt(1, 0), Motion::kGoUp);
  JewelView* view = ViewOf(At(1, 0)->id);
  EXPECT_FALSE(view->Effect(JewelView::kDefaultEffect)->enabled) << "hidden during the move";
  FinishAllMoves();
  EXPECT_TRUE(view->Effect(JewelView::kDefaultEffect)->enabled);

  // Columns 3 and 4 empty: one call moves every other column one step toward the middle.
  std::vector<std::string> full(8, "ABC..ABC");
  Start(kModeClearingClusters, full);
  EXPECT_TRUE(CloseEmptyColumns(Board()));
  const std::string row = ".ABCABC.";
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += row + (i < 7 ? "/" : "");
  EXPECT_EQ(harness_.BoardText(), expected);
  EXPECT_EQ(MotionAt(0, 4), Motion::kGoLeft);
  EXPECT_EQ(MotionAt(0, 3), Motion::kGoRight);
  EXPECT_FALSE(CloseEmptyColumns(Board()));
  FinishAllMoves();
  EXPECT_FALSE(CloseEmptyColumns(Board()));
  EXPECT_FLOAT_EQ(ViewOf(At(0, 4)->id)->Position().x, 4.0f);
}

TEST_F(ActionsViewTest, RemovalSendsJewelsToTheirEndAndClearsTheSelection) {
  Start(kModeZizidiVazi, BottomRows({"ABA.....", "AAA....."}));
  Board().Select({0, 1});
  ASSERT_TRUE(FindMatches(Board(), false));
  RemoveMatches(Board(), true);
  EXPECT_FALSE(Board().Selected().has_value());
  EXPECT_EQ(At(0, 1), nullptr);
  EXPECT_TRUE(Board().Matches().empty());
  // What shows of them plays on until their removal ends.
  const auto& dying = shown_.View().Dying();
  ASSERT_EQ(dying.size(), 3u);
  const JewelView& shown = *dying[1];
  EXPECT_EQ(shown.Playing(), Motion::kDisappear);
  EXPECT_FALSE(shown.GetModelNode()->pickable);
  EXPECT_TRUE(shown.Effect(JewelView::kRemovalEffect));
  EXPECT_FALSE(shown.Effect(JewelView::kDefaultEffect));
  EXPECT_FALSE(shown.Effect(JewelView::kSelectionEffect)) << "the selection went with it";
  ASSERT_TRUE(harness_.RunUntil([&] { return shown_.View().Dying().empty(); }));

  // The ending's steps: one resting jewel spins up, one spinning jewel vanishes in its cell.
  SpinRandomIdle(Board());
  std::optional<Cell> spinning;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (At(row, column) != nullptr && At(row, column)->Idle() &&
          At(row, column)->motion.Speed() > 0.0f)
        spinning = Cell{row, column};
    }
  }
  ASSERT_TRUE(spinning.has_value());
  const uint32_t id = At(spinning->row, spinning->column)->id;
  DisappearRandomSpinner(Board());
  EXPECT_EQ(MotionAt(spinning->row, spinning->column), Motion::kDisappear);
  EXPECT_EQ(At(spinning->row, spinning->column)->id, id) << "it vanishes in its cell";
  EXPECT_EQ(ViewOf(id)->Playing(), Motion::kDisappear);
  ASSERT_TRUE(harness_.RunUntil([&] {
    ReapVanishedCells(Board());
    return At(spinning->row, spinning->column) == nullptr;
  }));
  EXPECT_EQ(ViewOf(id), nullptr) << "gone from the picture too";
}

TEST_F(ActionsViewTest, LabelsAgeOnTheBoardAndPreviewsGoOnRequest) {
  Start(kModeClearingClusters, {});
  ShowScoreLabel(1, 250, Board(), {1, 0, 2}, false);
  ShowScoreLabel(3, 20000, Board(), {1, 0, 2}, true);
  ShowClusterPreviewLabel(2, 500, Board(), {3, 0, 3});
  ShowCountdownLabel(Board(), {0, 0, 0}, 0.05f);
  ASSERT_EQ(Labels().Labels().size(), 4u);
  EXPECT_EQ(Labels().Labels()[0]->Text(), u"250");
  EXPECT_EQ(Labels().Labels()[1]->Text(), u"3x20000");
  EXPECT_FLOAT_EQ(Labels().Labels()[1]->Position().y, 1.0f) << "raised";
  EXPECT_EQ(Labels().Labels()[2]->Kind(), kLabelClusterPreview);
  EXPECT_EQ(Labels().Labels()[3]->Text(), u"");
  harness_.Frames(4);
  EXPECT_EQ(Labels().Labels().size(), 3u) << "the countdown ran out";
  RemovePreviewLabels(Board());
  EXPECT_EQ(Labels().Labels().size(), 2u);
}

TEST_F(ActionsViewTest, ModeSoundsPlayAndTheLandingAndBlockedSoundsDoNotPileUp) {
  harness_.StartGame(kModeZizidiVazi);
  harness_.Frame();
  // The generate state announces the game through the sound-event player.
  EXPECT_TRUE(shown_.IsModeSoundPlaying(93));
  EXPECT_TRUE(shown_.IsModeSoundPlaying(95));
  harness_.Frames(240);
  Audio::AudioDevice& device = *shown_.SoundDevice();
  EXPECT_FALSE(shown_.IsModeSoundPlaying(93)) << "the opening sounds have ended";
  ASSERT_EQ(device.SourceCount(), 0u);

  // Landing: a second jewel landing while the sound still plays adds nothing. No frame passes,
  // so the first landing's sound still plays when the second lands two steps later.
  harness_.SetBoard(BottomRows({"AB......", "........"}));
  Board().MoveJewel({1, 0}, {0, 0}, false, false, false);
  Board().AdvanceMotions(1.0f / 60.0f);
  Board().AdvanceMotions(1.0f / 60.0f);
  Board().MoveJewel({1, 1}, {0, 1}, false, false, false);
  for (int step = 0; step < 600 && !At(0, 1)->motion.Finished(); ++step) {
    Board().AdvanceMotions(1.0f / 60.0f);
    if (At(0, 0)->motion.Finished()) {
      EXPECT_EQ(device.SourceCount(), 1u) << "the first landing";
    }
  }
  ASSERT_TRUE(At(0, 1)->motion.Finished());
  EXPECT_EQ(device.SourceCount(), 1u);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(104));

  // Compaction sounds from both sides.
  std::vector<std::string> full(8, "ABC..ABC");
  harness_.SetBoard(full);
  EXPECT_TRUE(CloseEmptyColumns(Board()));
  EXPECT_TRUE(shown_.IsModeSoundPlaying(102));
  EXPECT_TRUE(shown_.IsModeSoundPlaying(103));
}

TEST_F(ActionsViewTest, AWalledInWalkerSoundsBlockedOnceNotEveryFrame) {
  Start(kModeZuzide, BottomRows({".B......", "B.B.....", ".B......", "........", "A......."}));
  harness_.Frames(240);
  Audio::AudioDevice& device = *shown_.SoundDevice();
  const size_t before = device.SourceCount();
  Board().Edit({0, 0})->has_target = true;
  Board().Edit({0, 0})->target = {3, 1};
  WalkToTargets(Board());
  EXPECT_TRUE(shown_.IsModeSoundPlaying(109));
  EXPECT_EQ(device.SourceCount(), before + 1);
  WalkToTargets(Board());
  WalkToTargets(Board());
  EXPECT_EQ(device.SourceCount(), before + 1);
}
}  // namespace
}  // namespace VeltraQuorn
