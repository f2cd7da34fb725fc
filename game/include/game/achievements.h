#pragma once
// The achievements record. The achievement rules come with their own work; this holds what the
// game and the screens call meanwhile. Main thread.

#include <array>
#include <cstdint>
#include <set>

namespace VeltraQuorn {

class Achievements {
 public:
  static constexpr int32_t kModeCount = 6;

  // Forgets every flag.
  void Clear();
  // Flags the selected mode as played; true when this made all six played.
  bool SetModePlayed();
  bool AllModesPlayed() const;
  // Records the achievement as reached in this run and says so on standard output, also when it
  // was reached before.
  void Unlock(int32_t id);
  bool IsUnlocked(int32_t id) const { return unlocked.count(id) != 0; }

  std::set<int32_t> unlocked;
  std::array<uint8_t, kModeCount> mode_played{};
  // Per-game counters that scoring advances.
  int32_t cluster_count = 0;      // clusters removed, mode 2
  int32_t red_cluster_count = 0;  // clusters of jewel kind 39 removed, mode 2
  int32_t bonus_clear_count = 0;  // jewels removed by specials, mode 5
  int32_t bonus_streak = 0;       // mini-board patterns in a row without another removal, mode 4
};

}  // namespace VeltraQuorn
