/*
 * Gives monotonic time in milliseconds from the system, or from an installed override such as
 * ManualClock, which registers itself for its lifetime. Thread CPU time and sleeping ignore the
 * override.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

#include "platform/process_state.h"

namespace platform {
namespace {

struct ClockOverride {
  std::atomic<ClockSource> source{nullptr};
  std::atomic<void*> user{nullptr};
};

uint64_t SystemMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

uint64_t MonotonicMilliseconds() {
  const ClockOverride& override = ProcessState<ClockOverride>();
  ClockSource source = override.source.load(std::memory_order_acquire);
  if (source != nullptr) return source(override.user.load(std::memory_order_acquire));
  return SystemMilliseconds();
}

void SetClockOverride(ClockSource source, void* user) {
  ClockOverride& override = ProcessState<ClockOverride>();
  // The user pointer goes first, so a reader that finds a newly installed source also finds its
  // pointer.
  override.user.store(user, std::memory_order_release);
  override.source.store(source, std::memory_order_release);
}

ManualClock::ManualClock(uint64_t start_ms) : now_ms_(start_ms) {
  SetClockOverride([](void* self) { return static_cast<ManualClock*>(self)->Now(); }, this);
}

ManualClock::~ManualClock() {
  // Goes back to system time, not to an override that was set before this clock.
  SetClockOverride(nullptr, nullptr);
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void SleepMilliseconds(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted sleep leaves the remaining time in ts, so the next round waits only for the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform
