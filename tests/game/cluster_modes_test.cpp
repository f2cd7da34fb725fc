// Modes 2 and 6 played through the pointer and the gravity keys: selection and its preview,
// removal with falls, closing columns and refills, gravity in four directions and by swipes,
// levels with their kinds, the pause between levels, the end, and whole games played by a
// scripted player.

#include <algorithm>
#include <cmath>

#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "scoring_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace scoring_testing;
using game_harness::TraceFrame;

constexpr int32_t kVoiceLevelCleared = 63;
constexpr int32_t kAchievementAllGravityLevels = 1411762;

class ClusterModesTest : public ScoringTest {
 protected:
  static const char* WaitName(int32_t mode) {
    return mode == kModeClearingClusters ? state_names::kM2Wait : state_names::kM6Wait;
  }
  static const char* CheckName(int32_t mode) {
    return mode == kModeClearingClusters ? state_names::kM2Check : state_names::kM6Check;
  }
  // A game of the mode waiting for the player on the literal board.
  void Play(int32_t mode, const std::vector<std::string>& rows) {
    harness_.StartGame(mode);
    ASSERT_TRUE(harness_.RunUntilState(WaitName(mode)));
    harness_.SetBoard(rows);
    Board().ClearLabels();
    harness_.Game().ChangeState(CheckName(mode));
    harness_.Frame();
    ASSERT_EQ(State(), WaitName(mode));
  }
  std::string State() { return harness_.Game().CurrentStateName(); }
  Jewel* At(int32_t row, int32_t column) { return Board().JewelAt(row, column); }
  // A selected cluster spins.
  bool Spins(int32_t row, int32_t column) {
    const Jewel* jewel = At(row, column);
    return jewel != nullptr && jewel->IsSpinning();
  }
  std::vector<std::string> PreviewTexts() {
    std::vector<std::string> texts;
    for (const auto& label : Board().Labels()) {
      if (label->Kind() == kLabelClusterPreview) texts.push_back(NarrowString(label->Text()));
    }
    return texts;
  }
  int32_t Spinning() {
    int32_t count = 0;
    for (int32_t cell = 0; cell < kCellCount; ++cell) {
      const Jewel* jewel = At(cell / kBoardSize, cell % kBoardSize);
      count += jewel != nullptr && jewel->IsSpinning() ? 1 : 0;
    }
    return count;
  }
  // The kinds' counts on the board, smallest first.
  std::vector<int32_t> SortedCounts() {
    std::vector<int32_t> counts;
    for (const auto& [kind, count] : Board().CountKinds()) counts.push_back(count);
    std::sort(counts.begin(), counts.end());
    return counts;
  }
};

// --- mode 2
// ---------------------------------------------------------------------------------------

TEST_F(ClusterModesTest, Mode2SelectionPreviewsItsScoreMovesOnlyToAClusterAndTimesOut) {
  // A four of A (one more A elsewhere), a pair of C that is the whole colour, lone B and D.
  Play(kModeClearingClusters, BottomRows({"AAB.....", "AACCD..A"}));
  harness_.Press(0, 0);
  EXPECT_EQ(Spinning(), 0) << "a press alone does nothing";
  harness_.Release(0, 0);
  EXPECT_EQ(Spinning(), 4);
  EXPECT_TRUE(Spins(1, 1));
  EXPECT_TRUE(harness_.IsModeSoundPlaying(97));
  EXPECT_EQ(PreviewTexts(), std::vector<std::string>{"12000"});

  // A lone jewel is no cluster: the invalid sound, and the selection stays.
  harness_.Click(1, 2);
  EXPECT_TRUE(harness_.IsModeSoundPlaying(99));
  EXPECT_EQ(Spinning(), 4);
  EXPECT_EQ(PreviewTexts().size(), 1u);
  // Outside every cell nothing happens.
  harness_.ReleaseAt(2.0f, 2.0f);
  EXPECT_EQ(Spinning(), 4);

  // Another cluster takes the selection, and its wait starts afresh.
  harness_.Frames(30);
  harness_.Click(0, 2);
  EXPECT_TRUE(Spins(0, 3));
  EXPECT_EQ(Spinning(), 2);
  EXPECT_FALSE(harness_.IsModeSoundPlaying(98)) << "moved without the deselect sound";
  EXPECT_EQ(PreviewTexts(), std::vector<std::string>{"2x2000"}) << "the whole colour doubles";

  // Left alone for the wait interval it deselects with its sound.
  int frames = 0;
  ASSERT_TRUE(harness_.RunUntil([&] { return ++frames, Spinning() == 0; }));
  EXPECT_NEAR(frames, 240, 2);
  EXPECT_TRUE(harness_.IsModeSoundPlaying(98));
  EXPECT_EQ(Spinning(), 0);
  EXPECT_TRUE(PreviewTexts().empty());
  EXPECT_EQ(Record().score, 0);
  EXPECT_EQ(State(), state_names::kM2Wait);
}

