// The board's action sequences over literal boards: fills in row-major order from the game
// generator, breaking up new lines, pooled fills with good and broken data, falls and slides in
// every gravity, compaction, refills, removal, walks, spawns and labels.

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/audio_device.h"
#include "core/game_random.h"
#include "definitions/game_definitions.h"
#include "game/floating_label.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/mode_states.h"
#include "game/special.h"
#include "scene/scene.h"
#include "support/game_harness.h"

namespace VeltraQuorn {
namespace {

using game_harness::BottomRows;
using game_harness::GameHarness;
using game_harness::kNoMoveBoard;

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(harness_.Ready()) << harness_.Error(); }
  void Start(int32_t mode, const std::vector<std::string>& rows) {
    harness_.StartGame(mode);
    harness_.Frames(2);
    harness_.RunUntil([&] { return !Board().WaitForAnimation(clip_names::kAppear, -1); });
    harness_.SetBoard(rows);
  }
  JewelBoard& Board() { return harness_.Board(); }
  Jewel* At(int32_t row, int32_t column) { return Board().JewelAt(row, column); }
  // Runs the clips of moves and falls out and finishes them.
  void FinishAllMoves() {
    ASSERT_TRUE(harness_.RunUntil([&] {
      return !Board().WaitForAnimation("go", 2) && !Board().WaitForAnimation("move", 4) &&
             !Board().WaitForAnimation("cascade", 7);
    }));
    Board().FinishMoves(true, true, true, nullptr);
    Board().FinishCascades();
  }

  GameHarness harness_;
};

TEST_F(ActionsTest, AFillTakesOneDrawPerCellInRowMajorOrder) {
  Start(kModeZizidiVazi, {});
  harness_.Context().random.SetState(12345);
  Board().FillEmpty();
  harness_.Context().random.SetState(12345);
  std::string expected(64, '.');
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const int32_t kind =
          harness_.Game().KindsInPlay()[static_cast<size_t>(harness_.Context().random.Next() % 7)];
      expected[static_cast<size_t>((7 - row) * 8 + column)] = harness_.KindLetter(kind);
    }
  }
  std::string text = harness_.BoardText();
  std::erase(text, '/');
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(At(0, 0)->IsAppearing() && At(0, 0)->IsNew());
}

TEST_F(ActionsTest, NewLinesAreBrokenAtTheirMiddleNewJewel) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;  // row 1 and row 0 of a board otherwise without lines
    Cell changed;
    char becomes;
  };
  const Case cases[] = {
      // Neighbours of the middle: A, A and the B above: the first other kind is C.
      {"three new: the middle", {"DBDGFEDG", "aaaBCEFD"}, {0, 1}, 'C'},
      {"four new: the third", {"DBGDFEDG", "aaaaCEFD"}, {0, 2}, 'B'},
      {"new and old: the middle new one", {"DBDGFEDG", "AaaBCEFD"}, {0, 2}, 'C'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> rows(kNoMoveBoard.begin(), kNoMoveBoard.begin() + 6);
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    Start(kModeZizidiVazi, rows);
    std::string before = harness_.BoardText();
    Board().BreakNewLines();
    std::string after = harness_.BoardText();
    const size_t at = static_cast<size_t>((7 - c.changed.row) * 9 + c.changed.column);
    EXPECT_EQ(after[at], c.becomes) << after;
    before[at] = c.becomes;
    EXPECT_EQ(after, before) << "nothing else changes";
    EXPECT_FALSE(Board().FindMatches(false));
    EXPECT_FALSE(At(0, 0)->IsNew()) << "the new flags are cleared";
  }
}

