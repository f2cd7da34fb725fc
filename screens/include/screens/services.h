#pragma once
// The screen state machine's slot in the service table (core/services.h).

#include "core/services.h"

class GameMachine;

namespace Services {

inline WhenEmpty<GameMachine> GameMachineSlot;

}  // namespace Services
