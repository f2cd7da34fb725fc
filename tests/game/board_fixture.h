#pragma once
// The board tests' fixture: a game of a mode past its generate state, with a literal board. The
// rules' cases play it on the rules harness, the view's on the harness that shows it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/jewel_board.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace board_testing {

using game_harness::BottomRows;
using game_harness::kNoMoveBoard;
using game_harness::RulesHarness;

const std::vector<std::string> kFullBoard = {
    "ABCDEFGA", "BCDEFGAB", "CDEFGABC", "DEFGABCD", "EFGABCDE", "FGABCDEF", "GABCDEFG", "ABCDEFGA",
};

class BoardTest : public ::testing::Test {
 protected:
  explicit BoardTest(std::unique_ptr<RulesHarness> harness = std::make_unique<RulesHarness>())
      : owned_harness_(std::move(harness)), harness_(*owned_harness_) {}
  void SetUp() override { ASSERT_TRUE(harness_.Ready()) << harness_.Error(); }
  // A game of the mode past its generate state, with the literal board.
  void Start(int32_t mode, const std::vector<std::string>& rows) {
    harness_.StartGame(mode);
    harness_.Frames(2);
    harness_.RunUntil([&] { return !Cells().AnyRunning(Motion::kAppear); });
    harness_.SetBoard(rows);
  }
  JewelBoard& Board() { return harness_.Board(); }
  const BoardRules& Cells() { return harness_.Board().Rules(); }
  // The jewel of a cell (null when empty).
  const BoardRules::CellState* At(int32_t row, int32_t column) {
    return Board().JewelAt(row, column);
  }
  Motion MotionAt(int32_t row, int32_t column) { return At(row, column)->motion.Current(); }
  // Frames until every jewel rests or spins.
  void Settle() { ASSERT_TRUE(harness_.RunUntilIdle()); }

  std::unique_ptr<RulesHarness> owned_harness_;
  RulesHarness& harness_;
};
}  // namespace board_testing
}  // namespace VeltraQuorn
