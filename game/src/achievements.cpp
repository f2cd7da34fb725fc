#include "game/achievements.h"

#include <cstdio>

#include "definitions/game_definitions.h"

namespace VeltraQuorn {

void Achievements::Clear() {
  unlocked.clear();
  mode_played.fill(0);
  cluster_count = 0;
  red_cluster_count = 0;
  bonus_clear_count = 0;
  bonus_streak = 0;
}

void Achievements::Unlock(int32_t id) {
  unlocked.insert(id);
  std::printf("ACHIEVEMENT %d unlocked!\n", id);
}

bool Achievements::SetModePlayed() {
  int32_t mode = SelectedMode.load();
  if (mode < 0 || mode >= kModeCount) return false;
  bool before = AllModesPlayed();
  mode_played[static_cast<size_t>(mode)] = 1;
  return !before && AllModesPlayed();
}

bool Achievements::AllModesPlayed() const {
  for (uint8_t played : mode_played) {
    if (played == 0) return false;
  }
  return true;
}

}  // namespace VeltraQuorn
