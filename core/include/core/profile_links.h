#pragma once
// What the player profile's choices drive in higher layers (the sound device's gains, head
// tracking). The profile declares the links and each layer installs its own when it starts; a
// link finds its service itself and does nothing when that is missing. An empty link does
// nothing.

#include <cstdint>
#include <functional>

struct ProfileLinks {
  // The gain of a sound group: 0 effects, 1 music.
  std::function<void(int32_t group, float gain)> set_group_gain;
  // Head tracking on or off.
  std::function<void(bool enabled)> set_head_tracking_enabled;
  // Seconds since 1970-01-01 UTC; the runtime library's clock when empty.
  std::function<int64_t()> wall_clock;
};

// The process's links. Installed on the main thread during start-up; tests reset them.
ProfileLinks& GetProfileLinks();
