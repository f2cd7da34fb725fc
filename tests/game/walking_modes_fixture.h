#pragma once
// The walking modes' fixture (modes 4 and 5): a game waiting for the player on a literal board,
// jewels named by their ids as they walk, and specials put on cells. The rules' cases play it on
// the rules harness, the view's on the harness that shows it.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "game/astar_grid.h"
#include "game/jewel_game.h"
#include "game/side_boards.h"
#include "game/special.h"
#include "scoring_fixture.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace walking_testing {

using namespace scoring_testing;

// A full board on which no 2 x 2 square of one kind stands.
inline const std::vector<std::string> kCheckerBoard = {
    "ABABABAB", "BABABABA", "ABABABAB", "BABABABA", "ABABABAB", "BABABABA", "ABABABAB", "BABABABA"};

class WalkingModesTest : public ScoringTest {
 protected:
  using ScoringTest::ScoringTest;
  // A game of the mode waiting for the player on the literal board; nothing arrives unless the
  // test lets it.
  void Play(int32_t mode, const std::vector<std::string>& rows, bool arrivals = false) {
    if (!arrivals) {
      Defines().M4_JewelGenerationStartDelay = kNever;
      Defines().M5_JewelGenerationStartDelay = kNever;
    }
    harness_.StartGame(mode);
    ASSERT_TRUE(
        harness_.RunUntilState(mode == kModeZuzide ? state_names::kM4Wait : state_names::kM5Wait));
    harness_.SetBoard(rows);
    BoardSet();
  }
  std::string State() { return harness_.Game().CurrentStateName(); }
  // A jewel is named by its id, which it keeps wherever it walks; 0 for an empty cell.
  uint32_t At(int32_t row, int32_t column) {
    const BoardRules::CellState* jewel = Board().JewelAt(row, column);
    return jewel != nullptr ? jewel->id : 0;
  }
  // Where the jewel stands now; off the board once it has gone.
  Cell Where(uint32_t id) { return Board().FindJewel(id).value_or(Cell{-1, -1}); }
  // The jewel's state where it stands now.
  const BoardRules::CellState& Of(uint32_t id) {
    static const BoardRules::CellState kGone{};
    const BoardRules::CellState* jewel = Board().JewelAt(Where(id).row, Where(id).column);
    return jewel != nullptr ? *jewel : kGone;
  }
  BoardRules::CellState& Edit(uint32_t id) { return *Board().Edit(Where(id)); }
  bool Shakes(uint32_t id) { return Of(id).motion.Current() == Motion::kShake; }
  bool Rests(uint32_t id) { return Of(id).Idle() && Of(id).motion.Speed() == 0.0f; }
  uint32_t Selected() {
    const std::optional<Cell> cell = Board().Selected();
    return cell ? At(cell->row, cell->column) : 0;
  }
  // A fresh special of the kind on the cell.
  Special& PutSpecial(int32_t kind, int32_t row, int32_t column) {
    std::shared_ptr<Special> special = Board().Specials().Make(kind);
    Board().Specials().Set(row, column, special);
    return *special;
  }
  // Frames until the jewel has no target and rests; the cells it stood on, in order.
  std::vector<Cell> FollowWalk(uint32_t id, int max_frames = 600) {
    std::vector<Cell> cells{Where(id)};
    for (int frame = 0; frame < max_frames; ++frame) {
      harness_.Frame();
      const Cell now = Where(id);
      if (!(now == cells.back())) cells.push_back(now);
      if (!Of(id).has_target && Of(id).Idle()) break;
    }
    return cells;
  }
};
}  // namespace walking_testing
}  // namespace VeltraQuorn
