#pragma once
// The calls the player profile and its score records make into higher layers (audio, head
// tracking, game definitions, the running game). Each layer installs its link when it starts; the
// service slots still decide whether the other side exists. An empty link does nothing.

#include <cstdint>
#include <functional>
#include <string>

#include "core/services.h"

struct ProfileLinks {
  // Audio::AudioDevice::SetGroupGain: group 0 effects, 1 music.
  std::function<void(Audio::AudioDevice&, int32_t group, float gain)> set_group_gain;
  // HeadTracker::SetEnabled.
  std::function<void(HeadTracker&, bool enabled)> set_head_tracking_enabled;
  // The game definitions' music folder of a soundtrack and voice-over folder of a voice set;
  // empty for values without one.
  std::function<std::string(GameDefinitions&, int32_t soundtrack)> music_folder;
  std::function<std::string(GameDefinitions&, int32_t voice_set)> voiceover_folder;
  // The running game's game time and active time, in seconds.
  std::function<void(VeltraQuorn::JewelGame&, float& game_seconds, float& active_seconds)>
      game_times;
  // Seconds since 1970-01-01 UTC; the runtime library's clock when empty.
  std::function<int64_t()> wall_clock;
};

// The process's links. Installed on the main thread during start-up; tests reset them.
ProfileLinks& GetProfileLinks();