TEST_F(ActionsTest, BreakingNewLinesEndsWhenAPassCanChangeNothing) {
  // A line of old jewels never goes away; the loop ends rather than spinning forever.
  Start(kModeZizidiVazi, BottomRows({"BAB.....", "AAA....."}));
  Board().BreakNewLines();
  EXPECT_EQ(harness_.BoardText().substr(63), "AAA.....");
  EXPECT_TRUE(Board().Matches().empty());

  // Kinds in play 0, 1, 2: between the first and the last only A and B could replace, both are
  // neighbours, and the last kind is never taken: the line stays.
  ModeDefinition& mode = harness_.Definitions().modes[0];
  const std::vector<int32_t> kinds = mode.jewel_kinds;
  mode.jewel_kinds = {kinds[0], kinds[1], kinds[2]};
  Start(kModeZizidiVazi, BottomRows({".B......", "aaa....."}));
  Board().BreakNewLines();
  EXPECT_EQ(harness_.BoardText().substr(63), "AAA.....");
  mode.jewel_kinds = kinds;

  // A mode whose kinds do not ascend has no kind between first and last.
  Start(kModeClearingClusters, BottomRows({"aaa....."}));
  Board().BreakNewLines();
  EXPECT_EQ(harness_.BoardText().substr(63), "AAA.....");
}

TEST_F(ActionsTest, APooledFillUsesTheLevelsAmountsAndSurvivesBrokenData) {
  struct Case {
    const char* what;
    int32_t level;
    std::vector<std::vector<int32_t>> amounts;  // empty: the pack's
    std::vector<int32_t> counts;                // sorted counts per kind; empty: any
  };
  const Case cases[] = {
      {"level 0 of the pack", 0, {}, {20, 22, 22}},
      {"level 1 of the pack", 1, {}, {16, 16, 16, 16}},
      {"a level past the lists keeps the last one",
       7,
       {{22, 22, 20}, {12, 12, 10, 10, 10, 10}},
       {10, 10, 10, 10, 12, 12}},
      {"fewer amounts than kinds", 0, {{30, 30}}, {}},
      {"a pool smaller than the board", 0, {{5, 5, 5}}, {}},
      {"negative amounts", 0, {{-4, 70, 0}}, {}},
  };
  GameDefines& defines = harness_.Definitions().defines;
  const auto pack_amounts = defines.M6_JewelTypeAmounts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.amounts.empty()) defines.M6_JewelTypeAmounts = c.amounts;
    Start(kModeGravitySwitch, {});
    Board().SetLevel(c.level);
    harness_.Game().PrepareKinds();
    Board().FillBoard();
    EXPECT_TRUE(Board().IsFull());
    std::vector<int32_t> counts;
    for (const auto& [kind, count] : Board().CountKinds()) {
      const auto& in_play = harness_.Game().KindsInPlay();
      EXPECT_NE(std::find(in_play.begin(), in_play.end(), kind), in_play.end()) << kind;
      counts.push_back(count);
    }
    std::sort(counts.begin(), counts.end());
    if (!c.counts.empty()) {
      EXPECT_EQ(counts, c.counts);
    }
    defines.M6_JewelTypeAmounts = pack_amounts;
  }
}

TEST_F(ActionsTest, FallsWaitForAnimatingJewelsAndCompactionFillsTheLowestRows) {
  // Column 0: an appearing jewel holds up the one above it. Column 1: two fall two rows.
  Start(kModeZizidiVazi, BottomRows({"CE......", "BD......", "........", "A......."}));
  At(2, 0)->Appear();
  Jewel* d = At(2, 1);
  Jewel* e = At(3, 1);
  DropJewels(Board());
  EXPECT_EQ(harness_.BoardText().substr(36), "C......./B......./.E....../AD......");
  EXPECT_EQ(d->ClipName(), "cascade2");
  EXPECT_EQ(e->ClipName(), "cascade2");
  EXPECT_EQ(At(3, 0)->ClipName(), "rotate") << "held up by the appearing jewel";

  // Compaction moves each resting jewel down onto the lowest empty row.
  harness_.SetBoard(BottomRows({"C.......", "........", "B.......", "........", "A......."}));
  CompactColumns(Board());
  EXPECT_EQ(At(1, 0)->ClipName(), "cascade1");
  EXPECT_EQ(At(2, 0)->ClipName(), "cascade2");
  FinishAllMoves();
  EXPECT_EQ(harness_.BoardText().substr(45), "C......./B......./A.......");
  EXPECT_FLOAT_EQ(At(2, 0)->Position().z, 2.0f);
}

