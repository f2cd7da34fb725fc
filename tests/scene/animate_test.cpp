#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

#include "core/clocks.h"
#include "fakes.h"
#include "scene/model_node.h"

namespace {

using scene_test::FakeModel;

constexpr float kInf = std::numeric_limits<float>::infinity();

// 16 frames per second with a step of 1/16 s moves exactly one frame.
constexpr float kFps = 16.0f;
constexpr float kOneFrame = 0.0625f;

struct AnimateCase {
  const char* what;
  std::optional<float> fps;
  float speed;
  int32_t mode;
  uint32_t first;
  uint32_t end;
  float frame;
  float dt;
  float want_frame;  // NaN: only checked to lie in (first, end - 1]
  float want_previous;
  std::vector<uint32_t> events;
  std::vector<uint32_t> want_fired;
};

void PrintTo(const AnimateCase& c, std::ostream* os) {
  *os << c.what;
}

// clang-format off
const AnimateCase kCases[] = {
    // what; fps, speed, mode, first, end, frame, dt; want frame, want previous; events, fired
    {"forward step fires the events passed, not the one left behind",
     kFps, 1, 1, 0, 10, 2.0f, 2 * kOneFrame, 4.0f, 2.0f, {2, 3, 4, 5}, {3, 4}},
    {"loop wraps 9.5 to 0.5 and fires events on both sides of the wrap",
     kFps, 1, 1, 0, 10, 8.5f, kOneFrame, 0.5f, 8.5f, {0, 1, 9, 10}, {0, 9, 10}},
    {"play once holds the last frame however large the step",
     kFps, 1, 0, 0, 10, 5.0f, 100.0f, 9.0f, 5.0f, {}, {}},
    {"other play modes run past the end",
     kFps, 1, 2, 0, 10, 9.0f, 5 * kOneFrame, 14.0f, 9.0f, {}, {}},
    {"speed scales the step",
     kFps, 0.5f, 2, 0, 10, 1.0f, 2 * kOneFrame, 2.0f, 1.0f, {}, {}},
    {"dt 0 stays put and fires nothing",
     kFps, 1, 1, 0, 10, 3.0f, 0.0f, 3.0f, 3.0f, {3}, {}},
    {"fps 0 never advances",
     0.0f, 1, 1, 0, 10, 3.0f, 1.0f, 3.0f, 3.0f, {4}, {}},
    {"speed 0 never advances",
     kFps, 0, 1, 0, 10, 3.0f, 1.0f, 3.0f, 3.0f, {4}, {}},
    {"no clip table: nothing, not even the previous frame",
     std::nullopt, 1, 1, 0, 10, 3.0f, 1.0f, 3.0f, -5.0f, {4}, {}},
    {"loop of one frame holds its first frame",
     kFps, 1, 1, 4, 5, 4.0f, kOneFrame, 4.0f, 4.0f, {5}, {}},
    {"loop ending before it starts holds its first frame",
     kFps, 1, 1, 6, 2, 6.0f, kOneFrame, 6.0f, 6.0f, {}, {}},
    {"empty loop range holds frame 0",
     kFps, 1, 1, 0, 0, 0.0f, kOneFrame, 0.0f, 0.0f, {}, {}},
    {"far overshoot folds into the range",
     kFps, 1, 1, 0, 10, 0.0f, 1e6f, 7.0f, 0.0f, {}, {}},
    {"overshoot beyond float precision still ends in the range",
     kFps, 1, 1, 0, 10, 0.0f, 67108864.0f, std::nanf(""), 0.0f, {}, {}},
    {"an infinite step holds the first frame",
     kFps, 1, 1, 2, 10, 3.0f, kInf, 2.0f, 3.0f, {}, {}},
};
// clang-format on

class AnimateTable : public ::testing::TestWithParam<AnimateCase> {};

TEST_P(AnimateTable, StepsFrameAndFiresEvents) {
  const AnimateCase& c = GetParam();
  SCOPED_TRACE(c.what);
  sg::ModelNode node(std::make_shared<FakeModel>(0.5f, c.fps));
  node.speed = c.speed;
  node.play_mode = c.mode;
  node.clip_first = c.first;
  node.clip_end = c.end;
  node.frame = c.frame;
  node.previous_frame = -5.0f;
  std::vector<uint32_t> fired;
  for (uint32_t f : c.events) node.AddFrameEvent(f, [&fired, f] { fired.push_back(f); });

  node.Animate(c.dt);

  if (std::isnan(c.want_frame)) {
    EXPECT_GT(node.frame, static_cast<float>(c.first));
    EXPECT_LE(node.frame, static_cast<float>(c.end) - 1.0f);
  } else {
    EXPECT_FLOAT_EQ(node.frame, c.want_frame);
  }
  EXPECT_FLOAT_EQ(node.previous_frame, c.want_previous);
  std::sort(fired.begin(), fired.end());
  EXPECT_EQ(fired, c.want_fired);
}

INSTANTIATE_TEST_SUITE_P(ModelNode, AnimateTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ModelNodeAnimate, NegativeDtTakesTheCappedFrameClockAndFiresNothing) {
  FrameClock::Instance().SetDelta(0.5f);  // capped to 0.1 s
  sg::ModelNode node(std::make_shared<FakeModel>(0.5f, 10.0f));
  node.play_mode = 2;
  node.clip_end = 10;
  node.frame = 1.0f;
  bool fired = false;
  node.AddFrameEvent(2, [&fired] { fired = true; });
  node.Animate(-1.0f);
  FrameClock::Instance().SetDelta(0.0f);
  EXPECT_FLOAT_EQ(node.frame, 2.0f);
  EXPECT_FALSE(fired);
}

TEST(ModelNodeAnimate, SecondEventForAFrameKeepsTheFirst) {
  sg::ModelNode node(std::make_shared<FakeModel>(0.5f, kFps));
  node.play_mode = 2;
  std::vector<int> fired;
  EXPECT_TRUE(node.AddFrameEvent(1, [&fired] { fired.push_back(1); }));
  EXPECT_FALSE(node.AddFrameEvent(1, [&fired] { fired.push_back(2); }));
  node.Animate(kOneFrame);
  EXPECT_EQ(fired, std::vector<int>{1});
}

TEST(ModelNodeAnimate, EventMayRegisterAnotherDuringTheStep) {
  sg::ModelNode node(std::make_shared<FakeModel>(0.5f, kFps));
  node.play_mode = 2;
  int later = 0;
  node.AddFrameEvent(1, [&] { node.AddFrameEvent(2, [&later] { ++later; }); });
  node.Animate(kOneFrame);
  node.Animate(kOneFrame);
  EXPECT_EQ(later, 1);
}

}  // namespace
