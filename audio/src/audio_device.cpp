#define AL_ALEXT_PROTOTYPES
#include "audio/audio_device.h"

#include <AL/alext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "audio/services.h"
#include "audio/sound_loaders.h"
#include "core/services.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/process.h"

namespace Audio {

namespace {

constexpr const char* kRequirementText =
    "No sound driver/device has been found. Check game requirements.";
constexpr const char* kRequirementTitle = "Requirement Error";
constexpr const char* kDeviceRule = "-------------------------\n";

// OpenAL keeps the first error until it is read: reading it before a call that is checked
// makes the check about that call only.
void ClearAlError() {
  alGetError();
}
bool AlSucceeded() {
  return alGetError() == AL_NO_ERROR;
}

// Returns once the device has mixed `ms` more milliseconds (or, without a device clock, once
// that much time has passed); never waits more than a quarter of a second.
void WaitForMixedTime(ALCdevice* device, uint32_t ms) {
  constexpr uint32_t kLongestWaitMs = 250;
  const bool has_clock = alcIsExtensionPresent(device, "ALC_SOFT_device_clock") == ALC_TRUE;
  ALCint64SOFT start = 0;
  if (has_clock) alcGetInteger64vSOFT(device, ALC_DEVICE_CLOCK_SOFT, 1, &start);
  platform::SleepMilliseconds(ms);
  if (!has_clock) return;
  const ALCint64SOFT wanted = start + static_cast<ALCint64SOFT>(ms) * 1000000;
  for (uint32_t waited = ms; waited < kLongestWaitMs; ++waited) {
    ALCint64SOFT now = 0;
    alcGetInteger64vSOFT(device, ALC_DEVICE_CLOCK_SOFT, 1, &now);
    if (now >= wanted) return;
    platform::SleepMilliseconds(1);
  }
}

[[noreturn]] void RequirementError() {
  platform::MessageBox(kRequirementText, kRequirementTitle, platform::kBoxIconError);
  platform::FatalExit(-1);
}

ALenum AlFormatOf(const SampleFormat& format) {
  if (format.channels == 2 && format.bits == 16) return AL_FORMAT_STEREO16;
  if (format.channels == 1 && format.bits == 16) return AL_FORMAT_MONO16;
  if (format.channels == 2 && format.bits == 8) return AL_FORMAT_STEREO8;
  return AL_FORMAT_MONO8;
}

void PrintDeviceList() {
  std::fputs(kDeviceRule, stdout);
  const ALCchar* names = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
  while (names != nullptr && *names != '\0') {
    std::printf("Sound device: %s\n", names);
    names += std::strlen(names) + 1;
  }
  std::fputs(kDeviceRule, stdout);
}

bool ValidGroup(int32_t group) {
  return group == kGroupSounds || group == kGroupMusic;
}

// Empties the published sound loaders' caches; each sound's sources are stopped first.
void UnloadSoundLoaders() {
  if (auto* voices = Services::VoiceLoaderSlot.Get()) voices->UnloadAll();
  if (auto* effects = Services::EffectLoaderSlot.Get()) effects->UnloadAll();
  if (auto* music = Services::MusicLoaderSlot.Get()) music->UnloadAll();
}

}  // namespace

// ---- SoundSource ----

SoundSource::SoundSource(std::shared_ptr<Sound> sound, int32_t group, bool loop)
    : sound_(std::move(sound)), loop_(loop), group_(group) {
  valid_ = sound_ != nullptr && SetUp();
}

SoundSource::~SoundSource() {
  if (al_source_ != 0) {
    alSourceStop(al_source_);
    alDeleteSources(1, &al_source_);
  }
  int buffers = stream_ && al_buffer_[0] != al_buffer_[1] ? 2 : 1;
  for (int i = 0; i < buffers; ++i) {
    if (al_buffer_[i] != 0) alDeleteBuffers(1, &al_buffer_[i]);
  }
  ClearAlError();
}

bool SoundSource::SetUp() {
  if (!sound_->IsLoaded()) return false;
  format_ = sound_->Format();
  // Nothing to play: an empty buffer would never start.
  if (format_.frames == 0 || format_.BytesPerFrame() <= 0) return false;
  al_format_ = AlFormatOf(format_);
  stream_ = sound_->IsStream();

  ClearAlError();
  alGenSources(1, &al_source_);
  if (!AlSucceeded()) {
    al_source_ = 0;
    return false;
  }
  alGenBuffers(stream_ ? 2 : 1, al_buffer_);
  if (!AlSucceeded()) {
    al_buffer_[0] = al_buffer_[1] = 0;
    return false;
  }
  // Every sound plays at the listener, without attenuation.
  alSourcei(al_source_, AL_SOURCE_RELATIVE, AL_TRUE);
  ClearAlError();

  if (stream_) return SetUpStream(format_);
  if (sound_->Pcm() == nullptr || !Upload(al_buffer_[0], sound_->Pcm(), format_.frames)) {
    return false;
  }
  alSourcei(al_source_, AL_BUFFER, static_cast<ALint>(al_buffer_[0]));
  if (loop_) alSourcei(al_source_, AL_LOOPING, AL_TRUE);
  return AlSucceeded();
}

bool SoundSource::SetUpStream(const SampleFormat& format) {
  block_.reset(new (std::nothrow) uint8_t[kBlockBytes]);
  if (block_ == nullptr) return false;
  frames_per_block_ = kBlockBytes / static_cast<uint32_t>(format.BytesPerFrame());
  // A sound of up to two blocks is queued whole, and OpenAL loops it. A longer one starts on two
  // half blocks, so that the frame that starts it decodes one block's worth instead of three; the
  // block after them is read while they play (see Refill).
  queued_whole_ = format.frames <= 2ull * frames_per_block_;
  const uint32_t first_frames = queued_whole_ ? frames_per_block_ : frames_per_block_ / 2;
  for (ALuint& buffer : al_buffer_) {
    pending_frames_ = FramesLeft(first_frames);
    if (pending_frames_ == 0) break;
    StartRead();
    frames_requested_ += static_cast<int32_t>(pending_frames_);
    if (!Upload(buffer, block_.get(), pending_frames_)) return false;
    alSourceQueueBuffers(al_source_, 1, &buffer);
  }
  pending_frames_ = FramesLeft(frames_per_block_);
  if (queued_whole_) {
    if (loop_) alSourcei(al_source_, AL_LOOPING, AL_TRUE);
  } else {
    unqueue_first_ = true;
    updates_before_read_ = kUpdatesBeforeFirstRead;
  }
  return AlSucceeded();
}

uint32_t SoundSource::FramesLeft(uint32_t most) const {
  const int64_t left = static_cast<int64_t>(format_.frames) - frames_requested_;
  return static_cast<uint32_t>(std::clamp<int64_t>(left, 0, most));
}

void SoundSource::StartRead() {
  // Whatever the handler cannot deliver is played as silence, never as stale samples.
  std::memset(block_.get(), format_.bits == 8 ? 0x80 : 0x00, kBlockBytes);
  if (CSSampleHandler* handler = sound_->Handler()) {
    handler->Read(block_.get(), static_cast<uint32_t>(frames_requested_), pending_frames_, this);
  }
}

bool SoundSource::Upload(ALuint buffer, const void* data, uint32_t frames) {
  ClearAlError();
  alBufferData(buffer, al_format_, data,
               static_cast<ALsizei>(frames * static_cast<uint32_t>(format_.BytesPerFrame())),
               format_.rate);
  return AlSucceeded();
}

ALint SoundSource::State() const {
  if (IsStarved()) return AL_PLAYING;
  ALint state = AL_STOPPED;
  alGetSourcei(al_source_, AL_SOURCE_STATE, &state);
  ClearAlError();
  return state;
}

bool SoundSource::IsStarved() const {
  if (!stream_ || !loop_ || queued_whole_) return false;
  if (frames_requested_ >= static_cast<int64_t>(format_.frames)) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(al_source_, AL_SOURCE_STATE, &state);
  ClearAlError();
  return state == AL_STOPPED;
}

void SoundSource::Refill() {
  if (!stream_ || queued_whole_) return;
  if (!IsStarved()) {
    // A stopped source is done: reading on would take the next block from a handler that a
    // new source of the same sound may be decoding in order.
    ALint state = AL_STOPPED;
    alGetSourcei(al_source_, AL_SOURCE_STATE, &state);
    ClearAlError();
    if (state == AL_STOPPED) return;
    if (updates_before_read_ > 0 && --updates_before_read_ == 0) StartRead();
    RefillOneBuffer();
    return;
  }
  // A stopped source replays its queue from the start: both played-out buffers get the next
  // blocks first, so the restart goes on where the sound ran dry instead of repeating itself.
  RefillOneBuffer();
  RefillOneBuffer();
  alSourcePlay(al_source_);
  ClearAlError();
}

bool SoundSource::RefillOneBuffer() {
  if (block_ == nullptr) return false;
  ALint processed = 0;
  alGetSourcei(al_source_, AL_BUFFERS_PROCESSED, &processed);
  ClearAlError();
  if (processed <= 0) return false;
  // A buffer played out before the start's read came: the read cannot wait any longer.
  if (std::exchange(updates_before_read_, 0) > 0) StartRead();
  CSSampleHandler* handler = sound_->Handler();
  if (handler != nullptr && !handler->IsReadDone(this)) return false;

  frames_requested_ += static_cast<int32_t>(pending_frames_);
  ALuint& buffer = al_buffer_[unqueue_first_ ? 0 : 1];
  alSourceUnqueueBuffers(al_source_, 1, &buffer);
  Upload(buffer, block_.get(), pending_frames_);
  alSourceQueueBuffers(al_source_, 1, &buffer);
  ClearAlError();
  unqueue_first_ = !unqueue_first_;

  if (static_cast<uint32_t>(frames_requested_) >= format_.frames) {
    if (loop_) {
      frames_requested_ = 0;
    } else {
      ReleaseBlock();
    }
  }
  pending_frames_ = FramesLeft(frames_per_block_);
  if (block_ != nullptr) StartRead();
  return true;
}

// ---- AudioDevice ----

AudioDevice::AudioDevice(Output output) : output_(output) {}

AudioDevice::~AudioDevice() {
  if (initialised_) Shutdown();
}

bool AudioDevice::Initialize() {
  if (initialised_) return false;
  PrintDeviceList();

  if (output_ == Output::kLoopback) {
    device_ = alcLoopbackOpenDeviceSOFT(nullptr);
  } else {
    device_ = alcOpenDevice(kPreferredDevice);
    if (device_ == nullptr) device_ = alcOpenDevice(nullptr);
  }
  if (device_ == nullptr) RequirementError();

  const ALCint system_attributes[] = {
      ALC_FREQUENCY,  kFrequency, ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES,
      kStereoSources, 0};
  const ALCint loopback_attributes[] = {ALC_FREQUENCY,
                                        kFrequency,
                                        ALC_MONO_SOURCES,
                                        kMonoSources,
                                        ALC_STEREO_SOURCES,
                                        kStereoSources,
                                        ALC_FORMAT_CHANNELS_SOFT,
                                        ALC_STEREO_SOFT,
                                        ALC_FORMAT_TYPE_SOFT,
                                        ALC_FLOAT_SOFT,
                                        0};
  context_ = alcCreateContext(
      device_, output_ == Output::kLoopback ? loopback_attributes : system_attributes);
  if (context_ == nullptr) {
    alcCloseDevice(device_);
    device_ = nullptr;
    RequirementError();
  }
  alcMakeContextCurrent(context_);

  const ALfloat origin[3] = {0.0f, 0.0f, 0.0f};
  const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_POSITION, origin);
  alListenerfv(AL_VELOCITY, origin);
  alListenerfv(AL_ORIENTATION, orientation);
  alDistanceModel(AL_NONE);
  ClearAlError();

