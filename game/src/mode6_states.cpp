#include "mode6_states.h"

#include <cmath>

#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_states.h"
#include "game/sound_events.h"
#include "side_parts.h"

namespace VeltraQuorn {

namespace {

using namespace state_names;

// Whether "m6_remove" was entered by a cluster click (it waits a moment before the jewels fall)
// or by a gravity change (they fall at once).
bool removal_after_click = false;

Gravity SwipeDirection(float press_x, float press_y, float x, float y) {
  const float dx = press_x - x;
  const float dy = press_y - y;
  if (std::fabs(dx) > std::fabs(dy)) return dx > 0.0f ? kGravityLeft : kGravityRight;
  return dy > 0.0f ? kGravityUp : kGravityDown;
}

}  // namespace

M6_CheckJewelsState::M6_CheckJewelsState(JewelGame& owner)
    : ClusterCheckState(owner, {kM6Wait, kM6GameOver, kM6Congratulations}) {}

void M6_CheckJewelsState::LastLevelCleared() {
  if (Achievements* achievements = Context().achievements)
    achievements->Unlock(achievement_ids::kAllBonusLevels);
}

M6_WaitForInputState::M6_WaitForInputState(JewelGame& owner) : ClusterWaitState(owner, kM6Remove) {}

void M6_WaitForInputState::OnPointerDown(float x, float y) {
  JewelGame* game = &Owner();
  game->Board().SetPressArmed(true);
  press_x_ = x;
  press_y_ = y;
}

void M6_WaitForInputState::OnPointerMove(float x, float y) {
  JewelGame* game = &Owner();
  if (!game->Board().IsPressArmed()) return;
  const GameDefinitions* definitions = Context().definitions;
  const float threshold =
      definitions != nullptr ? static_cast<float>(definitions->defines.M6_GravityThreshold) : 0.0f;
  if (std::hypot(x - press_x_, y - press_y_) <= threshold) return;
  const Gravity direction = SwipeDirection(press_x_, press_y_, x, y);
  if (std::shared_ptr<fsm::state> current = game->CurrentState()) current->SetGravity(direction);
  // A swipe is no click: its release selects nothing.
  game->Board().SetPressArmed(false);
  press_x_ = x;
  press_y_ = y;
}

void M6_WaitForInputState::OnPointerUp(float x, float y) {
  JewelGame* game = &Owner();
  if (game->Board().IsPressArmed()) ClickAt(x, y);
  game->Board().SetPressArmed(false);
}

void M6_WaitForInputState::SetGravity(Gravity direction) {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (direction == board.GetGravity()) return;
  board.RemovePreviewLabels();
  if (selected_ != nullptr) {
    board.SpinGroup(selected_, false);
    selected_ = nullptr;
  }
  timer_ = 0.0f;
  board.SetGravity(direction);
  removal_after_click = false;
  ChangeState(kM6Remove);
  if (HasGravityIndicators(*game)) {
    ShowGravityIndicators(*game, direction);
    PlayModeSound(Context(), kModeSoundGravitySwitched);
    CountGravitySwitch(Owner());
  }
}

std::pair<int32_t, int32_t> M6_WaitForInputState::PreviewScore(const GameRecord& record,
                                                               const JewelBoard& board,
                                                               const JewelGroup& group) const {
  return record.GravityClusterScore(board, group);
}

void M6_WaitForInputState::ScoreAndRemove(JewelGame& game, JewelBoard& board, bool /*whole_colour*/,
                                          bool whole_board) {
  ScoreGravityClusters(Owner(), whole_board);
  board.RemoveMatches(true);
  RebuildCounterBoard(game);
  removal_after_click = true;
}

void M6_RemoveJewelsState::Enter() {
  delay_ = 0.0f;
  const GameDefinitions* definitions = Context().definitions;
  if (removal_after_click && definitions != nullptr)
    delay_ = definitions->defines.M6_JewelCascadeDelay;
}

void M6_RemoveJewelsState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (delay_ > 0.0f) {
    delay_ -= Context().FrameStep();
  } else {
    StepGravity(board);
    board.FinishMoves(true, true, true, nullptr);
    if (board.AllRotate() && !board.CanStillFall()) ChangeState(kM6Check);
  }
  board.ReapDisappeared();
}

M6_CongratulationsState::M6_CongratulationsState(JewelGame& owner)
    : ClusterCongratulationsState(owner, kM6Bonus, true) {}

M6_BonusState::M6_BonusState(JewelGame& owner) : ClusterBonusState(owner, kM6Check, false) {}

void M6_GameOverState::Enter() {
  JewelGame* game = &Owner();
  game->GameOver(true);
  RebuildCounterBoard(*game);
}

// --- mode 6's fall -------------------------------------------------------------------------------

void StepGravity(JewelBoard& board) {
  std::vector<Jewel*> jewels;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      Jewel* jewel = board.JewelAt(row, column);
      if (jewel != nullptr && jewel->IsRotating()) jewels.push_back(jewel);
    }
  }
  board.SortByGravity(jewels);
  const Gravity gravity = board.GetGravity();
  for (Jewel* jewel : jewels) {
    if (!board.CanMoveToward(*jewel, gravity)) continue;
    const Cell next = StepToward(jewel->Row(), jewel->Column(), gravity);
    board.MoveWithClip(*jewel, next.row, next.column, true, true, true);
    jewel->SetDefaultEffectVisible(false);
  }
}

}  // namespace VeltraQuorn
