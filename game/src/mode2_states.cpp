#include "mode2_states.h"

#include "definitions/game_definitions.h"
#include "game/astar_grid.h"
#include "game/floating_label.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/mode_states.h"
#include "game/sound_events.h"
#include "side_parts.h"

namespace VeltraQuorn {

namespace {

using namespace state_names;

constexpr int32_t kVoiceLevelCleared = 63;

constexpr float kDefaultSelectionSeconds = 4.0f;
constexpr float kDefaultCongratulationsSeconds = 3.0f;

bool StillAppearing(const JewelBoard& board) {
  return board.WaitForAnimation(clip_names::kAppear, -1);
}

}  // namespace

float ClusterSelectionSeconds(const GameDefinitions* definitions) {
  return definitions != nullptr ? definitions->defines.M2_WaitInterval : kDefaultSelectionSeconds;
}

// --- check --------------------------------------------------------------------------------------

void ClusterCheckState::Enter() {
  if (JewelGame* game = &Owner()) game->Board().ReapDisappeared();
}

void ClusterCheckState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (board.HasClusters()) {
    ChangeState(names_.wait);
  } else if (board.HasAnyJewel()) {
    ChangeState(names_.game_over);
  } else {
    board.SetLevel(board.Level() + 1);
    if (game->HasNextLevel()) {
      ChangeState(names_.congratulations);
    } else {
      ChangeState(names_.game_over);
      LastLevelCleared();
    }
  }
}

// --- wait ---------------------------------------------------------------------------------------

void ClusterWaitState::Enter() {
  timer_ = 0.0f;
  selected_ = nullptr;
}

void ClusterWaitState::Update() {
  JewelGame* game = &Owner();
  if (timer_ > 0.0f) {
    timer_ -= Context().FrameStep();
    if (timer_ <= 0.0f) Deselect(true);
  }
  game->Board().ReapDisappeared();
}

void ClusterWaitState::ClickAt(float x, float y) {
  if (const AStarNode* cell = CellOfNode(Owner(), PickCellNode(Owner(), x, y)))
    ClickCell(cell->row, cell->column);
}

void ClusterWaitState::ClickCell(int32_t row, int32_t column) {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  Jewel* jewel = board.JewelAt(row, column);
  const int32_t group = board.GroupOf(jewel);
  if (selected_ == nullptr) {
    if (group >= 0) {
      Select(jewel);
    } else {
      PlayModeSound(Context(), kModeSoundInvalidClick);
    }
    return;
  }
  if (jewel == nullptr) return;
  if (group == board.GroupOf(selected_)) {
    if (RemoveSelected()) ChangeState(remove_state_);
    return;
  }
  // A lone jewel is no cluster to move the selection to; the selection stays.
  if (group < 0) {
    PlayModeSound(Context(), kModeSoundInvalidClick);
    return;
  }
  Deselect(false);
  Select(jewel);
}

void ClusterWaitState::Select(Jewel* jewel) {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  const JewelGroup* group = board.GetGroup(board.GroupOf(jewel));
  if (group == nullptr) {
    PlayModeSound(Context(), kModeSoundInvalidClick);
    return;
  }
  selected_ = jewel;
  board.SpinGroup(jewel, true);
  timer_ = ClusterSelectionSeconds(Context().definitions);
  const auto [points, factor] = PreviewScore(game->Record(), board, *group);
  ShowClusterPreviewLabel(factor, points, board, GroupLabelPosition(*group));
  PlayModeSound(Context(), kModeSoundSelect);
}

void ClusterWaitState::Deselect(bool with_sound) {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  board.RemovePreviewLabels();
  if (selected_ != nullptr) board.SpinGroup(selected_, false);
  selected_ = nullptr;
  if (with_sound) PlayModeSound(Context(), kModeSoundDeselect);
  timer_ = 0.0f;
}

bool ClusterWaitState::RemoveSelected() {
  JewelGame* game = &Owner();
  if (game == nullptr) return false;
  JewelBoard& board = game->Board();
  if (board.GroupOf(selected_) < 0) return false;
  board.RemovePreviewLabels();
  board.KeepOnlyGroupOf(selected_);
  const auto size = static_cast<int32_t>(board.Matches().front().size());
  const bool whole_colour = size == board.CountKind(selected_->Kind());
  const bool whole_board = size == board.CountJewels();
  PlayModeSound(Context(), kModeSoundMatchRemoved);
  if (JewelPainter3D* painter = Context().painter) {
    if (LightmapFlash* flash = painter->GetLightmapFlash())
      flash->ShowBiggestMatch(board.Matches(), game->KindsInPlay());
  }
  // The selected jewel goes with its cluster.
  selected_ = nullptr;
  ScoreAndRemove(*game, board, whole_colour, whole_board);
  return true;
}

// --- congratulations and bonus ------------------------------------------------------------------

void ClusterCongratulationsState::Enter() {
  const GameDefinitions* definitions = Context().definitions;
  timer_ = definitions != nullptr ? definitions->defines.M6_CongratulationsInterval
                                  : kDefaultCongratulationsSeconds;
  PlayVoice(Context(), kVoiceLevelCleared);
  if (screenshot_) Context().TakeAutomaticScreenshot();
}

void ClusterCongratulationsState::Update() {
  timer_ -= Context().FrameStep();
  if (timer_ < 0.0f) ChangeState(bonus_);
}

void ClusterBonusState::Enter() {
  JewelGame* game = &Owner();
  PlayModeSound(Context(), kModeSoundBonusStart);
  game->PrepareKinds();
  if (clear_excluded_) game->Board().ClearExcludedKinds();
  game->Board().FillBoard();
}

