#pragma once
// The one monotonic clock behind every tick count and timer of the game.

#include <atomic>
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, from CLOCK_MONOTONIC (or the test override). Any thread.
uint64_t MonotonicMilliseconds();

// The monotonic milliseconds as the 32-bit tick count the timers and purges keep: wraps every
// 49.7 days, so compare ticks by unsigned difference.
inline uint32_t TickCount() {
  return static_cast<uint32_t>(MonotonicMilliseconds());
}

// Test hook: while set, the clock answers what the function returns.
using ClockSource = uint64_t (*)(void* user);
void SetClockOverride(ClockSource source, void* user);

// A hand-driven clock for tests; installs itself for its lifetime.
class ManualClock {
 public:
  explicit ManualClock(uint64_t start_ms = 0);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // Any thread may read it while a test moves it on.
  void Advance(uint64_t ms) { now_ms_.fetch_add(ms, std::memory_order_acq_rel); }
  void Set(uint64_t ms) { now_ms_.store(ms, std::memory_order_release); }
  uint64_t Now() const { return now_ms_.load(std::memory_order_acquire); }

 private:
  std::atomic<uint64_t> now_ms_;
};

void SleepMilliseconds(uint32_t ms);

// The processor time the calling thread has used, in seconds: what a piece of work costs,
// whatever else the machine runs meanwhile.
double ThreadCpuSeconds();

}  // namespace platform