TEST_F(ClusterModesTest, Mode2RemovalScoresDropsClosesColumnsAndRefillsWithoutTheClearedColour) {
  Play(kModeClearingClusters, BottomRows({"...B....", "...AA...", "..CAAC.."}));
  harness_.Click(1, 3);
  harness_.Click(0, 4);
  EXPECT_EQ(State(), state_names::kM2Remove);
  EXPECT_TRUE(harness_.IsModeSoundPlaying(106));
  EXPECT_EQ(Record().score, 24000) << "1000 x 4 x 3, doubled for the whole colour";
  EXPECT_TRUE(PreviewTexts().empty());
  const int32_t a = harness_.LetterKind('A');
  EXPECT_EQ(Board().ExcludedKinds(), std::vector<int32_t>{a});

  // B falls onto row 0, then column 5 slides left into the emptied column 4.
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM2Move));
  EXPECT_EQ(harness_.BoardText().substr(63), "..CB.C..");
  EXPECT_TRUE(harness_.IsModeSoundPlaying(104));
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM2Regenerate));
  EXPECT_EQ(harness_.BoardText().substr(65, 3), "CBC") << harness_.BoardText();
  EXPECT_TRUE(harness_.IsModeSoundPlaying(96));
  // Every emptied column got new jewels, and none of the cleared colour.
  EXPECT_TRUE(Board().EmptyColumns().empty());
  EXPECT_EQ(Board().CountKind(a), 0);
  ASSERT_TRUE(harness_.RunUntil(
      [&] { return State() == state_names::kM2Wait || State() == state_names::kM2GameOver; }));
  EXPECT_TRUE(Board().AreColumnsCompact());
  EXPECT_EQ(harness_.BoardText().find('?'), std::string::npos);
}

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
  EXPECT_EQ(Board().CountJewels(), 1);
  EXPECT_EQ(harness_.BoardText().find('?'), std::string::npos) << "no jewel without a kind";
  EXPECT_TRUE(harness_.Game().HasEndSequence());
}

// --- levels, in both modes
// ------------------------------------------------------------------------

TEST_F(ClusterModesTest, ClearingTheBoardPausesThenFillsTheNextLevelOrEndsAfterTheLast) {
  struct Case {
    int32_t mode;
    int32_t level;                // the level being cleared
    int32_t kinds;                // kinds in play on the next level; 0: the game ends
    std::vector<int32_t> counts;  // the next level's jewels per kind, sorted
    int32_t screenshots;          // taken by the pause
  };
  const Case cases[] = {
      {kModeClearingClusters, 0, 4, {16, 16, 16, 16}, 0},
      // Past the four amounts lists the last one holds: six kinds of the seven get jewels.
      {kModeClearingClusters, 3, 7, {10, 10, 10, 10, 12, 12}, 0},
      {kModeClearingClusters, 4, 0, {}, 0},
      {kModeGravitySwitch, 0, 4, {16, 16, 16, 16}, 1},
      {kModeGravitySwitch, 2, 6, {10, 10, 10, 10, 12, 12}, 1},
      {kModeGravitySwitch, 3, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode + 1 << " level " << c.level);
    Play(c.mode, BottomRows({"AA......"}));
    Board().SetLevel(c.level);
    harness_.Game().PrepareKinds();
    achievements_.unlocked.clear();
    screenshots_ = 0;
    harness_.Click(0, 0);
    harness_.Click(0, 1);
    const bool last = c.kinds == 0;
    const char* congratulations = c.mode == kModeClearingClusters ? state_names::kM2Congratulations
                                                                  : state_names::kM6Congratulations;
    const char* game_over =
        c.mode == kModeClearingClusters ? state_names::kM2GameOver : state_names::kM6GameOver;
    ASSERT_TRUE(harness_.RunUntilState(last ? game_over : congratulations));
    EXPECT_EQ(Board().Level(), c.level + 1);
    if (last) {
      EXPECT_TRUE(harness_.Game().HasEndSequence());
      EXPECT_EQ(achievements_.IsUnlocked(kAchievementAllGravityLevels),
                c.mode == kModeGravitySwitch);
      continue;
    }
    EXPECT_TRUE(harness_.Game().ShowsCongratulations());
    EXPECT_TRUE(VoicePlays(kVoiceLevelCleared));
    EXPECT_EQ(screenshots_, c.screenshots);
    int frames = 0;
    ASSERT_TRUE(
        harness_.RunUntil([&] { return ++frames, !harness_.Game().ShowsCongratulations(); }));
    EXPECT_NEAR(frames, 181, 2) << "three seconds";
    EXPECT_TRUE(harness_.IsModeSoundPlaying(95));
    EXPECT_EQ(static_cast<int32_t>(harness_.Game().KindsInPlay().size()), c.kinds);
    EXPECT_TRUE(Board().IsFull());
    EXPECT_EQ(SortedCounts(), c.counts);
    EXPECT_TRUE(Board().ExcludedKinds().empty());
    ASSERT_TRUE(harness_.RunUntilState(WaitName(c.mode)));
  }
}

