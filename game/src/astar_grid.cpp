/*
 * Finds a shortest route between two board cells with A*, moving in four directions through free
 * cells. The grid owns one node per cell; each search first resets them all from the board's
 * current occupancy, then works through the open and closed sets. Returned paths point into the
 * grid's own nodes, so they must not outlive it.
 */
#include "game/astar_grid.h"

#include <algorithm>
#include <cmath>

namespace VeltraQuorn {

namespace {

size_t IndexOf(const AStarNode& node) {
  return static_cast<size_t>(node.row * kBoardSize + node.column);
}

int32_t Distance(const AStarNode& a, const AStarNode& b) {
  const auto dr = static_cast<float>(a.row - b.row);
  const auto dc = static_cast<float>(a.column - b.column);
  // Cut to a whole number: neighbours are 1 apart, and (0,0) to (1,1) also gives 1. The estimate
  // thus never exceeds the real number of steps, which keeps the found path shortest.
  return static_cast<int32_t>(std::sqrt(dr * dr + dc * dc));
}

}  // namespace

AStarGrid::AStarGrid(const BoardRules& cells) : cells_(cells) {
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      AStarNode& node = nodes_[static_cast<size_t>(row * kBoardSize + column)];
      node.row = row;
      node.column = column;
    }
  }
}

AStarNode* AStarGrid::NodeAt(int32_t row, int32_t column) {
  if (!BoardRules::IsValidCell(row, column)) return nullptr;
  return &nodes_[static_cast<size_t>(row * kBoardSize + column)];
}

bool AStarGrid::FindPath(AStarNode* start, AStarNode* goal, std::vector<AStarNode*>& path) {
  for (AStarNode& node : nodes_) {
    node.blocked = !cells_.IsFree(node.row, node.column);
    node.g = node.h = node.f = 0;
    node.parent = nullptr;
  }
  open_.clear();
  closed_.fill(false);
  in_open_.fill(false);
  path.clear();
  if (start == nullptr || goal == nullptr) return false;

  open_.push_back(start);
  in_open_[IndexOf(*start)] = true;
  static constexpr int32_t kSteps[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
  // Every node enters the closed set at most once, so the loop ends after at most 64 rounds.
  while (!open_.empty()) {
    auto best = open_.begin();
    for (auto it = open_.begin() + 1; it != open_.end(); ++it) {
      // On equal f the node queued earlier wins, so the same board gives the same path.
      if ((*it)->f < (*best)->f) best = it;
    }
    AStarNode* current = *best;
    open_.erase(best);
    in_open_[IndexOf(*current)] = false;
    closed_[IndexOf(*current)] = true;

    if (current == goal) {
      // The start has no parent, so it is left out of the path. When start and goal are the same
      // cell, the result is true with an empty path.
      for (AStarNode* node = goal; node->parent != nullptr; node = node->parent)
        path.push_back(node);
      std::reverse(path.begin(), path.end());
      return true;
    }

    for (const auto& step : kSteps) {
      AStarNode* next = NodeAt(current->row + step[0], current->column + step[1]);
      // The test is on neighbours, so a start cell holding the walking jewel is no obstacle, while
      // an occupied goal cannot be reached.
      if (next == nullptr || next->blocked || closed_[IndexOf(*next)]) continue;
      const int32_t g = Distance(*current, *next) + current->g;
      if (in_open_[IndexOf(*next)]) {
        if (g < next->g) {
          next->g = g;
          next->f = g + next->h;
          next->parent = current;
        }
        continue;
      }
      next->g = g;
      next->h = Distance(*next, *goal);
      next->f = next->g + next->h;
      next->parent = current;
      open_.push_back(next);
      in_open_[IndexOf(*next)] = true;
    }
  }
  return false;
}

}  // namespace VeltraQuorn
