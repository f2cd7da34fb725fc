/*
 * Turns monotonic milliseconds into playback seconds, moving the start stamp after a pause.
 */
#include "playback_clock.h"

#include "platform/clock.h"

double PlaybackClock::Now() {
  const uint64_t now = platform::MonotonicMilliseconds();
  if (start_ms_ == 0) start_ms_ = now;
  if (pause_offset_ms_ != 0) {
    // Paused 3000 ms in and read again at 9000, the start becomes 6000 and the result 3.0.
    start_ms_ = now - pause_offset_ms_;
    pause_offset_ms_ = 0;
  }
  const double seconds = static_cast<double>(now - start_ms_) * 0.001;
  return seconds;
}

void PlaybackClock::NotePause() {
  if (start_ms_ == 0 || pause_offset_ms_ != 0) return;
  pause_offset_ms_ = platform::MonotonicMilliseconds() - start_ms_;
}

void PlaybackClock::Reset() {
  start_ms_ = 0;
  pause_offset_ms_ = 0;
}