TEST_F(ActionsTest, GravityStepsPileTheJewelsOnTheGravitySide) {
  const std::vector<std::string> rows = {"........", "........", "...C....", "........",
                                         "...A.B..", "........", "........", "........"};
  struct Case {
    Gravity gravity;
    std::vector<std::string> settled;
  };
  const Case cases[] = {
      {kGravityDown, BottomRows({"...C....", "...A.B.."})},
      {kGravityUp,
       {"...C.B..", "...A....", "........", "........", "........", "........", "........",
        "........"}},
      {kGravityLeft,
       {"........", "........", ".......C", "........", "......AB", "........", "........",
        "........"}},
      {kGravityRight,
       {"........", "........", "C.......", "........", "AB......", "........", "........",
        "........"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gravity);
    Start(kModeGravitySwitch, rows);
    // The generate state turns gravity down as it hands over; the board's own gravity comes after.
    ASSERT_TRUE(harness_.RunUntil(
        [&] { return harness_.Game().CurrentStateName() != state_names::kM6Generate; }));
    Board().SetGravity(c.gravity);
    int steps = 0;
    while (Board().CanStillFall() && steps < 20) {
      StepGravity(Board());
      FinishAllMoves();
      ++steps;
    }
    std::string expected;
    for (const std::string& row : c.settled) expected += row + "/";
    expected.pop_back();
    EXPECT_EQ(harness_.BoardText(), expected);
    EXPECT_TRUE(Board().AllRotate());
  }
}

TEST_F(ActionsTest, StepsDownAndSidewaysMoveWholeColumnsInOneCall) {
  // A column above a gap drops one row together.
  Start(kModeRorodozAruz, BottomRows({"D.......", "C.......", "B.......", "........", "A......."}));
  StepDown(Board());
  EXPECT_EQ(harness_.BoardText().substr(36), "D......./C......./B......./A.......");
  EXPECT_EQ(At(1, 0)->ClipName(), "goup");
  EXPECT_FALSE(At(1, 0)->Effect(Jewel::kDefaultEffect)->enabled) << "hidden during the move";
  FinishAllMoves();
  EXPECT_TRUE(At(1, 0)->Effect(Jewel::kDefaultEffect)->enabled);

  // Columns 3 and 4 empty: one call moves every other column one step toward the middle.
  std::vector<std::string> full(8, "ABC..ABC");
  Start(kModeClearingClusters, full);
  EXPECT_TRUE(CloseEmptyColumns(Board()));
  const std::string row = ".ABCABC.";
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += row + (i < 7 ? "/" : "");
  EXPECT_EQ(harness_.BoardText(), expected);
  EXPECT_EQ(At(0, 4)->ClipName(), "goleft");
  EXPECT_EQ(At(0, 3)->ClipName(), "goright");
  EXPECT_FALSE(CloseEmptyColumns(Board()));
  FinishAllMoves();
  EXPECT_FALSE(CloseEmptyColumns(Board()));
  EXPECT_FLOAT_EQ(At(0, 4)->Position().x, 4.0f);
}

TEST_F(ActionsTest, EmptyColumnsRefillByHowManyColoursAreLeft) {
  ModeDefinition& mode = harness_.Definitions().modes[kModeClearingClusters];
  const int32_t initial = mode.initial_kind_count;
  struct Case {
    const char* what;
    int32_t kinds_in_play;
    std::vector<std::string> rows;
    int32_t most;
  };
  const Case cases[] = {
      {"every colour left: 1 to 8", 3, BottomRows({"ABC....."}), 8},
      {"a quarter of the colours: 1 or 2", 4, BottomRows({"A......."}), 2},
      {"the whole-list marker counts as one", -1, BottomRows({"A......."}), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mode.initial_kind_count = c.kinds_in_play;
    int32_t fewest = 9, most = 0;
    for (uint32_t seed = 0; seed < 60; ++seed) {
      Start(kModeClearingClusters, c.rows);
      harness_.Context().random.SetState(seed * 977u);
      Board().RefillColumn(7);
      int32_t height = 0;
      while (height < 8 && At(height, 7) != nullptr) ++height;
      const auto on_row_0 = 8 - std::count(c.rows.back().begin(), c.rows.back().end(), '.');
      EXPECT_EQ(Board().CountJewels(), height + on_row_0) << "only column 7 is refilled";
      fewest = std::min(fewest, height);
      most = std::max(most, height);
    }
    EXPECT_EQ(fewest, 1);
    EXPECT_EQ(most, c.most);
  }
  mode.initial_kind_count = initial;
  Start(kModeClearingClusters, BottomRows({"A......."}));
  EXPECT_TRUE(Board().RefillEmptyColumns());
  EXPECT_TRUE(Board().EmptyColumns().empty());
  // Gravity 1 refills from the top; sideways gravity refills nothing.
  Start(kModeClearingClusters, BottomRows({"A......."}));
  Board().SetGravity(kGravityUp);
  Board().RefillColumn(5);
  EXPECT_NE(At(7, 5), nullptr);
  EXPECT_EQ(At(0, 5), nullptr);
  Board().SetGravity(kGravityLeft);
  EXPECT_FALSE(Board().RefillEmptyColumns() && Board().JewelAt(0, 6) != nullptr);
  for (int32_t row = 0; row < kBoardSize; ++row) EXPECT_EQ(At(row, 6), nullptr);
}

TEST_F(ActionsTest, RemovalSendsJewelsToTheirEndAndClearsTheSelection) {
  Start(kModeZizidiVazi, BottomRows({"ABA.....", "AAA....."}));
  Jewel* selected = At(0, 1);
  selected->ToggleSelection();
  harness_.Painter().selected_jewel = selected;
  ASSERT_TRUE(Board().FindMatches(false));
  Board().RemoveMatches(true);
  EXPECT_EQ(harness_.Painter().selected_jewel, nullptr);
  EXPECT_FALSE(selected->IsSelected());
  EXPECT_EQ(At(0, 1), nullptr);
  EXPECT_EQ(Board().Dying().size(), 3u);
  EXPECT_TRUE(Board().Matches().empty());
  EXPECT_TRUE(selected->IsDisappearing());
  EXPECT_FALSE(selected->GetModelNode()->pickable);
  EXPECT_TRUE(selected->Effect(Jewel::kRemovalEffect));
  EXPECT_FALSE(selected->Effect(Jewel::kDefaultEffect));
  ASSERT_TRUE(harness_.RunUntil([&] {
    Board().ReapDisappeared();
    return Board().Dying().empty();
  }));

  // The ending's steps: one resting jewel spins up, one spinning jewel vanishes in its cell.
  Board().SpinRandomIdle();
  Jewel* spinning = nullptr;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (At(row, column) != nullptr && At(row, column)->IsSpinning()) spinning = At(row, column);
    }
  }
  ASSERT_NE(spinning, nullptr);
  Board().DisappearRandomSpinner();
  EXPECT_TRUE(spinning->IsDisappearing());
  EXPECT_EQ(At(spinning->Row(), spinning->Column()), spinning);
  const Cell cell{spinning->Row(), spinning->Column()};
  ASSERT_TRUE(harness_.RunUntil([&] {
    Board().ReapVanishedCells();
    return At(cell.row, cell.column) == nullptr;
  }));
}

