// The path grid's A* search over boards of jewels and specials: shortest paths with the search's
// own tie-breaks, walls, and unreachable and blocked goals. The view's nodes of the grid are in
// tests/gameview/astar_view_test.cpp.

#include <gtest/gtest.h>

#include "game/astar_grid.h"
#include "game/board_actions.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_states.h"
#include "game/modes.h"
#include "game/special.h"

namespace VeltraQuorn {
namespace {

using Cells = std::vector<Cell>;

// A board of jewels of a game without a view or definitions: only their cells matter to the
// search.
class AStarTest : public ::testing::Test {
 protected:
  // '#' a jewel, '*' a special, anything else free; the first string is row 7.
  void Lay(const std::vector<std::string>& rows) {
    board_.DeleteJewels();
    for (int32_t row = 0; row < kBoardSize; ++row) {
      for (int32_t column = 0; column < kBoardSize; ++column) {
        board_.Specials().Clear(row, column);
        const char cell = rows[static_cast<size_t>(7 - row)][static_cast<size_t>(column)];
        if (cell == '#') board_.PlaceNewJewel(column, row, 0, false);
        if (cell == '*') board_.Specials().Set(row, column, board_.Specials().Make(0));
      }
    }
  }
  bool Find(Cell from, Cell to, Cells* cells = nullptr) {
    std::vector<AStarNode*> path;
    const bool found =
        grid_.FindPath(grid_.NodeAt(from.row, from.column), grid_.NodeAt(to.row, to.column), path);
    if (cells != nullptr) {
      cells->clear();
      for (const AStarNode* node : path) cells->push_back({node->row, node->column});
    }
    return found;
  }

  FrameClock clock_;
  GameContext context_{clock_};
  JewelGame game_{context_, RulesOfMode(kModeZuzide), 0};
  JewelBoard& board_ = game_.Board();
  AStarGrid grid_{board_.Rules()};
};

const std::vector<std::string> kOpen(8, "........");

TEST_F(AStarTest, PathsAreShortestAndBreakTiesByNeighbourOrder) {
  Lay(kOpen);
  Cells path;
  struct Case {
    Cell from, to;
    Cells path;
  };
  const Case cases[] = {
      {{3, 3}, {3, 4}, {{3, 4}}},
      {{3, 3}, {3, 3}, {}},
      // Toward row + 1 comes before column + 1 among equal estimates.
      {{0, 0}, {1, 1}, {{1, 0}, {1, 1}}},
      {{0, 0}, {0, 3}, {{0, 1}, {0, 2}, {0, 3}}},
      {{7, 7}, {7, 5}, {{7, 6}, {7, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.from.row << "," << c.from.column << " to " << c.to.row << "," << c.to.column);
    EXPECT_TRUE(Find(c.from, c.to, &path));
    EXPECT_EQ(path, c.path);
  }
  // Across the board: as many steps as cells apart.
  EXPECT_TRUE(Find({0, 0}, {7, 7}, &path));
  EXPECT_EQ(path.size(), 14u);
  // The start's own jewel never blocks it (a walker stands on its start).
  Lay({"........", "........", "........", "........", "........", "........", "........",
       "#......."});
  EXPECT_TRUE(Find({0, 0}, {1, 1}, &path));
  Lay({"........", "........", "........", "........", "........", "........", "#.......",
       "........"});
  EXPECT_TRUE(Find({0, 0}, {1, 1}, &path));
  EXPECT_EQ(path, (Cells{{0, 1}, {1, 1}}));
}

TEST_F(AStarTest, PathsGoAroundWallsAndNeverThroughJewelsOrSpecials) {
  Lay({"........", "...#....", "...#....", "...*....", "...#....", "...#....", "...#....",
       "...#...."});
  Cells path;
  ASSERT_TRUE(Find({0, 0}, {0, 6}, &path));
  EXPECT_EQ(path.size(), 20u) << "over the top of the wall";
  Cell previous{0, 0};
  for (const Cell& cell : path) {
    EXPECT_EQ(std::abs(cell.row - previous.row) + std::abs(cell.column - previous.column), 1);
    EXPECT_EQ(board_.JewelAt(cell.row, cell.column), nullptr);
    EXPECT_EQ(board_.SpecialAt(cell.row, cell.column), nullptr);
    previous = cell;
  }
  EXPECT_EQ(path.back(), (Cell{0, 6}));
}

TEST_F(AStarTest, UnreachableOrBlockedGoalsAndWalledInStartsHaveNoPath) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    Cell from, to;
  };
  const Case cases[] = {
      {"a goal walled in",
       {"........", "........", "........", "....#...", "...#.#..", "....#...", "........",
        "........"},
       {0, 0},
       {3, 4}},
      {"a goal holding a jewel",
       {"........", "........", "........", "........", "....#...", "........", "........",
        "........"},
       {0, 0},
       {3, 4}},
      {"a goal holding a special",
       {"........", "........", "........", "........", "....*...", "........", "........",
        "........"},
       {0, 0},
       {3, 4}},
      {"a start walled in",
       {"........", "........", "........", "........", "........", "........", "##......",
        ".#......"},
       {0, 0},
       {7, 7}},
      {"a full board but start and goal",
       {"#######.", "########", "########", "########", "########", "########", "########",
        ".#######"},
       {0, 0},
       {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lay(c.rows);
    Cells path{{9, 9}};
    EXPECT_FALSE(Find(c.from, c.to, &path));
    EXPECT_TRUE(path.empty());
  }
  std::vector<AStarNode*> path;
  EXPECT_FALSE(grid_.FindPath(nullptr, grid_.NodeAt(0, 0), path));
  EXPECT_EQ(grid_.NodeAt(8, 0), nullptr);
  EXPECT_EQ(grid_.NodeAt(0, -1), nullptr);
  // A later search on an open board still finds its way: nothing is left over.
  Lay(kOpen);
  EXPECT_TRUE(Find({0, 0}, {7, 7}));
}
}  // namespace
}  // namespace VeltraQuorn
