#include "mode_start_states.h"

#include "game/game_context.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_states.h"
#include "game/sound_events.h"
#include "side_parts.h"

namespace VeltraQuorn {

namespace {

using namespace state_names;

// Voice codes of the modes' openings.
constexpr int32_t kVoiceGame1Start = 2;
constexpr int32_t kVoiceGame2Start = 11;
constexpr int32_t kVoiceGame3Start = 19;
constexpr int32_t kVoiceGame4Start = 27;
constexpr int32_t kVoiceGame5Start = 45;
constexpr int32_t kVoiceGame6Start = 56;

// The board of the state's game.
JewelBoard* BoardOf(const fsm::state& state) {
  return &state.Owner().Board();
}

// Whether any jewel still grows in; the board rests its jewels once none does.
bool StillAppearing(JewelBoard& board) {
  return board.WaitForAnimation(clip_names::kAppear, -1);
}

}  // namespace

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
  PlayVoice(Context(), kVoiceGame1Start);
  PlayModeSound(Context(), kModeSoundGameStart);
  PlayModeSound(Context(), kModeSoundBonusStart);
  board->FillEmpty();
  board->BreakNewLines();
}

void M1_GenerateJewelsState::Update() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr || StillAppearing(*board)) return;
  board->FinishAppear(false);
  ChangeState(kM1Wait);
}

void M2_GenerateJewelsState::Enter() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr) return;
  PlayVoice(Context(), kVoiceGame2Start);
  PlayModeSound(Context(), kModeSoundGameStart);
  PlayModeSound(Context(), kModeSoundBonusStart);
  board->FillEmpty();
}

void M2_GenerateJewelsState::Update() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr || StillAppearing(*board)) return;
  board->FinishAppear(false);
  ChangeState(kM2Check);
}

void M3_GenerateJewelsState::Enter() {
  PlayVoice(Context(), kVoiceGame3Start);
  PlayModeSound(Context(), kModeSoundGameStart);
}

void M3_GenerateJewelsState::Update() {
  ChangeState(kM3Wait);
}

void M4_GenerateJewelsState::Enter() {
  PlayVoice(Context(), kVoiceGame4Start);
  PlayModeSound(Context(), kModeSoundGameStart);
}

void M4_GenerateJewelsState::Update() {
  ChangeState(kM4Wait);
}

void M5_GenerateJewelsState::Enter() {
  PlayVoice(Context(), kVoiceGame5Start);
  PlayModeSound(Context(), kModeSoundGameStart);
}

void M5_GenerateJewelsState::Update() {
  ChangeState(kM5Wait);
}

void M6_GenerateJewelsState::Enter() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr) return;
  PlayVoice(Context(), kVoiceGame6Start);
  PlayModeSound(Context(), kModeSoundGameStart);
  PlayModeSound(Context(), kModeSoundBonusStart);
  board->FillBoard();
}

void M6_GenerateJewelsState::Update() {
  JewelBoard* board = BoardOf(*this);
  if (board == nullptr || StillAppearing(*board)) return;
  board->FinishAppear(false);
  JewelGame* game = &Owner();
  RebuildCounterBoard(*game);
  if (game->CurrentState()) game->CurrentState()->SetGravity(kGravityDown);
  ChangeState(kM6Check);
}

void M6_GenerateJewelsState::SetGravity(Gravity direction) {
  // The board turns together with its indicators; a game without them keeps its gravity.
  JewelGame* game = &Owner();
  if (!HasGravityIndicators(*game)) return;
  game->Board().SetGravity(direction);
  ShowGravityIndicators(*game, direction);
}

}  // namespace VeltraQuorn
