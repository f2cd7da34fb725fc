// The walking modes by the rules alone: walks along shortest paths, walled-in targets, clicks on
// the selection, mode 4's end and its pattern kinds, an ending caught mid-walk, and mode 5's
// landing groups. What the view shows and sounds is in tests/gameview/walking_modes_view_test.cpp.

#include <algorithm>
#include <cstdio>
#include <set>

#include "walking_modes_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace walking_testing;

// --- selection and walks (both modes) -----------------------------------------------------------

TEST_F(WalkingModesTest, ASelectedJewelWalksAShortestPathOfFreeCellsToTheClickedCell) {
  for (int32_t mode : {kModeZuzide, kModePathfinder}) {
    SCOPED_TRACE(mode + 1);
    // A at (0, 0); a wall of B on (0, 1) and (1, 1) makes the way to (0, 2) go round by row 2.
    Play(mode, BottomRows({"........", ".B......", "AB......"}));
    const uint32_t walker = At(0, 0);
    harness_.Click(0, 2);
    EXPECT_FALSE(Of(walker).has_target) << "a free cell without a selection does nothing";
    harness_.Click(0, 0);
    ASSERT_EQ(Selected(), walker);
    EXPECT_TRUE(Of(walker).selected);
    harness_.Click(0, 2);
    EXPECT_EQ(Selected(), 0u);
    EXPECT_FALSE(Of(walker).selected);
    const std::vector<Cell> cells = FollowWalk(walker);
    const std::vector<Cell> shortest = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}};
    EXPECT_EQ(cells, shortest);
    EXPECT_EQ(At(0, 2), walker);
    EXPECT_EQ(At(0, 0), 0u);
    EXPECT_EQ(harness_.BoardText().substr(45), "......../.B....../.BA.....");
  }
}

TEST_F(WalkingModesTest, AWalledInTargetShakesTheJewelAndNothingMoves) {
  // (0, 7) is enclosed by C on (0, 6) and (1, 7).
  Play(kModePathfinder, BottomRows({".......C", "A.....C."}));
  const std::string before = harness_.BoardText();
  harness_.Click(0, 0);
  harness_.Click(0, 7);
  harness_.Frame();
  EXPECT_TRUE(Shakes(At(0, 0)));
  harness_.RunUntilIdle();
  harness_.Frames(2);
  EXPECT_EQ(harness_.BoardText(), before);
  EXPECT_FALSE(Of(At(0, 0)).has_target) << "the shake gives the target up";
  EXPECT_EQ(Board().Rules().CountJewels(), 3) << "no move ended, so no group landed";
}

TEST_F(WalkingModesTest, ClicksMoveTheSelectionAndTheSelectedJewelDeselects) {
  Play(kModeZuzide, BottomRows({"AB......"}));
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  EXPECT_EQ(Selected(), At(0, 1)) << "another jewel takes the selection";
  EXPECT_FALSE(Of(At(0, 0)).selected);
  harness_.Click(0, 1);
  EXPECT_EQ(Selected(), 0u);
  EXPECT_FALSE(Of(At(0, 1)).selected);
}

// --- mode 4 arrivals and end --------------------------------------------------------------------

TEST_F(WalkingModesTest, Mode4EndsWhenAnArrivalFindsNoFreeCell) {
  Play(kModeZuzide, kCheckerBoard, true);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM4GameOver, 200));
  EXPECT_GE(harness_.FrameCount(), static_cast<int>(Defines().M4_JewelGenerationStartDelay * 60))
      << "the first arrival comes only after the start delay";
  EXPECT_TRUE(harness_.Game().HasEndSequence());
}

