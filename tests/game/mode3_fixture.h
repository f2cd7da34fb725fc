#pragma once
// Mode 3's fixture: a game in its wait state on a literal board, the selection, where a jewel
// stands and the one special. The rules' cases play it on the rules harness, the view's on the
// harness that shows it.

#include <memory>
#include <set>
#include <utility>

#include "game/jewel_game.h"
#include "game/special.h"
#include "scoring_fixture.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace mode3_testing {

using namespace scoring_testing;

constexpr int32_t kModeSoundSpawn = 96;
constexpr int32_t kModeSoundAlarm = 112;
constexpr int32_t kVoiceWarning = 21;

// Full rows of the six kinds without a line, each shifted by one from the row below.
inline const std::vector<std::string> kRows = {"ABCDEFAB", "FABCDEFA", "EFABCDEF", "DEFABCDE",
                                               "CDEFABCD", "BCDEFABC", "ABCDEFAB", "FABCDEFA"};

// The rows from row 7 down, with the cells listed ("row, column") left empty.
inline std::vector<std::string> Holes(std::initializer_list<Cell> holes) {
  std::vector<std::string> rows = kRows;
  for (const Cell& hole : holes)
    rows[static_cast<size_t>(kBoardSize - 1 - hole.row)][static_cast<size_t>(hole.column)] = '.';
  return rows;
}

class Mode3Test : public ScoringTest {
 protected:
  using ScoringTest::ScoringTest;
  // A game of mode 3 in its wait state on the literal board, before its first play step.
  void Play(const std::vector<std::string>& rows) {
    Start(kModeRorodozAruz, rows);
    ASSERT_EQ(State(), state_names::kM3Wait);
  }
  std::string State() { return harness_.Game().CurrentStateName(); }
  const BoardRules::CellState* At(int32_t row, int32_t column) {
    return Board().JewelAt(row, column);
  }
  // The cell of the player's selected jewel, if any, and where a jewel stands now.
  std::optional<Cell> Selected() { return Board().Selected(); }
  Cell Where(uint32_t id) { return Board().FindJewel(id).value_or(Cell{-1, -1}); }
  // The one special of the second layer, or null.
  Special* OnlySpecial() {
    Special* found = nullptr;
    for (int32_t cell = 0; cell < kCellCount; ++cell) {
      if (Special* special = Board().SpecialAt(cell / kBoardSize, cell % kBoardSize)) {
        EXPECT_EQ(found, nullptr) << "more than one special";
        found = special;
      }
    }
    return found;
  }
};
}  // namespace mode3_testing
}  // namespace VeltraQuorn
