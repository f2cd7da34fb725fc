#pragma once
// What the cluster modes ask of the side parts of a running game: the counter board and the
// gravity indicators. A game whose mode record does not ask for a part has none, and each call
// then does nothing. Main thread only.

#include <cstdint>

namespace VeltraQuorn {

class JewelGame;
enum Gravity : int32_t;

// Ranks the kinds on the board and shows them, when the game has a counter board.
void RebuildCounterBoard(JewelGame& game);
// Whether the game shows gravity indicators.
bool HasGravityIndicators(const JewelGame& game);
// The indicators point toward the direction; nothing without them.
void ShowGravityIndicators(JewelGame& game, Gravity direction);
// One gravity switch of the game counts toward its achievement; nothing without achievements.
void CountGravitySwitch(JewelGame& game);

}  // namespace VeltraQuorn
