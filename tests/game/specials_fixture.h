#pragma once
// The specials' fixture: games on literal boards with specials set where a test puts them. The
// rules' cases play it on the rules harness, the view's on the harness that shows it.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <numeric>
#include <utility>

#include "core/game_random.h"
#include "core/resource_paths.h"
#include "game/falling_bomb.h"
#include "game/jewel_game.h"
#include "game/side_boards.h"
#include "game/special.h"
#include "game/special_checks.h"
#include "scoring_fixture.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace specials_testing {

using game_harness::BottomRows;
using scoring_testing::ScoringTest;

// Eight rows of one letter, row 7 first, with "." at the given cells.
inline std::vector<std::string> Filled(char letter, std::initializer_list<Cell> holes = {}) {
  std::vector<std::string> rows(kBoardSize, std::string(kBoardSize, letter));
  for (const Cell& hole : holes)
    rows[static_cast<size_t>(kBoardSize - 1 - hole.row)][static_cast<size_t>(hole.column)] = '.';
  return rows;
}

inline std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += (text.empty() ? "" : "/") + row;
  return text;
}

class SpecialsTest : public ScoringTest {
 protected:
  using ScoringTest::ScoringTest;
  Special* PutSpecial(int32_t row, int32_t column, int32_t kind) {
    std::shared_ptr<Special> special = Board().Specials().Make(kind);
    special->PlaceOnBoard(row, column);
    Board().Specials().Set(row, column, special);
    return special.get();
  }
  int32_t Kind(char letter) { return harness_.LetterKind(letter); }
  MiniBoard& Mini() { return *harness_.Game().GetMiniBoard(); }
  // A mini board showing the kinds of the letters ("." empty), its row 2 first, as a pattern.
  void ShowOnMini(const std::vector<std::string>& rows) {
    Mini().Clear();
    for (int32_t k = 0; k < MiniBoard::kSize; ++k) {
      for (int32_t c = 0; c < MiniBoard::kSize; ++c) {
        const char letter = rows[static_cast<size_t>(2 - k)][static_cast<size_t>(c)];
        if (letter != '.') Mini().SetJewel(k, c, Kind(letter));
      }
    }
    Mini().pattern_timer = 0.0f;
    Mini().pattern_index = 0;
  }
  // Mode 5's queue with an empty front, a jewel second and a special third, after its front was
  // taken; true when that took nothing.
  bool TakeAnEmptyFront() {
    Start(kModePathfinder, {});
    IncomingBoard& queue = *harness_.Game().GetIncomingBoard();
    queue.SetJewel(0, 1, 0.0f, Kind('A'));
    queue.SetSpecial(1, 2, 0.0f, 2);
    std::vector<int32_t> jewels, specials;
    queue.TakeFront(jewels, specials);
    return jewels.empty() && specials.empty();
  }
};
}  // namespace specials_testing
}  // namespace VeltraQuorn