TEST_F(ActionsTest, WalkersFollowTheirPathOrShakeWhenWalledIn) {
  Start(kModeZuzide, BottomRows({"BBBB....", "A.......", "BBBB...."}));
  Jewel* walker = At(1, 0);
  walker->SetTarget(true, 1, 3);
  int steps = 0;
  while (walker->HasTarget() && steps < 10) {
    WalkToTargets(Board());
    FinishAllMoves();
    ++steps;
  }
  EXPECT_EQ(At(1, 3), walker);
  EXPECT_EQ(steps, 4) << "three steps, then the arrival";
  EXPECT_EQ(Board().TakeArrivals(), 1);
  EXPECT_EQ(Board().TakeArrivals(), 0);

  // A target walled in: the walker shakes, once, and keeps trying until the shake ends.
  harness_.SetBoard(BottomRows({".B......", "B.B.....", ".B......", "........", "A......."}));
  walker = At(0, 0);
  walker->SetTarget(true, 3, 1);
  WalkToTargets(Board());
  EXPECT_TRUE(walker->IsShaking());
  harness_.Frames(3);
  const float frame = walker->GetModelNode()->frame;
  WalkToTargets(Board());
  EXPECT_EQ(walker->GetModelNode()->frame, frame) << "the shake is not started again";
  ASSERT_TRUE(harness_.RunUntil([&] { return walker->HasClipFinished(); }));
  Board().FinishShakes();
  EXPECT_FALSE(walker->HasTarget());
  EXPECT_TRUE(walker->IsResting());
}

