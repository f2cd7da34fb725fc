/*
 * Measures the seconds between frames on a monotonic millisecond clock. Start sets the base before
 * the first Tick; 16 ms between ticks gives a delta of 0.016.
 */
#include "core/clocks.h"

#include "platform/clock.h"
#include "platform/process_state.h"

FrameClock& FrameClock::Instance() {
  return platform::ProcessState<FrameClock>();
}

void FrameClock::Start() {
  frame_time_ms_ = MillisecondTimer::Now();
}

void FrameClock::Tick() {
  int64_t now = MillisecondTimer::Now();
  delta_ = static_cast<float>(now - frame_time_ms_) * 0.001f;
  frame_time_ms_ = now;
}

int64_t MillisecondTimer::Now() {
  return static_cast<int64_t>(platform::MonotonicMilliseconds());
}
