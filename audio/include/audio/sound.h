#pragma once
// Sound resources: a sound decodes its whole file at load; a sound stream decodes while it
// plays. Both are held by the sound loaders' caches and by the sources that play them. Main
// thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "audio/sample_handler.h"
#include "core/graphics_resource.h"

namespace Audio {

// A graphics resource like every asset a content loader caches.
class Sound : public Graphics::GraphicsResource {
 public:
  // The resource type id of sounds and sound streams.
  static constexpr int32_t kTypeId = Graphics::kResourceSound;

  // A sound of the file name (root folder and asset name), not loaded.
  explicit Sound(std::string name);
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;
  // Unloads what is still loaded.
  ~Sound() override;

  // Acquires the file's handler and reads its format; a whole sound decodes every frame now.
  // False when the file is missing or refused.
  [[nodiscard]] bool Load() override;
  // Gives back the handler and the samples. Always true.
  bool Unload() override;
  virtual bool IsStream() const { return false; }

  bool IsLoaded() const { return Loaded(); }
  // The handler while loaded, else null.
  CSSampleHandler* Handler() const { return handler_; }
  // The format read at load (zero while not loaded).
  const SampleFormat& Format() const { return format_; }
  // The decoded samples of a whole sound (frames x bytes per frame bytes); null for a stream,
  // an empty sound or while not loaded.
  const uint8_t* Pcm() const { return pcm_.get(); }

  // Millisecond tick since which only the loader's cache holds the sound; 0 while in use.
  // Written and read by the loader's idle purge only.
  uint32_t IdleSince() const { return idle_since_; }
  void SetIdleSince(uint32_t tick) { idle_since_ = tick; }

 private:
  std::unique_ptr<uint8_t[]> pcm_;
  CSSampleHandler* handler_ = nullptr;
  SampleFormat format_;
  uint32_t idle_since_ = 0;
};

// A sound read block by block while it plays; nothing is decoded at load.
class SoundStream : public Sound {
 public:
  using Sound::Sound;
  bool IsStream() const override { return true; }
};

// The sound loaders' create step: a new, loaded sound of the full file name, or null when the
// file cannot be read or decoded.
std::shared_ptr<Sound> CreateSound(const std::string& fileName);
std::shared_ptr<SoundStream> CreateSoundStream(const std::string& fileName);

// The sound loaders' release step: removes every source of the audio device that plays the
// sound, a stream too (the service-missing box when there is no audio device), then unloads it.
bool StopAndUnloadSound(Sound& sound);

}  // namespace Audio
