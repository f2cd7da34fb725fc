#pragma once
// The path grid: an 8 x 8 grid of cells over the board, and the A* search over free cells along
// which the jewels of the walking modes travel. Main thread only; a search reuses the grid's
// open list and closed set, so it is not reentrant.

#include <array>
#include <cstdint>
#include <vector>

#include "game/board_rules.h"

namespace VeltraQuorn {

struct AStarNode {
  int32_t row = 0;  // 0..7, row 0 at the bottom
  int32_t column = 0;
  bool blocked = false;  // holds a jewel or a special (set by each search)
  int32_t g = 0;         // cost from the start
  int32_t h = 0;         // estimate to the goal
  int32_t f = 0;         // g + h
  AStarNode* parent = nullptr;
};

class AStarGrid {
 public:
  // The 64 cells over the board's cells, which outlive the grid.
  explicit AStarGrid(const BoardRules& cells);
  AStarGrid(const AStarGrid&) = delete;
  AStarGrid& operator=(const AStarGrid&) = delete;

  // The node of a cell, or null outside 0..7.
  AStarNode* NodeAt(int32_t row, int32_t column);
  // The shortest path in steps over cells free in both layers from start to goal: true and the
  // nodes after the start up to the goal (empty when they are the same); false when the goal
  // cannot be reached (a blocked goal never can) or either is null. At most 64 expansions.
  [[nodiscard]] bool FindPath(AStarNode* start, AStarNode* goal, std::vector<AStarNode*>& path);

 private:
  const BoardRules& cells_;
  std::array<AStarNode, 64> nodes_;
  std::vector<AStarNode*> open_;
  std::array<bool, 64> closed_{};
  std::array<bool, 64> in_open_{};
};

}  // namespace VeltraQuorn
