#pragma once
// Private to the game library: the counters that space out scoring's praise over the whole run
// (they outlive each game). Main thread.

#include <cstdint>

namespace VeltraQuorn {

struct ScoringCounters {
  int32_t small_clusters = 0;          // mode 2 clusters of 4 to 6
  int32_t small_gravity_clusters = 0;  // mode 6 clusters of 4 to 6
  int32_t short_star_lines = 0;        // mode 3 scorings whose longest line is 3
};

ScoringCounters& GetScoringCounters();

}  // namespace VeltraQuorn
