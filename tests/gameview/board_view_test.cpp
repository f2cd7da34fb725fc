// What the jewels' view shows of the board: a jewel without a model, the selection, swaps, move
// and fall motions against their clips, landing sounds, the waits on running motions, growing
// jewels and the hint sparkle. Over the content pack.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/game_random.h"
#include "definitions/game_definitions.h"
#include "game/board_actions.h"
#include "game/board_fixture.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/mode_states.h"
#include "game/special.h"
#include "gameview/board_view.h"
#include "graphics/animation_clips.h"
#include "scene/scene.h"
#include "support/shown_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace board_testing;

// The board's cases that also check what the jewels' view shows, or read the clip table: over the
// pack.
class BoardViewTest : public game_harness::ShownFixture<BoardTest> {
 protected:
  // How the view shows a jewel.
  JewelView* ViewOf(uint32_t id) { return shown_.View().Jewel(id); }
  JewelView* ViewAt(int32_t row, int32_t column) { return shown_.View().JewelAt(row, column); }
};

TEST_F(BoardViewTest, AJewelWithoutAModelPlaysByTheRulesShowsNothingAndGoesAtOnceWhenRemoved) {
  Start(kModeZizidiVazi, BottomRows({"A......."}));
  // Kinds outside the definitions have no model; -1 is the kind of a game without kinds.
  for (int32_t kind : {-1, 999}) {
    SCOPED_TRACE(kind);
    // PlaceNewJewel takes the column before the row, the reverse of Cell and At: the jewel placed
    // with 3, 0 is read back as At(0, 3). The last argument true starts it in kAppear.
    const uint32_t id = Board().PlaceNewJewel(3, 0, kind, true);
    ASSERT_NE(id, 0u);
    JewelView* view = ViewOf(id);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->GetModelNode());
    // The rules play it all the same: it grows in and moves in game time.
    EXPECT_EQ(MotionAt(0, 3), Motion::kAppear);
    ASSERT_TRUE(harness_.RunUntil([&] { return At(0, 3)->motion.Finished(); }));
    // A finished appear motion stays on the jewel until FinishAppear puts it to rest, so this call
    // comes before the jewel is selected and moved.
    FinishAppear(Board(), true);
    Board().ToggleSelection({0, 3});
    // The jewel is selected when it moves, so the selection, the sideways step and the sparkle
    // below all have to work on a view that has no model node to hang them on.
    Board().MoveJewel({0, 3}, {0, 4}, true, true, false);
    EXPECT_EQ(At(0, 4)->id, id);
    Board().ShowEffect({0, 4}, JewelEffect::kSparkle, true);
    FinishMoves(Board(), false, true, true);
    // The match is written by hand, one group holding one cell, because a lone jewel would not be
    // found as a match. Its removal also leaves cell {0, 4} empty for the second kind's pass
    // through the loop.
    Board().Matches() = {{{0, 4}}};
    RemoveMatches(Board(), true);
    harness_.Frame();
    // A jewel with a model stays in Dying until its removal motion ends; this one has nothing to
    // play out, so no entry may remain.
    EXPECT_TRUE(shown_.View().Dying().empty());
  }
}

TEST_F(BoardViewTest, OneCallMovesTheSelectionAndWhatShowsOfIt) {
  Start(kModeZizidiVazi, BottomRows({"ABC....."}));
  // The view is dereferenced without a null check, so the column must hold a jewel in row 0: here
  // columns 0 to 2.
  auto shows = [&](int32_t column) {
    return ViewAt(0, column)->Effect(JewelView::kSelectionEffect) != nullptr;
  };
  Board().Select({0, 0});
  EXPECT_EQ(Board().Selected(), (Cell{0, 0}));
  EXPECT_TRUE(shows(0));
  Board().Select({0, 2});
  EXPECT_EQ(Board().Selected(), (Cell{0, 2}));
  EXPECT_FALSE(shows(0)) << "the selection left it";
  EXPECT_TRUE(shows(2));
  Board().Select({0, 2});
  EXPECT_TRUE(shows(2)) << "selecting it again changes nothing";
  Board().Deselect();
  EXPECT_FALSE(Board().Selected().has_value());
  EXPECT_FALSE(shows(2));
  // Swapped with the selected jewel, both show the selection on their way and none stays
  // selected; it goes once they arrive.
  Board().Select({0, 0});
  // No frame has run between the swap and the checks after it, so they see the selection dropped
  // from the board while both jewels still show its effect.
  ASSERT_TRUE(Board().SwapWithSelected({0, 1}));
  EXPECT_FALSE(Board().Selected().has_value());
  EXPECT_TRUE(shows(0) && shows(1));
  Settle();
  EXPECT_FALSE(shows(0) || shows(1));
}

