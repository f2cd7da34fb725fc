/*
 * Loads a sound through a shared sample handler, either decoding it whole into pcm_ or, for a
 * stream, keeping just the handler for later reads. Load takes the handler and has to give it back
 * on every failing path; a successful Load keeps it until Unload. The Create functions hand out
 * only sounds that loaded, and StopAndUnloadSound detaches playing sources before the samples go.
 */
#include "audio/sound.h"

#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "audio/audio_device.h"
#include "audio/services.h"
#include "core/services.h"

namespace Audio {

namespace {

template <class T>
std::shared_ptr<T> CreateLoaded(const std::string& fileName) {
  std::shared_ptr<T> sound;
  // Running out of memory for the object is reported as null, just like a failed Load.
  try {
    sound = std::make_shared<T>(fileName);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!sound->Load()) return nullptr;
  return sound;
}

}  // namespace

Sound::Sound(std::string name) : GraphicsResource(std::move(name), kTypeId) {}

Sound::~Sound() {
  // The qualified call names this class's version, as derived parts are already destroyed here.
  Sound::Unload();
}

bool Sound::Load() {
  if (Loaded()) return true;
  CSSampleHandler* handler = CSSampleHandler::Acquire(MakeSampleKey(Name()));
  if (handler == nullptr) return false;
  if (!handler->IsOpen()) {
    handler->Discard();
    return false;
  }

  // A handler reads its header on the first call, so no format means a refused file.
  const std::optional<SampleFormat> format = handler->GetFormat();
  if (!format) {
    handler->Discard();
    return false;
  }

  if (!IsStream()) {
    // For example, 22050 frames of 16-bit stereo take 4 bytes each, 88200 in all.
    size_t bytes =
        static_cast<size_t>(format->frames) * static_cast<size_t>(format->BytesPerFrame());
    std::unique_ptr<uint8_t[]> pcm;
    if (bytes > 0) {
      // The non-throwing form yields null, so the handler can be released before returning.
      pcm.reset(new (std::nothrow) uint8_t[bytes]);
      if (pcm == nullptr) {
        handler->Release();
        return false;
      }
      // Whatever the handler cannot deliver stays silent.
      std::memset(pcm.get(), format->bits == 8 ? 0x80 : 0x00, bytes);
      handler->Read(pcm.get(), 0, format->frames, nullptr);
    }
    pcm_ = std::move(pcm);
  }
  // The handler, format and loaded flag are set only once nothing can fail any more.
  handler_ = handler;
  format_ = *format;
  SetLoaded(true);
  return true;
}

bool Sound::Unload() {
  if (!Loaded()) return true;
  if (handler_ != nullptr) {
    // Reads queued under this sound are cancelled while the handler is still held.
    handler_->CancelRead(this);
    handler_->Release();
  }
  pcm_.reset();
  handler_ = nullptr;
  format_ = SampleFormat{};
  SetLoaded(false);
  return true;
}

std::shared_ptr<Sound> CreateSound(const std::string& fileName) {
  return CreateLoaded<Sound>(fileName);
}

std::shared_ptr<SoundStream> CreateSoundStream(const std::string& fileName) {
  return CreateLoaded<SoundStream>(fileName);
}

bool StopAndUnloadSound(Sound& sound) {
  if (AudioDevice* device = Services::GetAudioDevice()) {
    // Several sources may play the same sound, so sources are removed until the device finds none.
    while (SoundSource* source = device->FindAnySource(sound)) {
      device->RemoveSource(source);
    }
  }
  return sound.Unload();
}

}  // namespace Audio
