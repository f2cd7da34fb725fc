/*
 * Plays 16-bit sound through one OpenAL source fed by a fixed set of buffers. The caller opens the
 * sink, writes to a buffer by index once IsDone reports it free, and may drain before closing. The
 * queued_ flags record which buffers OpenAL still holds, and a source_ of 0 marks the sink as
 * closed. An OpenAL context must already be current when it opens.
 */
#include "platform/pcm_sink.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "platform/clock.h"

namespace platform {
namespace {

constexpr uint32_t kDrainSleepMs = 5;

std::string AlErrorText(ALenum code) {
  const ALchar* text = alGetString(code);
  return text != nullptr ? text : "unknown OpenAL error";
}

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

}  // namespace

PcmSink::~PcmSink() {
  Close();
}

bool PcmSink::Open(int channels, int rate, std::string* error) {
  Close();
  if (channels != 1 && channels != 2) {
    SetError(error, "only mono and stereo sound can be played");
    return false;
  }
  if (rate < 1) {
    SetError(error, "no sample rate");
    return false;
  }
  if (alcGetCurrentContext() == nullptr) {
    SetError(error, "no sound device");
    return false;
  }
  // Clears an error left by earlier calls, which would otherwise be blamed on the next one.
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  ALenum code = alGetError();
  if (code != AL_NO_ERROR || source == 0) {
    SetError(error, AlErrorText(code));
    return false;
  }
  alGenBuffers(kBuffers, buffers_);
  code = alGetError();
  if (code != AL_NO_ERROR) {
    alDeleteSources(1, &source);
    // source_ is still 0 at this point, so Close would not tidy up; the failing path does it
    // itself.
    for (ALuint& buffer : buffers_) buffer = 0;
    SetError(error, AlErrorText(code));
    return false;
  }
  // A video's sound is heard as recorded, wherever the listener stands.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(source, AL_GAIN, 1.0f);
  source_ = source;
  format_ = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  rate_ = rate;
  for (int i = 0; i < kBuffers; ++i) {
    queued_[i] = false;
  }
  return true;
}

void PcmSink::CollectPlayed() {
  if (source_ == 0) return;
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  // Each played buffer has to be unqueued before it can be filled again. OpenAL returns its name,
  // which is matched back to the index.
  while (processed-- > 0) {
    ALuint name = 0;
    alSourceUnqueueBuffers(source_, 1, &name);
    for (int i = 0; i < kBuffers; ++i) {
      if (buffers_[i] == name && queued_[i]) {
        queued_[i] = false;
      }
    }
  }
}

// An index out of range is reported as not done, which also makes Write refuse it. OpenAL is asked
// only when the flag still says queued.
bool PcmSink::IsDone(int index) {
  if (index < 0 || index >= kBuffers) return false;
  if (!queued_[index]) return true;
  CollectPlayed();
  return !queued_[index];
}

bool PcmSink::Write(int index, const void* data, size_t bytes, std::string* error) {
  if (source_ == 0) {
    SetError(error, "the sound output is closed");
    return false;
  }
  if (!IsDone(index)) {
    SetError(error, "the buffer is still playing");
    return false;
  }
  // Nothing to play counts as success, and the buffer stays free.
  if (data == nullptr || bytes == 0) return true;
  alGetError();
  alBufferData(buffers_[index], format_, data, static_cast<ALsizei>(bytes), rate_);
  ALenum code = alGetError();
  if (code == AL_NO_ERROR) {
    alSourceQueueBuffers(source_, 1, &buffers_[index]);
    code = alGetError();
  }
  if (code != AL_NO_ERROR) {
    SetError(error, AlErrorText(code));
    return false;
  }
  queued_[index] = true;
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // The source stops by itself when its queue runs dry, so a late write has to start it again as
  // the first one does.
  if (state != AL_PLAYING) alSourcePlay(source_);
  return true;
}

bool PcmSink::Drain(uint32_t max_ms) {
  for (uint32_t waited = 0;; waited += kDrainSleepMs) {
    bool all_done = true;
    // IsDone stands first so that it runs for every buffer, even after one was found busy.
    for (int i = 0; i < kBuffers; ++i) all_done = IsDone(i) && all_done;
    if (all_done) return true;
    // Only the requested sleeps are counted, not the time that passed. With max_ms 12 the buffers
    // are checked at 0, 5, 10 and 15 before giving up.
    if (waited >= max_ms) return false;
    SleepMilliseconds(kDrainSleepMs);
  }
}

void PcmSink::Close() {
  if (source_ == 0) return;
  alSourceStop(source_);
  // Detaches the queued buffers; OpenAL refuses to delete a buffer that a source still uses.
  alSourcei(source_, AL_BUFFER, 0);
  alDeleteSources(1, &source_);
  alDeleteBuffers(kBuffers, buffers_);
  source_ = 0;
  for (int i = 0; i < kBuffers; ++i) {
    buffers_[i] = 0;
    queued_[i] = false;
  }
}

}  // namespace platform
