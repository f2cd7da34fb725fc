// What the view shows and sounds of the specials: each shape's clear and score, rolling
// specials, squares, lines, patterns, falling bombs and blasts, and the side boards. Over the
// content pack.

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "core/game_random.h"
#include "core/resource_paths.h"
#include "game/falling_bomb.h"
#include "game/jewel_game.h"
#include "game/side_boards.h"
#include "game/special.h"
#include "game/special_checks.h"
#include "game/specials_fixture.h"
#include "gameview/board_view.h"
#include "scene/scene.h"
#include "scoring_view_fixture.h"
#include "support/recording_particle_layer.h"

namespace VeltraQuorn {
namespace {

using namespace specials_testing;

// The cases that also check what the player sees or hears: over the pack.
class SpecialsViewTest : public scoring_testing::ScoringShown<SpecialsTest> {
 protected:
  // Looks the side boards up through the shown view on every call, so the tests hold no reference
  // to them.
  SideBoardView& Sides() { return shown_.View().SideBoards(); }
};

// --- clearing shapes ----------------------------------------------------------------------------

TEST_F(SpecialsViewTest, EachShapeClearsItsCellsAndScoresTheModesBase) {
  // One shape fired from one cell. `at` is {row, column}, and the score expected is base * cleared
  // * cleared: row and column in mode 4 give 25 * 14 * 14 = 4900.
  struct Case {
    const char* what;
    int32_t mode;
    int32_t kind;
    Cell at;
    // The eight rows as the board text gives them, row 7 first and row 0 last. A special at row 2
    // therefore empties the sixth string.
    std::vector<std::string> after;
    // Jewels removed, without the special's own cell, which also reads as '.'. Row and column
    // cover 15 cells, so 14 count. The blast empties 21 cells and counts 20: it reaches (1, 2)
    // from (3, 3), about 2.24 away, but not (1, 1), about 2.83 away.
    int32_t cleared;
    int32_t base;
  };
  const Case cases[] = {
      {"row and column, mode 4",
       kModeZuzide,
       1,
       {2, 5},
       {"AAAAA.AA", "AAAAA.AA", "AAAAA.AA", "AAAAA.AA", "AAAAA.AA", "........", "AAAAA.AA",
        "AAAAA.AA"},
       14,
       25},
      {"diagonals to every edge, mode 5",
       kModePathfinder,
       2,
       {2, 5},
       {".AAAAAAA", "A.AAAAAA", "AA.AAAAA", "AAA.AAA.", "AAAA.A.A", "AAAAA.AA", "AAAA.A.A",
        "AAA.AAA."},
       11,
       200},
      {"diagonals from a corner: one way only",
       kModeZuzide,
       2,
       {0, 0},
       {"AAAAAAA.", "AAAAAA.A", "AAAAA.AA", "AAAA.AAA", "AAA.AAAA", "AA.AAAAA", "A.AAAAAA",
        ".AAAAAAA"},
       7,
       25},
      {"blast of a fresh special: the widest range",
       kModeZuzide,
       0,
       {3, 3},
       {"AAAAAAAA", "AAAAAAAA", "AA...AAA", "A.....AA", "A.....AA", "A.....AA", "AA...AAA",
        "AAAAAAAA"},
       20,
       25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The special's cell is left out of the fill, so no jewel shares it and the count stays one
    // below the number of cells covered.
    Start(c.mode, Filled('A', {c.at}));
    Special* special = PutSpecial(c.at.row, c.at.column, c.kind);
    const int32_t before = Record().score;
    // The argument order turns round here: PutSpecial takes row then column, TriggerSpecial column
    // then row. The cases at (2, 5) would fail if the two were mixed up; those at (0, 0) and (3,
    // 3) could not tell.
    TriggerSpecial(Game(), c.at.column, c.at.row);
    EXPECT_EQ(harness_.BoardText(), Joined(c.after));
    // The count is squared, so a single cell too many or too few shows clearly: 13 instead of 14
    // would give 4225, not 4900.
    EXPECT_EQ(Record().score - before, c.base * c.cleared * c.cleared);
    // Read before any frame runs, because the board deletes a fired special in its frame and the
    // pointer would then dangle.
    EXPECT_TRUE(special->fired);
    EXPECT_TRUE(Board().Matches().empty());
    // The cleared jewels have left the board text already but live on in the view as dying pieces,
    // one for each.
    EXPECT_EQ(shown_.View().Dying().size(), static_cast<size_t>(c.cleared));
    // An assertion that stops the test, since the next check indexes the first label. However many
    // cells a shape clears, it gets one label.
    ASSERT_EQ(Labels().Labels().size(), 1u);
    // Over the special's cell, moved in from the board's edge as far as its signs need.
    EXPECT_NEAR(Labels().Labels()[0]->Position().x, static_cast<float>(c.at.column), 1.0f);
    EXPECT_TRUE(shown_.IsModeSoundPlaying(kModeSoundMatchRemoved));
  }
}

TEST_F(SpecialsViewTest, ASpecialWithNothingInReachIsUsedUpAndStillSounds) {
  Start(kModePathfinder, BottomRows({"AAAAAAAA"}));
  Special* special = PutSpecial(7, 7, 0);
  // The jewels lie on row 0, seven rows below the special, far outside the blast, so nothing is
  // cleared and no label or score may follow.
  TriggerSpecial(Game(), 7, 7);
  EXPECT_EQ(Record().score, 0);
  EXPECT_TRUE(Labels().Labels().empty());
  EXPECT_TRUE(special->fired);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(kModeSoundMatchRemoved));
  // The frame is what removes the fired special. From here on `special` must not be used, so the
  // next check asks the board by cell instead.
  harness_.Frame();
  EXPECT_EQ(Board().SpecialAt(7, 7), nullptr) << "the board deletes a fired special";
}

TEST_F(SpecialsViewTest, ARollingSpecialThatTakesAJewelSoundsItsEnd) {
  Start(kModeZuzide, BottomRows({"AB......"}));
  // Cell (0, 0) holds the A, so the rolling special has a jewel to take; the end sound is what
  // this hit must set off.
  HitRollingSpecialCell(Game(), 0, 0);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(kModeSoundRollingSpecialEnded));
}

// --- line and square checks ---------------------------------------------------------------------

TEST_F(SpecialsViewTest, SquaresGrowIntoTheirConnectedSetAndScoreOnce) {
  // `after` holds only the bottom rows, joined with '/'. `groups` is the number of connected sets
  // cleared, each of which gets one label: the eight touching A of the first case are one set,
  // although several 2 by 2 squares fit in them.
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::string after;
    size_t groups;
  };
  const Case cases[] = {
      {"two touching squares of one kind", {"BAAAAB..", "BAAAAC.."}, "B....B../B....C..", 1},
      {"a square and its tail",
       {"..A.....", "AAA.....", "AA......"},
       "......../......../........",
       1},
      {"two squares of two kinds", {"AABB....", "AABB...."}, "......../........", 2},
      {"a line is no square", {"AAAA....", "BCBC...."}, "AAAA..../BCBC....", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(kModeZuzide, BottomRows(c.before));
    // Starts above zero so that a reset can be seen: a cleared square must set it to 0, while the
    // case with only a line must leave it at 2.
    achievements_.bonus_streak = 2;
    CheckMovingMatches(Game());
    const std::string text = harness_.BoardText();
    // Compares the tail of the text, as long as the expected rows, so cases with two and three
    // rows share one check.
    EXPECT_EQ(text.substr(text.size() - c.after.size()), c.after);
    EXPECT_EQ(Labels().Labels().size(), c.groups);
    EXPECT_EQ(achievements_.bonus_streak, c.groups == 0 ? 2 : 0);
  }
}

TEST_F(SpecialsViewTest, FallingStarLinesTakeOnlySettledJewels) {
  Start(kModeRorodozAruz, BottomRows({"BBB.....", "........", "AAAC....", "CCBA...."}));
  CheckFallingStarLines(Game());
  // Each row takes nine characters with its separator, so 36 skips the top four rows. The three B
  // have an empty row beneath them and stay; the three A rest on jewels and go, leaving the C
  // beside them.
  EXPECT_EQ(harness_.BoardText().substr(36), "BBB...../......../...C..../CCBA....");
  EXPECT_EQ(Labels().Labels().size(), 1u);
}

TEST_F(SpecialsViewTest, PathfinderLinesNeedFourAndRaiseTheMultiplier) {
  Start(kModePathfinder, BottomRows({"...A....", "..A.....", ".A......", "A.BBB...", "CCCCD..."}));
  CheckPathfinderLines(Game());
  // Skips rows 7 to 5. The diagonal of four A and the row of four C go, while the three B are one
  // short and stay.
  EXPECT_EQ(harness_.BoardText().substr(27), "......../......../......../..BBB.../....D...");
  EXPECT_EQ(Labels().Labels().size(), 2u);
  // Both lines were found in one check, and the multiplier still rises by just one step: it goes
  // up per check, not per line.
  EXPECT_EQ(Record().combo_multiplier, 2);
  // The whole score serves as the gain of the first check, which holds because a started game has
  // a score of 0.
  const int32_t first = Record().score;
  // A further line of the same move scores with multiplier 2.
  harness_.SetBoard(BottomRows({"CCCC...."}));
  CheckPathfinderLines(Game());
  EXPECT_EQ(Record().score - first, first) << "one line of four at 2 = two at 1";
  EXPECT_EQ(Record().combo_multiplier, 3);

  // Jewels on their way are not counted.
  Start(kModePathfinder, BottomRows({"CCCC...."}));
  // Sets the fourth C in motion. Only three settled ones remain in the row, too few for a line, so
  // the score must stay 0.
  Board().Play({0, 3}, Motion::kMoveLeft, false, false);
  CheckPathfinderLines(Game());
  EXPECT_EQ(Record().score, 0);
}

// --- mini board ---------------------------------------------------------------------------------

TEST_F(SpecialsViewTest, APatternShowsTheKindsInPlayAtItsCells) {
  Start(kModeZuzide, {});
  // Pattern letters are places in this list, not kinds: a is 4, b is 2 and c is 6.
  harness_.Definitions().modes[kModeZuzide].jewel_kinds = {4, 2, 6};
  // Has to follow the change to the mode's list, since this call turns that list into the kinds in
  // play.
  harness_.Game().PrepareKinds();
  // A reference into the definitions, so each later assignment to it changes what the next
  // NewPattern chooses from.
  auto& patterns = harness_.Definitions().extra_combinations;
  // The first character of the nine lands at (2, 2) and the last at (0, 0). The two numbers after
  // the text are the shuffle flag and the weight of the pattern in the draw.
  patterns = {{1, "a.......b", 0, 1, 100}};
  Mini().Clear();
  Mini().NewPattern();
  EXPECT_EQ(Mini().KindAt(2, 2), 4);
  EXPECT_EQ(Mini().KindAt(0, 0), 2);
  EXPECT_EQ(Mini().CountJewels(), 2);
  ASSERT_NE(Sides().MiniJewel(2, 2), nullptr);
  EXPECT_EQ(Sides().MiniJewel(2, 2)->Kind(), 4);
  EXPECT_EQ(Sides().MiniJewel(1, 1), nullptr);
  EXPECT_FALSE(Sides().MiniJewel(2, 2)->GetModelNode()->pickable);

  // A letter beyond the kinds in play leaves its cell empty.
  patterns = {{1, ".....f..c", 0, 1, 100}};
  Mini().Clear();
  Mini().NewPattern();
  EXPECT_EQ(Mini().CountJewels(), 1);
  EXPECT_EQ(Mini().KindAt(0, 0), 6);

  // A shuffled pattern draws once to choose and once per kind in play.
  patterns = {{1, "abc......", 1, 1, 100}, {2, "a........", 1, 0, 100}};
  // Seeded right before the call so that the state afterwards tells exactly how many numbers were
  // drawn.
  harness_.Context().random.SetState(777);
  Mini().Clear();
  Mini().NewPattern();
  uint32_t expected = 777;
  // Repeats the generator's step four times: one draw to choose and three to shuffle the three
  // kinds. The uint32_t wraps at 2^32 just as the state does. A further draw anywhere in
  // NewPattern would break this check.
  for (int i = 0; i < 4; ++i) expected = expected * 214013u + 2531011u;
  EXPECT_EQ(harness_.Context().random.State(), expected);
  // The second pattern has weight 0, so the first is chosen whatever number is drawn.
  EXPECT_EQ(Mini().pattern_index, 0);
  std::map<int32_t, int32_t> kinds;
  Mini().CountKinds(kinds);
  // The shuffle decides which kind each letter stands for, so the cells are not fixed. What holds
  // in any order is that each of the three kinds appears once.
  EXPECT_EQ(kinds, (std::map<int32_t, int32_t>{{2, 1}, {4, 1}, {6, 1}}));

  // Weights that add up to nothing show the first pattern without a draw.
  patterns = {{1, "a........", 0, 0, 100}};
  harness_.Context().random.SetState(777);
  Mini().Clear();
  Mini().NewPattern();
  EXPECT_EQ(harness_.Context().random.State(), 777u);
  EXPECT_EQ(Mini().CountJewels(), 1);
}

TEST_F(SpecialsViewTest, ThePatternTimerStandsStillWhilePausedAndSideBoardsStayVisible) {
  Start(kModeZuzide, BottomRows({"AB......"}));
  // -1 means that no pattern has been chosen yet; the first one comes when the timer runs out.
  EXPECT_EQ(Mini().pattern_index, -1);
  // Short enough to run out within the four frames after the pause, so the ten paused frames would
  // surely have used it up if time had gone on.
  Mini().pattern_timer = 0.05f;
  harness_.Game().TogglePause();
  harness_.Frames(10);
  EXPECT_FLOAT_EQ(Mini().pattern_timer, 0.05f);
  harness_.Game().TogglePause();
  harness_.Frames(4);
  EXPECT_LE(Mini().pattern_timer, 0.0f);
  EXPECT_GE(Mini().pattern_index, 0);
  // Without a jewel on the mini board the loop below would check nothing and still pass.
  ASSERT_GT(Mini().CountJewels(), 0);

  harness_.Game().TogglePause();
  EXPECT_FALSE(shown_.View().JewelAt(0, 0)->GetModelNode()->enabled) << "board pieces hide";
  for (int32_t row = 0; row < MiniBoard::kSize; ++row) {
    for (int32_t column = 0; column < MiniBoard::kSize; ++column) {
      // Cells the pattern leaves empty have no view, so they are passed over.
      if (const JewelView* jewel = Sides().MiniJewel(row, column)) {
        EXPECT_TRUE(jewel->GetModelNode()->enabled);
      }
    }
  }
  harness_.Game().Shutdown();
  EXPECT_EQ(Mini().CountJewels(), 0) << "the game's shutdown clears the mini board";
}

// --- falling bombs ------------------------------------------------------------------------------

TEST_F(SpecialsViewTest, AFallingBombStepsDownAndStopsExactlyOnItsRow) {
  Start(kModeRorodozAruz, BottomRows({"AAAAAAAA"}));
  // The bomb brings its special onto the board at the top row of its column and takes it off again
  // when destroyed. The reference taken below is valid only as long as the bomb lives.
  auto bomb = std::make_unique<FallingBomb>(Board(), 3, Defines().M3_BombSpeed);
  Special& special = bomb->GetSpecial();
  auto node = [&] { return shown_.View().Effects().Special(special.Id())->Node(); };
  EXPECT_EQ(Board().SpecialAt(7, 3), &special);
  EXPECT_EQ(special.Kind(), 0);
  // x is the column and z the row.
  EXPECT_EQ(node()->position, (Math::Vec3{3.0f, 0.0f, 7.0f}));
  EXPECT_EQ(node()->local, Math::Translation(3.0f, 0.0f, 7.0f)) << "bombs are not turned";

  // The board row changes at once, from 7 to 6, while the height follows gradually through Move.
  // Other code therefore finds the special in its new cell before it is seen there.
  bomb->StepFall();
  EXPECT_TRUE(bomb->falling);
  EXPECT_EQ(Board().SpecialAt(7, 3), nullptr);
  EXPECT_EQ(Board().SpecialAt(6, 3), &special);
  // While the bomb is still on its way to row 6 a further step is ignored; otherwise it would be
  // entered on row 5 before reaching row 6.
  bomb->StepFall();
  EXPECT_EQ(special.Row(), 6) << "one row at a time";
  int moves = 0;
  // The limit on moves makes a bomb that never lands fail the checks below instead of hanging the
  // test.
  while (bomb->falling && moves < 100) {
    EXPECT_TRUE(bomb->Move());
    ++moves;
  }
  EXPECT_FALSE(bomb->falling);
  // Compared exactly on purpose: the height has to end on the row itself, not a fraction of a move
  // above or below it.
  EXPECT_EQ(bomb->height, 6.0f);
  EXPECT_EQ(node()->position, (Math::Vec3{3.0f, 0.0f, 6.0f}));
  // Down to row 1, above the jewels of row 0, where it rests.
  for (int step = 0; step < 1000 && special.Row() > 1; ++step) {
    bomb->StepFall();
    EXPECT_TRUE(bomb->Move()) << "a falling bomb stays";
  }
  while (bomb->falling) EXPECT_TRUE(bomb->Move());
  // The cell below holds a jewel, so the step starts no fall and the height stays 1.
  bomb->StepFall();
  EXPECT_FALSE(bomb->falling);
  EXPECT_EQ(bomb->height, 1.0f);
  EXPECT_TRUE(bomb->Move()) << "a resting bomb that has not fired stays";

  bomb.reset();
  EXPECT_EQ(Board().SpecialAt(1, 3), nullptr);
}

TEST_F(SpecialsViewTest, AnArmedBombExplodesOnceOverItsRadius) {
  Start(kModeRorodozAruz, BottomRows({"........", "ABCDABCD", "CDABCDAB"}));
  FallingBombList bombs;
  bombs.push_back(std::make_unique<FallingBomb>(Board(), 3, Defines().M3_BombSpeed));
  bombs.push_back(std::make_unique<FallingBomb>(Board(), 6, Defines().M3_BombSpeed));
  // Both rest on row 2 above the jewels.
  for (auto& bomb : bombs) {
    // Runs until the bomb has both reached row 2 on the board and finished its fall; the row alone
    // changes at the start of the last step, when the height is still above 2.
    for (int step = 0; step < 1000 && (bomb->falling || bomb->GetSpecial().Row() > 2); ++step) {
      bomb->StepFall();
      EXPECT_TRUE(bomb->Move()) << "an unfired bomb stays";
    }
  }
  ASSERT_EQ(bombs[0]->height, 2.0f);
  ExplodeArmedBombs(Game(), bombs);
  EXPECT_EQ(Record().score, 0) << "nothing is armed";

  bombs[0]->armed = true;
  ExplodeArmedBombs(Game(), bombs);
  EXPECT_TRUE(bombs[0]->exploded);
  EXPECT_FALSE(bombs[1]->exploded);
  // Radius 1.5 around (2, 3): the three cells below it; the effect shows on all nine cells.
  EXPECT_EQ(harness_.BoardText().substr(45), "......../AB...BCD/CDABCDAB");
  // Three jewels at a base of 100: 100 * 3 * 3 = 900.
  EXPECT_EQ(Record().score, 100 * 3 * 3);
  EXPECT_EQ(shown_.View().Effects().Effects().size(), 9u);
  EXPECT_TRUE(VoicePlays(42));
  // False tells the owner of the list to drop the bomb. ExplodeArmedBombs leaves it in the list,
  // which is why it can be offered again below.
  EXPECT_FALSE(bombs[0]->Move()) << "its special has fired: the bomb goes";
  EXPECT_TRUE(bombs[1]->Move());

  // The first bomb is still in the list and was armed, so only its exploded mark keeps it from
  // scoring a second time.
  ExplodeArmedBombs(Game(), bombs);
  EXPECT_EQ(Record().score, 900) << "a bomb explodes once";
}

// --- incoming board -----------------------------------------------------------------------------

TEST_F(SpecialsViewTest, TheIncomingBoardQueuesThreeGroupsAndStepsForward) {
  Start(kModePathfinder, {});
  IncomingBoard& queue = *harness_.Game().GetIncomingBoard();
  const SceneCustomObject* object = harness_.Definitions().FindCustomObject("incomingboard");
  ASSERT_NE(object, nullptr);
  const float scale = object->scale;
  auto jewel = [&](int32_t member, int32_t position) {
    return Sides().IncomingJewel(member, position);
  };
  auto special = [&](int32_t member, int32_t position) {
    return Sides().IncomingSpecial(member, position);
  };

  // The arguments are the numbers of jewels and of specials, and the result says whether the queue
  // is now full. Position 0 is the front and 2 the back.
  EXPECT_FALSE(queue.AddGroup(2, 0)) << "an empty queue takes the group at the front";
  ASSERT_NE(queue.JewelAt(1, 0), -1);
  EXPECT_EQ(queue.JewelAt(2, 0), -1);
  ASSERT_NE(jewel(1, 0), nullptr);
  EXPECT_EQ(jewel(2, 0), nullptr);
  // Two members are centred: offset 1.
  EXPECT_FLOAT_EQ(jewel(0, 0)->Position().z, 1.0f * scale + object->position.z);
  EXPECT_FLOAT_EQ(jewel(0, 0)->Position().x, object->position.x);
  EXPECT_FALSE(queue.AddGroup(3, 1));
  // Four members: offset 0; the special is the last member.
  ASSERT_NE(queue.SpecialAt(3, 1), -1);
  EXPECT_EQ(queue.JewelAt(3, 1), -1);
  ASSERT_NE(special(3, 1), nullptr);
  EXPECT_EQ(jewel(3, 1), nullptr);
  EXPECT_FLOAT_EQ(jewel(0, 1)->Position().z, object->position.z);
  EXPECT_FLOAT_EQ(special(3, 1)->Position().z, 3.0f * scale + object->position.z);
  EXPECT_FLOAT_EQ(special(3, 1)->Position().x, 1.0f + object->position.x);
  EXPECT_TRUE(queue.AddGroup(2, 0)) << "the third group fills the queue";
  // Taken while the queue is full. The refused group must draw no random number, or the groups
  // that come later would change.
  const uint32_t seed = harness_.Context().random.State();
  EXPECT_TRUE(queue.AddGroup(2, 0));
  EXPECT_EQ(harness_.Context().random.State(), seed) << "a full queue adds nothing";

  // Kept before the take, because the queue moves forward and these positions then hold the next
  // group.
  const int32_t first0 = queue.JewelAt(0, 0);
  const int32_t first1 = queue.JewelAt(1, 0);
  const int32_t special_kind = queue.SpecialAt(3, 1);
  const float second_x = jewel(0, 1)->Position().x;
  // The 99 in both lists shows that TakeFront replaces what the caller passes in rather than
  // adding to it.
  std::vector<int32_t> jewels{99};
  std::vector<int32_t> specials{99};
  EXPECT_TRUE(queue.TakeFront(jewels, specials));
  EXPECT_EQ(jewels, (std::vector<int32_t>{first0, first1}));
  EXPECT_TRUE(specials.empty());
  ASSERT_NE(jewel(0, 0), nullptr);
  EXPECT_EQ(jewel(0, 0)->Kind(), queue.JewelAt(0, 0));
  // Every position further back lies 1 higher in x, so a step forward lowers x by 1.
  EXPECT_FLOAT_EQ(jewel(0, 0)->Position().x, second_x - 1.0f);
  EXPECT_FLOAT_EQ(jewel(0, 0)->GetModelNode()->scale.x, scale);
  EXPECT_EQ(queue.JewelAt(0, 2), -1);
  EXPECT_EQ(jewel(0, 2), nullptr);
  EXPECT_TRUE(queue.AddGroup(2, 0)) << "the freed back position takes a group";
  EXPECT_NE(queue.JewelAt(0, 2), -1);
  EXPECT_NE(jewel(0, 2), nullptr);

  EXPECT_TRUE(queue.TakeFront(jewels, specials));
  EXPECT_EQ(jewels.size(), 3u);
  EXPECT_EQ(specials, (std::vector<int32_t>{special_kind}));
  queue.Clear();
  EXPECT_EQ(jewel(0, 0), nullptr);
  // Taking from an empty queue still returns true and hands back two empty lists.
  EXPECT_TRUE(queue.TakeFront(jewels, specials));
  EXPECT_TRUE(jewels.empty() && specials.empty());
}

TEST_F(SpecialsViewTest, TheIncomingBoardShowsTheQueueMovedPastAnEmptyFront) {
  TakeAnEmptyFront();
  EXPECT_NE(Sides().IncomingJewel(0, 0), nullptr);
  EXPECT_NE(Sides().IncomingSpecial(1, 1), nullptr);
  // The special moved from position 2 to 1, so no view of it may be left behind at the back.
  EXPECT_EQ(Sides().IncomingSpecial(1, 2), nullptr);
}

// --- counter board and gravity indicators -------------------------------------------------------

TEST_F(SpecialsViewTest, TheCounterBoardRanksKindsByCountKeepingTiesInPlayOrder) {
  Start(kModeClearingClusters, {});
  CounterBoard& counter = *harness_.Game().GetCounterBoard();
  // A copy, not a reference: the mode's list is replaced below and has to be put back from here.
  const std::vector<int32_t> kinds =
      harness_.Definitions().modes[kModeClearingClusters].jewel_kinds;
  ASSERT_GE(kinds.size(), 6u);
  // Kinds in play: the 3rd, the 6th and the 2nd of the list (letters C, F, B); 10, 10 and 12.
  harness_.Definitions().modes[kModeClearingClusters].jewel_kinds = {kinds[2], kinds[5], kinds[1]};
  harness_.Definitions().modes[kModeClearingClusters].initial_kind_count = -1;
  harness_.Game().PrepareKinds();
  // The letters of a test board count through the mode's list, so the full list returns before the
  // board is set. The kinds in play were already fixed by PrepareKinds and remain the three.
  harness_.Definitions().modes[kModeClearingClusters].jewel_kinds = kinds;
  // C appears 8 + 2 = 10 times, F 6 + 4 = 10 and B 4 + 8 = 12. B leads although it is last in play
  // order, and C stays ahead of F because it comes earlier in play.
  harness_.SetBoard(BottomRows({"CCCCCCCC", "CCFFFFFF", "FFFFBBBB", "BBBBBBBB"}));
  ASSERT_TRUE(counter.Rebuild());
  EXPECT_EQ(counter.GetEntry(0), (CounterBoard::Entry{kinds[1], 12}));
  EXPECT_EQ(counter.GetEntry(1), (CounterBoard::Entry{kinds[2], 10}));
  EXPECT_EQ(counter.GetEntry(2), (CounterBoard::Entry{kinds[5], 10}));
  EXPECT_EQ(counter.GetEntry(3), (CounterBoard::Entry{-1, 0}));
  // An index outside the ranks, negative ones included, gives the empty entry instead of reading
  // past the list.
  EXPECT_EQ(counter.GetEntry(-1), (CounterBoard::Entry{-1, 0}));
  // Ranks are shown from place 6 downwards: rank 0 at 6, rank 1 at 5, rank 2 at 4. Places without
  // a rank have no jewel.
  EXPECT_EQ(Sides().CounterJewel(6)->Kind(), kinds[1]);
  EXPECT_EQ(Sides().CounterJewel(5)->Kind(), kinds[2]);
  EXPECT_EQ(Sides().CounterJewel(4)->Kind(), kinds[5]);
  EXPECT_EQ(Sides().CounterJewel(3), nullptr);
  EXPECT_GT(Sides().CounterJewel(6)->Position().z, Sides().CounterJewel(4)->Position().z);
  EXPECT_FALSE(Sides().CounterJewel(6)->GetModelNode()->pickable);

  // Eight kinds cannot be shown: nothing changes.
  harness_.Definitions().modes[kModeClearingClusters].jewel_kinds = {0, 1, 2, 3, 4, 5, 6, 7};
  harness_.Game().PrepareKinds();
  // A refused rebuild has to leave both the entries and the shown jewels as they were, which the
  // next two checks confirm.
  EXPECT_FALSE(counter.Rebuild());
  EXPECT_EQ(counter.GetEntry(0), (CounterBoard::Entry{kinds[1], 12}));
  EXPECT_EQ(Sides().CounterJewel(6)->Kind(), kinds[1]);
}

TEST_F(SpecialsViewTest, GravityIndicatorsShowTheOnEffectOfOneDirection) {
  Start(kModeGravitySwitch, {});
  // Has to exist before the view is built, so that it records the creation of the effects, and to
  // outlive the view, which releases them.
  test_support::RecordingParticleLayer layer;
  // A view of its own, built while the layer records.
  auto indicators = std::make_unique<SideBoardView>(shown_.Painter(), harness_.Game());
  const std::string particles_folder =
      (*Services::ResourcePathsSlot.Get())[ResourceFolder::Particles];
  // The order matters: the calls are compared as a list, two for each name, eight in all.
  const char* kNames[] = {"bottom", "top", "left", "right"};
  std::vector<std::string> expected;
  for (const char* name : kNames) {
    for (const char* state : {"_off", "_on"}) {
      const std::string record = std::string("gravity_") + name + state;
      const SceneParticle* particle = harness_.Definitions().FindBackgroundParticle(record.c_str());
      ASSERT_NE(particle, nullptr) << record;
      expected.push_back("create " + particles_folder + particle->effect);
    }
  }
  EXPECT_EQ(layer.calls, expected) << "off then on, bottom, top, left, right";
  for (Gravity direction : {kGravityDown, kGravityUp, kGravityLeft, kGravityRight}) {
    ASSERT_NE(indicators->Indicator(direction), nullptr);
    EXPECT_EQ(indicators->Indicator(direction)->Children().size(), 2u);
    // Child 0 is the off effect and child 1 the on effect. Until a direction has been announced,
    // neither is shown.
    EXPECT_FALSE(indicators->Indicator(direction)->IsShown(0));
    EXPECT_FALSE(indicators->Indicator(direction)->IsShown(1));
  }
  // Handed straight to this view. One event sets all four indicators: the named direction turns on
  // and the other three turn off.
  indicators->On(board_events::GravityShown{kGravityUp});
  EXPECT_TRUE(indicators->Indicator(kGravityUp)->IsShown(1) &&
              !indicators->Indicator(kGravityUp)->IsShown(0));
  for (Gravity direction : {kGravityDown, kGravityLeft, kGravityRight})
    EXPECT_TRUE(indicators->Indicator(direction)->IsShown(0) &&
                !indicators->Indicator(direction)->IsShown(1));
  const SceneParticle* top = harness_.Definitions().FindBackgroundParticle("gravity_top_off");
  EXPECT_EQ(indicators->Indicator(kGravityUp)->position, top->position);
  EXPECT_FALSE(indicators->Indicator(kGravityUp)->pickable);
  // The effects go with the view, while the layer that made them is still there.
  const std::weak_ptr<sg::Switch> up = indicators->Indicator(kGravityUp);
  indicators.reset();
  EXPECT_TRUE(up.expired());
}
}  // namespace
}  // namespace VeltraQuorn
