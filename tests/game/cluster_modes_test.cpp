// The cluster modes by the rules alone: mode 2's clearing of every colour, mode 6's gravity keys,
// a new game's fall, a kept selection and a removed cluster's wait. What the view shows and
// sounds of them is in tests/gameview/cluster_modes_view_test.cpp.

#include <algorithm>
#include <cmath>

#include "cluster_modes_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace cluster_testing;

TEST_F(ClusterModesTest, Mode2WithEveryColourClearedRefillsNothingAndEndsOnWhatIsLeft) {
  ModeDefinition& mode = harness_.Definitions().modes[kModeClearingClusters];
  const int32_t initial = mode.initial_kind_count;
  mode.initial_kind_count = 1;  // only A is in play; D stands on the board all the same
  Play(kModeClearingClusters, BottomRows({"AA.....D"}));
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  const bool ended = harness_.RunUntilState(state_names::kM2GameOver);
  mode.initial_kind_count = initial;
  ASSERT_TRUE(ended);
  EXPECT_EQ(Board().Rules().CountJewels(), 1);
  EXPECT_EQ(harness_.BoardText().find('?'), std::string::npos) << "no jewel without a kind";
  EXPECT_TRUE(harness_.Game().HasEndSequence());
}

// --- mode 6
// ---------------------------------------------------------------------------------------

TEST_F(ClusterModesTest, Mode6GravityKeysCompactTowardTheirSide) {
  struct Case {
    Gravity direction;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {kGravityDown, BottomRows({".....B..", "..AA.B.."})},
      {kGravityUp,
       {"..AA.B..", ".....B..", "........", "........", "........", "........", "........",
        "........"}},
      {kGravityLeft,
       BottomRows({".......B", "........", ".......B", "........", "......AA", "........"})},
      {kGravityRight,
       BottomRows({"B.......", "........", "B.......", "........", "AA......", "........"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    Play(kModeGravitySwitch, kGravityBoard);
    Board().gravity = c.direction == kGravityDown ? kGravityUp : kGravityDown;
    harness_.Game().SetGravity(c.direction);
    EXPECT_EQ(State(), state_names::kM6Remove);
    EXPECT_EQ(Board().gravity, c.direction);
    harness_.Frame();
    EXPECT_TRUE(Board().Rules().AnySwapMoving() || AnyGoing()) << "no delay";
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Wait));
    std::string expected;
    for (const std::string& row : c.rows) expected += (expected.empty() ? "" : "/") + row;
    EXPECT_EQ(harness_.BoardText(), expected);
  }
}

TEST_F(ClusterModesTest, Mode6ANewGameFallsWithoutTheWaitOfTheLastGamesClick) {
  // A cluster taken by a click: the jewels wait a moment before they fall.
  Play(kModeGravitySwitch, kGravityBoard);
  harness_.Click(1, 2);
  harness_.Click(1, 2);
  ASSERT_EQ(State(), state_names::kM6Remove);
  harness_.Frame();
  EXPECT_FALSE(AnyGoing()) << "the wait after a click";
  // The next game's removal, entered without a click of its own, starts at once.
  Play(kModeGravitySwitch, kGravityBoard);
  ASSERT_TRUE(harness_.Game().ChangeState(state_names::kM6Remove));
  harness_.Frame();
  EXPECT_TRUE(AnyGoing()) << "no wait";
}

TEST_F(ClusterModesTest, Mode6AGravityChangeAfterAClickFallsWithoutItsWait) {
  Play(kModeGravitySwitch, kGravityBoard);
  harness_.Click(1, 2);
  harness_.Click(1, 2);
  ASSERT_EQ(State(), state_names::kM6Remove);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Wait));
  harness_.Game().SetGravity(kGravityRight);
  ASSERT_EQ(State(), state_names::kM6Remove);
  harness_.Frame();
  EXPECT_TRUE(AnyGoing()) << "the click's wait is not the turn's";
}

TEST_F(ClusterModesTest, Mode6AGravityKeyKeepsASelectionOnlyWhenItChangesNothing) {
  Play(kModeGravitySwitch, kGravityBoard);
  harness_.Click(1, 2);
  ASSERT_TRUE(Spins(1, 3));
  harness_.Game().SetGravity(kGravityDown);
  EXPECT_EQ(State(), state_names::kM6Wait);
  EXPECT_TRUE(Spins(1, 3));

  harness_.Game().SetGravity(kGravityRight);
  EXPECT_EQ(State(), state_names::kM6Remove);
  EXPECT_EQ(Spinning(), 0);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Wait));
  EXPECT_EQ(Spinning(), 0);
  // Keys mean nothing outside the wait state.
  harness_.Click(1, 0);
  harness_.Click(1, 1);
  ASSERT_EQ(State(), state_names::kM6Remove);
  harness_.Game().SetGravity(kGravityUp);
  EXPECT_EQ(Board().gravity, kGravityRight);
}

TEST_F(ClusterModesTest, Mode6ARemovedClusterIsNotReplacedAndTheFallWaitsAMoment) {
  Play(kModeGravitySwitch, BottomRows({"..D.....", "..AAA...", "..BCA..."}));
  harness_.Click(1, 3);
  harness_.Click(0, 4);
  EXPECT_EQ(State(), state_names::kM6Remove);
  EXPECT_EQ(Record().score, 12000) << "500 x 4 x 3, doubled for the whole colour";
  EXPECT_EQ(Board().Rules().CountJewels(), 3);
  // 0.2 s before anything falls.
  harness_.Frames(12);
  EXPECT_FALSE(AnyGoing());
  ASSERT_TRUE(harness_.RunUntil([&] { return AnyGoing(); }, 3));
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Check));
  EXPECT_EQ(harness_.BoardText().substr(54), "..D...../..BC....");
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM6GameOver)) << "no cluster is left";
  EXPECT_EQ(Board().Rules().CountJewels(), 3);
}

// --- whole games --------------------------------------------------------------------------------

}  // namespace
}  // namespace VeltraQuorn
