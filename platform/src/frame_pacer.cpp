#include "platform/frame_pacer.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace platform {

void FramePacer::Configure(double refresh_hz, bool swap_interval_set) {
  const double hz = refresh_hz > 0.0 && std::isfinite(refresh_hz) ? refresh_hz : kDefaultRefreshHz;
  period_ns_ = static_cast<int64_t>(std::llround(1e9 / hz));
  pacing_ = !swap_interval_set;
  fast_frames_ = 0;
  last_present_ns_ = 0;
  next_frame_ns_ = 0;
}

int64_t FramePacer::AfterPresent(int64_t now_ns) {
  if (period_ns_ <= 0) return 0;
  if (!pacing_) {
    // Vertical sync holds each present to a refresh; frames that keep coming faster show it
    // does not (the driver took the interval and ignores it).
    const bool fast = last_present_ns_ != 0 && static_cast<double>(now_ns - last_present_ns_) <
                                                   kFastFraction * static_cast<double>(period_ns_);
    fast_frames_ = fast ? fast_frames_ + 1 : 0;
    last_present_ns_ = now_ns;
    if (fast_frames_ < kFastFramesToPace) return 0;
    pacing_ = true;
  }
  return NextBeat(now_ns);
}

int64_t FramePacer::AfterSkippedFrame(int64_t now_ns) {
  if (period_ns_ <= 0) return 0;
  if (!pacing_) {
    // Vertical sync holds presents only: a frame without one waits for the refresh it would
    // have been shown at, counted from the last present's.
    if (last_present_ns_ == 0 || now_ns < last_present_ns_) return now_ns + period_ns_;
    return last_present_ns_ + ((now_ns - last_present_ns_) / period_ns_ + 1) * period_ns_;
  }
  return NextBeat(now_ns);
}

int64_t FramePacer::NextBeat(int64_t now_ns) {
  // One frame a period, on a steady beat. The first paced frame, or one that fell more than a
  // period behind, starts the beat anew instead of rushing frames to catch up.
  if (next_frame_ns_ == 0 || now_ns - next_frame_ns_ > period_ns_) {
    next_frame_ns_ = now_ns + period_ns_;
    return 0;
  }
  const int64_t wake = next_frame_ns_;
  next_frame_ns_ += period_ns_;
  return now_ns < wake ? wake : 0;
}

int64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepUntilNanoseconds(int64_t deadline_ns) {
  if (deadline_ns <= 0) return;
  timespec until{static_cast<time_t>(deadline_ns / 1000000000),
                 static_cast<long>(deadline_ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace platform
