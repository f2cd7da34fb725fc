#pragma once
// The path grid: an 8 x 8 grid of cells over the board. Every cell carries an invisible,
// pickable scene node (pick group 2), so a pointer position becomes a board cell; and the grid
// runs the A* search over free cells along which the jewels of the walking modes travel.
// Main thread only; a search reuses the grid's open list and closed set, so it is not
// reentrant.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sg {
class ModelNode;
class EmitterNode;
}  // namespace sg

namespace VeltraQuorn {

class Jewel;
class JewelBoard;
struct GameContext;

struct AStarNode {
  int32_t row = 0;  // 0..7, row 0 at the bottom
  int32_t column = 0;
  bool blocked = false;  // holds a jewel or a special (set by each search)
  int32_t g = 0;         // cost from the start
  int32_t h = 0;         // estimate to the goal
  int32_t f = 0;         // g + h
  AStarNode* parent = nullptr;
  std::shared_ptr<sg::ModelNode> cell_node;  // null without a painter
};

class AStarGrid {
 public:
  // The grid's scene pick group.
  static constexpr int32_t kPickGroup = 2;

  // Builds the 64 cells over the board (not owned, may be null), with their cell nodes in the
  // context's painter's root group when a painter exists; show_effect adds the background's
  // "grid" effect where the mode and device allow it. The context outlives the grid.
  AStarGrid(GameContext& context, int32_t mode, JewelBoard* board, bool show_effect);
  // Removes the grid effect and every cell node from the scene.
  ~AStarGrid();
  AStarGrid(const AStarGrid&) = delete;
  AStarGrid& operator=(const AStarGrid&) = delete;

  // The node of a cell, or null outside 0..7.
  AStarNode* NodeAt(int32_t row, int32_t column);
  // The layer-one jewel in the node's cell, or null.
  Jewel* JewelOf(const AStarNode& node) const;
  // The shortest path in steps over cells free in both layers from start to goal: true and the
  // nodes after the start up to the goal (empty when they are the same); false when the goal
  // cannot be reached (a blocked goal never can) or either is null. At most 64 expansions.
  [[nodiscard]] bool FindPath(AStarNode* start, AStarNode* goal, std::vector<AStarNode*>& path);

  const std::shared_ptr<sg::EmitterNode>& GridEffect() const { return grid_effect_; }

 private:
  void CreateGridEffect(int32_t mode);
  void RemoveGridEffect();

  GameContext& context_;
  JewelBoard* board_;
  std::array<AStarNode, 64> nodes_;
  std::shared_ptr<sg::EmitterNode> grid_effect_;
  std::vector<AStarNode*> open_;
  std::array<bool, 64> closed_{};
  std::array<bool, 64> in_open_{};
};

}  // namespace VeltraQuorn
