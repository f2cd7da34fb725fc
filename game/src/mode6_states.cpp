/*
 * Plays cluster clearing on a board whose jewels can be made to fall toward any of four sides. A
 * click that clears a cluster and a swipe that turns gravity both lead from the wait state to the
 * remove state, where jewels fall until the board rests, and then to the check state. The gravity
 * side is kept on the board, shared by the states. The remove state asks the wait state which of
 * the two ways led to it, so removal_after_click_ has to be set before the state changes.
 */
#include "mode6_states.h"

#include <cmath>

#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/board_actions.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/game_sounds.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/labels.h"
#include "game/mode_scoring.h"
#include "game/mode_states.h"
#include "mode_start_states.h"
#include "scoring.h"
#include "side_parts.h"

namespace VeltraQuorn {

namespace {

// The base of mode 6's cluster points.
constexpr int32_t kMode6ClusterBase = 500;

// Voice codes its scoring plays.
constexpr int32_t kVoiceGravitySmall = 58;
constexpr int32_t kVoiceGravity[] = {59, 60, 61, 62};
constexpr int32_t kVoiceGravityColourCleared = 65;

using namespace state_names;

constexpr int32_t kVoiceGame6End = 57;
constexpr int32_t kVoiceLastLevelCleared = 64;

// The differences are press minus current, so a positive one means movement toward smaller
// coordinates: a press at (100, 100) moved to (60, 110) gives 40 and -10, a swipe to the left. An
// exact diagonal counts as vertical.
Gravity SwipeDirection(float press_x, float press_y, float x, float y) {
  const float dx = press_x - x;
  const float dy = press_y - y;
  if (std::fabs(dx) > std::fabs(dy)) return dx > 0.0f ? kGravityLeft : kGravityRight;
  return dy > 0.0f ? kGravityUp : kGravityDown;
}

constexpr StateEntry kMode6States[] = {
    {kM6Start, &MakeState<M6_StartState>},
    {kM6Generate, &MakeState<M6_GenerateJewelsState>},
    {kM6Check, &MakeState<M6_CheckJewelsState>},
    {kM6Wait, &MakeState<M6_WaitForInputState>},
    {kM6Remove, &MakeState<M6_RemoveJewelsState>},
    {kM6Congratulations, &MakeState<M6_CongratulationsState>},
    {kM6Bonus, &MakeState<M6_BonusState>},
    {kM6GameOver, &MakeState<M6_GameOverState>},
};

class GravitySwitch final : public ModeRules {
 public:
  GravitySwitch() : ModeRules(kModeGravitySwitch, kMode6States, kM6Start) {}
  ClosingVoice Closing(bool cleared_last_level) const override {
    if (cleared_last_level) return {kVoiceLastLevelCleared, true};
    return {kVoiceGame6End, false};
  }
};

}  // namespace

const ModeRules& GravitySwitchRules() {
  static const GravitySwitch kRules;
  return kRules;
}

M6_CheckJewelsState::M6_CheckJewelsState(JewelGame& owner)
    : ClusterCheckState(owner, {kM6Wait, kM6GameOver, kM6Congratulations}) {}

void M6_CheckJewelsState::LastLevelCleared() {
  if (Achievements* achievements = Context().achievements)
    achievements->Unlock(achievement_ids::kAllBonusLevels);
}

M6_WaitForInputState::M6_WaitForInputState(JewelGame& owner) : ClusterWaitState(owner, kM6Remove) {}

void M6_WaitForInputState::OnPointerDown(const Pointer& pointer) {
  press_armed_ = true;
  press_x_ = pointer.x;
  press_y_ = pointer.y;
}

void M6_WaitForInputState::OnPointerMove(const Pointer& pointer) {
  JewelGame* game = &Owner();
  if (!press_armed_) return;
  const float x = pointer.x;
  const float y = pointer.y;
  const GameDefinitions* definitions = Context().definitions;
  // The swipe acts while the pointer is still down, once it is farther than this from the press.
  // Without definitions the threshold is 0, so any movement is enough.
  const float threshold =
      definitions != nullptr ? static_cast<float>(definitions->defines.M6_GravityThreshold) : 0.0f;
  if (std::hypot(x - press_x_, y - press_y_) <= threshold) return;
  const Gravity direction = SwipeDirection(press_x_, press_y_, x, y);
  // The turn goes to whatever state the game is in, and the local pointer keeps that state alive
  // during the call. The press is disarmed below even when the direction was already set.
  if (std::shared_ptr<fsm::state> current = game->CurrentState()) current->SetGravity(direction);
  // A swipe is no click: its release selects nothing.
  press_armed_ = false;
  press_x_ = x;
  press_y_ = y;
}

void M6_WaitForInputState::OnPointerUp(const Pointer& pointer) {
  if (press_armed_) ClickAt(pointer);
  press_armed_ = false;
}

// The preview's labels and spin are ended before ChangeState, while selected_ still names the
// group, and removal_after_click_ is cleared by then because the remove state's Enter reads it.
// Gravity turns even in a game without indicators; only their display, the sound and the count of
// switches depend on them.
void M6_WaitForInputState::SetGravity(Gravity direction) {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (direction == board.gravity) return;
  RemovePreviewLabels(board);
  if (selected_) {
    SpinGroup(board, *selected_, false);
    selected_.reset();
  }
  timer_ = 0.0f;
  board.gravity = direction;
  removal_after_click_ = false;
  ChangeState(kM6Remove);
  if (HasGravityIndicators(*game)) {
    ShowGravityIndicators(*game, direction);
    PlayModeSound(Context(), kModeSoundGravitySwitched);
    CountGravitySwitch(Owner());
  }
}

std::pair<int32_t, int32_t> M6_WaitForInputState::PreviewScore(const JewelBoard& board,
                                                               const CellGroup& group) const {
  // The same function scores the real removal, so preview and score agree for the same board and
  // group.
  return GravityClusterScore(board, group);
}

// Scoring reads the board's matches, so it comes before their removal, and the counter board is
// rebuilt after it. The flag makes the remove state wait before the first fall.
void M6_WaitForInputState::ScoreAndRemove(JewelGame& game, JewelBoard& board, bool /*whole_colour*/,
                                          bool whole_board) {
  ScoreGravityClusters(Owner().Record(), whole_board);
  RemoveMatches(board, true);
  RebuildCounterBoard(game);
  removal_after_click_ = true;
}

void M6_RemoveJewelsState::Enter() {
  delay_ = 0.0f;
  const GameDefinitions* definitions = Context().definitions;
  // The game still stands in the state it leaves, the only one that comes here: after a cluster
  // click the jewels wait a moment before they fall, after a gravity change they fall at once.
  const auto* from = dynamic_cast<const M6_WaitForInputState*>(Owner().CurrentState().get());
  if (from != nullptr && from->RemovalAfterClick() && definitions != nullptr)
    delay_ = definitions->defines.M6_JewelCascadeDelay;
}

void M6_RemoveJewelsState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  // The frame that uses up the delay moves nothing yet: a delay of 0.25 with steps of 0.1 waits
  // three frames, and the fall begins in the fourth.
  if (delay_ > 0.0f) {
    delay_ -= Context().FrameStep();
  } else {
    StepGravity(board);
    FinishMoves(board, true, true, true);
    // Both tests are needed: jewels can be idle between two one-cell steps with farther to fall,
    // and when no further step is possible the last ones may still be moving.
    if (board.Rules().AllIdle() && !board.Rules().CanStillFall(board.gravity))
      ChangeState(kM6Check);
  }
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
  for (const CellMove& move : board.Rules().StepGravity(board.gravity)) {
    board.MoveJewel(move.from, move.to, true, true, true);
    board.SetGlintVisible(move.to, false);
  }
}

