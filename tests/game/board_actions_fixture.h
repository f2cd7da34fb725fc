#pragma once
// The board actions' fixture: a game of a mode past its generate state, with a literal board, and
// the moves and falls run out. The rules' cases play it on the rules harness, the view's on the
// harness that shows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "core/game_random.h"
#include "definitions/game_definitions.h"
#include "game/board_actions.h"
#include "game/jewel_board.h"
#include "game/labels.h"
#include "game/mode_states.h"
#include "game/special.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace actions_testing {

using game_harness::BottomRows;
using game_harness::kNoMoveBoard;
using game_harness::RulesHarness;

class ActionsTest : public ::testing::Test {
 protected:
  explicit ActionsTest(std::unique_ptr<RulesHarness> harness = std::make_unique<RulesHarness>())
      : owned_harness_(std::move(harness)), harness_(*owned_harness_) {}
  void SetUp() override { ASSERT_TRUE(harness_.Ready()) << harness_.Error(); }
  void Start(int32_t mode, const std::vector<std::string>& rows) {
    harness_.StartGame(mode);
    harness_.Frames(2);
    harness_.RunUntil([&] { return !Board().Rules().AnyRunning(Motion::kAppear); });
    harness_.SetBoard(rows);
  }
  JewelBoard& Board() { return harness_.Board(); }
  const BoardRules::CellState* At(int32_t row, int32_t column) {
    return Board().JewelAt(row, column);
  }
  Motion MotionAt(int32_t row, int32_t column) { return At(row, column)->motion.Current(); }
  // Runs the motions of moves and falls out and finishes them.
  void FinishAllMoves() {
    ASSERT_TRUE(harness_.RunUntil([&] {
      for (int32_t row = 0; row < kBoardSize; ++row) {
        for (int32_t column = 0; column < kBoardSize; ++column) {
          const BoardRules::CellState* jewel = At(row, column);
          const Motion motion = jewel != nullptr ? jewel->motion.Current() : Motion::kNone;
          const bool moves =
              MotionDisplacement(motion).rows != 0 || MotionDisplacement(motion).columns != 0;
          if (moves && jewel->motion.Running()) return false;
        }
      }
      return true;
    }));
    FinishMoves(Board(), true, true, true);
    FinishCascades(Board());
  }

  std::unique_ptr<RulesHarness> owned_harness_;
  RulesHarness& harness_;
};
}  // namespace actions_testing
}  // namespace VeltraQuorn
