#pragma once
// The frame clock and the millisecond timer, both on the platform's monotonic clock.

#include <cstdint>

// Frame time bookkeeping: one process-wide instance, written by the main thread only.
class FrameClock {
 public:
  // The process-wide clock.
  static FrameClock& Instance();

  // Engine start: the frame time becomes now.
  void Start();
  // Once per frame: the delta becomes the seconds since the last frame time, uncapped.
  void Tick();
  // Seconds between the last two frames, uncapped.
  float Delta() const { return delta_; }
  // Delta capped at 0.1 s, as every consumer wants it.
  float ClampedDelta() const { return delta_ < kMaxDelta ? delta_ : kMaxDelta; }
  // Milliseconds of the last frame on the monotonic clock.
  int64_t FrameTime() const { return frame_time_ms_; }

  // Test hook: sets the delta directly.
  void SetDelta(float seconds) { delta_ = seconds; }
  // Test hook: back to the state before Start.
  void Reset() {
    frame_time_ms_ = 0;
    delta_ = 0.0f;
  }

  static constexpr float kMaxDelta = 0.1f;

 private:
  int64_t frame_time_ms_ = 0;
  float delta_ = 0.0f;
};

// Seconds between the last two frames, uncapped (the process-wide frame clock's delta).
inline float FrameDelta() {
  return FrameClock::Instance().Delta();
}

// Millisecond stopwatch on the monotonic clock.
class MillisecondTimer {
 public:
  // Milliseconds on the monotonic clock. Any thread.
  static int64_t Now();
  // The start becomes now.
  void Restart() { start_ms_ = Now(); }
  // Milliseconds since the last Restart.
  int64_t Elapsed() const { return Now() - start_ms_; }

 private:
  int64_t start_ms_ = 0;
};