// A game that ends while one jewel shakes against a wall and another walks: both come to rest in
// the cells they hold, and the ending spins every jewel and clears the board.
TEST_F(WalkingModesTest, AnEndingCaughtMidShakeAndMidWalkRestsThoseJewelsAndRunsToItsEnd) {
  for (int32_t mode : {kModeZuzide, kModePathfinder}) {
    SCOPED_TRACE(mode + 1);
    // A at (0, 0) is sent to (0, 7), which C walls in; B at (2, 0) is sent far across the board.
    Play(mode, BottomRows({"B.......", ".......C", "A.....C."}));
    const uint32_t shaker = At(0, 0);
    const uint32_t walker = At(2, 0);
    harness_.Click(0, 0);
    harness_.Click(0, 7);
    harness_.Click(2, 0);
    harness_.Click(7, 7);
    harness_.Frames(2);
    ASSERT_TRUE(Shakes(shaker));
    ASSERT_TRUE(Of(walker).has_target);
    ASSERT_FALSE(Of(walker).Idle()) << "on its way";

    ASSERT_TRUE(harness_.Game().ChangeState(mode == kModeZuzide ? state_names::kM4GameOver
                                                                : state_names::kM5GameOver));
    for (const uint32_t jewel : {shaker, walker}) {
      EXPECT_TRUE(Rests(jewel));
      EXPECT_FALSE(Of(jewel).has_target);
      EXPECT_NE(Board().FindJewel(jewel), std::nullopt) << "still on the board";
    }
    EXPECT_TRUE(harness_.RunUntil([&] { return harness_.Game().IsEndSequenceFinished(); }, 1200))
        << "the ending waits for jewels that never rest";
  }
}

TEST_F(WalkingModesTest, Mode4BringsThePatternsMissingKindsEveryFewArrivalsAndNoMore) {
  Defines().M4_JewelGenerationInitialInterval = 0.25f;
  Play(kModeZuzide, BottomRows({}), true);
  // A kind that random arrivals never bring makes the pattern's arrivals countable.
  const std::vector<int32_t>& in_play = harness_.Game().KindsInPlay();
  int32_t lacking = -1;
  for (int32_t kind = 0; kind < static_cast<int32_t>(harness_.Definitions().jewels.size());
       ++kind) {
    if (std::find(in_play.begin(), in_play.end(), kind) == in_play.end()) lacking = kind;
  }
  ASSERT_GE(lacking, 0) << "the pack has a kind outside mode 4's list";
  MiniBoard& mini = *harness_.Game().GetMiniBoard();
  mini.pattern_timer = 0.0f;
  for (int32_t column = 0; column < MiniBoard::kSize; ++column) mini.SetJewel(0, column, lacking);

  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }, 200));
  std::vector<int32_t> seen_at;  // arrival numbers at which the lacking kind came
  int32_t arrivals = 0;
  int32_t jewels = Board().Rules().CountJewels();
  while (arrivals < 20) {
    ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > jewels; }, 60));
    jewels = Board().Rules().CountJewels();
    ++arrivals;
    if (Board().Rules().CountKind(lacking) > static_cast<int32_t>(seen_at.size()))
      seen_at.push_back(arrivals);
  }
  // A missing countdown of 3 to 5 arrivals (the pack's data) runs down before each one, and the
  // shortage of three ends them.
  ASSERT_EQ(seen_at.size(), 3u);
  int32_t previous = 0;
  for (int32_t at : seen_at) {
    EXPECT_GE(at - previous, 4) << at;
    EXPECT_LE(at - previous, 6) << at;
    previous = at;
  }
}

// --- mode 5 -------------------------------------------------------------------------------------

class PathfinderTest : public WalkingModesTest {
 protected:
  IncomingBoard& Preview() { return *harness_.Game().GetIncomingBoard(); }
  // (jewels, specials) of the preview position.
  std::pair<int32_t, int32_t> GroupAt(int32_t position) {
    std::pair<int32_t, int32_t> members{0, 0};
    for (int32_t m = 0; m < IncomingBoard::kMembers; ++m) {
      members.first += Preview().JewelAt(m, position) != -1 ? 1 : 0;
      members.second += Preview().SpecialAt(m, position) != -1 ? 1 : 0;
    }
    return members;
  }
  int32_t CountSpecials() {
    int32_t count = 0;
    for (int32_t cell = 0; cell < kCellCount; ++cell)
      count += Board().SpecialAt(cell / kBoardSize, cell % kBoardSize) != nullptr ? 1 : 0;
    return count;
  }
};

