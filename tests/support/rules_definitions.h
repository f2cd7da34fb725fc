#pragma once
// What the jewel-game rules read of the content, written out so that a rules test needs no
// content pack: the six modes' kinds, initial kind counts and flags, the modes' tuning defines,
// the specials' weights and lifetimes, the line and pattern tables, a record for each of the 42
// jewel kinds, and the jewel clips' timings. The values are the shipped game's; a test over the
// pack checks that they still agree with it.

#include "game/jewel_motion.h"

class GameDefinitions;

namespace game_harness {

// Fills an empty store with the records above; everything else stays at its default.
void FillRulesDefinitions(GameDefinitions& definitions);
// The jewel clips' frames at their playing speeds.
VeltraQuorn::MotionTimings RulesMotions();

}  // namespace game_harness
