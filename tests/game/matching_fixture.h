#pragma once
// The matching tests' fixture: a game of a mode past its generate state with a literal board.
// The rules' cases play it on the rules harness, the view's on the harness that shows it.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "core/game_random.h"
#include "game/board_actions.h"
#include "game/jewel_board.h"
#include "game/mode_states.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace matching_testing {

using game_harness::BottomRows;
using game_harness::kNoMoveBoard;
using game_harness::RulesHarness;
using Cells = std::vector<Cell>;

class MatchingTest : public ::testing::Test {
 protected:
  explicit MatchingTest(std::unique_ptr<RulesHarness> harness = std::make_unique<RulesHarness>())
      : owned_harness_(std::move(harness)), harness_(*owned_harness_) {}
  void SetUp() override {
    ASSERT_TRUE(harness_.Ready()) << harness_.Error();
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
  }
  JewelBoard& Board() { return harness_.Board(); }
  std::vector<Cells> Groups() { return Board().Matches(); }
  Cells Hints() {
    Cells cells;
    Board().Rules().FindHints(cells);
    return cells;
  }

  std::unique_ptr<RulesHarness> owned_harness_;
  RulesHarness& harness_;
};
}  // namespace matching_testing
}  // namespace VeltraQuorn
