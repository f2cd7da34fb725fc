// The board and its jewels over the real pack: swap and selection rules by mode, move and fall
// clips, the clip-state queries the states wait on, scans, specials' upkeep and the hint sparkle.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/game_random.h"
#include "definitions/game_definitions.h"
#include "game/astar_grid.h"
#include "game/game_record.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/mode_states.h"
#include "game/special.h"
#include "graphics/animation_clips.h"
#include "scene/scene.h"
#include "support/game_harness.h"

namespace VeltraQuorn {
namespace {

using game_harness::BottomRows;
using game_harness::GameHarness;
using game_harness::kNoMoveBoard;

const std::vector<std::string> kFullBoard = {
    "ABCDEFGA", "BCDEFGAB", "CDEFGABC", "DEFGABCD", "EFGABCDE", "FGABCDEF", "GABCDEFG", "ABCDEFGA",
};

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(harness_.Ready()) << harness_.Error(); }
  // A game of the mode past its generate state, with the literal board.
  void Start(int32_t mode, const std::vector<std::string>& rows) {
    harness_.StartGame(mode);
    harness_.Frames(2);
    harness_.RunUntil([&] { return !harness_.Board().WaitForAnimation(clip_names::kAppear, -1); });
    harness_.SetBoard(rows);
  }
  JewelBoard& Board() { return harness_.Board(); }
  Jewel* At(int32_t row, int32_t column) { return Board().JewelAt(row, column); }
  // Frames until no clip of layer one runs but rest and spin.
  void Settle() { ASSERT_TRUE(harness_.RunUntilIdle()); }

  GameHarness harness_;
};

TEST_F(BoardTest, AJewelWithoutAModelTakesEveryCallAndGoesAtOnceWhenRemoved) {
  Start(kModeZizidiVazi, BottomRows({"A......."}));
  // Kinds outside the definitions have no model; -1 is the kind of a game without kinds.
  for (int32_t kind : {-1, 999}) {
    SCOPED_TRACE(kind);
    Jewel* jewel = Board().PlaceNewJewel(3, 0, kind, true);
    ASSERT_NE(jewel, nullptr);
    EXPECT_FALSE(jewel->GetModelNode());
    EXPECT_EQ(jewel->ClipName(), "");
    EXPECT_FALSE(jewel->IsRotating() || jewel->IsAppearing() || jewel->HasClipFinished());
    EXPECT_FALSE(jewel->IsClipRunning());
    EXPECT_FALSE(Board().WaitForAnimation("appear", -1)) << "nothing waits on it";
    jewel->ToggleSelection();
    jewel->MoveTo(true, 0, 4, true, false);
    Board().MoveJewelCell(*jewel, 0, 3);
    EXPECT_EQ(Board().JewelAt(0, 4), jewel);
    jewel->StartSparkleEffect();
    jewel->SetVisible(false);
    Board().FinishAppear(false);
    Board().FinishMoves(false, true, true, nullptr);
    Board().Matches() = {{jewel}};
    Board().RemoveMatches(true);
    Board().ReapDisappeared();
    EXPECT_TRUE(Board().Dying().empty());
  }
}