void ClusterBonusState::Update() {
  JewelGame* game = &Owner();
  if (StillAppearing(game->Board())) return;
  game->Board().FinishAppear(false);
  RebuildCounterBoard(*game);
  ChangeState(check_);
}

// --- mode 2 -------------------------------------------------------------------------------------

M2_CheckJewelsState::M2_CheckJewelsState(JewelGame& owner)
    : ClusterCheckState(owner, {kM2Wait, kM2GameOver, kM2Congratulations}) {}

M2_WaitForInputState::M2_WaitForInputState(JewelGame& owner) : ClusterWaitState(owner, kM2Remove) {}

void M2_WaitForInputState::OnPointerUp(float x, float y) {
  ClickAt(x, y);
}

std::pair<int32_t, int32_t> M2_WaitForInputState::PreviewScore(const GameRecord& record,
                                                               const JewelBoard& board,
                                                               const JewelGroup& group) const {
  return record.ClusterScore(board, group);
}

void M2_WaitForInputState::ScoreAndRemove(JewelGame& /*game*/, JewelBoard& board, bool whole_colour,
                                          bool whole_board) {
  ScoreClusters(Owner(), whole_colour, whole_board);
  // A colour cleared from the board no longer comes with the refills.
  board.ExcludeClearedKind();
  board.RemoveMatches(true);
}

void M2_RemoveJewelsState::Enter() {
  armed_ = false;
  const GameDefinitions* definitions = Context().definitions;
  delay_ = definitions != nullptr ? definitions->defines.M2_JewelCascadeDelay : 0.0f;
}

void M2_RemoveJewelsState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (!armed_) {
    if (delay_ > 0.0f) {
      delay_ -= Context().FrameStep();
    } else {
      CompactColumns(board);
      armed_ = true;
    }
  } else {
    board.FinishCascades();
    if (!board.AnyCascading()) {
      PlayModeSound(Context(), kModeSoundLanded, true);
      ChangeState(kM2Move);
    }
  }
  board.ReapDisappeared();
}

void M2_MoveJewelsState::Enter() {
  moved_ = false;
}

void M2_MoveJewelsState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (board.WaitForAnimation(clip_names::kGoLeft, -1) ||
      board.WaitForAnimation(clip_names::kGoRight, -1)) {
    return;
  }
  if (moved_) {
    board.FinishMoves(false, false, false, nullptr);
    moved_ = false;
  }
  if (CloseEmptyColumns(board)) {
    moved_ = true;
  } else {
    ChangeState(kM2Regenerate);
  }
}

void M2_RegenerateJewelsState::Enter() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (board.HasEmptyColumn()) PlayModeSound(Context(), kModeSoundRefill);
  board_empty_ = false;
  move_after_ = false;
  if (board.IsEmpty()) {
    board_empty_ = true;
  } else {
    move_after_ = board.RefillEmptyColumns();
  }
}

void M2_RegenerateJewelsState::Update() {
  JewelGame* game = &Owner();
  if (board_empty_) {
    ChangeState(kM2Check);
    return;
  }
  JewelBoard& board = game->Board();
  if (StillAppearing(board)) return;
  board.FinishAppear(false);
  ChangeState(move_after_ ? kM2Move : kM2Check);
}

M2_CongratulationsState::M2_CongratulationsState(JewelGame& owner)
    : ClusterCongratulationsState(owner, kM2Bonus, false) {}

M2_BonusState::M2_BonusState(JewelGame& owner) : ClusterBonusState(owner, kM2Check, true) {}

void M2_GameOverState::Enter() {
  if (JewelGame* game = &Owner()) game->GameOver(true);
}

// --- mode 2's slides -----------------------------------------------------------------------------

void CompactColumns(JewelBoard& board) {
  for (int32_t column = 0; column < kBoardSize; ++column) {
    int32_t lowest = 0;
    while (lowest < kBoardSize && board.JewelAt(lowest, column) != nullptr) ++lowest;
    for (int32_t row = lowest + 1; row < kBoardSize; ++row) {
      Jewel* jewel = board.JewelAt(row, column);
      if (jewel == nullptr || !jewel->IsRotating()) continue;
      board.MoveWithClip(*jewel, lowest, column, false, true, false);
      ++lowest;
    }
  }
}

bool CloseEmptyColumns(JewelBoard& board) {
  bool right_side_moved = false;
  for (int32_t column = 5; column <= 7; ++column) {
    for (int32_t row = 0; row < kBoardSize; ++row) {
      Jewel* jewel = board.JewelAt(row, column);
      if (jewel == nullptr || board.JewelAt(row, column - 1) != nullptr) continue;
      board.MoveWithClip(*jewel, row, column - 1, true, false, true);
      right_side_moved = true;
    }
  }
  bool left_side_moved = false;
  for (int32_t column = 2; column >= 0; --column) {
    for (int32_t row = 0; row < kBoardSize; ++row) {
      Jewel* jewel = board.JewelAt(row, column);
      if (jewel == nullptr || board.JewelAt(row, column + 1) != nullptr) continue;
      board.MoveWithClip(*jewel, row, column + 1, true, false, true);
      left_side_moved = true;
    }
  }
  if (SoundEvents* sounds = board.Context().sounds) {
    if (left_side_moved) sounds->PlayModeSound(kModeSoundCompactLeftSide, false);
    if (right_side_moved) sounds->PlayModeSound(kModeSoundCompactRightSide, false);
  }
  return left_side_moved || right_side_moved;
}

}  // namespace VeltraQuorn
