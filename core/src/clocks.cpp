#include "core/clocks.h"

#include "platform/clock.h"

FrameClock& FrameClock::Instance() {
  static FrameClock clock;
  return clock;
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
