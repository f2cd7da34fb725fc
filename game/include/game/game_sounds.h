#pragma once
// What the jewel game asks of the sounds: the running mode's sounds, the voice-overs, an effect
// by name, and the mode's music. The rules declare it and reach it through their context; the
// sound-event player (gameview/sound_events.h) plays them. Main thread only.

#include <cstdint>
#include <span>
#include <string>

// Mode sound codes the jewel game raises: sound name code - 93 of the running mode's record.
enum ModeSoundCode : int32_t {
  kModeSoundGameStart = 93,
  kModeSoundGameEnd = 94,
  kModeSoundBonusStart = 95,
  kModeSoundRefill = 96,
  kModeSoundSelect = 97,
  kModeSoundDeselect = 98,
  kModeSoundInvalidClick = 99,
  kModeSoundSwap = 100,
  kModeSoundCompactLeftSide = 102,
  kModeSoundCompactRightSide = 103,
  kModeSoundLanded = 104,
  kModeSoundComboEnd = 105,
  kModeSoundMatchRemoved = 106,
  kModeSoundRollingSpecialEnded = 107,
  kModeSoundWalkerArrived = 108,
  kModeSoundWalkerBlocked = 109,
  kModeSoundGravitySwitched = 110,
  kModeSoundVanish = 111,
  kModeSoundAlarm = 112,
};

namespace VeltraQuorn {

class GameSounds {
 public:
  // modeTrackIndex before the playlist has started.
  static constexpr int32_t kNoModeTrack = -1;
  // The running mode while no game runs.
  static constexpr int32_t kNoGame = -1;

  virtual ~GameSounds() = default;

  // Voice-over of voice code 0..69.
  virtual void PlayVoice(int32_t code) = 0;
  // The running mode's sound of code 93..112; with notWhilePlaying, nothing while that sound
  // still plays.
  virtual void PlayModeSound(int32_t code, bool notWhilePlaying) = 0;
  // An effect file by name (below the sounds folder).
  virtual void PlaySoundByName(const std::string& name) = 0;
  // Loads the voice code's variants and the mode's sounds of the codes (93..112) without playing
  // them, so that the frame that plays them later only starts them.
  virtual void LoadAhead(int32_t mode, int32_t voice_code,
                         std::span<const int32_t> mode_sound_codes) = 0;
  // Every frame of a running game, paused or not: keeps the mode's playlist going.
  virtual void UpdateModeMusic() = 0;
  // The playlist position; kNoModeTrack starts the next game's music from the first track.
  virtual void SetModeTrackIndex(int32_t index) = 0;
  // The mode index 0..5 of the running game, kNoGame between games: the mode sounds and the
  // playlist follow it.
  virtual void SetRunningMode(int32_t mode) = 0;
};

}  // namespace VeltraQuorn
