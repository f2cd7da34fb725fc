#include "gameview/sound_events.h"

#include <algorithm>
#include <iostream>

#include "audio/audio_device.h"
#include "audio/sound_loaders.h"
#include "core/game_random.h"
#include "core/player_profile.h"
#include "definitions/game_definitions.h"
#include "gameview/run_context.h"

namespace {

using Audio::AudioDevice;
using Audio::kGroupMusic;
using Audio::kGroupSounds;
using VeltraQuorn::RunContext;

// The group's own gain, for PlayOnce and PlayLooped.
constexpr float kGroupGain = -1.0f;

// How many of an event's most recent picks the next pick avoids, by the number of variants.
size_t RecentPicksAvoided(size_t variants) {
  if (variants <= 1) return 0;
  if (variants <= 3) return 1;
  if (variants == 4) return 2;
  return 3;
}

void TrimOldest(std::vector<int32_t>& history, size_t keep) {
  if (history.size() > keep) {
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(keep));
  }
}

bool IsPlaying(const AudioDevice& device, const std::shared_ptr<Audio::Sound>& sound) {
  return device.FindSource(sound, AL_PLAYING) != nullptr;
}

// The music folder of the profile's soundtrack.
std::string MusicFolder(const RunContext& context, const PlayerProfile& profile) {
  const GameDefinitions* definitions = context.definitions;
  return definitions == nullptr ? std::string() : definitions->GetMusicFolder(profile.Soundtrack());
}

// The mode track of the profile's soundtrack through the music loader; null when it does not
// load or a service is missing.
std::shared_ptr<Audio::SoundStream> LoadMusic(const RunContext& context, const std::string& track) {
  const PlayerProfile* profile = context.profile;
  if (context.music == nullptr || profile == nullptr) return nullptr;
  return context.music->Load(MusicFolder(context, *profile) + track);
}

// Loads an effect and plays it once on group 0, unless notWhilePlaying finds it playing.
void PlayEffect(const RunContext& context, AudioDevice& device, const std::string& name,
                bool notWhilePlaying, float gain) {
  if (context.effects == nullptr || name.empty()) return;
  std::shared_ptr<Audio::Sound> sound = context.effects->Load(name);
  if (sound == nullptr) return;
  if (notWhilePlaying && IsPlaying(device, sound)) return;
  device.PlayOnce(kGroupSounds, gain, sound);
}

// The file names a voice code may play in the profile's voice, with that voice; null for a code
// without an entry or a voice without a list (a damaged profile may name one).
const std::vector<std::string>* VoiceVariants(const GameDefinitions& definitions,
                                              const PlayerProfile& profile, int32_t code,
                                              int32_t& voice) {
  const int32_t entry = VoiceoverEntryOfCode(code);
  voice = profile.VoiceSet();
  if (entry < 0 || voice < 0 || voice > 1) return nullptr;
  return &definitions.voiceovers[static_cast<size_t>(entry)].voices[static_cast<size_t>(voice)];
}

// The mode's file for a mode sound code (93..112); null outside the codes.
const std::string* ModeSoundName(const ModeDefinition& mode, int32_t code) {
  if (code < kModeSoundCodeBase || code >= kModeSoundCodeBase + kModeSoundCount) return nullptr;
  return &mode.sounds[static_cast<size_t>(code - kModeSoundCodeBase)];
}

}  // namespace

SoundEvents::SoundEvents(RunContext& context) : context_(context) {}

SoundEvents::~SoundEvents() {
  Destroy();
}

void SoundEvents::PlayVoice(int32_t code) {
  const GameDefinitions* definitions = context_.definitions;
  AudioDevice* device = context_.audio;
  const PlayerProfile* profile = context_.profile;
  if (definitions == nullptr || context_.voices == nullptr || device == nullptr ||
      profile == nullptr) {
    return;
  }
  int32_t voice = -1;
  const std::vector<std::string>* variants = VoiceVariants(*definitions, *profile, code, voice);
  if (variants == nullptr) return;
  std::string name;
  int32_t index = -1;
  if (!PickVariant(code, *variants, name, index)) return;
  std::shared_ptr<Audio::Sound> sound =
      context_.voices->Load(definitions->GetVoiceFolder(voice) + name);
  if (sound == nullptr) return;
  device->PlayOnce(kGroupSounds, muted_ ? 0.0f : profile->VoiceVolume(), sound);
}

