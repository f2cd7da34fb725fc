#pragma once
// The six modes' rules by index, for whoever starts a game of a mode the player chose. Main
// thread only.

#include <cstdint>

#include "game/mode_rules.h"

namespace VeltraQuorn {

// The rules of the mode 0..5; for any other index the rules of no mode: no states, no moves.
const ModeRules& RulesOfMode(int32_t mode);

}  // namespace VeltraQuorn
