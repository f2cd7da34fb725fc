#pragma once
// What the jewel game runs on. The game object builds one for the run and hands it to the board
// window, which gives it to every game it starts; a game passes it by reference to its board,
// mode states and record. The services are not owned and any may be missing (a test
// builds a game from what it needs): what needs a missing one does nothing. The generators and
// the praise counters belong to the context and live as long as it, for the run. Main thread
// only.

#include <cstdint>
#include <functional>

#include "core/clocks.h"
#include "core/game_random.h"
#include "game/jewel_motion.h"

class GameDefinitions;
class PlayerProfile;

namespace VeltraQuorn {

class Achievements;
class GameSounds;

// The counters that space out scoring's praise over the whole run.
struct ScoringCounters {
  int32_t small_clusters = 0;          // mode 2 clusters of 4 to 6
  int32_t small_gravity_clusters = 0;  // mode 6 clusters of 4 to 6
  int32_t short_star_lines = 0;        // mode 3 scorings whose longest line is 3
};

struct GameContext {
  // Nothing but the clock; the owner fills in the services it has.
  explicit GameContext(const FrameClock& frame_clock) : clock(frame_clock) {}
  GameContext(const GameContext&) = delete;
  GameContext& operator=(const GameContext&) = delete;

  // The frame clock; its capped delta is the game's frame step.
  const FrameClock& clock;
  const GameDefinitions* definitions = nullptr;
  GameSounds* sounds = nullptr;
  // How long the jewels' motions take; the board window copies its view's when it starts a game.
  MotionTimings motions;
  PlayerProfile* profile = nullptr;
  Achievements* achievements = nullptr;
  // Takes an automatic screenshot (the game object's, which looks at the profile's option);
  // empty: none.
  std::function<void()> automatic_screenshot;
  // The game generator, started at 0; the voice-over choice draws from it too.
  GameRandom random;
  // The stand-in for the C library's rand, started at 1.
  GameRandom rand{1};
  ScoringCounters praise;

  // min(frame delta, 0.1) seconds: the step of everything that counts time in a game.
  float FrameStep() const { return clock.ClampedDelta(); }
  void TakeAutomaticScreenshot() const {
    if (automatic_screenshot) automatic_screenshot();
  }
};

}  // namespace VeltraQuorn