TEST_F(ActionsTest, SpawnsOnAFullBoardFailWithoutADraw) {
  Start(kModeZuzide, kNoMoveBoard);
  const uint32_t seed = harness_.Context().random.State();
  EXPECT_FALSE(Board().PlaceAtRandomFreeCell(harness_.LetterKind('A'), true));
  EXPECT_FALSE(Board().SpawnSpecialAtRandomFreeCell(0, true));
  EXPECT_FALSE(SpawnInWeightedColumn(Board()));
  EXPECT_FALSE(Board().FillTopRow());
  EXPECT_EQ(harness_.Context().random.State(), seed);
  // On a board with one free cell they land there.
  std::vector<std::string> rows = kNoMoveBoard;
  rows[2][5] = '.';
  harness_.SetBoard(rows);
  EXPECT_TRUE(Board().SpawnRandomSpecial());
  ASSERT_NE(Board().SpecialAt(5, 5), nullptr);
  EXPECT_LT(Board().SpecialAt(5, 5)->Kind(), 7);
  EXPECT_GT(Board().SpecialAt(5, 5)->lifetime, 0.0f);
  EXPECT_FALSE(Board().PlaceAtRandomFreeCell(harness_.LetterKind('A'), false));
}

TEST_F(ActionsTest, ArrivalsInTheTopRowComeWithoutAppearingOneDrawEach) {
  std::vector<std::string> rows(8, "........");
  rows[0] = "...B....";
  Start(kModeRorodozAruz, rows);
  const auto& kinds = harness_.Game().KindsInPlay();
  harness_.Context().random.SetState(4242);
  ASSERT_TRUE(Board().FillTopRow());
  harness_.Context().random.SetState(4242);
  for (int32_t column = 0; column < kBoardSize; ++column) {
    SCOPED_TRACE(column);
    Jewel* jewel = At(7, column);
    ASSERT_NE(jewel, nullptr);
    if (column == 3) continue;
    EXPECT_EQ(jewel->Kind(),
              kinds[static_cast<size_t>(harness_.Context().random.Next() % kinds.size())]);
    EXPECT_FALSE(jewel->IsAppearing());
    EXPECT_TRUE(jewel->IsNew());
  }
  EXPECT_EQ(harness_.Context().random.State(), [] {
    GameRandom expected(4242);
    for (int i = 0; i < 7; ++i) expected.Next();
    return expected.State();
  }()) << "one draw for each of the seven free columns";
  EXPECT_FALSE(Board().FillTopRow()) << "the top row is full";

  rows[0] = "BBBBB.BB";
  harness_.SetBoard(rows);
  ASSERT_TRUE(SpawnInWeightedColumn(Board()));
  ASSERT_NE(At(7, 5), nullptr) << "the only free top cell";
  EXPECT_FALSE(At(7, 5)->IsAppearing());
  EXPECT_EQ(Board().CountJewels(), 8);
}