void SoundEvents::LoadAhead(int32_t mode, int32_t voice_code,
                            std::span<const int32_t> mode_sound_codes) {
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr) return;
  const PlayerProfile* profile = context_.profile;
  int32_t voice = -1;
  const std::vector<std::string>* variants =
      profile != nullptr ? VoiceVariants(*definitions, *profile, voice_code, voice) : nullptr;
  if (context_.voices != nullptr && variants != nullptr) {
    // The variant is drawn when the voice plays, so each one it may draw is loaded.
    for (const std::string& name : *variants)
      static_cast<void>(context_.voices->Load(definitions->GetVoiceFolder(voice) + name));
  }
  const ModeDefinition* record = definitions->Mode(mode);
  if (context_.effects == nullptr || record == nullptr) return;
  for (const int32_t code : mode_sound_codes) {
    const std::string* name = ModeSoundName(*record, code);
    if (name != nullptr && !name->empty()) static_cast<void>(context_.effects->Load(*name));
  }
}

void SoundEvents::PlayModeSound(int32_t code, bool notWhilePlaying) {
  const GameDefinitions* definitions = context_.definitions;
  AudioDevice* device = context_.audio;
  if (definitions == nullptr || device == nullptr) return;
  // Null outside a running game and for a mode the definitions do not have.
  const ModeDefinition* mode = definitions->Mode(running_mode_);
  const std::string* name = mode != nullptr ? ModeSoundName(*mode, code) : nullptr;
  if (name == nullptr) return;
  PlayEffect(context_, *device, *name, notWhilePlaying, kGroupGain);
}

void SoundEvents::PlayUiSound(int32_t code, bool notWhilePlaying, float gain) {
  const GameDefinitions* definitions = context_.definitions;
  AudioDevice* device = context_.audio;
  if (definitions == nullptr || device == nullptr) return;
  if (code < kMenuSoundCodeBase || code >= kMenuSoundCodeBase + kMenuSoundCount) return;
  PlayEffect(context_, *device,
             definitions->menu_sounds[static_cast<size_t>(code - kMenuSoundCodeBase)],
             notWhilePlaying, gain);
}

void SoundEvents::PlaySoundByName(const std::string& name) {
  AudioDevice* device = context_.audio;
  if (context_.definitions == nullptr || device == nullptr) return;
  PlayEffect(context_, *device, name, false, kGroupGain);
}

bool SoundEvents::IsMusicPlaying(const std::string& track) {
  AudioDevice* device = context_.audio;
  if (device == nullptr) return false;
  std::shared_ptr<Audio::SoundStream> music = LoadMusic(context_, track);
  return music != nullptr && IsPlaying(*device, music);
}

void SoundEvents::PlayMusic(const std::string& track) {
  AudioDevice* device = context_.audio;
  if (device == nullptr) return;
  std::shared_ptr<Audio::SoundStream> music = LoadMusic(context_, track);
  if (music == nullptr || IsPlaying(*device, music)) return;
  device->PlayLooped(kGroupMusic, kGroupGain, music);
}

void SoundEvents::RestartMenuMusic() {
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr) return;
  const std::string& menu_music = definitions->defines.MenuMusic;
  if (menu_music.empty() || IsMusicPlaying(menu_music)) return;
  if (AudioDevice* device = context_.audio) device->StopMusic();
  PlayMusic(menu_music);
}

void SoundEvents::RestartMusic() {
  if (AudioDevice* device = context_.audio) device->StopMusic();
  if (running_mode_ != kNoGame) {
    mode_track_index_ = kNoModeTrack;
  } else {
    RestartMenuMusic();
  }
}

