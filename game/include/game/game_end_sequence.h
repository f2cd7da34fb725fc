#pragma once
// The ending shown after a game is over: a pause, the closing voice, the jewels spinning up and
// vanishing one by one. This holds the record the running game creates and polls; its steps come
// with the ending's own work, and until then it stays in its first state. Main thread only.

#include <cstdint>

namespace VeltraQuorn {

class GameEndSequence {
 public:
  // The state in which the in-game screen leaves the game.
  static constexpr int32_t kFinalState = 5;

  // Once per frame while the game is neither paused nor suspended; false when it could not run.
  bool Update() { return enabled; }
  bool IsFinished() const { return state == kFinalState; }

  bool enabled = true;
  int32_t state = 0;  // 0..5
  float timer = 0.0f;
  int32_t count = 0;  // jewels sent to vanish
};

}  // namespace VeltraQuorn
