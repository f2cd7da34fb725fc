#pragma once
// The game definitions' slot in the service table (core/services.h).

#include "core/services.h"

class GameDefinitions;

namespace Services {

inline Warned<GameDefinitions> GameDefinitionsSlot;

}  // namespace Services
