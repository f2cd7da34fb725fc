#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t kMs = 1000000;

// A simulated frame loop: each frame takes work(frame) nanoseconds up to its present, then sleeps
// as the pacer says (vsync, when given, holds each present to the next refresh). Frames that
// skipped(frame) names present nothing, so vsync does not hold them. Answers the start times of
// the frames within the simulated span.
std::vector<int64_t> Simulate(platform::FramePacer& pacer, int64_t span, int64_t (*work)(int),
                              int64_t vsync_period = 0, bool (*skipped)(int) = nullptr) {
  std::vector<int64_t> starts;
  int64_t t = 1000 * kMs;
  const int64_t end = t + span;
  for (int frame = 0; t < end; ++frame) {
    starts.push_back(t);
    int64_t now = t + work(frame);
    const bool skip = skipped != nullptr && skipped(frame);
    if (vsync_period > 0 && !skip) now = (now / vsync_period + 1) * vsync_period;
    const int64_t wake = skip ? pacer.AfterSkippedFrame(now) : pacer.AfterPresent(now);
    t = wake > now ? wake : now;
  }
  return starts;
}

int64_t Fast(int) {
  return 2 * kMs;
}
int64_t Slow(int) {
  return 25 * kMs;
}
int64_t Hitch(int frame) {
  return frame == 30 ? 100 * kMs : 2 * kMs;
}
bool TwoInThree(int frame) {
  return frame % 3 != 0;
}
bool AfterTheFirst(int frame) {
  return frame > 0;
}

TEST(FramePacer, RefusedVsyncIsPacedToTheRefreshRate) {
  const struct {
    double hz;
    size_t frames;  // in one second
  } cases[] = {{60.0, 60}, {0.0, 60}, {144.0, 144}, {-5.0, 60}};
  for (const auto& c : cases) {
    platform::FramePacer pacer;
    pacer.Configure(c.hz, false);
    EXPECT_TRUE(pacer.Pacing());
    std::vector<int64_t> starts = Simulate(pacer, 1000 * kMs, Fast);
    EXPECT_NEAR(static_cast<double>(starts.size()), static_cast<double>(c.frames), 1.0) << c.hz;
  }
}

TEST(FramePacer, WorkingVsyncIsLeftAlone) {
  platform::FramePacer pacer;
  pacer.Configure(60.0, true);
  const int64_t period = pacer.PeriodNs();
  int64_t now = 1000 * kMs;
  for (int i = 0; i < 200; ++i) {
    now += period;
    EXPECT_EQ(pacer.AfterPresent(now), 0);
  }
  EXPECT_FALSE(pacer.Pacing());
}

TEST(FramePacer, IgnoredVsyncIsFoundOutAndPaced) {
  platform::FramePacer pacer;
  pacer.Configure(60.0, true);
  std::vector<int64_t> starts = Simulate(pacer, 1000 * kMs, Fast);
  EXPECT_TRUE(pacer.Pacing());
  // A few unpaced frames before the pacer knows, then one a refresh.
  EXPECT_LE(starts.size(), 60u + platform::FramePacer::kFastFramesToPace + 1);
  EXPECT_GE(starts.size(), 59u);
}

TEST(FramePacer, SlowFramesAreNeverHeldBack) {
  platform::FramePacer pacer;
  pacer.Configure(60.0, false);
  std::vector<int64_t> starts = Simulate(pacer, 1000 * kMs, Slow);
  EXPECT_EQ(starts.size(), 40u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 25 * kMs);
}

TEST(FramePacer, AHitchIsNotMadeUpWithARushOfFrames) {
  platform::FramePacer pacer;
  pacer.Configure(60.0, false);
  std::vector<int64_t> starts = Simulate(pacer, 1000 * kMs, Hitch);
  const int64_t period = pacer.PeriodNs();
  for (size_t i = 32; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], period - 1) << "frame " << i;
  }
}

TEST(FramePacer, FramesThatPresentNothingKeepTheBeat) {
  // A frame loop that skips unchanged frames must still run one frame a refresh, not spin: with
  // vsync refused, working (it holds only presents) or ignored.
  const struct {
    bool swap_interval_set;
    int64_t vsync_period;
    bool (*skipped)(int);
  } cases[] = {{false, 0, TwoInThree},
               {false, 0, AfterTheFirst},
               {true, 16666667, TwoInThree},
               {true, 16666667, AfterTheFirst},
               {true, 0, AfterTheFirst}};
  for (const auto& c : cases) {
    platform::FramePacer pacer;
    pacer.Configure(60.0, c.swap_interval_set);
    std::vector<int64_t> starts = Simulate(pacer, 1000 * kMs, Fast, c.vsync_period, c.skipped);
    EXPECT_GE(starts.size(), 58u) << c.swap_interval_set << " " << c.vsync_period;
    EXPECT_LE(starts.size(), 61u) << c.swap_interval_set << " " << c.vsync_period;
  }
}

}  // namespace
