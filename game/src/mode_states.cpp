#include "game/mode_states.h"

#include "game/astar_grid.h"
#include "game/game_context.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/sound_events.h"
#include "mode1_states.h"
#include "mode2_states.h"
#include "mode3_states.h"
#include "mode4_states.h"
#include "mode5_states.h"
#include "mode6_states.h"
#include "mode_start_states.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace {

using namespace state_names;

constexpr StateEntry kMode1[] = {
    {kM1Start, &MakeState<M1_StartState>},
    {kM1Generate, &MakeState<M1_GenerateJewelsState>},
    {kM1Wait, &MakeState<M1_WaitForInputState>},
    {kM1GameOver, &MakeState<M1_GameOverState>},
};
constexpr StateEntry kMode2[] = {
    {kM2Start, &MakeState<M2_StartState>},
    {kM2Generate, &MakeState<M2_GenerateJewelsState>},
    {kM2Check, &MakeState<M2_CheckJewelsState>},
    {kM2Wait, &MakeState<M2_WaitForInputState>},
    {kM2Remove, &MakeState<M2_RemoveJewelsState>},
    {kM2Move, &MakeState<M2_MoveJewelsState>},
    {kM2Regenerate, &MakeState<M2_RegenerateJewelsState>},
    {kM2Congratulations, &MakeState<M2_CongratulationsState>},
    {kM2Bonus, &MakeState<M2_BonusState>},
    {kM2GameOver, &MakeState<M2_GameOverState>},
};
constexpr StateEntry kMode3[] = {
    {kM3Start, &MakeState<M3_StartState>},
    {kM3Generate, &MakeState<M3_GenerateJewelsState>},
    {kM3Wait, &MakeState<M3_WaitForInputState>},
    {kM3GameOver, &MakeState<M3_GameOverState>},
};
constexpr StateEntry kMode4[] = {
    {kM4Start, &MakeState<M4_StartState>},
    {kM4Generate, &MakeState<M4_GenerateJewelsState>},
    {kM4Wait, &MakeState<M4_WaitForInputState>},
    {kM4GameOver, &MakeState<M4_GameOverState>},
};
constexpr StateEntry kMode5[] = {
    {kM5Start, &MakeState<M5_StartState>},
    {kM5Generate, &MakeState<M5_GenerateJewelsState>},
    {kM5Wait, &MakeState<M5_WaitForInputState>},
    {kM5GameOver, &MakeState<M5_GameOverState>},
};
constexpr StateEntry kMode6[] = {
    {kM6Start, &MakeState<M6_StartState>},
    {kM6Generate, &MakeState<M6_GenerateJewelsState>},
    {kM6Check, &MakeState<M6_CheckJewelsState>},
    {kM6Wait, &MakeState<M6_WaitForInputState>},
    {kM6Remove, &MakeState<M6_RemoveJewelsState>},
    {kM6Congratulations, &MakeState<M6_CongratulationsState>},
    {kM6Bonus, &MakeState<M6_BonusState>},
    {kM6GameOver, &MakeState<M6_GameOverState>},
};

constexpr std::span<const StateEntry> kModeTables[kModeCount] = {kMode1, kMode2, kMode3,
                                                                 kMode4, kMode5, kMode6};
constexpr const char* kStartStates[kModeCount] = {kM1Start, kM2Start, kM3Start,
                                                  kM4Start, kM5Start, kM6Start};

// The first pick hit, when it is a model node.
sg::ModelNode* PickFirstModelNode(JewelGame& game, float x, float y) {
  JewelPainter3D* painter = game.Context().painter;
  if (painter == nullptr || !painter->GetScene()) return nullptr;
  const float r = game.Board().PickHalfSize();
  sg::PickResult result;
  if (!painter->GetScene()->Pick(x - r, y - r, 2.0f * r, 2.0f * r, result)) return nullptr;
  sg::Node* hit = FirstPickHit(result);
  if (hit == nullptr || hit->GetTypeName() != &sg::ModelNode::kType) return nullptr;
  return static_cast<sg::ModelNode*>(hit);
}

}  // namespace

std::span<const StateEntry> ModeStates(int32_t mode) {
  if (mode < 0 || mode >= kModeCount) return {};
  return kModeTables[mode];
}

const char* StartStateName(int32_t mode) {
  if (mode < 0 || mode >= kModeCount) return nullptr;
  return kStartStates[mode];
}

void RegisterModeStates(JewelGame& game, int32_t mode) {
  for (const StateEntry& entry : ModeStates(mode)) game.AddState(entry.name, entry.factory);
}

sg::Node* FirstPickHit(const sg::PickResult& result) {
  return result.hits.empty() ? nullptr : result.hits.front();
}

sg::ModelNode* PickCellNode(JewelGame& game, float x, float y) {
  sg::ModelNode* node = PickFirstModelNode(game, x, y);
  return CellOfNode(game, node) != nullptr ? node : nullptr;
}

sg::ModelNode* PickJewelNode(JewelGame& game, float x, float y) {
  const AStarNode* cell = CellOfNode(game, PickFirstModelNode(game, x, y));
  if (cell == nullptr) return nullptr;
  const Jewel* jewel = game.Board().JewelAt(cell->row, cell->column);
  return jewel != nullptr ? jewel->GetModelNode().get() : nullptr;
}

AStarNode* CellOfNode(JewelGame& game, const sg::Node* node) {
  AStarGrid* grid = game.Grid();
  if (node == nullptr || grid == nullptr || node->pick_group != AStarGrid::kPickGroup)
    return nullptr;
  // Only a cell node of the running game's grid leads to a cell.
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      AStarNode* cell = grid->NodeAt(row, column);
      if (cell->cell_node.get() == node) return cell;
    }
  }
  return nullptr;
}

Jewel* JewelOfNode(const sg::Node* node) {
  if (node == nullptr || node->pick_group != Jewel::kPickGroup) return nullptr;
  return static_cast<Jewel*>(node->user_value);
}

void PlayModeSound(const GameContext& context, int32_t code, bool only_if_not_playing) {
  if (SoundEvents* events = context.sounds) events->PlayModeSound(code, only_if_not_playing);
}

void PlayVoice(const GameContext& context, int32_t code) {
  if (SoundEvents* events = context.sounds) events->PlayVoice(code);
}

}  // namespace VeltraQuorn
