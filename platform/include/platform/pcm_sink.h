#pragma once
// The sound output of a video: a fixed ring of PCM buffers played one after another on an
// OpenAL streaming source of the current context. It works like a wave-out device with a few
// submission headers: a buffer is free ("done") until it is written, and free again once it
// has played. The sink makes no context of its own, so it plays through the game's sound
// device and is silent (Open fails) where there is none.
//
// Threads: one thread at a time uses a sink (the video decoder's thread while it plays, the
// owner when it closes); OpenAL mixes on its own thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class PcmSink {
 public:
  // Eight buffers (about 370 ms of a video's stereo sound): the decoder threads run at normal
  // priority here, and on a busy machine four ran dry now and then.
  static constexpr int kBuffers = 8;

  PcmSink() = default;
  // Stops the source at once and frees it (see Close).
  ~PcmSink();
  PcmSink(const PcmSink&) = delete;
  PcmSink& operator=(const PcmSink&) = delete;

  // Opens for interleaved 16-bit PCM of 1 or 2 channels at rate (Hz). False, with the reason,
  // when there is no current OpenAL context, for any other channel count or a rate below 1, or
  // when OpenAL refuses the source or its buffers. Every buffer starts free.
  [[nodiscard]] bool Open(int channels, int rate, std::string* error);
  bool IsOpen() const { return source_ != 0; }

  // True when buffer index (0..kBuffers-1) is free: never written, or played out. Buffers
  // play in the order they were written, so they also come free in that order.
  bool IsDone(int index);
  // Queues bytes (whole frames) in the free buffer index and starts the source when it is not
  // playing (the first write, or after it ran dry). False, with OpenAL's reason, when the sink
  // is closed, the buffer is not free or OpenAL refuses the data.
  [[nodiscard]] bool Write(int index, const void* data, size_t bytes, std::string* error);
  // Waits until every written buffer has played, at most about max_ms milliseconds of sleeps
  // (the wait counts its own sleeps, so a clock that tests drive cannot stall it). True when
  // all played.
  [[nodiscard]] bool Drain(uint32_t max_ms);
  // Stops the source, deletes it and its buffers. Nothing when closed.
  void Close();

 private:
  void CollectPlayed();

  uint32_t source_ = 0;
  uint32_t buffers_[kBuffers] = {};
  bool queued_[kBuffers] = {};
  int format_ = 0;
  int rate_ = 0;
};

}  // namespace platform