TEST_F(ActionsTest, FinishedMovesDeselectEveryJewelButTheOneExcepted) {
  Start(kModeZizidiVazi, BottomRows({"AB.C....", "BAD....."}));
  Jewel* kept = At(0, 0);
  Jewel* dropped = At(0, 1);
  Jewel* untouched = At(1, 3);
  kept->ToggleSelection();
  dropped->ToggleSelection();
  untouched->ToggleSelection();
  ASSERT_TRUE(Board().SwapJewels(kept, dropped));
  ASSERT_TRUE(
      harness_.RunUntil([&] { return kept->HasClipFinished() && dropped->HasClipFinished(); }));
  Board().FinishMoves(true, true, true, kept);
  EXPECT_EQ(At(0, 1), kept);
  EXPECT_TRUE(kept->IsSelected());
  EXPECT_FALSE(dropped->IsSelected());
  EXPECT_TRUE(untouched->IsSelected()) << "it did not move";
}

TEST_F(ActionsTest, LabelsAgeOnTheBoardAndPreviewsGoOnRequest) {
  Start(kModeClearingClusters, {});
  ShowScoreLabel(1, 250, Board(), {1, 0, 2}, false);
  ShowScoreLabel(3, 20000, Board(), {1, 0, 2}, true);
  ShowClusterPreviewLabel(2, 500, Board(), {3, 0, 3});
  ShowCountdownLabel(Board(), {0, 0, 0}, 0.05f);
  ASSERT_EQ(Board().Labels().size(), 4u);
  EXPECT_EQ(Board().Labels()[0]->Text(), u"250");
  EXPECT_EQ(Board().Labels()[1]->Text(), u"3x20000");
  EXPECT_FLOAT_EQ(Board().Labels()[1]->Position().y, 1.0f) << "raised";
  EXPECT_EQ(Board().Labels()[2]->Kind(), kLabelClusterPreview);
  EXPECT_EQ(Board().Labels()[3]->Text(), u"");
  harness_.Frames(4);
  EXPECT_EQ(Board().Labels().size(), 3u) << "the countdown ran out";
  Board().RemovePreviewLabels();
  EXPECT_EQ(Board().Labels().size(), 2u);
  Board().ClearLabels();
  EXPECT_TRUE(Board().Labels().empty());
}

TEST_F(ActionsTest, ModeSoundsPlayAndTheLandingAndBlockedSoundsDoNotPileUp) {
  harness_.StartGame(kModeZizidiVazi);
  harness_.Frame();
  // The generate state announces the game through the sound-event player.
  EXPECT_TRUE(harness_.IsModeSoundPlaying(93));
  EXPECT_TRUE(harness_.IsModeSoundPlaying(95));
  harness_.Frames(240);
  Audio::AudioDevice& device = *harness_.SoundDevice();
  EXPECT_FALSE(harness_.IsModeSoundPlaying(93)) << "the opening sounds have ended";
  ASSERT_EQ(device.SourceCount(), 0u);

  // Landing: a second jewel landing while the sound still plays adds nothing.
  harness_.SetBoard(BottomRows({"AB......"}));
  At(0, 0)->PlayLandingSound();
  At(0, 1)->PlayLandingSound();
  EXPECT_EQ(device.SourceCount(), 1u);
  EXPECT_TRUE(harness_.IsModeSoundPlaying(104));

  // Compaction sounds from both sides.
  std::vector<std::string> full(8, "ABC..ABC");
  harness_.SetBoard(full);
  EXPECT_TRUE(CloseEmptyColumns(Board()));
  EXPECT_TRUE(harness_.IsModeSoundPlaying(102));
  EXPECT_TRUE(harness_.IsModeSoundPlaying(103));
}

TEST_F(ActionsTest, AWalledInWalkerSoundsBlockedOnceNotEveryFrame) {
  Start(kModeZuzide, BottomRows({".B......", "B.B.....", ".B......", "........", "A......."}));
  harness_.Frames(240);
  Audio::AudioDevice& device = *harness_.SoundDevice();
  const size_t before = device.SourceCount();
  At(0, 0)->SetTarget(true, 3, 1);
  WalkToTargets(Board());
  EXPECT_TRUE(harness_.IsModeSoundPlaying(109));
  EXPECT_EQ(device.SourceCount(), before + 1);
  WalkToTargets(Board());
  WalkToTargets(Board());
  EXPECT_EQ(device.SourceCount(), before + 1);
}

}  // namespace
}  // namespace VeltraQuorn
