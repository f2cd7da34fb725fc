#pragma once
// The decoders' playback clock: seconds of the monotonic clock since the first read, frozen
// while paused. Read and changed on the decoder's thread.

#include <cstdint>

// While stopped, paused, finished or failed a decoder's thread looks for new orders this often.
inline constexpr uint32_t kIdleSleepMs = 10;
// A wait for the clock or for a free sound buffer sleeps this long between looks.
inline constexpr uint32_t kWaitSleepMs = 1;

class PlaybackClock {
 public:
  // Seconds since the clock started; the first read starts it, and a read after a pause moves
  // the start so playback goes on where it paused.
  double Now();
  // Freezes the clock at its current time until the next Now. Nothing before it has started or
  // while it is already frozen.
  void NotePause();
  // Back to not started.
  void Reset();

 private:
  uint64_t start_ms_ = 0;         // 0: not started
  uint64_t pause_offset_ms_ = 0;  // 0: not paused
};
