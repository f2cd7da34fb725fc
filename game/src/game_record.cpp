#include "game/game_record.h"

#include <algorithm>

#include "core/game_random.h"
#include "definitions/game_definitions.h"
#include "game/mode_states.h"
#include "game_access.h"

namespace VeltraQuorn {

namespace {

// How many of the first special definitions take part in a mode.
int32_t SpecialKindsInMode(int32_t mode) {
  switch (mode) {
    case kModeZuzide:
      return 7;
    case kModePathfinder:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

int32_t PickSpecialKind() {
  GameDefinitions* definitions = Definitions();
  if (CurrentGame() == nullptr || definitions == nullptr) return 0;
  // A mode may name more kinds than the data define; only those that exist take part.
  const int32_t taking_part = std::min<int32_t>(SpecialKindsInMode(ModeIndex()),
                                                static_cast<int32_t>(definitions->specials.size()));
  int32_t total = 0;
  for (int32_t i = 0; i < taking_part; ++i)
    total = static_cast<int32_t>(static_cast<float>(total) +
                                 definitions->specials[static_cast<size_t>(i)].weight);
  const int32_t value = NextGameRandomValue();
  // Weights that add up to nothing leave nothing to choose between.
  if (taking_part == 0 || total < 1) return 0;
  int32_t r = value % total;
  for (int32_t i = 0; i < taking_part; ++i) {
    const float weight = definitions->specials[static_cast<size_t>(i)].weight;
    if (static_cast<float>(r) < weight) return i;
    r = static_cast<int32_t>(static_cast<float>(r) - weight);
  }
  return 0;
}

}  // namespace VeltraQuorn
