#pragma once
// The game's one sound output: an OpenAL device and context, the list of playing sources and
// the two gain groups. Main thread only; OpenAL mixes on its own thread.

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <list>
#include <memory>

#include "audio/sound.h"

namespace Audio {

// Gain groups: everything that is not music, and music.
enum SoundGroup : int32_t {
  kGroupSounds = 0,
  kGroupMusic = 1,
};

// One playing sound: an OpenAL source with its buffers, fed with the whole decoded sound or,
// for a stream, block by block from the sound's handler.
class SoundSource {
 public:
  // Bytes of decoded PCM a stream stages per refill.
  static constexpr uint32_t kBlockBytes = 262144;
  // A stream longer than two blocks reads its third at the second Update after its start: the
  // first may come in the very frame that started it.
  static constexpr int32_t kUpdatesBeforeFirstRead = 2;

  // Sets OpenAL up and queues the first data; IsValid tells whether that worked.
  SoundSource(std::shared_ptr<Sound> sound, int32_t group, bool loop);
  SoundSource(const SoundSource&) = delete;
  SoundSource& operator=(const SoundSource&) = delete;
  // Stops the source and deletes its OpenAL objects.
  ~SoundSource();

  // The source exists in OpenAL with its data queued.
  bool IsValid() const { return valid_; }
  const std::shared_ptr<Sound>& GetSound() const { return sound_; }
  ALuint Name() const { return al_source_; }
  int32_t Group() const { return group_; }
  bool IsLooping() const { return loop_; }
  // The OpenAL source state, with a starved looping stream counted as AL_PLAYING.
  ALint State() const;
  // A looping stream that ran out of queued data before its refill came.
  bool IsStarved() const;

 private:
  friend class AudioDevice;

  bool SetUp();
  bool SetUpStream(const SampleFormat& format);
  // The frames from frames_requested_ to the sound's end, at most `most`.
  uint32_t FramesLeft(uint32_t most) const;
  // Reads pending_frames_ frames at frames_requested_ into the block for this source.
  void StartRead();
  bool Upload(ALuint buffer, const void* data, uint32_t frames);
  // Once per frame: queues the next block when a buffer has played out, and restarts a
  // starved stream.
  void Refill();
  bool RefillOneBuffer();
  void ReleaseBlock() { block_.reset(); }

  std::shared_ptr<Sound> sound_;
  ALuint al_source_ = 0;
  ALuint al_buffer_[2] = {0, 0};
  ALenum al_format_ = 0;
  bool loop_ = false;
  std::unique_ptr<uint8_t[]> block_;
  int32_t frames_requested_ = 0;
  uint32_t pending_frames_ = 0;
  bool unqueue_first_ = false;
  int32_t group_ = kGroupSounds;
  SampleFormat format_;
  uint32_t frames_per_block_ = 0;
  // The stream was queued whole at its start; OpenAL loops it, and it is never refilled.
  bool queued_whole_ = false;
  // Updates to pass before the read of the block after the start's (0: none waiting).
  int32_t updates_before_read_ = 0;
  bool stream_ = false;
  bool valid_ = false;
};

class AudioDevice {
 public:
  // Where the mix goes: the system's sound device, or a loopback device rendered on demand.
  enum class Output { kSystem, kLoopback };

  // The device name asked for first; without it the default device is opened.
  static constexpr const char* kPreferredDevice = "Generic Software";
  static constexpr int32_t kFrequency = 44100;
  static constexpr int32_t kMonoSources = 64;
  static constexpr int32_t kStereoSources = 64;

  // A device with no sources, not initialised; both group gains 1.
  explicit AudioDevice(Output output = Output::kSystem);
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  // Shuts down when still initialised.
  ~AudioDevice();

  // Lists the sound devices on standard output, opens the device and its context and sets the
  // listener. False when already initialised. Without any sound device the "Requirement Error"
  // box is shown and the process ends with exit code -1. One initialised device at a time.
  [[nodiscard]] bool Initialize();
  // Fades out what still plays (FadeOutForExit), unloads the published sound loaders (when this
  // is the published device), removes every source, deletes the handlers no sound holds any
  // more, closes context and device. False when not initialised.
  bool Shutdown();
  // Turns every playing source down to silence over a few of the mixer's periods (at least
  // kExitFadeMs) and waits until that silence has been mixed, so that closing the device does
  // not cut a waveform in the middle (a click on real speakers). Blocks for that time; the
  // loopback output, which mixes only on demand, returns at once.
  void FadeOutForExit();

  static constexpr uint32_t kExitFadeMs = 40;
  // Once per frame after the game's update: refills streams, removes sources that stopped
  // (looping ones stay until StopMusic or RemoveSource) and purges idle handlers.
  void Update();

  // Starts the sound once (or looping) on the group. A negative or NaN gain means the group's
  // gain. False when nothing plays: no loaded sound, an empty one, a bad group, or no source.
  bool PlayOnce(int32_t group, float gain, const std::shared_ptr<Sound>& sound);
  bool PlayLooped(int32_t group, float gain, const std::shared_ptr<Sound>& sound);
  // Stops every music source and clears its loop flag; the next Update removes them. True when
  // there was one.
  bool StopMusic();
  // Stores the group's gain and applies it to every source of the group. True when a source
  // was changed.
  bool SetGroupGain(int32_t group, float gain);
  float GroupGain(int32_t group) const;

  // The first source, newest first, of the sound in the OpenAL state (AL_PLAYING and the like;
  // a starved looping stream counts as playing); null when there is none.
  SoundSource* FindSource(const Sound& sound, ALint state) const;
  SoundSource* FindSource(const std::shared_ptr<Sound>& sound, ALint state) const;
  // The first source of the sound in any state.
  SoundSource* FindAnySource(const Sound& sound) const;
  // Unlinks, stops and frees the source; false when it is not in the list.
  bool RemoveSource(SoundSource* source);

  bool IsInitialized() const { return initialised_; }
  size_t SourceCount() const { return sources_.size(); }
  // The sources, newest first.
  const std::list<std::unique_ptr<SoundSource>>& Sources() const { return sources_; }

  // Loopback output only: mixes the next frames into interleaved stereo floats. False for the
  // system output or before Initialize.
  bool RenderLoopback(float* stereo, int32_t frames);

 private:
  bool Play(int32_t group, float gain, const std::shared_ptr<Sound>& sound, bool loop);
  // Milliseconds of one mixer period of the open device (ALC_REFRESH), 20 when it does not say.
  uint32_t MixPeriodMs() const;

  Output output_;
  std::list<std::unique_ptr<SoundSource>> sources_;
  bool initialised_ = false;
  float group_gain_[2] = {1.0f, 1.0f};
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
};

}  // namespace Audio
