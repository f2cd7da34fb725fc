/*
 * Drives the frame clock and the millisecond timer from a manual clock, so elapsed times are
 * exact. Each Tick measures the time since the previous Tick or Start.
 */
#include "core/clocks.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

TEST(FrameClock, DeltaIsUncappedAndClampedOnRequest) {
  platform::ManualClock manual(1000);
  FrameClock clock;
  clock.Start();
  EXPECT_EQ(clock.FrameTime(), 1000);
  struct Step {
    uint64_t advance_ms;
    float delta;
    float clamped;
  } steps[] = {{16, 0.016f, 0.016f}, {0, 0.0f, 0.0f}, {250, 0.25f, 0.1f}, {100, 0.1f, 0.1f}};
  for (const Step& s : steps) {
    manual.Advance(s.advance_ms);
    clock.Tick();
    EXPECT_FLOAT_EQ(clock.Delta(), s.delta);
    EXPECT_FLOAT_EQ(clock.ClampedDelta(), s.clamped);
  }
  // The steps add up to 16 + 0 + 250 + 100 = 366 ms; clamping never shortens the frame time.
  EXPECT_EQ(clock.FrameTime(), 1366);
}

TEST(MillisecondTimer, ElapsedSinceRestart) {
  platform::ManualClock manual(5);
  MillisecondTimer timer;
  timer.Restart();
  manual.Advance(1234);
  EXPECT_EQ(MillisecondTimer::Now(), 1239);
  EXPECT_EQ(timer.Elapsed(), 1234);
}

}  // namespace
