#pragma once
// The achievements record. The achievement rules come with their own work; this holds what the
// game and the screens call meanwhile. Main thread.

#include <array>
#include <cstdint>

namespace VeltraQuorn {

class Achievements {
 public:
  static constexpr int32_t kModeCount = 6;

  // Forgets every flag.
  void Clear();
  // Flags the selected mode as played; true when this made all six played.
  bool SetModePlayed();
  bool AllModesPlayed() const;

  std::array<uint8_t, kModeCount> mode_played{};
};

}  // namespace VeltraQuorn
