#pragma once
// The game definitions' slot in the service table (core/services.h).

#include "core/services.h"

class GameDefinitions;

namespace Services {

inline Warned<GameDefinitions> GameDefinitionsSlot;

// The missing-service box when the slot is empty, then null.
inline GameDefinitions* GetGameDefinitions() {
  return GameDefinitionsSlot.GetOrWarn();
}

}  // namespace Services
