#pragma once
// The ending shown after a game is over: a pause, the closing voice (or the new-high-score
// voice), every jewel spinning up one by one, the board's lightmaps cycling, and the jewels
// vanishing one by one with a sound on every fifth. The running game creates it at game over and
// updates it each frame while neither paused nor suspended; the in-game screen leaves the game
// once it is finished. Main thread only.

#include <cstdint>

#include "game/mode_rules.h"

namespace VeltraQuorn {

class GameRecord;
class JewelBoard;

class GameEndSequence {
 public:
  enum State : int32_t {
    kStart = 0,
    kPause = 1,   // the wait before the closing voice
    kSpinUp = 2,  // one resting jewel starts spinning per act
    kBeforeVanish = 3,
    kVanish = 4,  // one spinning jewel vanishes per act
    kFinished = 5,
  };
  static constexpr int32_t kFinalState = kFinished;
  // Seconds.
  static constexpr float kPauseSeconds = 0.5f;
  static constexpr float kActSeconds = 0.03f;
  static constexpr float kBeforeVanishSeconds = 0.3f;
  // Every so many vanishing jewels one plays the sound, the first among them.
  static constexpr int32_t kSoundEvery = 5;

  // The ending of the game on the board with the record (both outlive it), closing with the voice
  // unless the game set a new high score.
  GameEndSequence(JewelBoard& board, const GameRecord& record, ClosingVoice closing)
      : board_(board), record_(record), closing_(closing) {}

  // One step (min(FrameDelta, 0.1) of play time); false when it is disabled.
  bool Update();
  bool IsFinished() const { return state == kFinalState; }
  // One spinning jewel of the board starts to vanish, with the mode's vanishing sound when asked.
  void VanishOne(bool with_sound);

  bool enabled = true;
  int32_t state = kStart;
  float timer = 0.0f;
  int32_t count = 0;  // jewels sent to vanish

 private:
  JewelBoard& board_;
  const GameRecord& record_;
  ClosingVoice closing_;
};

}  // namespace VeltraQuorn
