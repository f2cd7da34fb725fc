#include "game/mode_states.h"

#include "definitions/game_definitions.h"
#include "game/game_context.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/sound_events.h"
#include "mode1_states.h"
#include "mode2_states.h"
#include "mode3_states.h"
#include "mode4_states.h"
#include "mode5_states.h"
#include "mode6_states.h"
#include "mode_start_states.h"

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

std::optional<Cell> PointedJewel(const JewelGame& game, const Pointer& pointer) {
  if (!pointer.cell || !game.Board().Rules().HasJewel(pointer.cell->row, pointer.cell->column))
    return std::nullopt;
  return pointer.cell;
}

void PlayModeSound(const GameContext& context, int32_t code, bool only_if_not_playing) {
  if (SoundEvents* events = context.sounds) events->PlayModeSound(code, only_if_not_playing);
}

const GameDefines* Defines(const GameContext& context) {
  const GameDefinitions* definitions = context.definitions;
  return definitions != nullptr ? &definitions->defines : nullptr;
}

void PlayVoice(const GameContext& context, int32_t code) {
  if (SoundEvents* events = context.sounds) events->PlayVoice(code);
}

}  // namespace VeltraQuorn