TEST_F(BoardTest, SwapAndSelectionRulesFollowTheMode) {
  // Row 0: A B A; row 1: B above the first A.
  const std::vector<std::string> rows = {"........", "........", "........", "........",
                                         "........", "........", "B.......", "ABA....."};
  struct Case {
    int32_t mode;
    Cell a, b;
    bool can_swap;
  };
  const Case cases[] = {
      {kModeZizidiVazi, {0, 0}, {0, 1}, true},   // adjacent, different kinds
      {kModeZizidiVazi, {0, 0}, {0, 2}, false},  // not adjacent
      {kModeZizidiVazi, {0, 1}, {1, 0}, false},  // diagonal
      {kModeZizidiVazi, {0, 1}, {1, 1}, false},  // nothing there
      {kModeRorodozAruz, {0, 0}, {0, 1}, true},    {kModeClearingClusters, {0, 0}, {0, 1}, false},
      {kModeGravitySwitch, {0, 0}, {0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.a.row << "," << c.a.column
                                    << " " << c.b.row << "," << c.b.column);
    Start(c.mode, rows);
    EXPECT_EQ(Board().CanSwap(At(c.a.row, c.a.column), At(c.b.row, c.b.column)), c.can_swap);
  }
  // Equal neighbours: not in mode 1, yes in mode 3.
  const std::vector<std::string> pair = {"........", "........", "........", "........",
                                         "........", "........", "........", "AA......"};
  Start(kModeZizidiVazi, pair);
  EXPECT_FALSE(Board().CanSwap(At(0, 0), At(0, 1)));
  Start(kModeRorodozAruz, pair);
  EXPECT_TRUE(Board().CanSwap(At(0, 0), At(0, 1)));

  // A falling jewel can be neither selected nor swapped in mode 1; a spinning one can.
  Start(kModeZizidiVazi, rows);
  At(1, 0)->PlayAnimation("cascade2", kPlayOnce, false);
  EXPECT_FALSE(Board().CanSelect(*At(1, 0)));
  EXPECT_FALSE(Board().SwapJewels(At(0, 0), At(1, 0)));
  At(1, 0)->Rotate();
  EXPECT_TRUE(At(1, 0)->IsSpinning());
  EXPECT_TRUE(Board().CanSelect(*At(1, 0)));
  // Modes 4 and 5 select walkers that rest, shake or appear; 2 and 6 select clusters instead.
  for (int32_t mode : {kModeZuzide, kModePathfinder, kModeClearingClusters}) {
    Start(mode, rows);
    At(1, 0)->Appear();
    EXPECT_EQ(Board().CanSelect(*At(1, 0)), mode != kModeClearingClusters) << mode;
  }
}

TEST_F(BoardTest, ASwapMovesBothJewelsAndTheCellsFollow) {
  struct Case {
    Cell a, b;
    const char* a_clip;
    const char* b_clip;
  };
  const Case cases[] = {
      {{3, 4}, {3, 5}, "moveright", "moveleft"},
      {{3, 5}, {3, 4}, "moveleft", "moveright"},
      {{3, 4}, {4, 4}, "movedown", "moveup"},
      {{4, 4}, {3, 4}, "moveup", "movedown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a_clip);
    Start(kModeZizidiVazi, kFullBoard);
    Jewel* a = At(c.a.row, c.a.column);
    Jewel* b = At(c.b.row, c.b.column);
    ASSERT_TRUE(Board().SwapJewels(a, b));
    EXPECT_EQ(a->ClipName(), c.a_clip);
    EXPECT_EQ(b->ClipName(), c.b_clip);
    EXPECT_EQ(At(c.b.row, c.b.column), a);
    EXPECT_EQ(At(c.a.row, c.a.column), b);
    EXPECT_TRUE(a->WasSwapped() && b->WasSwapped());
    EXPECT_TRUE(Board().AnyMoving());
    // The model stays where it was placed until the clip has run; then it takes the step.
    EXPECT_FLOAT_EQ(a->Position().x, static_cast<float>(c.a.column));
    ASSERT_TRUE(harness_.RunUntil([&] { return a->HasClipFinished() && b->HasClipFinished(); }));
    Board().FinishMoves(true, false, true, nullptr);
    EXPECT_FLOAT_EQ(a->Position().x, static_cast<float>(c.b.column));
    EXPECT_FLOAT_EQ(a->Position().z, static_cast<float>(c.b.row));
    EXPECT_FLOAT_EQ(b->Position().x, static_cast<float>(c.a.column));
    EXPECT_FLOAT_EQ(b->Position().z, static_cast<float>(c.a.row));
    EXPECT_TRUE(a->IsResting() && b->IsResting());
    Board().ClearSwappedFlags();
    EXPECT_FALSE(a->WasSwapped());
  }
}

// The lines a swap makes are in the cells while its jewels still move (a search of settled
// jewels finds none until they arrive), each holding one of the swapped jewels.
TEST_F(BoardTest, ASwapsLinesAreInTheCellsBeforeItsJewelsArrive) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    Cell a, b;
    std::string lines;  // each line's letter, rows first; each line three long
  };
  const Case cases[] = {
      {"a row of three", BottomRows({"AABACDEF"}), {0, 2}, {0, 3}, "A"},
      {"a column of three", BottomRows({"B.......", "B.......", "AB......"}), {0, 0}, {0, 1}, "B"},
      {"a row and a column",
       BottomRows({"B.......", "B.......", "ABAA...."}),
       {0, 0},
       {0, 1},
       "AB"},
      {"no line", BottomRows({"ABCDEFGA"}), {0, 0}, {0, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(kModeZizidiVazi, c.rows);
    Jewel* a = At(c.a.row, c.a.column);
    Jewel* b = At(c.b.row, c.b.column);
    ASSERT_TRUE(Board().SwapJewels(a, b));
    ASSERT_TRUE(Board().AnyMoving());
    EXPECT_FALSE(Board().FindMatches(true)) << "nothing settled to score yet";
    const MatchList found = Board().MatchesInCells();
    ASSERT_EQ(found.size(), c.lines.size());
    for (size_t i = 0; i < found.size(); ++i) {
      const JewelGroup& line = found[i];
      ASSERT_EQ(line.size(), 3u) << "line " << i;
      for (const Jewel* jewel : line) {
        EXPECT_EQ(jewel->Kind(), harness_.LetterKind(c.lines[i])) << "line " << i;
      }
      EXPECT_TRUE(std::find(line.begin(), line.end(), a) != line.end() ||
                  std::find(line.begin(), line.end(), b) != line.end())
          << "line " << i << " holds a swapped jewel";
    }
  }
}

TEST_F(BoardTest, EachMoveAndFallClipStandsForItsDisplacement) {
  struct Case {
    Cell to;
    bool direction_clip;
    bool go_clip;
    const char* clip;
  };
  const Case cases[] = {
      {{3, 5}, true, false, "moveright"}, {{3, 5}, true, true, "goright"},
      {{3, 3}, true, false, "moveleft"},  {{3, 3}, true, true, "goleft"},
      {{4, 4}, true, false, "movedown"},  {{2, 4}, true, true, "goup"},
      {{2, 4}, false, false, "cascade1"}, {{0, 4}, false, false, "cascade3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    Start(kModeZizidiVazi, {});
    Jewel* jewel = Board().PlaceNewJewel(4, 3, harness_.LetterKind('A'), false);
    jewel->MoveTo(c.direction_clip, c.to.row, c.to.column, false, c.go_clip);
    EXPECT_EQ(jewel->ClipName(), c.clip);
    EXPECT_EQ(jewel->Row(), c.to.row) << "the cell is taken at once";
    EXPECT_EQ(jewel->Column(), c.to.column);
    const Math::Vec3 d = jewel->ClipDisplacement();
    EXPECT_FLOAT_EQ(d.x, static_cast<float>(c.to.column - 4));
    EXPECT_FLOAT_EQ(d.z, static_cast<float>(c.to.row - 3));
  }
  // A fall of four from row 6 to row 2; a step without a clip (two cells sideways) puts the
  // jewel there at rest at once.
  Start(kModeZizidiVazi, {});
  Jewel* faller = Board().PlaceNewJewel(0, 6, harness_.LetterKind('A'), false);
  faller->MoveTo(false, 2, 0, false, false);
  EXPECT_EQ(faller->ClipName(), "cascade4");
  Jewel* jumper = Board().PlaceNewJewel(1, 1, harness_.LetterKind('A'), false);
  jumper->MoveTo(true, 1, 3, false, false);
  EXPECT_TRUE(jumper->IsResting());
  EXPECT_FLOAT_EQ(jumper->Position().x, 3.0f);
  float speed = 0.0f;
  EXPECT_EQ(SelectMoveAnimation(&harness_.Definitions(), {0, 0, -8}, &speed, false, false), "")
      << "no fall of 8";
  EXPECT_EQ(SelectMoveAnimation(&harness_.Definitions(), {0, 0, -7}, &speed, false, false),
            "cascade7");
  EXPECT_FLOAT_EQ(speed, 1.5f) << "animations.xml's speed";
}

TEST_F(BoardTest, TheRulesSeeEveryMotionAtTheFrameThePictureShows) {
  Start(kModeZizidiVazi, BottomRows({"A.......", "........", "........", "........"}));
  Jewel* jewel = At(3, 0);
  const auto& node = jewel->GetModelNode();
  ASSERT_TRUE(node);
  const std::function<void()> starts[] = {
      [&] { jewel->Appear(); },
      [&] { jewel->Rotate(); },
      [&] { jewel->Shake(); },
      [&] { Board().MoveWithClip(*jewel, 0, 0, false, false, false); },
      [&] { Board().MoveWithClip(*jewel, 0, 1, true, false, true); },
  };
  for (size_t i = 0; i < std::size(starts); ++i) {
    SCOPED_TRACE(i);
    starts[i]();
    for (int frame = 0; frame < 90; ++frame) {
      harness_.Frame();
      // The scene moved the node after the game's frame; the rules' clock must say the same.
      ASSERT_EQ(jewel->ClipName(), node->clip_name) << frame;
      ASSERT_EQ(jewel->Clock().Frame(), node->frame) << frame;
      ASSERT_EQ(
          jewel->HasClipFinished(),
          node->play_mode == kPlayOnce && node->frame == static_cast<float>(node->clip_end) - 1.0f)
          << frame;
      if (jewel->HasClipFinished() || jewel->IsResting()) break;
    }
  }
}

TEST_F(BoardTest, EveryFallIsHeardLandingInTheStepThatPassesItsClipsEventFrame) {
  const auto clips = harness_.Painter().GetJewelClips();
  ASSERT_TRUE(clips);
  const MotionTimings& timings = harness_.Painter().Motions();
  for (int32_t rows = 1; rows <= kMaxFallRows; ++rows) {
    SCOPED_TRACE(rows);
    const Graphics::AnimationClip* clip = clips->Find("cascade" + std::to_string(rows));
    ASSERT_NE(clip, nullptr);
    ASSERT_GE(clip->event_frame, clip->first);
    MotionClock clock;
    clock.Start(FallMotion(rows), false, timings);
    int landings = 0;
    while (!clock.Finished()) {
      const float before = clock.Frame();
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

TEST_F(BoardTest, WaitsSeeRunningClipsByNameOrPrefix) {
  Start(kModeZizidiVazi, {});
  Board().FillEmpty();
  EXPECT_TRUE(Board().WaitForAnimation("appear", -1));
  EXPECT_TRUE(Board().AnyAppearing());
  ASSERT_TRUE(harness_.RunUntil([&] { return !Board().WaitForAnimation("appear", -1); }));
  // Finished appear clips still carry the name, but nothing waits on them.
  EXPECT_TRUE(Board().AnyAppearing());
  EXPECT_FALSE(Board().AllRotate());
  EXPECT_TRUE(Board().FinishAppear(true));
  EXPECT_TRUE(Board().AllRotate());
  EXPECT_FALSE(Board().FinishAppear(true));

  Jewel* jewel = At(5, 2);
  Board().Matches() = {{At(4, 2)}, {At(3, 2)}};
  Board().RemoveMatches(false);
  DropJewels(Board());
  EXPECT_EQ(jewel->ClipName(), "cascade2");
  EXPECT_TRUE(Board().WaitForAnimation("cascade", clip_names::kCascadePrefixLength));
  EXPECT_FALSE(Board().WaitForAnimation("cascade", -1));
  EXPECT_TRUE(Board().AnyCascading());
  ASSERT_TRUE(harness_.RunUntil([&] { return !Board().WaitForAnimation("cascade", 7); }));
  Board().FinishCascades();
  EXPECT_FLOAT_EQ(jewel->Position().z, 3.0f);
  EXPECT_FALSE(Board().AnyCascading());
}

TEST_F(BoardTest, SettledMeansRestingOnTheBottomOrOnSomething) {
  Start(kModeZizidiVazi, {});
  // The empty board.
  EXPECT_TRUE(Board().AllRotate());
  EXPECT_TRUE(Board().AllSpinning());
  EXPECT_TRUE(Board().AllDisappearing());
  EXPECT_TRUE(Board().AllSettled());
  EXPECT_FALSE(Board().IsFull());
  EXPECT_TRUE(Board().IsEmpty());

  harness_.SetBoard({"........", "........", "........", "........", "........", "..A.....",
                     "........", "A.B....."});
  EXPECT_FALSE(Board().AllSettled()) << "an idle jewel floating over a gap";
  EXPECT_FALSE(Board().IsSettled(*At(2, 2)));
  EXPECT_TRUE(Board().IsSettled(*At(0, 0)));
  Board().SetSpecial(1, 2, std::make_shared<Special>(harness_.Context(), 0));
  EXPECT_TRUE(Board().IsSettled(*At(2, 2))) << "resting on a special";
  EXPECT_TRUE(Board().AllSettled());
  At(0, 0)->Rotate();
  EXPECT_TRUE(Board().AllSettled()) << "a spinning jewel is settled";
  EXPECT_FALSE(Board().AllSpinning());
  EXPECT_TRUE(Board().CanStillFall());
  EXPECT_FALSE(Board().IsFullBothLayers());
}

TEST_F(BoardTest, ScansCountKindsColumnsAndCells) {
  Start(kModeZizidiVazi, {});
  harness_.SetBoard({"........", "........", "......B.", "........", "........", "........",
                     "A.....B.", "AB....BC"});
  EXPECT_EQ(Board().CountJewels(), 7);
  EXPECT_EQ(Board().CountKind(harness_.LetterKind('B')), 4);
  EXPECT_EQ(Board().CountKinds().size(), 3u);
  EXPECT_EQ(Board().CountFreeCells(), 57);
  EXPECT_EQ(Board().EmptyColumns(), (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_FALSE(Board().AreColumnsCompact()) << "column 6 has a gap under row 5";
  EXPECT_EQ(Board().FreeCells(false).front(), (Cell{0, 2}));
  std::vector<Cell> cells;
  Board().CellsInBombRadius(cells, 0, 0, false);  // radius 1.5
  EXPECT_EQ(cells, (std::vector<Cell>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  Board().CellsInBombRadius(cells, 0, 0, true);
  EXPECT_EQ(cells, (std::vector<Cell>{{0, 0}, {0, 1}, {1, 0}}));
  // The bomb range shrinks with the special's lifetime; one without a lifetime is at its least.
  auto special = std::make_shared<Special>(harness_.Context(), 0);
  Board().SetSpecial(4, 4, special);
  Board().CellsInBombRange(cells, 4, 4, false);
  EXPECT_EQ(cells.size(), 21u) << "radius 2.5";
  special->lifetime = 0.0f;
  Board().CellsInBombRange(cells, 4, 4, false);
  EXPECT_EQ(cells.size(), 5u) << "radius 1";
  special->initial_lifetime = 0.0f;
  Board().CellsInBombRange(cells, 4, 4, false);
  EXPECT_EQ(cells.size(), 5u);
}

TEST_F(BoardTest, SelectingAnAppearingJewelKeepsItGrowingWithTheSelectionEffect) {
  Start(kModeZizidiVazi, {});
  Jewel* jewel = Board().PlaceNewJewel(3, 3, harness_.LetterKind('A'), true);
  jewel->ToggleSelection();
  EXPECT_TRUE(jewel->IsSelected());
  EXPECT_TRUE(jewel->IsAppearing());
  EXPECT_TRUE(jewel->Effect(Jewel::kSelectionEffect));
  jewel->ToggleSelection();
  EXPECT_FALSE(jewel->Effect(Jewel::kSelectionEffect));
  EXPECT_TRUE(jewel->IsResting());
  // Starting an effect again replaces the slot's node in the scene rather than adding one.
  const size_t children = harness_.Painter().GetRoot()->Children().size();
  jewel->StartSparkleEffect();
  jewel->StartSparkleEffect();
  EXPECT_EQ(harness_.Painter().GetRoot()->Children().size(), children + 1);
}

TEST_F(BoardTest, TheSpawnColumnPrefersEmptyColumnsAndNeedsAFreeTopCell) {
  Start(kModeRorodozAruz, {"AAA.AAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA",
                           "AAAAAAAA", "AAAAAAAA"});
  EXPECT_EQ(PickSpawnColumn(Board()), 3);
  harness_.SetBoard({"AAA.AAAA", "AAA.AAAA", "AAA.AAAA", "AAA.AAAA", "AAA.AAAA", "AAA.AAAA",
                     "AAA.AAAA", "AAA.AAAA"});
  EXPECT_EQ(PickSpawnColumn(Board()), 3);
  harness_.SetBoard(kFullBoard);
  const uint32_t seed = harness_.Context().random.State();
  EXPECT_EQ(PickSpawnColumn(Board()), -1);
  EXPECT_EQ(harness_.Context().random.State(), seed) << "no draw";
  EXPECT_FALSE(SpawnInWeightedColumn(Board()));
  // Columns with 8 free cells weigh 16, with 1 free cell 1: over many draws the empty one wins
  // far more often.
  harness_.SetBoard({".AAAAAA.", "AAAAAAA.", "AAAAAAA.", "AAAAAAA.", "AAAAAAA.", "AAAAAAA.",
                     "AAAAAAA.", "AAAAAAA."});
  int empty_column = 0;
  for (int i = 0; i < 170; ++i) empty_column += PickSpawnColumn(Board()) == 7 ? 1 : 0;
  EXPECT_GT(empty_column, 130);
}

TEST_F(BoardTest, FreeCellsLeaveTheWalkersPathsOutUnlessNothingWouldRemain) {
  Start(kModeZuzide, {"AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA",
                      "AAA..AAA", "A......A"});
  At(0, 0)->SetTarget(true, 0, 6);
  // The path runs along row 0 from column 1 to 6; the free cells of row 1 are off it.
  EXPECT_EQ(Board().FreeCells(true), (std::vector<Cell>{{1, 3}, {1, 4}}));
  harness_.SetBoard({"AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA",
                     "AAAAAAAA", "A......A"});
  At(0, 0)->SetTarget(true, 0, 6);
  EXPECT_EQ(Board().FreeCells(true).size(), 6u) << "every free cell is on the path";
  EXPECT_EQ(Board().FreeCells(false).size(), 6u);
}

TEST_F(BoardTest, SpecialsExpireByTheRulesOfTheMode) {
  struct Case {
    int32_t mode;
    bool fired;
    float lifetime_after;  // -1: deleted
  };
  const float step = 1.0f / 60.0f;
  const Case cases[] = {
      {kModeZizidiVazi, true, -1.0f},     // gone at the next update
      {kModeZuzide, false, 5.0f - step},  // counted down
      {kModeRorodozAruz, true, 5.0f},     // stays; its mode counts it down
      {kModePathfinder, false, 5.0f},     // not counted down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Start(c.mode, {});
    auto special = std::make_shared<Special>(harness_.Context(), 0);
    special->lifetime = 5.0f;
    special->fired = c.fired;
    Board().SetSpecial(2, 2, special);
    Board().Update();
    if (c.lifetime_after < 0.0f) {
      EXPECT_EQ(Board().SpecialAt(2, 2), nullptr);
    } else {
      ASSERT_EQ(Board().SpecialAt(2, 2), special.get());
      EXPECT_NEAR(special->lifetime, c.lifetime_after, 1e-5f);
    }
  }
  // In the modes that count it down, a special goes once its time is up.
  Start(kModeZuzide, {});
  auto special = std::make_shared<Special>(harness_.Context(), 0);
  special->lifetime = 0.01f;
  Board().SetSpecial(2, 2, special);
  Board().Update();
  EXPECT_EQ(Board().SpecialAt(2, 2), nullptr);
}

TEST_F(BoardTest, TheHintSparkleShowsOnlyOnAFullRestingBoardWithoutACombo) {
  // One possible move: the B of row 0 column 4 goes up into the row of Bs.
  const std::vector<std::string> rows = {"GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC",
                                         "ABGEDFAE", "CCFACGFD", "EABFABBC", "DAADBGGF"};
  auto sparkles = [&] {
    int count = 0;
    for (int32_t row = 0; row < kBoardSize; ++row)
      for (int32_t column = 0; column < kBoardSize; ++column)
        count += At(row, column) != nullptr && At(row, column)->HasSparkleEffect() ? 1 : 0;
    return count;
  };
  std::vector<std::string> gap = rows;
  gap[0][7] = '.';
  Start(kModeZizidiVazi, gap);
  Board().SetSparkleTimer(0.05f);
  harness_.Frames(10);
  EXPECT_EQ(sparkles(), 0) << "a board with a gap";
  harness_.SetBoard(rows);
  harness_.Game().Record().combo_multiplier = 2;
  harness_.Frames(10);
  EXPECT_EQ(sparkles(), 0) << "a combo runs";
  harness_.Game().Record().combo_multiplier = 1;
  harness_.Frames(4);
  EXPECT_EQ(sparkles(), 1);
  EXPECT_TRUE(At(0, 4)->HasSparkleEffect());
  // The next sparkle waits between RandomParticleMinInterval and ...MaxInterval.
  EXPECT_GE(Board().SparkleTimer(), 4.0f - 0.1f);
  EXPECT_LE(Board().SparkleTimer(), 9.0f);
}

}  // namespace
}  // namespace VeltraQuorn
