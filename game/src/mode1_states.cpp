/*
 * Runs a swap-and-match game from a table of states and a rules object. In the wait state the
 * pointer handlers swap jewels at once and queue each swap; the update of a later frame finds the
 * lines and either lets a swap stand or takes it back. Handlers and update share the board, its
 * selection and the queue. The update's steps depend on their order, since each works on the board
 * as the one before left it.
 */
#include "mode1_states.h"

#include <algorithm>

#include "game/board_actions.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/game_sounds.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_states.h"
#include "mode_start_states.h"

namespace VeltraQuorn {

namespace {

using namespace state_names;

constexpr int32_t kVoiceGame1End = 3;

constexpr StateEntry kMode1States[] = {
    {kM1Start, &MakeState<M1_StartState>},
    {kM1Generate, &MakeState<M1_GenerateJewelsState>},
    {kM1Wait, &MakeState<M1_WaitForInputState>},
    {kM1GameOver, &MakeState<M1_GameOverState>},
};

class ZizidiVazi final : public ModeRules {
 public:
  ZizidiVazi() : ModeRules(kModeZizidiVazi, kMode1States, kM1Start) {}
  bool CanSelect(const BoardRules& cells, Cell cell) const override {
    return cells.IsSettled(cell.row, cell.column);
  }
  // Two jewels of one kind are refused, because exchanging them would leave the pattern of kinds
  // unchanged.
  bool CanSwap(const BoardRules& cells, Cell a, Cell b) const override {
    return AreSettledNeighbours(cells, a, b) && cells.At(a).kind != cells.At(b).kind;
  }
  ClosingVoice Closing(bool /*cleared_last_level*/) const override {
    return {kVoiceGame1End, false};
  }
  void Upkeep(JewelGame& game) const override {
    JewelBoard& board = game.Board();
    board.Hints().Update(board, game.Context().FrameStep(), game.Record().combo_multiplier != 1);
  }
};

}  // namespace

const ModeRules& ZizidiVaziRules() {
  static const ZizidiVazi kRules;
  return kRules;
}

void M1_WaitForInputState::Update() {
  JewelBoard& board = Owner().Board();
  // Once the change to game over has been asked for, the rest of the step is skipped, so no refill
  // or scoring follows it.
  if (GameOverTest(board)) return;
  Refill(board);
  FinishAppear(board, true);
  StartComboClock(board);
  FinishMoves(board, true, true, true);
  FinishCascades(board);
  JudgeSwaps(board);
  DropJewels(board);
}

bool M1_WaitForInputState::GameOverTest(JewelBoard& board) {
  // Never while a hole remains or a jewel still moves.
  if (board.Rules().HasEmptyCell() || !board.Rules().AllSettled()) return false;
  GameRecord& record = Owner().Record();
  // Counted anew on each frame that finds the board full and at rest; a count of 0 is what ends
  // the game.
  record.hint_count = board.Rules().CountHints();
  if (record.hint_count > 0) return false;
  record.StopComboTimer();
  ChangeState(kM1GameOver);
  return true;
}

void M1_WaitForInputState::Refill(JewelBoard& board) {
  const BoardRules& cells = board.Rules();
  // Filling waits until the remaining jewels rest in compact columns. Done earlier, it would put
  // new jewels into gaps that the jewels above have yet to fall into.
  if (!cells.HasEmptyCell() || !cells.AllSettled() || !cells.AreColumnsCompact()) return;
  PlayModeSound(Context(), kModeSoundRefill);
  board.FillEmpty();
  BreakNewLines(board);
}

void M1_WaitForInputState::StartComboClock(JewelBoard& board) {
  // The combo timer of a scoring move runs only once the board has come to rest.
  GameRecord& record = Owner().Record();
  // The IsComboRunning test keeps the switch below from being repeated on each frame of a combo
  // that already runs.
  if (board.Rules().Any(Motion::kAppear) || board.Rules().AnyFalling() ||
      !record.IsComboTimerRunning() || record.IsComboRunning()) {
    return;
  }
  record.SetComboRunning();
  record.ShowTimeBar(false);
  record.ShowComboEffect(true);
}

void M1_WaitForInputState::JudgeSwaps(JewelBoard& board) {
  // The match list has to be renewed before the swaps are judged, since GroupOf looks both jewels
  // up in it.
  const bool matched = FindMatches(board, true);
  // The pair is found again by id, because falls may have moved the jewels since the click.
  // Returning true takes the entry off the queue; false keeps it for a later frame while either
  // jewel is still busy.
  std::erase_if(pending_swaps_, [&board](const PendingSwap& swap) {
    const std::optional<Cell> a = board.FindJewel(swap.a);
    const std::optional<Cell> b = board.FindJewel(swap.b);
    // A jewel already taken off by a line has played its part; the swap stays.
    if (!a || !b) return true;
    if (!board.Rules().At(*a).Idle() || !board.Rules().At(*b).Idle()) return false;
    // A refused swap back leaves the pair where the player put them.
    if (GroupOf(board.Matches(), *a) < 0 && GroupOf(board.Matches(), *b) < 0)
      (void)board.SwapJewels(*b, *a);
    return true;
  });
  // Scored before RemoveMatches below takes the jewels of the lines off the board.
  if (matched) {
    Owner().Record().ScoreLines(board);
    PlayModeSound(Context(), kModeSoundMatchRemoved);
  }
  RemoveMatches(board, true);
}

void M1_WaitForInputState::OnPointerDown(const Pointer& pointer) {
  // Armed even when the press hits no jewel, so a drag begun on an empty cell can still act on the
  // current selection.
  press_armed_ = true;
  if (const std::optional<Cell> jewel = PointedJewel(Owner(), pointer)) Click(*jewel);
}

void M1_WaitForInputState::OnPointerMove(const Pointer& pointer) {
  if (!press_armed_) return;
  if (const std::optional<Cell> jewel = PointedJewel(Owner(), pointer)) DragOnto(*jewel);
}

void M1_WaitForInputState::OnPointerUp(const Pointer& /*pointer*/) {
  press_armed_ = false;
}

void M1_WaitForInputState::Click(Cell jewel) {
  JewelBoard& board = Owner().Board();
  if (!board.CanSelect(jewel)) return;
  const std::optional<Cell> selected = board.Selected();
  // An empty selection equals no cell, so a first click falls through to the last branch and
  // selects.
  if (selected == jewel) {
    board.Deselect();
    PlayModeSound(Context(), kModeSoundDeselect);
  } else if (selected && board.CanSwap(*selected, jewel)) {
    Swap(*selected, jewel);
  } else {
    SelectJewel(jewel);
  }
}

void M1_WaitForInputState::DragOnto(Cell jewel) {
  JewelBoard& board = Owner().Board();
  const std::optional<Cell> selected = board.Selected();
  if (!selected || *selected == jewel || !board.CanSelect(jewel)) return;
  if (board.CanSwap(*selected, jewel)) {
    Swap(*selected, jewel);
  } else {
    // A jewel that cannot be swapped takes over the selection, and the drag goes on from there.
    SelectJewel(jewel);
  }
}

void M1_WaitForInputState::Swap(Cell selected, Cell jewel) {
  JewelBoard& board = Owner().Board();
  // Both ids are read before the swap, because afterwards the two cells hold each other's jewels.
  const uint32_t selected_id = board.Rules().At(selected).id;
  const uint32_t jewel_id = board.Rules().At(jewel).id;
  // A swap that the board refuses leaves no trace: it is not queued, counted or sounded.
  if (!board.SwapWithSelected(jewel)) return;
  pending_swaps_.push_back({selected_id, jewel_id});
  Owner().Record().CountMove();
  // The match is known now; its flash comes when the jewels arrive.
  board.Events().Emit(board_events::MatchFlash{
      BiggestMatchPlace(board, board.Rules().FindMatches(false), Owner().KindsInPlay()), true});
  PlayModeSound(Context(), kModeSoundSwap);
}

void M1_WaitForInputState::SelectJewel(Cell jewel) {
  Owner().Board().Select(jewel);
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
  for (const CellMove& move : board.Rules().Drops())
    board.MoveJewel(move.from, move.to, false, true, false);
}

}  // namespace VeltraQuorn
