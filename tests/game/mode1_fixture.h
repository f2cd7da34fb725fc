#pragma once
// Mode 1's fixture: a generated board at rest, the selection, neighbours of a kind and the
// ending. The rules' cases play it on the rules harness, the view's on the harness that shows it.

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/game_random.h"
#include "game/game_end_sequence.h"
#include "game/jewel_game.h"
#include "scoring_fixture.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace mode1_testing {

using namespace scoring_testing;
using game_harness::kNoMoveBoard;

class Mode1Test : public ScoringTest {
 protected:
  using ScoringTest::ScoringTest;
  // A generated mode 1 board at rest in "m1_wait".
  void StartPlaying() {
    harness_.StartGame(kModeZizidiVazi);
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
    ASSERT_TRUE(harness_.RunUntilIdle());
  }
  const BoardRules::CellState* At(int32_t row, int32_t column) {
    return Board().JewelAt(row, column);
  }
  // The cell of the player's selected jewel, if any.
  std::optional<Cell> Selected() { return Board().Selected(); }
  // A neighbour of (row, column) whose kind differs (want_same false) or matches.
  bool FindNeighbour(bool want_same, Cell& a, Cell& b) {
    for (int32_t row = 0; row < kBoardSize; ++row) {
      for (int32_t column = 0; column + 1 < kBoardSize; ++column) {
        if ((At(row, column)->kind == At(row, column + 1)->kind) == want_same) {
          a = {row, column};
          b = {row, column + 1};
          return true;
        }
      }
    }
    return false;
  }
  GameEndSequence* Ending() { return harness_.Game().EndSequence(); }
};
}  // namespace mode1_testing
}  // namespace VeltraQuorn
