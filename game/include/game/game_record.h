#pragma once
// The score of the running game and what goes with it. This holds what the game, the board and
// the screens read and call so far; the scoring rules, the combo timer and its effects, and the
// high score come with the scoring work. Main thread only.

#include <cstdint>

namespace VeltraQuorn {

class GameRecord {
 public:
  // Once per frame while the game is neither paused nor suspended; the combo timer counts down
  // here once scoring lands.
  void Update() {}
  // Takes the time-bar and combo effects out of the scene (there are none before scoring lands).
  void RemoveEffects() {}
  // At game over: the score becomes the mode's high score when it beats it (with scoring).
  void CheckHighScore() {}

  int32_t score = 0;
  // Mode 1's combo multiplier; the hint sparkle shows only while it is 1.
  int32_t combo_multiplier = 1;
};

// The kind of a new special of modes 4 and 5 (7 and 3 kinds take part), drawn by weight with one
// draw of the game generator; 0 without a running game or game definitions (no draw), and 0 when
// no kind takes part or their weights add up to less than 1.
int32_t PickSpecialKind();

}  // namespace VeltraQuorn