// --- scoring -------------------------------------------------------------------------------------

std::pair<int32_t, int32_t> GravityClusterScore(const JewelBoard& board, const CellGroup& group) {
  return ClusterPoints(board, group, kMode6ClusterBase);
}

void ScoreGravityClusters(GameRecord& record, bool board_cleared) {
  GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  const MatchList& matches = board.Matches();
  int32_t factor = 1;
  for (const CellGroup& group : matches) {
    const auto [points, group_factor] = GravityClusterScore(board, group);
    factor = group_factor;
    ShowScoreLabel(factor, points, board, GroupLabelPosition(group), false);
    record.AddScore(Times(points, factor));
  }
  // The factor left over is the last group's. Above 1 it replaces the praise by size below, and
  // when the whole board was cleared this function plays no voice at all.
  if (factor > 1) {
    if (!board_cleared) {
      PlayVoice(context, kVoiceGravityColourCleared);
      context.TakeAutomaticScreenshot();
    }
    return;
  }
  const int32_t s = matches.empty() ? 0 : GroupSize(matches.front());
  if (s < 4) return;
  if (s <= 6) {
    // Clusters of 4 to 6 are praised at counts 0, 3, 6 and so on, so the first one is heard and
    // the next two are not. The count is kept in the context, beyond this call.
    int32_t& counter = context.praise.small_gravity_clusters;
    if (counter % 3 == 0) PlayVoice(context, kVoiceGravitySmall);
    counter = Increment(counter);
  } else if (s <= 10) {
    PlayVoice(context, kVoiceGravity[0]);
  } else if (s <= 15) {
    PlayVoice(context, kVoiceGravity[1]);
  } else if (s <= 20) {
    PlayVoice(context, kVoiceGravity[2]);
  } else {
    PlayVoice(context, kVoiceGravity[3]);
  }
}

}  // namespace VeltraQuorn
