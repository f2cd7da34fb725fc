#pragma once
// The audio layer's slots in the service table (core/services.h): the sound device and the
// loaders of voices, effects and music.

#include "core/services.h"

namespace Content {
template <class Asset>
class ContentLoader;
}  // namespace Content
namespace Audio {
class AudioDevice;
class Sound;
class SoundStream;
}  // namespace Audio

namespace Services {

inline WhenEmpty<Audio::AudioDevice> AudioDeviceSlot;
inline WhenEmpty<Content::ContentLoader<Audio::Sound>> VoiceLoaderSlot;
inline WhenEmpty<Content::ContentLoader<Audio::Sound>> EffectLoaderSlot;
inline WhenEmpty<Content::ContentLoader<Audio::SoundStream>> MusicLoaderSlot;

// The missing-service box when the slot is empty, then null.
inline Audio::AudioDevice* GetAudioDevice() {
  return AudioDeviceSlot.GetOrWarn();
}

}  // namespace Services
