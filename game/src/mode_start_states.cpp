/*
 * Opens each mode: a start state passes on to its generate state at the first Update, and that one
 * plays the mode's opening and hands over to play. Modes 1, 2 and 6 fill the board on entry and
 * wait until no jewel grows in, while modes 3 to 5 move on at their first Update. One table holds
 * the openings, for playing them and for loading them ahead.
 */
#include "mode_start_states.h"

#include <array>
#include <span>

#include "core/mode_count.h"
#include "game/board_actions.h"
#include "game/game_context.h"
#include "game/game_sounds.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_states.h"
#include "side_parts.h"

namespace VeltraQuorn {

namespace {

using namespace state_names;

// What each mode's generate state plays as the game opens: a voice, then the mode's sounds.
struct ModeOpening {
  int32_t voice;
  std::array<int32_t, 2> sounds;
  // How many entries of sounds are in use; the array has room for two, and the rest is zero-filled
  // and must not be played.
  size_t sound_count;
};
constexpr auto kOpenings = PerMode<ModeOpening>({
    {2, {kModeSoundGameStart, kModeSoundBonusStart}, 2},
    {11, {kModeSoundGameStart, kModeSoundBonusStart}, 2},
    {19, {kModeSoundGameStart}, 1},
    {27, {kModeSoundGameStart}, 1},
    {45, {kModeSoundGameStart}, 1},
    {56, {kModeSoundGameStart, kModeSoundBonusStart}, 2},
});

// The index is zero-based, so mode 1 passes 0, and it is not checked here.
void PlayOpening(const fsm::state& state, size_t mode) {
  const ModeOpening& opening = kOpenings[mode];
  PlayVoice(state.Context(), opening.voice);
  for (size_t i = 0; i < opening.sound_count; ++i)
    PlayModeSound(state.Context(), opening.sounds[i]);
}

// The board of the state's game.
JewelBoard* BoardOf(const fsm::state& state) {
  return &state.Owner().Board();
}

// Whether any jewel still grows in; the board rests its jewels once none does.
bool StillAppearing(JewelBoard& board) {
  return board.Rules().AnyRunning(Motion::kAppear);
}

}  // namespace

void LoadModeOpeningAhead(const GameContext& context, int32_t mode) {
  GameSounds* events = context.sounds;
  if (events == nullptr || mode < 0 || static_cast<size_t>(mode) >= kOpenings.size()) return;
  const ModeOpening& opening = kOpenings[static_cast<size_t>(mode)];
  // The span points into the constant table, which lives as long as the program.
  events->LoadAhead(mode, opening.voice,
                    std::span<const int32_t>(opening.sounds.data(), opening.sound_count));
}

void ModeStartState::Update() {
  ChangeState(generate_);
}

M1_StartState::M1_StartState(JewelGame& owner) : ModeStartState(owner, kM1Generate) {}
M2_StartState::M2_StartState(JewelGame& owner) : ModeStartState(owner, kM2Generate) {}
M3_StartState::M3_StartState(JewelGame& owner) : ModeStartState(owner, kM3Generate) {}
M4_StartState::M4_StartState(JewelGame& owner) : ModeStartState(owner, kM4Generate) {}
M5_StartState::M5_StartState(JewelGame& owner) : ModeStartState(owner, kM5Generate) {}
M6_StartState::M6_StartState(JewelGame& owner) : ModeStartState(owner, kM6Generate) {}

void M1_GenerateJewelsState::Enter() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr) return;
  PlayOpening(*this, 0);
  board->FillEmpty();
  BreakNewLines(*board);
}

void M1_GenerateJewelsState::Update() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr || StillAppearing(*board)) return;
  FinishAppear(*board, false);
  ChangeState(kM1Wait);
}

void M2_GenerateJewelsState::Enter() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr) return;
  PlayOpening(*this, 1);
  board->FillEmpty();
}

void M2_GenerateJewelsState::Update() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr || StillAppearing(*board)) return;
  FinishAppear(*board, false);
  // Unlike mode 1, the filled board goes through the check state before the player may act.
  ChangeState(kM2Check);
}

void M3_GenerateJewelsState::Enter() {
  PlayOpening(*this, 2);
}

void M3_GenerateJewelsState::Update() {
  ChangeState(kM3Wait);
}

void M4_GenerateJewelsState::Enter() {
  PlayOpening(*this, 3);
}

void M4_GenerateJewelsState::Update() {
  ChangeState(kM4Wait);
}

// No jewels are placed here: the wait state brings the first ones itself after its start delay.
void M5_GenerateJewelsState::Enter() {
  PlayOpening(*this, 4);
}

void M5_GenerateJewelsState::Update() {
  ChangeState(kM5Wait);
}

void M6_GenerateJewelsState::Enter() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr) return;
  PlayOpening(*this, 5);
  FillBoard(*board);
}

void M6_GenerateJewelsState::Update() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr || StillAppearing(*board)) return;
  FinishAppear(*board, false);
  JewelGame* game = &Owner();
  RebuildCounterBoard(*game);
  // Has to come before ChangeState: the current state is still this one, so its own SetGravity
  // runs, which only turns the board. The wait state's version would leave for the remove state.
  if (game->CurrentState()) game->CurrentState()->SetGravity(kGravityDown);
  ChangeState(kM6Check);
}

// A turn made while jewels still grow in does not last, since Update sets gravity to down when
// they are done.
void M6_GenerateJewelsState::SetGravity(Gravity direction) {
  // The board turns together with its indicators; a game without them keeps its gravity.
  JewelGame* game = &Owner();
  if (!HasGravityIndicators(*game)) return;
  game->Board().gravity = direction;
  ShowGravityIndicators(*game, direction);
}

}  // namespace VeltraQuorn