  sources_.clear();
  group_gain_[0] = group_gain_[1] = 1.0f;
  initialised_ = true;
  return true;
}

uint32_t AudioDevice::MixPeriodMs() const {
  ALCint refresh = 0;
  alcGetIntegerv(device_, ALC_REFRESH, 1, &refresh);
  if (refresh <= 0) return 20;
  return static_cast<uint32_t>(std::clamp(1000 / refresh, 1, 100));
}

void AudioDevice::FadeOutForExit() {
  if (!initialised_ || output_ == Output::kLoopback) return;
  std::vector<std::pair<ALuint, float>> playing;
  for (const auto& source : sources_) {
    ALint state = AL_STOPPED;
    alGetSourcei(source->al_source_, AL_SOURCE_STATE, &state);
    float gain = 0.0f;
    alGetSourcef(source->al_source_, AL_GAIN, &gain);
    if (state == AL_PLAYING && gain > 0.0f) playing.emplace_back(source->al_source_, gain);
  }
  ClearAlError();
  if (playing.empty()) return;
  // The mixer takes new gains once a period; a fade over several periods in small steps keeps
  // each change too small to hear as a click.
  const uint32_t period = MixPeriodMs();
  const uint32_t fade = std::max(kExitFadeMs, 4 * period);
  const uint32_t step = std::max(1u, std::min(period / 2, 5u));
  for (uint32_t elapsed = step; elapsed <= fade; elapsed += step) {
    const float left = 1.0f - static_cast<float>(elapsed) / static_cast<float>(fade);
    for (const auto& [name, gain] : playing) alSourcef(name, AL_GAIN, gain * std::max(left, 0.0f));
    platform::SleepMilliseconds(step);
  }
  for (const auto& [name, gain] : playing) alSourcef(name, AL_GAIN, 0.0f);
  // The device plays what the mixer rendered before; two more periods of mixing let the silence
  // reach it. A busy machine delays the mixer's thread, so wait on its clock where it has one.
  WaitForMixedTime(device_, 2 * period);
  for (const auto& [name, gain] : playing) alSourceStop(name);
  ClearAlError();
}

