#pragma once
// The achievements' fixture: games of each mode with nothing reached yet, and the plays that
// reach each achievement or just miss it. The rules' cases play it on the rules harness, the
// view's on the harness that shows it and keeps a profile.

#include <functional>
#include <memory>
#include <utility>

#include "core/clocks.h"
#include "scoring_fixture.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace achievements_testing {

using namespace scoring_testing;
using namespace achievement_ids;

// Mode 1 boards without a line, each with one swap of (1, 2) and (0, 2) that makes what the name
// says.
inline const std::vector<std::string> kSwapMakesFive = {
    "GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC", "DBGEDFAE", "CEFACGFD", "BCADEFGB", "AABAACDE"};
inline const std::vector<std::string> kSwapMakesFour = {
    "GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC", "DBGEDFAE", "CEFACGFD", "BCADEFGB", "AABACCDE"};
inline const std::vector<std::string> kSwapMakesTwoLines = {
    "GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC", "DBGEDFAE", "CEFCCGFD", "BBAEDFGC", "AABCEGDE"};
inline const std::vector<std::string> kSwapMakesOneLine = {
    "GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC", "DBGEDFAE", "CEFCCGFD", "BCAEDFGC", "AABCEGDE"};

// A full board of six kinds without a line, for the modes that have only six.
inline const std::vector<std::string> kSixKindBoard = {
    "ABCDEFAB", "FABCDEFA", "EFABCDEF", "DEFABCDE", "CDEFABCD", "BCDEFABC", "ABCDEFAB", "FABCDEFA"};

// The scripts below are free functions over the test, so what they use is public here.
class AchievementsTest : public ScoringTest {
 public:
  using ScoringTest::achievements_;
  using ScoringTest::Board;
  using ScoringTest::Game;
  using ScoringTest::harness_;
  using ScoringTest::Record;
  using ScoringTest::ScoringTest;

  // A game of the mode on a full board, with nothing reached yet.
  void Begin(int32_t mode) {
    // Mode 1 ends a game whose board offers no move: its board has one. Mode 3 ends a full
    // one: its top row is left free.
    if (mode == kModeZizidiVazi) {
      Start(mode, kSwapMakesOneLine);
    } else if (mode == kModeRorodozAruz) {
      std::vector<std::string> rows = kSixKindBoard;
      rows.front() = "........";
      Start(mode, rows);
    } else {
      Start(mode, kSixKindBoard);
    }
    achievements_.Clear();
  }
  // The first n jewels of the board, row by row.
  CellGroup Jewels(size_t n) {
    CellGroup group;
    for (int32_t row = 0; row < kBoardSize && group.size() < n; ++row) {
      for (int32_t column = 0; column < kBoardSize && group.size() < n; ++column)
        group.push_back({row, column});
    }
    return group;
  }
  // On the board, the mode 1 player swaps (1, 2) with (0, 2) and the board settles.
  void SwapOn(const std::vector<std::string>& rows) {
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
    harness_.SetBoard(rows);
    harness_.Click(1, 2);
    harness_.Click(0, 2);
    ASSERT_TRUE(harness_.RunUntil([&] { return Record().score > 0; }));
    ASSERT_TRUE(harness_.RunUntilIdle());
  }
  // The player swaps the two neighbours by clicking one, then the other.
  void SwapByClicks(Cell a, Cell b) {
    harness_.Click(a.row, a.column);
    harness_.Click(b.row, b.column);
    ASSERT_TRUE(Board().Rules().AnySwapMoving()) << "no swap";
  }
  // A game of each listed mode, each ended as its game-over state ends it.
  void PlayAndEnd(std::initializer_list<int32_t> modes) {
    for (int32_t mode : modes) {
      harness_.StartGame(mode);
      harness_.Frames(2);
      harness_.Game().GameOver(false);
    }
  }
  void EndWithScore(int32_t score) {
    Record().score = score;
    harness_.Game().GameOver(false);
  }
  // Mode 6 with two touching jewels left on the board of the level, which the player clears.
  void ClearGravityLevel(int32_t level) {
    harness_.StartGame(kModeGravitySwitch);
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Wait));
    harness_.SetBoard(BottomRows({"AA......"}));
    Board().level = level;
    harness_.Game().PrepareKinds();
    ASSERT_TRUE(harness_.Game().ChangeState(state_names::kM6Check));
    harness_.Frame();
    harness_.Click(0, 0);
    harness_.Click(0, 1);
    ASSERT_TRUE(harness_.RunUntil([&] {
      const std::string& state = harness_.Game().CurrentStateName();
      return state == state_names::kM6GameOver || state == state_names::kM6Congratulations;
    }));
  }
  // Seconds the next frame adds to the play time.
  float NextStep() { return FrameClock::Instance().ClampedDelta(); }
};

}  // namespace achievements_testing
}  // namespace VeltraQuorn
