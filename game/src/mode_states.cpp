/*
 * Two guarded lookups for mode code: the pointed cell, given only when a jewel lies on it, and the
 * loaded defines; absent input gives an empty result that callers must test.
 */
#include "game/mode_states.h"

#include "definitions/game_definitions.h"
#include "game/game_context.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"

namespace VeltraQuorn {

std::optional<Cell> PointedJewel(const JewelGame& game, const Pointer& pointer) {
  if (!pointer.cell || !game.Board().Rules().HasJewel(pointer.cell->row, pointer.cell->column))
    return std::nullopt;
  return pointer.cell;
}

const GameDefines* Defines(const GameContext& context) {
  const GameDefinitions* definitions = context.definitions;
  return definitions != nullptr ? &definitions->defines : nullptr;
}

}  // namespace VeltraQuorn
