#include "audio/sound_loaders.h"

#include "audio/services.h"
#include "core/services.h"

namespace Audio {

SoundLoaders::SoundLoaders(const std::string& soundsFolder)
    : voices(soundsFolder), effects(soundsFolder), music(soundsFolder) {}

SoundLoaders::~SoundLoaders() {
  // Sources still playing a cached sound are stopped while the audio device can be found.
  UnloadAll();
}

void SoundLoaders::Register() {
  Services::VoiceLoaderSlot.Register(&voices);
  Services::EffectLoaderSlot.Register(&effects);
  Services::MusicLoaderSlot.Register(&music);
}

void SoundLoaders::PurgeIdle(uint32_t now) {
  effects.PurgeIdle(now);
  voices.PurgeIdle(now);
  music.PurgeIdle(now);
}

bool SoundLoaders::UnloadAll() {
  bool all = voices.UnloadAll();
  all = effects.UnloadAll() && all;
  return music.UnloadAll() && all;
}

}  // namespace Audio
