#pragma once
// Keeps the frame loop from running faster than the display shows frames when vertical sync does
// not hold it back (a virtual X server, a remote display, a driver that ignores the swap
// interval). Pure timing rules; the caller sleeps. Main thread.

#include <cstdint>

namespace platform {

class FramePacer {
 public:
  // refresh_hz: the display's refresh rate (0 or less: unknown, 60 is taken); swap_interval_set:
  // whether the driver took the wish for vertical sync. Starts afresh.
  void Configure(double refresh_hz, bool swap_interval_set);

  // Called right after each present, with the monotonic time in nanoseconds; answers the
  // monotonic time until which the loop should sleep before its next frame, or 0 for none.
  int64_t AfterPresent(int64_t now_ns);
  // The same after a frame that presented nothing (its picture had not changed): it keeps the
  // beat as a presented frame would.
  int64_t AfterSkippedFrame(int64_t now_ns);

  bool Pacing() const { return pacing_; }
  int64_t PeriodNs() const { return period_ns_; }

  // Frames in a row faster than this part of a refresh period show that vertical sync does not
  // hold the loop back.
  static constexpr double kFastFraction = 0.9;
  static constexpr int kFastFramesToPace = 8;
  static constexpr double kDefaultRefreshHz = 60.0;

 private:
  int64_t NextBeat(int64_t now_ns);

  int64_t period_ns_ = 0;
  bool pacing_ = false;
  int fast_frames_ = 0;
  int64_t last_present_ns_ = 0;
  int64_t next_frame_ns_ = 0;  // when the frame after the next may start at the earliest
};

// Sleeps until the monotonic time in nanoseconds (CLOCK_MONOTONIC), however signals interrupt.
void SleepUntilNanoseconds(int64_t deadline_ns);
// The monotonic time in nanoseconds (CLOCK_MONOTONIC; the test clock does not reach it).
int64_t MonotonicNanoseconds();

}  // namespace platform
