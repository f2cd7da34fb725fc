#pragma once
// The game's sound-event player: the screens and the jewel game raise sound codes, and
// SoundEvents turns each into a file through the game definitions and the player's choices,
// loads it through the right sound loader and plays it on the audio device. It also keeps the
// menu music and the running mode's playlist going, and mutes everything while the window is
// minimised. Every operation finds its services in the run's context and quietly does nothing
// when one is missing, a code is out of range, a name is empty or a file does not load.
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "game/game_sounds.h"

namespace Audio {
class SoundStream;
}  // namespace Audio
namespace VeltraQuorn {
struct RunContext;
}  // namespace VeltraQuorn

// Menu sound codes: entry code - 71 of the menu sound table (sounds.xml).
enum MenuSoundCode : int32_t {
  kMenuSoundDefault = 71,
  kMenuSoundBack = 72,
  kMenuSoundInfo = 73,
  kMenuSoundSettings = 74,
  kMenuSoundInfoCredits = 75,
  kMenuSoundInfoWebsite = 76,
  kMenuSoundInfoFacebook = 77,
  kMenuSoundInfoTwitter = 78,
  kMenuSoundInfoGooglePlus = 79,
  kMenuSoundSettingsSound = 80,
  kMenuSoundSettingsGraphics = 81,
  kMenuSoundSettingsLanguage = 82,
  kMenuSoundSettings3DET = 83,
  kMenuSoundSettingsFaderSlide = 84,
  kMenuSoundGameQuit = 85,
  kMenuSoundGameRestart = 86,
  kMenuSoundGamePause = 87,
  kMenuSoundGameMsgBoxYes = 88,
  kMenuSoundGameMsgBoxNo = 89,
  kMenuSoundGoToGame = 90,
  kMenuSoundGoToMenu = 91,
  kMenuSoundScreenshot = 92,
};

class SoundEvents : public VeltraQuorn::GameSounds {
 public:
  // Voice codes 0..69, one history each.
  static constexpr int32_t kVoiceCodes = 70;

  // Not muted, no game, no mode track, every history empty. context: the services it plays
  // through, and the game generator the voice-over variants are drawn from; it outlives the
  // player.
  explicit SoundEvents(VeltraQuorn::RunContext& context);
  ~SoundEvents() override;
  SoundEvents(const SoundEvents&) = delete;
  SoundEvents& operator=(const SoundEvents&) = delete;

  // Voice-over of voice code 0..69 (code 63 upward skips entry 63) in the profile's voice, a
  // variant picked by PickVariant, once on group 0 at the profile's voice volume (0 while muted).
  void PlayVoice(int32_t code) override;
  // The running mode's sound of code 93..112 once on group 0 at the group's gain; with
  // notWhilePlaying, nothing while that sound still plays. Nothing while no game runs.
  void PlayModeSound(int32_t code, bool notWhilePlaying) override;
  // Menu sound of code 71..92 once on group 0 at gain (negative: the group's gain); with
  // notWhilePlaying, nothing while that sound still plays.
  void PlayUiSound(int32_t code, bool notWhilePlaying, float gain);
  // An effect file by name (below the sounds folder) once on group 0 at the group's gain.
  void PlaySoundByName(const std::string& name) override;

  // Whether the track of the profile's soundtrack plays; a track that does not load does not.
  bool IsMusicPlaying(const std::string& track);
  // Starts the track of the profile's soundtrack looped on group 1, unless it plays already.
  void PlayMusic(const std::string& track);
  // Stops the music and starts the menu music, unless the menu music plays already.
  void RestartMenuMusic();
  // After a soundtrack change: stops the music; in a game the playlist starts over at the next
  // UpdateModeMusic, outside one the menu music starts again.
  void RestartMusic();
  // Loads into the sound caches, without playing them, every variant of the voice code in the
  // profile's voice and the mode's sounds of the codes (93..112), so that a frame that plays
  // them later only starts them. What does not load is skipped; the caches let go of the sounds
  // as of any other.
  void LoadAhead(int32_t mode, int32_t voice_code,
                 std::span<const int32_t> mode_sound_codes) override;
  // Every frame of a running game, paused or not: keeps the mode's playlist of the profile's
  // soundtrack going. One track loops; several play once each, in order, the last followed by
  // the first.
  void UpdateModeMusic() override;

  // Silences both gain groups and the voice-overs (window minimised). Nothing when this player
  // is not its context's.
  void Mute();
  // Gives group 0 the profile's effects volume and group 1 its music volume again.
  void Unmute();
  bool IsMuted() const { return muted_; }

  // Picks one of the variants of voice code `code` at random (one draw of the game generator),
  // avoiding the event's most recent picks: none with one variant, the last one with two or
  // three, the last two with four, the last three with five or more. False (name empty, index
  // -1) when there is no variant.
  [[nodiscard]] bool PickVariant(int32_t code, const std::vector<std::string>& variants,
                                 std::string& name, int32_t& index);
  // The recent picks of a voice code, oldest first (empty outside 0..69).
  const std::vector<int32_t>& History(int32_t code) const;

  // The playlist position; a new game from the mode screen sets kNoModeTrack so that its music
  // starts from the first track, a restart keeps it.
  int32_t ModeTrackIndex() const { return mode_track_index_; }
  void SetModeTrackIndex(int32_t index) override { mode_track_index_ = index; }
  const std::shared_ptr<Audio::SoundStream>& ModeTrack() const { return mode_track_; }

  // Lets go of the mode track and the histories.
  void Destroy();

  // The mode index of the game the board window runs, kNoGame between games: the mode sounds,
  // the playlist and a soundtrack change follow it.
  void SetRunningMode(int32_t mode) override { running_mode_ = mode; }
  int32_t RunningMode() const { return running_mode_; }

 private:
  VeltraQuorn::RunContext& context_;
  int32_t running_mode_ = kNoGame;
  bool muted_ = false;
  int32_t mode_track_index_ = kNoModeTrack;
  std::array<std::vector<int32_t>, kVoiceCodes> histories_;
  std::shared_ptr<Audio::SoundStream> mode_track_;
  std::vector<int32_t> candidates_;  // scratch of PickVariant
};

// The three volume sliders of the sound screen and of the in-game sound panel. Each stores the
// new value v (0..1) in the context's player profile (the effects and music volumes reach their
// gain groups at once), plays the fader sound through the context's sound-event player where it
// has one, and logs the change on standard output.
namespace VolumeSliders {
// Without a profile it still plays the fader sound and logs.
void OnEffectsVolume(VeltraQuorn::RunContext& context, float v);
// Without a profile it still logs.
void OnMusicVolume(VeltraQuorn::RunContext& context, float v);
// Without a profile it does nothing at all; the fader sound plays at the new voice volume.
void OnVoicesVolume(VeltraQuorn::RunContext& context, float v);
}  // namespace VolumeSliders
