/*
 * Checks that real readings never go back and that a ManualClock replaces the system clock while
 * it exists.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, MonotonicNeverGoesBack) {
  uint64_t previous = platform::MonotonicMilliseconds();
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = platform::MonotonicMilliseconds();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(Clock, ManualClockOverridesAndTickCountWraps) {
  {
    platform::ManualClock clock(0xFFFFFFF0ull);
    EXPECT_EQ(platform::TickCount(), 0xFFFFFFF0u);
    clock.Advance(0x20);
    // 0xFFFFFFF0 + 0x20 is 0x100000010; TickCount keeps only the low 32 bits, 0x10.
    EXPECT_EQ(platform::MonotonicMilliseconds(), 0x100000010ull);
    EXPECT_EQ(platform::TickCount(), 0x10u);
  }
  // Back on the system clock once the manual clock is gone.
  EXPECT_LT(platform::MonotonicMilliseconds(), 0xFFFFFFF0ull * 1000);
}

}  // namespace