TEST_F(BoardViewTest, ASwapMovesBothJewelsAndTheCellsFollow) {
  struct Case {
    Cell a, b;
    Motion a_motion;
    Motion b_motion;
  };
  // Rows count from the bottom of the board, yet the Down motions raise the row and the Up motions
  // lower it: from {3, 4} to {4, 4} is kMoveDown. Each swap is also played with its cells
  // exchanged, so that either jewel may be the first argument.
  const Case cases[] = {
      {{3, 4}, {3, 5}, Motion::kMoveRight, Motion::kMoveLeft},
      {{3, 5}, {3, 4}, Motion::kMoveLeft, Motion::kMoveRight},
      {{3, 4}, {4, 4}, Motion::kMoveDown, Motion::kMoveUp},
      {{4, 4}, {3, 4}, Motion::kMoveUp, Motion::kMoveDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(MotionName(c.a_motion));
    Start(kModeZizidiVazi, kFullBoard);
    // The ids are read before the swap because the cells change owners at once; afterwards the
    // cell c.a already holds jewel b.
    const uint32_t a = At(c.a.row, c.a.column)->id;
    const uint32_t b = At(c.b.row, c.b.column)->id;
    ASSERT_TRUE(Board().SwapJewels(c.a, c.b));
    EXPECT_EQ(At(c.b.row, c.b.column)->id, a);
    EXPECT_EQ(At(c.a.row, c.a.column)->id, b);
    // Motions are looked up by the new cell. In the first case jewel a has gone from column 4 to
    // column 5, so its kMoveRight is found at {3, 5}.
    EXPECT_EQ(MotionAt(c.b.row, c.b.column), c.a_motion);
    EXPECT_EQ(MotionAt(c.a.row, c.a.column), c.b_motion);
    EXPECT_EQ(ViewOf(a)->Playing(), c.a_motion);
    EXPECT_TRUE(At(c.a.row, c.a.column)->swapped && At(c.b.row, c.b.column)->swapped);
    EXPECT_TRUE(Cells().AnySwapMoving());
    // The model stays where it was placed until the clip has run; then it takes the step.
    EXPECT_FLOAT_EQ(ViewOf(a)->Position().x, static_cast<float>(c.a.column));
    ASSERT_TRUE(harness_.RunUntil([&] {
      return At(c.a.row, c.a.column)->motion.Finished() &&
             At(c.b.row, c.b.column)->motion.Finished();
    }));
    // The model takes its step here, not as the clip runs: in the first case x is 4 until the swap
    // is finished and 5 afterwards, while z stays 3. x is the column and z the row.
    FinishMoves(Board(), true, false, true);
    EXPECT_FLOAT_EQ(ViewOf(a)->Position().x, static_cast<float>(c.b.column));
    EXPECT_FLOAT_EQ(ViewOf(a)->Position().z, static_cast<float>(c.b.row));
    EXPECT_FLOAT_EQ(ViewOf(b)->Position().x, static_cast<float>(c.a.column));
    EXPECT_FLOAT_EQ(ViewOf(b)->Position().z, static_cast<float>(c.a.row));
    EXPECT_TRUE(Cells().AllIdle());
    // kRotate is also the motion of a jewel at rest, so finding it here means that the swap clip
    // has been replaced.
    EXPECT_EQ(ViewOf(a)->Playing(), Motion::kRotate);
  }
}

TEST_F(BoardViewTest, EachMoveAndFallMotionStandsForItsDisplacement) {
  struct Case {
    Cell to;
    bool direction_clip;
    bool go_clip;
    Motion motion;
  };
  // All steps start from row 3, column 4. With direction_clip set, go_clip chooses the kGo motion
  // over the kMove one; with neither, a step to a lower row is a fall named by its length, so row
  // 3 to row 0 gives kCascade3.
  const Case cases[] = {
      {{3, 5}, true, false, Motion::kMoveRight}, {{3, 5}, true, true, Motion::kGoRight},
      {{3, 3}, true, false, Motion::kMoveLeft},  {{3, 3}, true, true, Motion::kGoLeft},
      {{4, 4}, true, false, Motion::kMoveDown},  {{2, 4}, true, true, Motion::kGoUp},
      {{2, 4}, false, false, Motion::kCascade1}, {{0, 4}, false, false, Motion::kCascade3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(MotionName(c.motion));
    Start(kModeZizidiVazi, {});
    const uint32_t id = Board().PlaceNewJewel(4, 3, harness_.LetterKind('A'), false);
    Board().MoveJewel({3, 4}, c.to, c.direction_clip, false, c.go_clip);
    ASSERT_NE(At(c.to.row, c.to.column), nullptr) << "the cell is taken at once";
    EXPECT_EQ(At(c.to.row, c.to.column)->id, id);
    EXPECT_EQ(MotionAt(c.to.row, c.to.column), c.motion);
    EXPECT_EQ(ViewOf(id)->Playing(), c.motion);
    const MotionStep d = MotionDisplacement(c.motion);
    // The displacement is the target minus the start: for {3, 5} it is 5 - 4 = 1 column and 3 - 3
    // = 0 rows.
    EXPECT_EQ(d.columns, c.to.column - 4);
    EXPECT_EQ(d.rows, c.to.row - 3);
  }
  // A fall of four from row 6 to row 2; a step without a clip (two cells sideways) puts the
  // jewel there at rest at once.
  Start(kModeZizidiVazi, {});
  Board().PlaceNewJewel(0, 6, harness_.LetterKind('A'), false);
  Board().MoveJewel({6, 0}, {2, 0}, false, false, false);
  EXPECT_EQ(MotionAt(2, 0), Motion::kCascade4);
  const uint32_t jumper = Board().PlaceNewJewel(1, 1, harness_.LetterKind('A'), false);
  Board().MoveJewel({1, 1}, {1, 3}, true, false, false);
  EXPECT_TRUE(At(1, 3)->Idle() && At(1, 3)->motion.Speed() == 0.0f);
  EXPECT_FLOAT_EQ(ViewOf(jumper)->Position().x, 3.0f);
  // MotionForStep takes columns first, then rows, and a fall has negative rows. Eight rows allow a
  // fall of at most seven, from row 7 to row 0, so a step of -8 has no clip.
  EXPECT_EQ(MotionForStep({0, -8}, false, false), Motion::kNone) << "no fall of 8";
  EXPECT_EQ(MotionForStep({0, -7}, false, false), Motion::kCascade7);
  EXPECT_FLOAT_EQ(harness_.Context().motions.Clip(Motion::kCascade7).speed, 1.5f)
      << "animations.xml's speed";
}

TEST_F(BoardViewTest, TheRulesSeeEveryMotionAtTheFrameThePictureShows) {
  Start(kModeZizidiVazi, BottomRows({"A.......", "........", "........", "........"}));
  const uint32_t id = At(3, 0)->id;
  const auto& node = ViewOf(id)->GetModelNode();
  ASSERT_TRUE(node);
  // The cell is looked up by id on each use, since the moves below change where the jewel stands
  // while the id stays the same.
  auto cell = [&] { return *Board().FindJewel(id); };
  // The starts run in this order on one jewel, and the order matters: the fourth brings it to {0,
  // 0}, from where the fifth makes its one-column step to {0, 1}.
  const std::function<void()> starts[] = {
      [&] { Board().Play(cell(), Motion::kAppear, false, false); },
      [&] { Board().Play(cell(), Motion::kRotate, true, false); },
      [&] { Board().Play(cell(), Motion::kShake, false, true); },
      [&] {
        Board().MoveJewel(cell(), {0, 0}, false, false, false);
      },
      [&] {
        Board().MoveJewel(cell(), {0, 1}, true, false, true);
      },
  };
  for (size_t i = 0; i < std::size(starts); ++i) {
    SCOPED_TRACE(i);
    starts[i]();
    for (int frame = 0; frame < 90; ++frame) {
      harness_.Frame();
      // The scene moved the node after the game's frame; the rules' clock must say the same.
      const MotionClock& clock = Cells().At(cell()).motion;
      // The clock and the scene node advance separately, so name and frame are compared after
      // every frame. The frame is compared exactly, without a tolerance, so both have to add up
      // their time in the same way.
      ASSERT_EQ(MotionName(clock.Current()), node->clip_name) << frame;
      ASSERT_EQ(clock.Frame(), node->frame) << frame;
      // clip_end is one past the last frame, so a clip played once stops at clip_end - 1: with a
      // clip_end of 20 it would finish on frame 19.
      ASSERT_EQ(clock.Finished(), node->play_mode == kPlayOnce &&
                                      node->frame == static_cast<float>(node->clip_end) - 1.0f)
          << frame;
      // A resting kRotate has speed 0 and would not reach an end, so it leaves the loop as a
      // finished clip does; 90 frames is the limit for the rest.
      if (clock.Finished() || (clock.Current() == Motion::kRotate && clock.Speed() == 0.0f)) break;
    }
  }
}

TEST_F(BoardViewTest, EveryFallIsHeardLandingInTheStepThatPassesItsClipsEventFrame) {
  const auto clips = shown_.Painter().Assets().GetJewelClips();
  ASSERT_TRUE(clips);
  const MotionTimings& timings = shown_.Painter().Assets().Motions();
  for (int32_t rows = 1; rows <= kMaxFallRows; ++rows) {
    SCOPED_TRACE(rows);
    const Graphics::AnimationClip* clip = clips->Find("cascade" + std::to_string(rows));
    ASSERT_NE(clip, nullptr);
    ASSERT_GE(clip->event_frame, clip->first);
    MotionClock clock;
    // A bare clock is stepped here, with no board or game behind it, so what is tested is the
    // timing table against the clip's own event frame.
    clock.Start(FallMotion(rows), false, timings);
    int landings = 0;
    while (!clock.Finished()) {
      const float before = clock.Frame();
      // Step returns true for the one step that crosses the event frame, reaching it included.
      // With an event frame of 12, a step from 11.5 to 12 would land, and the next one would not.
      if (clock.Step(1.0f / 60.0f, timings)) {
        ++landings;
        EXPECT_LT(before, static_cast<float>(clip->event_frame));
        EXPECT_GE(clock.Frame(), static_cast<float>(clip->event_frame));
      }
    }
    EXPECT_EQ(landings, 1);
    EXPECT_FALSE(clock.Step(1.0f / 60.0f, timings)) << "a finished fall lands no more";
  }
}

TEST_F(BoardViewTest, WaitsSeeRunningMotions) {
  Start(kModeZizidiVazi, {});
  Board().FillEmpty();
  EXPECT_TRUE(Cells().AnyRunning(Motion::kAppear));
  EXPECT_TRUE(Cells().Any(Motion::kAppear));
  ASSERT_TRUE(harness_.RunUntil([&] { return !Cells().AnyRunning(Motion::kAppear); }));
  // Finished appear motions are still theirs, but nothing waits on them.
  EXPECT_TRUE(Cells().Any(Motion::kAppear));
  // Finishing a motion does not make a jewel idle; FinishAppear does. It returns true when it had
  // something to put to rest, which is why the second call returns false.
  EXPECT_FALSE(Cells().AllIdle());
  EXPECT_TRUE(FinishAppear(Board(), true));
  EXPECT_TRUE(Cells().AllIdle());
  EXPECT_FALSE(FinishAppear(Board(), true));

  const uint32_t id = At(5, 2)->id;
  // Rows 3 and 4 of column 2 are emptied, so the jewel of row 5 falls two rows to row 3 and plays
  // kCascade2.
  Board().Matches() = {{{4, 2}}, {{3, 2}}};
  RemoveMatches(Board(), false);
  DropJewels(Board());
  EXPECT_EQ(MotionAt(3, 2), Motion::kCascade2);
  EXPECT_EQ(At(3, 2)->id, id);
  EXPECT_TRUE(Cells().AnyRunning(Motion::kCascade2));
  EXPECT_TRUE(Cells().AnyFalling());
  // The wait asks about every fall length in turn and ends when none is still running.
  // FinishCascades then puts the jewels to rest on their new rows.
  ASSERT_TRUE(harness_.RunUntil([&] {
    for (int32_t rows = 1; rows <= kMaxFallRows; ++rows) {
      if (Cells().AnyRunning(FallMotion(rows))) return false;
    }
    return true;
  }));
  FinishCascades(Board());
  EXPECT_FLOAT_EQ(ViewOf(id)->Position().z, 3.0f);
  EXPECT_FALSE(Cells().AnyFalling());
}

TEST_F(BoardViewTest, SelectingAnAppearingJewelKeepsItGrowingWithTheSelectionEffect) {
  Start(kModeZizidiVazi, {});
  const uint32_t id = Board().PlaceNewJewel(3, 3, harness_.LetterKind('A'), true);
  // Selecting adds the effect and leaves the growing motion alone, but deselecting below puts the
  // jewel at rest at once, although no frame has run to finish its growth.
  Board().ToggleSelection({3, 3});
  EXPECT_TRUE(At(3, 3)->selected);
  EXPECT_EQ(MotionAt(3, 3), Motion::kAppear);
  EXPECT_EQ(ViewOf(id)->Playing(), Motion::kAppear);
  EXPECT_TRUE(ViewOf(id)->Effect(JewelView::kSelectionEffect));
  Board().ToggleSelection({3, 3});
  EXPECT_FALSE(ViewOf(id)->Effect(JewelView::kSelectionEffect));
  EXPECT_TRUE(At(3, 3)->Idle() && At(3, 3)->motion.Speed() == 0.0f);
  // Starting an effect again replaces the slot's node in the scene rather than adding one.
  const size_t children = shown_.Painter().GetRoot()->Children().size();
  Board().ShowEffect({3, 3}, JewelEffect::kSparkle, true);
  Board().ShowEffect({3, 3}, JewelEffect::kSparkle, true);
  EXPECT_EQ(shown_.Painter().GetRoot()->Children().size(), children + 1);
}

// The first string is the top row and the last is row 0. The B at row 0, column 4 belongs in row
// 1, where columns 5 and 6 already hold B, so swapping it up makes three.
TEST_F(BoardViewTest, TheHintSparkleShowsOnlyOnAFullRestingBoardWithoutACombo) {
  // One possible move: the B of row 0 column 4 goes up into the row of Bs.
  const std::vector<std::string> rows = {"GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC",
                                         "ABGEDFAE", "CCFACGFD", "EABFABBC", "DAADBGGF"};
  auto sparkles = [&] {
    // Empty cells have no view, so the count checks for null before it asks for the effect.
    int count = 0;
    for (int32_t row = 0; row < kBoardSize; ++row)
      for (int32_t column = 0; column < kBoardSize; ++column)
        count +=
            ViewAt(row, column) != nullptr && ViewAt(row, column)->Effect(JewelView::kSparkleEffect)
                ? 1
                : 0;
    return count;
  };
  std::vector<std::string> gap = rows;
  // The gap is the top right corner, row 7 and column 7, so no jewel stands above it that could
  // fall in.
  gap[0][7] = '.';
  Start(kModeZizidiVazi, gap);
  // The short timer is set once for the whole test. Four frames are enough after the combo ends,
  // so neither the gap nor the combo may start a new long wait.
  Board().Hints().SetTimer(0.05f);
  harness_.Frames(10);
  EXPECT_EQ(sparkles(), 0) << "a board with a gap";
  harness_.SetBoard(rows);
  harness_.Game().Record().combo_multiplier = 2;
  harness_.Frames(10);
  EXPECT_EQ(sparkles(), 0) << "a combo runs";
  harness_.Game().Record().combo_multiplier = 1;
  harness_.Frames(4);
  EXPECT_EQ(sparkles(), 1);
  EXPECT_TRUE(ViewAt(0, 4)->Effect(JewelView::kSparkleEffect));
  // The hint remembers the jewel by its id, not by its cell.
  EXPECT_EQ(Board().Hints().Shown(), At(0, 4)->id);
  // The next sparkle waits between RandomParticleMinInterval and ...MaxInterval.
  EXPECT_GE(Board().Hints().Timer(), 4.0f - 0.1f);
  // The lower bound allows 0.1 seconds for the frames counted down since the sparkle began; the
  // upper bound needs no such allowance, because the timer runs downward.
  EXPECT_LE(Board().Hints().Timer(), 9.0f);
}
}  // namespace
}  // namespace VeltraQuorn
