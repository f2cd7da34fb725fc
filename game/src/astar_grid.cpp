#include "game/astar_grid.h"

#include <algorithm>
#include <cmath>

#include "core/display_settings.h"
#include "definitions/game_definitions.h"
#include "game/game_context.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_painter.h"
#include "game/mode_states.h"
#include "graphics/model.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace {

size_t IndexOf(const AStarNode& node) {
  return static_cast<size_t>(node.row * kBoardSize + node.column);
}

int32_t Distance(const AStarNode& a, const AStarNode& b) {
  const auto dr = static_cast<float>(a.row - b.row);
  const auto dc = static_cast<float>(a.column - b.column);
  return static_cast<int32_t>(std::sqrt(dr * dr + dc * dc));
}

}  // namespace

AStarGrid::AStarGrid(GameContext& context, int32_t mode, JewelBoard* board, bool show_effect)
    : context_(context), board_(board) {
  JewelPainter3D* painter = context_.painter;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      AStarNode& node = nodes_[static_cast<size_t>(row * kBoardSize + column)];
      node.row = row;
      node.column = column;
      if (painter == nullptr) continue;
      node.cell_node = std::make_shared<sg::ModelNode>(painter->GetGridModel());
      // Invisible: the cells only answer picks.
      node.cell_node->enabled = false;
      node.cell_node->pickable = true;
      node.cell_node->pick_group = kPickGroup;
      node.cell_node->user_value = &node;
      node.cell_node->local =
          Math::RotationY(Jewel::kTurnRadians) *
          Math::Translation(static_cast<float>(column), 0.0f, static_cast<float>(row));
      node.cell_node->position = {static_cast<float>(column), 0.0f, static_cast<float>(row)};
      node.cell_node->changed = true;
      painter->AddToScene(node.cell_node);
    }
  }
  if (show_effect) CreateGridEffect(mode);
}

AStarGrid::~AStarGrid() {
  RemoveGridEffect();
  for (AStarNode& node : nodes_) {
    if (context_.painter != nullptr) context_.painter->RemoveFromScene(node.cell_node);
    node.cell_node.reset();
  }
}

void AStarGrid::CreateGridEffect(int32_t mode) {
  const GameDefinitions* definitions = context_.definitions;
  JewelPainter3D* painter = context_.painter;
  const int device_class = DeviceClass();
  const bool wanted =
      mode == kModeZuzide || mode == kModePathfinder || (device_class != 0 && device_class != 1);
  if (!wanted || painter == nullptr || definitions == nullptr) return;
  const SceneParticle* particle = definitions->FindBackgroundParticle("grid");
  if (particle == nullptr) return;
  RemoveGridEffect();
  // The scene file gives the grid's place with x and z the other way round.
  grid_effect_ =
      painter->NewEffectNode(particle->effect, {particle->position.z, 0.0f, particle->position.x});
  if (grid_effect_) grid_effect_->pickable = false;
}

void AStarGrid::RemoveGridEffect() {
  if (context_.painter != nullptr) context_.painter->RemoveFromScene(grid_effect_);
  grid_effect_.reset();
}

AStarNode* AStarGrid::NodeAt(int32_t row, int32_t column) {
  if (!JewelBoard::IsValidCell(row, column)) return nullptr;
  return &nodes_[static_cast<size_t>(row * kBoardSize + column)];
}

Jewel* AStarGrid::JewelOf(const AStarNode& node) const {
  return board_ != nullptr ? board_->JewelAt(node.row, node.column) : nullptr;
}

bool AStarGrid::FindPath(AStarNode* start, AStarNode* goal, std::vector<AStarNode*>& path) {
  for (AStarNode& node : nodes_) {
    node.blocked = board_ != nullptr && (board_->JewelAt(node.row, node.column) != nullptr ||
                                         board_->SpecialAt(node.row, node.column) != nullptr);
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
      if ((*it)->f < (*best)->f) best = it;
    }
    AStarNode* current = *best;
    open_.erase(best);
    in_open_[IndexOf(*current)] = false;
    closed_[IndexOf(*current)] = true;

    if (current == goal) {
      for (AStarNode* node = goal; node->parent != nullptr; node = node->parent)
        path.push_back(node);
      std::reverse(path.begin(), path.end());
      return true;
    }

    for (const auto& step : kSteps) {
      AStarNode* next = NodeAt(current->row + step[0], current->column + step[1]);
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