bool AudioDevice::Shutdown() {
  if (!initialised_) return false;
  FadeOutForExit();
  // Cached sounds hold sample handlers; unloaded after the device, nothing would purge them.
  if (Services::AudioDeviceSlot.Get() == this) UnloadSoundLoaders();
  sources_.clear();
  CSSampleHandler::DeleteUnused();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
  context_ = nullptr;
  device_ = nullptr;
  initialised_ = false;
  return true;
}

void AudioDevice::Update() {
  for (auto it = sources_.begin(); it != sources_.end();) {
    SoundSource& source = **it;
    source.Refill();
    if (!source.loop_ && source.State() != AL_PLAYING) {
      it = sources_.erase(it);
    } else {
      ++it;
    }
  }
  CSSampleHandler::PurgeUnused();
}

bool AudioDevice::Play(int32_t group, float gain, const std::shared_ptr<Sound>& sound, bool loop) {
  if (!initialised_ || sound == nullptr || !sound->IsLoaded() || !ValidGroup(group)) return false;
  std::unique_ptr<SoundSource> source(new (std::nothrow) SoundSource(sound, group, loop));
  if (source == nullptr || !source->IsValid()) return false;
  ALuint name = source->Name();
  try {
    sources_.push_front(std::move(source));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The gain goes first, so that a muted group never lets the first mixed samples through.
  alSourcef(name, AL_GAIN, gain >= 0.0f ? gain : group_gain_[group]);
  alSourcePlay(name);
  ClearAlError();
  return true;
}

bool AudioDevice::PlayOnce(int32_t group, float gain, const std::shared_ptr<Sound>& sound) {
  return Play(group, gain, sound, false);
}

bool AudioDevice::PlayLooped(int32_t group, float gain, const std::shared_ptr<Sound>& sound) {
  return Play(group, gain, sound, true);
}

bool AudioDevice::StopMusic() {
  bool found = false;
  for (const auto& source : sources_) {
    if (source->group_ != kGroupMusic) continue;
    alSourceStop(source->al_source_);
    ClearAlError();
    source->loop_ = false;
    found = true;
  }
  return found;
}

bool AudioDevice::SetGroupGain(int32_t group, float gain) {
  if (!ValidGroup(group)) return false;
  group_gain_[group] = gain;
  bool changed = false;
  for (const auto& source : sources_) {
    if (source->group_ != group) continue;
    alSourcef(source->al_source_, AL_GAIN, gain);
    ClearAlError();
    changed = true;
  }
  return changed;
}

float AudioDevice::GroupGain(int32_t group) const {
  return ValidGroup(group) ? group_gain_[group] : 0.0f;
}

SoundSource* AudioDevice::FindSource(const Sound& sound, ALint state) const {
  for (const auto& source : sources_) {
    if (source->sound_.get() == &sound && source->State() == state) return source.get();
  }
  return nullptr;
}

SoundSource* AudioDevice::FindSource(const std::shared_ptr<Sound>& sound, ALint state) const {
  return sound == nullptr ? nullptr : FindSource(*sound, state);
}

SoundSource* AudioDevice::FindAnySource(const Sound& sound) const {
  for (const auto& source : sources_) {
    if (source->sound_.get() == &sound) return source.get();
  }
  return nullptr;
}

bool AudioDevice::RemoveSource(SoundSource* source) {
  auto it = std::find_if(sources_.begin(), sources_.end(),
                         [source](const auto& entry) { return entry.get() == source; });
  if (it == sources_.end()) return false;
  sources_.erase(it);
  return true;
}

bool AudioDevice::RenderLoopback(float* stereo, int32_t frames) {
  if (output_ != Output::kLoopback || !initialised_ || stereo == nullptr || frames < 0) {
    return false;
  }
  alcRenderSamplesSOFT(device_, stereo, frames);
  return true;
}

}  // namespace Audio
