#pragma once
// The cluster modes' fixture (modes 2 and 6): a game waiting for the player on a literal board,
// spinning selections and the kinds' counts. The rules' cases play it on the rules harness, the
// view's on the harness that shows it.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "game/game_end_sequence.h"
#include "game/jewel_game.h"
#include "game/side_boards.h"
#include "scoring_fixture.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace cluster_testing {

using namespace scoring_testing;

constexpr int32_t kVoiceLevelCleared = 63;

// A sparse mode 6 board, whose jewels have room to fall toward every side.
inline const std::vector<std::string> kGravityBoard = BottomRows({
    ".....B..",
    "........",
    ".....B..",
    "........",
    "..AA....",
    "........",
});

class ClusterModesTest : public ScoringTest {
 protected:
  using ScoringTest::ScoringTest;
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
    BoardSet();
    ASSERT_TRUE(harness_.Game().ChangeState(CheckName(mode)));
    harness_.Frame();
    ASSERT_EQ(State(), WaitName(mode));
  }
  std::string State() { return harness_.Game().CurrentStateName(); }
  const BoardRules::CellState* At(int32_t row, int32_t column) {
    return Board().JewelAt(row, column);
  }
  // A selected cluster spins.
  bool Spins(int32_t row, int32_t column) {
    const BoardRules::CellState* jewel = At(row, column);
    return jewel != nullptr && jewel->Idle() && jewel->motion.Speed() > 0.0f;
  }
  int32_t Spinning() {
    int32_t count = 0;
    for (int32_t cell = 0; cell < kCellCount; ++cell)
      count += Spins(cell / kBoardSize, cell % kBoardSize) ? 1 : 0;
    return count;
  }
  // The kinds' counts on the board, smallest first.
  std::vector<int32_t> SortedCounts() {
    std::vector<int32_t> counts;
    for (const auto& [kind, count] : Board().Rules().CountKinds()) counts.push_back(count);
    std::sort(counts.begin(), counts.end());
    return counts;
  }
};
}  // namespace cluster_testing
}  // namespace VeltraQuorn
