#pragma once
// The content-loader steps of sounds and sound streams, and the game's three sound loaders.
// Include this header wherever a loader of Audio::Sound or Audio::SoundStream is used: the
// loader takes its create, unload and idle steps from here.

#include <cstdint>
#include <memory>
#include <string>

#include "audio/sound.h"
#include "core/content_loader.h"

template <>
struct Content::ContentTraits<Audio::Sound> {
  // A loaded whole sound, or null when the file is missing or refused.
  static std::shared_ptr<Audio::Sound> Create(const std::string& path) {
    return Audio::CreateSound(path);
  }
  // State 2 (loaded) once sounds carry the resource state.
  static void MarkLoaded(auto& sound) {
    if constexpr (requires { sound.SetState(2); }) sound.SetState(2);
  }
  // Stops the sound's sources on the audio device, then unloads it.
  static bool Unload(Audio::Sound& sound) { return Audio::StopAndUnloadSound(sound); }
  static uint32_t GetIdleSince(const Audio::Sound& sound) { return sound.IdleSince(); }
  static void SetIdleSince(Audio::Sound& sound, uint32_t tick) { sound.SetIdleSince(tick); }
};

template <>
struct Content::ContentTraits<Audio::SoundStream> {
  static std::shared_ptr<Audio::SoundStream> Create(const std::string& path) {
    return Audio::CreateSoundStream(path);
  }
  static void MarkLoaded(auto& stream) {
    if constexpr (requires { stream.SetState(2); }) stream.SetState(2);
  }
  static bool Unload(Audio::SoundStream& stream) { return Audio::StopAndUnloadSound(stream); }
  static uint32_t GetIdleSince(const Audio::SoundStream& stream) { return stream.IdleSince(); }
  static void SetIdleSince(Audio::SoundStream& stream, uint32_t tick) { stream.SetIdleSince(tick); }
};

namespace Audio {

// The voice-over, effect and music loaders, all rooted at the "sounds" resource folder. The game
// object owns one. Main thread, apart from Load (any thread).
class SoundLoaders {
 public:
  // Three empty loaders over the folder (it ends with "/").
  explicit SoundLoaders(const std::string& soundsFolder);
  // Empties the caches and takes the loaders out of their service slots.
  ~SoundLoaders();
  SoundLoaders(const SoundLoaders&) = delete;
  SoundLoaders& operator=(const SoundLoaders&) = delete;

  // Publishes the loaders in VoiceLoaderSlot, EffectLoaderSlot and MusicLoaderSlot.
  void Register();
  // Every frame: drops the sounds that only their cache has held for 20 s (now: the 32-bit
  // millisecond tick count).
  void PurgeIdle(uint32_t now);
  // Stops and unloads every cached sound; true when every loader let go of everything.
  bool UnloadAll();

  Content::ContentLoader<Sound> voices;
  Content::ContentLoader<Sound> effects;
  Content::ContentLoader<SoundStream> music;
};

}  // namespace Audio