// --- mode 6
// ---------------------------------------------------------------------------------------

const std::vector<std::string> kGravityBoard = BottomRows({
    ".....B..",
    "........",
    ".....B..",
    "........",
    "..AA....",
    "........",
});

TEST_F(ClusterModesTest, Mode6GravityKeysCompactTowardTheirSide) {
  struct Case {
    int32_t direction;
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
    Board().SetGravity(c.direction == kGravityDown ? kGravityUp : kGravityDown);
    harness_.Game().SetGravity(c.direction);
    EXPECT_EQ(State(), state_names::kM6Remove);
    EXPECT_EQ(Board().GetGravity(), c.direction);
    harness_.Frame();
    EXPECT_TRUE(Board().AnyMoving() || Board().WaitForAnimation("go", 2)) << "no delay";
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Wait));
    std::string expected;
    for (const std::string& row : c.rows) expected += (expected.empty() ? "" : "/") + row;
    EXPECT_EQ(harness_.BoardText(), expected);
  }
}

TEST_F(ClusterModesTest, Mode6AGravityKeyKeepsASelectionOnlyWhenItChangesNothing) {
  Play(kModeGravitySwitch, kGravityBoard);
  harness_.Click(1, 2);
  ASSERT_TRUE(Spins(1, 3));
  harness_.Game().SetGravity(kGravityDown);
  EXPECT_EQ(State(), state_names::kM6Wait);
  EXPECT_TRUE(Spins(1, 3));
  EXPECT_EQ(PreviewTexts(), std::vector<std::string>{"2x1000"});

  harness_.Game().SetGravity(kGravityRight);
  EXPECT_EQ(State(), state_names::kM6Remove);
  EXPECT_TRUE(PreviewTexts().empty());
  EXPECT_EQ(Spinning(), 0);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Wait));
  EXPECT_EQ(Spinning(), 0);
  // Keys mean nothing outside the wait state.
  harness_.Click(1, 0);
  harness_.Click(1, 1);
  ASSERT_EQ(State(), state_names::kM6Remove);
  harness_.Game().SetGravity(kGravityUp);
  EXPECT_EQ(Board().GetGravity(), kGravityRight);
}

TEST_F(ClusterModesTest, Mode6SwipesTurnGravityAndAShortOneIsAClick) {
  struct Case {
    float dx, dy;
    int32_t direction;
  };
  const Case cases[] = {
      {-50.0f, 0.0f, kGravityLeft}, {50.0f, 0.0f, kGravityRight}, {0.0f, -50.0f, kGravityUp},
      {0.0f, 50.0f, kGravityDown},  {30.0f, 30.0f, kGravityDown}, {-30.0f, -30.0f, kGravityUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    Play(kModeGravitySwitch, kGravityBoard);
    Board().SetGravity((c.direction + 1) % 4);
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(harness_.CellToScreen(1, 2, x, y));
    harness_.PressAt(x, y);
    harness_.MoveAt(x + c.dx, y + c.dy);
    EXPECT_EQ(Board().GetGravity(), c.direction);
    EXPECT_EQ(State(), state_names::kM6Remove);
    EXPECT_FALSE(Board().IsPressArmed());
    harness_.ReleaseAt(x, y);
    EXPECT_TRUE(PreviewTexts().empty()) << "a swipe's release selects nothing";
  }

  // Exactly the threshold is no swipe: the release clicks.
  Play(kModeGravitySwitch, kGravityBoard);
  float x = 0.0f, y = 0.0f;
  ASSERT_TRUE(harness_.CellToScreen(1, 2, x, y));
  harness_.PressAt(x, y);
  harness_.MoveAt(x + 40.0f, y);
  harness_.ReleaseAt(x, y);
  EXPECT_EQ(Board().GetGravity(), kGravityDown);
  EXPECT_EQ(Spinning(), 2);
  // A move without a press turns nothing.
  harness_.MoveAt(x + 200.0f, y);
  EXPECT_EQ(Board().GetGravity(), kGravityDown);
}

TEST_F(ClusterModesTest, Mode6ARemovedClusterIsNotReplacedAndTheFallWaitsAMoment) {
  Play(kModeGravitySwitch, BottomRows({"..D.....", "..AAA...", "..BCA..."}));
  harness_.Click(1, 3);
  EXPECT_EQ(PreviewTexts(), std::vector<std::string>{"2x6000"});
  harness_.Click(0, 4);
  EXPECT_EQ(State(), state_names::kM6Remove);
  EXPECT_EQ(Record().score, 12000) << "500 x 4 x 3, doubled for the whole colour";
  EXPECT_EQ(Board().CountJewels(), 3);
  // 0.2 s before anything falls.
  harness_.Frames(12);
  EXPECT_FALSE(Board().WaitForAnimation("go", 2));
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().WaitForAnimation("go", 2); }, 3));
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Check));
  EXPECT_EQ(harness_.BoardText().substr(54), "..D...../..BC....");
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM6GameOver)) << "no cluster is left";
  EXPECT_EQ(Board().CountJewels(), 3);
}

