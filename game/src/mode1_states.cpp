#include "mode1_states.h"

#include <algorithm>

#include "game/game_context.h"
#include "game/game_record.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/mode_states.h"
#include "game/sound_events.h"

namespace VeltraQuorn {

namespace {

bool RestsFromMove(const Jewel& jewel) {
  return jewel.ClipName() == clip_names::kRotate;
}

}  // namespace

void M1_WaitForInputState::Update() {
  JewelGame* game = &Owner();
  if (Context().painter == nullptr) return;
  JewelBoard& board = game->Board();
  if (GameOverTest(board)) return;
  Refill(board);
  board.FinishAppear(true);
  StartComboClock(board);
  board.FinishMoves(true, true, true, nullptr);
  board.FinishCascades();
  JudgeSwaps(board);
  DropJewels(board);
  board.ReapDisappeared();
}

bool M1_WaitForInputState::GameOverTest(JewelBoard& board) {
  // Never while a hole remains or a jewel still moves.
  if (board.HasEmptyCell() || !board.AllSettled()) return false;
  GameRecord& record = Owner().Record();
  record.hint_count = board.CountHints();
  if (record.hint_count > 0) return false;
  record.StopComboTimer();
  ChangeState(state_names::kM1GameOver);
  return true;
}

void M1_WaitForInputState::Refill(JewelBoard& board) {
  if (!board.HasEmptyCell() || !board.AllSettled() || !board.AreColumnsCompact()) return;
  PlayModeSound(Context(), kModeSoundRefill);
  board.FillEmpty();
  board.BreakNewLines();
}

void M1_WaitForInputState::StartComboClock(JewelBoard& board) {
  // The combo timer of a scoring move runs only once the board has come to rest.
  GameRecord& record = Owner().Record();
  if (board.AnyAppearing() || board.AnyCascading() || !record.IsComboTimerRunning() ||
      record.IsComboRunning()) {
    return;
  }
  record.SetComboRunning();
  record.ShowTimeBar(false);
  record.ShowComboEffect(true);
}

void M1_WaitForInputState::JudgeSwaps(JewelBoard& board) {
  const bool matched = board.FindMatches(true);
  std::erase_if(pending_swaps_, [&board](const PendingSwap& swap) {
    Jewel* a = board.FindJewel(swap.a);
    Jewel* b = board.FindJewel(swap.b);
    // A jewel already taken off by a line has played its part; the swap stays.
    if (a == nullptr || b == nullptr) return true;
    if (!RestsFromMove(*a) || !RestsFromMove(*b)) return false;
    // A refused swap back leaves the pair where the player put them.
    if (!board.IsInAnyGroup(a) && !board.IsInAnyGroup(b)) (void)board.SwapJewels(b, a);
    return true;
  });
  if (matched) {
    Owner().Record().ScoreLines(board);
    PlayModeSound(Context(), kModeSoundMatchRemoved);
  }
  board.RemoveMatches(true);
}

void M1_WaitForInputState::OnPointerDown(float x, float y) {
  JewelGame* game = &Owner();
  game->Board().SetPressArmed(true);
  if (Jewel* jewel = JewelOfNode(PickJewelNode(Owner(), x, y))) Click(jewel);
}

void M1_WaitForInputState::OnPointerMove(float x, float y) {
  JewelGame* game = &Owner();
  if (!game->Board().IsPressArmed()) return;
  if (Jewel* jewel = JewelOfNode(PickJewelNode(Owner(), x, y))) DragOnto(jewel);
}

void M1_WaitForInputState::OnPointerUp(float /*x*/, float /*y*/) {
  if (JewelGame* game = &Owner()) game->Board().SetPressArmed(false);
}

void M1_WaitForInputState::Click(Jewel* jewel) {
  JewelPainter3D* painter = Context().painter;
  if (painter == nullptr || !Owner().Board().CanSelect(*jewel)) return;
  Jewel* selected = painter->selected_jewel;
  if (selected == nullptr) {
    jewel->ToggleSelection();
    painter->selected_jewel = jewel;
    PlayModeSound(Context(), kModeSoundSelect);
  } else if (selected == jewel) {
    jewel->ToggleSelection();
    painter->selected_jewel = nullptr;
    PlayModeSound(Context(), kModeSoundDeselect);
  } else if (Owner().Board().CanSwap(selected, jewel)) {
    Swap(selected, jewel);
  } else {
    MoveSelection(selected, jewel);
  }
}

void M1_WaitForInputState::DragOnto(Jewel* jewel) {
  JewelPainter3D* painter = Context().painter;
  if (painter == nullptr) return;
  Jewel* selected = painter->selected_jewel;
  if (selected == nullptr || selected == jewel || !Owner().Board().CanSelect(*jewel)) return;
  if (Owner().Board().CanSwap(selected, jewel)) {
    Swap(selected, jewel);
  } else {
    MoveSelection(selected, jewel);
  }
}

void M1_WaitForInputState::Swap(Jewel* selected, Jewel* jewel) {
  jewel->ToggleSelection();
  Context().painter->selected_jewel = nullptr;
  if (!Owner().Board().SwapJewels(jewel, selected)) return;
  pending_swaps_.push_back({selected->Id(), jewel->Id()});
  Owner().Record().CountMove();
  // The match is known now; its flash comes when the jewels arrive.
  if (LightmapFlash* flash = Context().painter->GetLightmapFlash())
    flash->ExpectBiggestMatch(Owner().Board().MatchesInCells(), Owner().KindsInPlay());
  PlayModeSound(Context(), kModeSoundSwap);
}

void M1_WaitForInputState::MoveSelection(Jewel* selected, Jewel* jewel) {
  selected->ToggleSelection();
  jewel->ToggleSelection();
  Context().painter->selected_jewel = jewel;
  PlayModeSound(Context(), kModeSoundSelect);
}

void M1_GameOverState::Enter() {
  JewelGame* game = &Owner();
  GameRecord& record = game->Record();
  record.ShowTimeBar(false);
  record.ShowComboEffect(false);
  game->GameOver(true);
}

// --- mode 1's fall -------------------------------------------------------------------------------

void DropJewels(JewelBoard& board) {
  for (int32_t column = 0; column < kBoardSize; ++column) {
    for (int32_t row = 1; row < kBoardSize; ++row) {
      Jewel* jewel = board.JewelAt(row, column);
      if (jewel == nullptr || !jewel->IsRotating()) continue;
      int32_t fall = 0;
      while (row - fall - 1 >= 0 && board.JewelAt(row - fall - 1, column) == nullptr) ++fall;
      if (fall > 0) board.MoveWithClip(*jewel, row - fall, column, false, true, false);
    }
  }
}

}  // namespace VeltraQuorn
