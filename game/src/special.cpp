/*
 * A special takes its lifetime from its kind's definition and reports placement and removal as
 * events carrying its id, which lets a listener pair them.
 */
#include "game/special.h"

#include "definitions/game_definitions.h"
#include "game/board_events.h"

namespace VeltraQuorn {

Special::Special(const BoardEvents& events, const GameDefinitions* definitions, int32_t kind,
                 uint32_t id)
    : events_(events), id_(id), kind_(kind) {
  if (definitions == nullptr) return;
  definition_ = definitions->GetSpecial(kind);
  if (definition_ != nullptr) {
    lifetime = definition_->lifetime;
    initial_lifetime = definition_->lifetime;
  }
}

// Sent even if PlaceOnBoard was never called, so listeners may meet an unknown id.
Special::~Special() {
  events_.Emit(board_events::SpecialRemoved{id_});
}

void Special::PlaceOnBoard(int32_t row, int32_t column) {
  row_ = row;
  column_ = column;
  events_.Emit(board_events::SpecialPlaced{id_, kind_, {row, column}});
}

}  // namespace VeltraQuorn