TEST_F(PathfinderTest, TheFirstJewelsLandAfterTheDelayWithAFullPreview) {
  harness_.StartGame(kModePathfinder);
  const int delay_frames = static_cast<int>(Defines().M5_JewelGenerationStartDelay * 60);
  harness_.Frames(delay_frames - 2);
  EXPECT_EQ(Board().Rules().CountJewels(), 0);
  EXPECT_EQ(GroupAt(0), std::make_pair(0, 0));
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }, 10));
  EXPECT_EQ(Board().Rules().CountJewels(), Defines().M5_JewelGenerationStartCount);
  for (int32_t position = 0; position < IncomingBoard::kPositions; ++position)
    EXPECT_EQ(GroupAt(position), std::make_pair(2, 0)) << position;
}

TEST_F(PathfinderTest, AnEndedMoveLandsTheFrontGroupOnceAndClearsTheSpecials) {
  Play(kModePathfinder, BottomRows({"A......B"}));
  // The preview is filled by the start step, which the board of this test skipped.
  for (int32_t position = 0; position < IncomingBoard::kPositions; ++position)
    Preview().AddGroup(2, 0);
  const int32_t front_kind = Preview().JewelAt(0, 1);
  PutSpecial(0, 4, 4);
  harness_.Click(0, 0);
  harness_.Click(2, 0);
  EXPECT_EQ(CountSpecials(), 0) << "a special lasts only until the next move";
  const uint32_t walker = At(0, 0);
  // The other jewel walks too, ending in the same frame as the clicked one.
  Edit(At(0, 7)).has_target = true;
  Edit(At(0, 7)).target = {2, 7};
  FollowWalk(walker);
  harness_.Frame();
  EXPECT_EQ(Board().Rules().CountJewels(), 4) << "two walks ended, one group landed";
  EXPECT_EQ(Preview().JewelAt(0, 0), front_kind) << "the queue moved forward";
  EXPECT_EQ(GroupAt(2), std::make_pair(2, 0)) << "and a new group joined it";
}

TEST_F(PathfinderTest, GroupsGrowFromTwoToFourAndSpecialsTakeAJewelsPlaceInTheLargest) {
  Play(kModePathfinder, BottomRows({}), true);
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }, 100));
  // Every frame on an emptied board lands a group at once.
  std::vector<std::pair<int32_t, int32_t>> joined;
  for (int landing = 0; landing < 140; ++landing) {
    harness_.SetBoard(BottomRows({}));
    Board().Specials().DeleteAll();
    harness_.Frame();
    joined.push_back(GroupAt(2));
  }
  ASSERT_EQ(State(), state_names::kM5Wait);
  std::set<int32_t> special_landings;
  for (size_t i = 0; i < joined.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(joined[i].first + joined[i].second, IncomingBoard::kMembers);
    EXPECT_LE(joined[i].second, 1);
    if (joined[i].second == 1) special_landings.insert(static_cast<int32_t>(i));
    // The first stage (five cycles of ten) stays at two, with an extra jewel now and then.
    if (i < 45) {
      EXPECT_GE(joined[i].first, 2);
      EXPECT_LE(joined[i].first, 3);
    }
  }
  EXPECT_FALSE(special_landings.empty());
  // The last stage: four jewels, or three and the special.
  for (size_t i = joined.size() - 15; i < joined.size(); ++i) {
    EXPECT_EQ(joined[i].first + joined[i].second, 4) << i;
  }
}

TEST_F(PathfinderTest, TheGameEndsWhenAGroupCannotLand) {
  std::vector<std::string> rows = game_harness::kNoMoveBoard;
  rows[0][0] = '.';
  Play(kModePathfinder, rows);
  for (int32_t position = 0; position < IncomingBoard::kPositions; ++position)
    Preview().AddGroup(2, 0);
  Edit(At(3, 3)).arrived = true;
  harness_.Frame();
  EXPECT_TRUE(Board().Rules().IsFull()) << "the first jewel of the group took the last cell";
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM5GameOver, 120));
}

// --- whole games --------------------------------------------------------------------------------

}  // namespace
}  // namespace VeltraQuorn