void SoundEvents::UpdateModeMusic() {
  AudioDevice* device = context_.audio;
  const GameDefinitions* definitions = context_.definitions;
  const PlayerProfile* profile = context_.profile;
  if (context_.effects == nullptr || context_.music == nullptr || device == nullptr ||
      definitions == nullptr || profile == nullptr) {
    return;
  }
  const ModeDefinition* mode = definitions->Mode(running_mode_);
  int32_t soundtrack = profile->Soundtrack();
  if (mode == nullptr || soundtrack < 0 || soundtrack > 1) return;
  const std::vector<std::string>& playlist = mode->music[static_cast<size_t>(soundtrack)];
  if (playlist.empty()) return;

  if (mode_track_index_ == kNoModeTrack) {
    mode_track_index_ = 0;
  } else {
    if (mode_track_ != nullptr && IsPlaying(*device, mode_track_)) return;
    mode_track_.reset();
    ++mode_track_index_;
    // Also wraps an index left from a longer playlist.
    if (mode_track_index_ < 0 || static_cast<size_t>(mode_track_index_) >= playlist.size()) {
      mode_track_index_ = 0;
    }
  }

  mode_track_ = LoadMusic(context_, playlist[static_cast<size_t>(mode_track_index_)]);
  if (mode_track_ == nullptr || IsPlaying(*device, mode_track_)) return;
  if (playlist.size() == 1) {
    device->PlayLooped(kGroupMusic, kGroupGain, mode_track_);
  } else {
    device->PlayOnce(kGroupMusic, kGroupGain, mode_track_);
  }
}

void SoundEvents::Mute() {
  if (context_.sound_events != this) return;
  muted_ = true;
  if (AudioDevice* device = context_.audio) {
    device->SetGroupGain(kGroupSounds, 0.0f);
    device->SetGroupGain(kGroupMusic, 0.0f);
  }
}

void SoundEvents::Unmute() {
  muted_ = false;
  const PlayerProfile* profile = context_.profile;
  AudioDevice* device = context_.audio;
  if (profile == nullptr || device == nullptr) return;
  device->SetGroupGain(kGroupSounds, profile->EffectsVolume());
  device->SetGroupGain(kGroupMusic, profile->MusicVolume());
}

bool SoundEvents::PickVariant(int32_t code, const std::vector<std::string>& variants,
                              std::string& name, int32_t& index) {
  name.clear();
  index = -1;
  if (variants.empty() || code < 0 || code >= kVoiceCodes) return false;
  std::vector<int32_t>& history = histories_[static_cast<size_t>(code)];
  const size_t avoided = RecentPicksAvoided(variants.size());
  // The history is shared by both voices; after a change to a shorter list it could name every
  // variant and silence the event for good. Only as many picks as this list avoids count.
  TrimOldest(history, avoided);

  candidates_.clear();
  for (int32_t i = 0; i < static_cast<int32_t>(variants.size()); ++i) {
    if (std::find(history.begin(), history.end(), i) == history.end()) candidates_.push_back(i);
  }
  if (candidates_.empty()) return false;

  int32_t pick = candidates_[static_cast<size_t>(context_.random.Next()) % candidates_.size()];
  history.push_back(pick);
  TrimOldest(history, avoided);
  name = variants[static_cast<size_t>(pick)];
  index = pick;
  return true;
}

const std::vector<int32_t>& SoundEvents::History(int32_t code) const {
  static const std::vector<int32_t> kNone;
  if (code < 0 || code >= kVoiceCodes) return kNone;
  return histories_[static_cast<size_t>(code)];
}

void SoundEvents::Destroy() {
  mode_track_.reset();
  for (std::vector<int32_t>& history : histories_) history.clear();
}

void VeltraQuorn::RunContext::SetSoundEvents(SoundEvents* player) {
  sound_events = player;
  sounds = player;
}

namespace VolumeSliders {

namespace {

void LogVolume(const char* text, float v) {
  std::cout << text << v << std::endl;
}

void PlayFader(RunContext& context, float gain) {
  if (context.sound_events != nullptr)
    context.sound_events->PlayUiSound(kMenuSoundSettingsFaderSlide, true, gain);
}

}  // namespace

void OnEffectsVolume(RunContext& context, float v) {
  // The profile passes the volume on to group 0.
  if (PlayerProfile* profile = context.profile) profile->SetEffectsVolume(v);
  PlayFader(context, kGroupGain);
  LogVolume("SFX volume changed to :", v);
}

void OnMusicVolume(RunContext& context, float v) {
  if (PlayerProfile* profile = context.profile) profile->SetMusicVolume(v);
  LogVolume("Music volume changed to :", v);
}

void OnVoicesVolume(RunContext& context, float v) {
  PlayerProfile* profile = context.profile;
  if (profile == nullptr) return;
  profile->SetVoiceVolume(v);
  // Each voice-over takes the voice volume as its own gain; the fader lets the player hear it.
  PlayFader(context, v);
  LogVolume("Voices volume changed to :", v);
}

}  // namespace VolumeSliders
