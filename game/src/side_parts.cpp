/*
 * Reaches a game's optional parts on behalf of callers, testing for each part before using it.
 */
#include "side_parts.h"

#include "game/achievements.h"
#include "game/game_context.h"
#include "game/jewel_game.h"
#include "game/side_boards.h"

namespace VeltraQuorn {

void RebuildCounterBoard(JewelGame& game) {
  // The result is dropped: when there are too many kinds to show, the earlier ranking simply
  // stays.
  if (CounterBoard* counter = game.GetCounterBoard()) counter->Rebuild();
}

bool HasGravityIndicators(const JewelGame& game) {
  return game.HasGravityIndicators();
}

void ShowGravityIndicators(JewelGame& game, Gravity direction) {
  if (game.HasGravityIndicators()) game.Events().Emit(board_events::GravityShown{direction});
}

void CountGravitySwitch(JewelGame& game) {
  if (Achievements* achievements = game.Context().achievements) achievements->CountGravitySwitch();
}

}  // namespace VeltraQuorn
