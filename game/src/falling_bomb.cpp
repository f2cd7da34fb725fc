/*
 * Drops a bomb special down one column, from row kBoardSize - 1 towards row 0. StepFall claims the
 * next free cell of the second layer at once, and Move then lets the shown height catch up frame
 * by frame. A new step cannot begin until the last one has been caught up.
 */
#include "game/falling_bomb.h"

#include "game/board_events.h"
#include "game/game_context.h"
#include "game/jewel_board.h"

namespace VeltraQuorn {

FallingBomb::FallingBomb(JewelBoard& board, int32_t column_index, float speed)
    : column(static_cast<float>(column_index)),
      fall_speed(speed),
      board_(board),
      special_(board.Specials().Make(kSpecialKind)) {
  special_->SetCell(kBoardSize - 1, column_index);
  Show();
  board_.Specials().Set(kBoardSize - 1, column_index, special_);
}

FallingBomb::~FallingBomb() {
  // Only the bomb's own special leaves the second layer; a cell the board has already emptied
  // or given to another special keeps what it holds.
  if (board_.SpecialAt(special_->Row(), special_->Column()) == special_.get())
    board_.Specials().Clear(special_->Row(), special_->Column());
}

void FallingBomb::Show() const {
  special_->Events().Emit(board_events::BombAt{special_->Id(), kSpecialKind, column, height});
}

void FallingBomb::StepFall() {
  if (falling || special_->Row() <= 0) return;
  const Cell from{special_->Row(), special_->Column()};
  const Cell to{from.row - 1, from.column};
  if (!board_.IsCellFree(to.row, to.column)) return;
  falling = true;
  special_->SetCell(to.row, to.column);
  board_.Specials().Move(*special_, from, to);
}

bool FallingBomb::Move() {
  // At rest the result tells whether the bomb is still live: it turns false once the special has
  // fired.
  if (!falling) return !special_->fired;
  height -= fall_speed * board_.Context().FrameStep();
  const auto row = static_cast<float>(special_->Row());
  // In row 5 at height 5.1, a step of 0.2 gives 4.9, which is clamped to 5 and ends this fall.
  if (height < row) {
    height = row;
    falling = false;
  }
  Show();
  return true;
}

}  // namespace VeltraQuorn
