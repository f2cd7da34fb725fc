#include "game/jewel_game.h"

#include <algorithm>
#include <cmath>

#include "core/display_settings.h"
#include "core/input.h"
#include "core/player_profile.h"
#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/game_end_sequence.h"
#include "game/game_record.h"
#include "game/game_sounds.h"
#include "game/jewel_board.h"
#include "game/side_boards.h"

namespace fsm {

bool state::ChangeState(const std::string& name) {
  return owner_.ChangeState(name);
}

VeltraQuorn::GameContext& state::Context() const {
  return owner_.Context();
}

}  // namespace fsm

namespace VeltraQuorn {

namespace {

// A pointer coordinate in pixels; one that is not a number lies far off the screen, where the
// state's pick finds nothing but the state still sees the event.
float ToPixels(float normalised, uint32_t size) {
  const float pixels = normalised * static_cast<float>(size);
  return std::isfinite(pixels) ? pixels : -static_cast<float>(size) - 1.0f;
}

}  // namespace

JewelGame::JewelGame(GameContext& context, const ModeRules& mode, int32_t restart)
    : context_(context), restart_(restart), mode_(mode) {
  board_ = std::make_unique<JewelBoard>(context_, events_, mode_);
  record_ = std::make_unique<GameRecord>(*board_, times_);
  CreateParts();

  for (const StateEntry& entry : mode_.States()) AddState(entry.name, entry.factory);
  // The start state only hands over to the generate state on its first update, so construction
  // creates no jewel.
  if (const char* start = mode_.StartState()) (void)ChangeState(start);

  if (restart == 0 && context_.sounds != nullptr)
    context_.sounds->SetModeTrackIndex(GameSounds::kNoModeTrack);
}

const ModeDefinition* JewelGame::ModeRecord() const {
  return board_->ModeRecord();
}

void JewelGame::CreateParts() {
  const ModeDefinition* mode = ModeRecord();
  if (mode == nullptr) return;
  if (mode->has_mini_board != 0) mini_board_ = std::make_unique<MiniBoard>(*board_);
  if (mode->has_incoming_board != 0) incoming_board_ = std::make_unique<IncomingBoard>(*board_);
  if (mode->has_counter_board != 0) counter_board_ = std::make_unique<CounterBoard>(*board_);
}

AStarGrid* JewelGame::Grid() const {
  return board_->Grid();
}

bool JewelGame::HasGravityIndicators() const {
  const ModeDefinition* mode = ModeRecord();
  return mode != nullptr && mode->has_gravity_indicators != 0;
}

JewelGame::~JewelGame() {
  end_sequence_.reset();
  record_.reset();
  board_.reset();
  mini_board_.reset();
  incoming_board_.reset();
  counter_board_.reset();
  current_state_.reset();
  previous_state_.reset();
  states_.clear();
}

void JewelGame::Start() {
  PrepareKinds();
  if (Achievements* achievements = context_.achievements) achievements->ResetMatch();
}

void JewelGame::Shutdown() {
  // The badge outlives a game ended while a dialog held it: the next game shows it.
  events_.Emit(board_events::BadgeShown{true});
  if (current_state_) current_state_->Abort();
  record_->RemoveEffects();
  board_->Teardown();
  if (mini_board_) mini_board_->Clear();
}

void JewelGame::Update() {
  const float step = context_.FrameStep();
  times_.game_seconds += step;
  if (!IsPausedOrBlocked()) {
    times_.active_seconds += step;
    // The state may switch during its update; the old state finishes on its own object.
    if (std::shared_ptr<fsm::state> state = current_state_) state->Update();
    board_->Update();
    mode_.Upkeep(*this);
    record_->Update();
    if (mini_board_ && mini_board_->pattern_timer > 0.0f) {
      mini_board_->pattern_timer -= step;
      if (mini_board_->pattern_timer <= 0.0f) mini_board_->NewPattern();
    }
    if (end_sequence_) {
      end_sequence_->Update();
    } else if (Achievements* achievements = context_.achievements) {
      achievements->AddPlayTime(step, mode_.RewardsLongMatches());
    }
    // Last, as the scene moves the clips after the game's frame.
    board_->AdvanceMotions(step);
  }
  if (GameSounds* events = context_.sounds) events->UpdateModeMusic();
}

void JewelGame::ShowPieces(bool shown) {
  events_.Emit(board_events::PiecesShown{shown});
  events_.Emit(board_events::GameHeld{IsPausedOrBlocked()});
}

// --- input --------------------------------------------------------------------------------------

void JewelGame::ForwardPointer(const MouseEvent& event,
                               void (fsm::state::*handler)(const Pointer& pointer)) {
  if (IsPausedOrBlocked() || !current_state_) return;
  const DisplayMode& display = CurrentDisplayMode();
  std::shared_ptr<fsm::state> state = current_state_;
  Pointer pointer{ToPixels(event.x, display.width), ToPixels(event.y, display.height), {}};
  if (picker_ != nullptr) pointer.cell = picker_->CellAt(pointer.x, pointer.y);
  ((*state).*handler)(pointer);
}

void JewelGame::OnPointerDown(const MouseEvent& event) {
  ForwardPointer(event, &fsm::state::OnPointerDown);
}

void JewelGame::OnPointerUp(const MouseEvent& event) {
  ForwardPointer(event, &fsm::state::OnPointerUp);
}

void JewelGame::OnPointerMove(const MouseEvent& event) {
  ForwardPointer(event, &fsm::state::OnPointerMove);
}

void JewelGame::SetGravity(Gravity direction) {
  // The board stands still while paused or suspended; a key then would turn it on resuming.
  if (IsPausedOrBlocked()) return;
  if (std::shared_ptr<fsm::state> state = current_state_) state->SetGravity(direction);
}

bool JewelGame::ShowsCongratulations() {
  return current_state_ && current_state_->ShowsCongratulations();
}

// --- pause and suspension -----------------------------------------------------------------------

void JewelGame::TogglePause() {
  paused_ = !paused_;
  // Unpausing shows the pieces whether suspended or not.
  ShowPieces(!paused_);
}

void JewelGame::ToggleSuspended() {
  suspended_ = !suspended_;
  // The dialogs that suspend the game would show the mode's badge through their panels.
  events_.Emit(board_events::BadgeShown{!suspended_});
  ShowPieces(!suspended_ && !paused_);
}

bool JewelGame::CanPause() const {
  const ModeDefinition* mode = ModeRecord();
  return mode != nullptr && !end_sequence_ && mode->pause_allowed != 0;
}

// --- levels and kinds ---------------------------------------------------------------------------

void JewelGame::PrepareKinds() {
  const GameDefinitions* definitions = context_.definitions;
  const ModeDefinition* mode = ModeRecord();
  if (definitions == nullptr || mode == nullptr) return;
  const std::vector<int32_t>& list = mode->jewel_kinds;
  size_t count = list.size();
  if (mode->initial_kind_count != -1) {
    const int64_t wanted = int64_t{mode->initial_kind_count} + board_->level;
    count = static_cast<size_t>(std::clamp<int64_t>(wanted, 0, static_cast<int64_t>(count)));
  }
  std::vector<int32_t> kinds;
  const auto definition_count = static_cast<int32_t>(definitions->jewels.size());
  for (size_t i = 0; i < count; ++i) {
    if (list[i] >= 0 && list[i] < definition_count) kinds.push_back(list[i]);
  }
  board_->SetKindsInPlay(std::move(kinds));
}

bool JewelGame::HasNextLevel() const {
  const ModeDefinition* mode = ModeRecord();
  if (mode == nullptr) return false;
  return static_cast<int64_t>(mode->jewel_kinds.size()) >=
         int64_t{mode->initial_kind_count} + board_->level;
}

bool JewelGame::ClearedLastLevel() const {
  // Only clearing a board raises the level, so a level past the kind list was won, not lost.
  return ModeRecord() != nullptr && !HasNextLevel();
}

int32_t JewelGame::PickRandomKind() {
  return board_->RandomKind();
}

const std::vector<int32_t>& JewelGame::KindsInPlay() const {
  return board_->KindsInPlay();
}

// --- end of game --------------------------------------------------------------------------------

void JewelGame::GameOver(bool show_ending) {
  if (show_ending)
    end_sequence_ =
        std::make_unique<GameEndSequence>(*board_, *record_, mode_.Closing(ClearedLastLevel()));
  KeepResult();
}

void JewelGame::KeepResult() {
  if (Achievements* achievements = context_.achievements) achievements->SetModePlayed(Mode());
  record_->CheckHighScore();
  if (PlayerProfile* profile = context_.profile) {
    // A profile that cannot be written keeps its record in memory; the next save tries again.
    (void)profile->Save();
  }
}

bool JewelGame::IsEndSequenceFinished() const {
  return end_sequence_ && end_sequence_->IsFinished();
}

// --- states -------------------------------------------------------------------------------------

std::shared_ptr<fsm::state> JewelGame::AddState(const char* name, StateFactory factory) {
  if (name == nullptr || factory == nullptr) return nullptr;
  auto found = states_.find(name);
  if (found != states_.end()) return found->second;
  std::shared_ptr<fsm::state> state = factory(*this);
  states_.emplace(name, state);
  return state;
}

std::shared_ptr<fsm::state> JewelGame::FindState(const std::string& name) const {
  auto found = states_.find(name);
  return found != states_.end() ? found->second : nullptr;
}

bool JewelGame::ChangeState(const std::string& name) {
  std::shared_ptr<fsm::state> next = FindState(name);
  if (!next) return false;
  std::shared_ptr<fsm::state> old = current_state_;
  if (old) old->Exit();
  next->Enter();
  previous_state_ = old;
  current_state_ = next;
  current_state_name_ = name;
  return true;
}

void JewelGame::InstallState(const std::string& name, std::shared_ptr<fsm::state> state) {
  states_[name] = std::move(state);
}

}  // namespace VeltraQuorn