// --- whole games --------------------------------------------------------------------------------

struct PlayedClusters {
  int32_t score = 0;
  int32_t removals = 0;
  int32_t turns = 0;
  std::vector<TraceFrame> trace;
};

// A player who removes the largest cluster (the first of equal ones) whenever the game waits;
// in mode 6 every third decision turns gravity a quarter instead. Plays until the ending has run.
PlayedClusters PlayClusters(int32_t mode) {
  PlayedClusters played;
  game_harness::Options options;
  options.start_game = false;
  options.frame_seconds = 0.05f;
  GameHarness harness(options);
  EXPECT_TRUE(harness.Ready()) << harness.Error();
  if (!harness.Ready()) return played;
  // The praise counters run for the whole program; a replay starts them where a fresh run does.
  ResetScoringCounters();
  harness.StartGame(mode);
  harness.SetTracing(true);
  const std::string wait =
      mode == kModeClearingClusters ? state_names::kM2Wait : state_names::kM6Wait;
  int32_t decisions = 0;
  constexpr int kMaxFrames = 100000;
  for (int frame = 0; frame < kMaxFrames && !harness.Game().IsEndSequenceFinished(); ++frame) {
    if (harness.Game().CurrentStateName() == wait) {
      JewelBoard& board = harness.Board();
      if (mode == kModeGravitySwitch && decisions++ % 3 == 2) {
        harness.Game().SetGravity((board.GetGravity() + 1) % 4);
        ++played.turns;
      } else {
        const JewelGroup* largest = nullptr;
        for (const JewelGroup& group : board.Matches()) {
          if (largest == nullptr || group.size() > largest->size()) largest = &group;
        }
        if (largest != nullptr) {
          const Jewel* jewel = largest->front();
          const int32_t row = jewel->Row(), column = jewel->Column();
          harness.Click(row, column);
          harness.Click(row, column);
          ++played.removals;
          EXPECT_NE(harness.Game().CurrentStateName(), wait) << "frame " << frame;
        }
      }
    }
    harness.Frame();
  }
  EXPECT_TRUE(harness.Game().IsEndSequenceFinished()) << "the game did not end";
  played.score = harness.Game().Record().score;
  played.trace = harness.Trace();
  return played;
}

TEST(WholeGame, ALargestClusterPlayerPlaysModes2And6ToTheirEndTheSameWayTwice) {
  for (int32_t mode : {kModeClearingClusters, kModeGravitySwitch}) {
    SCOPED_TRACE(mode + 1);
    const PlayedClusters first = PlayClusters(mode);
    EXPECT_GT(first.removals, 0);
    EXPECT_GT(first.score, 0);
    const PlayedClusters second = PlayClusters(mode);
    EXPECT_EQ(second.score, first.score);
    EXPECT_EQ(second.removals, first.removals);
    ASSERT_EQ(second.trace.size(), first.trace.size());
    EXPECT_TRUE(second.trace == first.trace);
    std::printf("mode %d: %d removals, %d turns, score %d, %zu frames\n", mode + 1, first.removals,
                first.turns, first.score, first.trace.size());
  }
}

}  // namespace
}  // namespace VeltraQuorn
