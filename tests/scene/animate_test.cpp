/*
 * Steps a ModelNode once per table row and checks two results: the frame it lands on and the event
 * frames that step passed. A row fills the node's public playback fields, Animate moves
 * node.frame, and the old and new frames then go to ClipFrames::Passed with the clip range. A
 * separate test covers a negative step, which takes its time from the shared FrameClock instead of
 * the argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

#include "core/clip_frames.h"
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
  // 0 plays once, 1 loops, and 2 stands for the other modes, which do not stop at the end.
  int32_t mode;
  uint32_t first;
  // Exclusive: with end 10 the last frame is 9, where play once stops. A loop from 0 then folds by
  // 9, not 10: 9.5 becomes 0.5, and 1e6 s x 16 fps = 16,000,000 leaves 7.
  uint32_t end;
  float frame;
  float dt;
  float want_frame;  // NaN: only checked to lie in (first, end - 1]
  // Event frames, and those the step from frame to the new frame passed.
  std::vector<uint32_t> events;
  std::vector<uint32_t> want_fired;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AnimateCase.
void PrintTo(const AnimateCase& c, std::ostream* os) {
  *os << c.what;
}

// clang-format off
const AnimateCase kCases[] = {
    // what; fps, speed, mode, first, end, frame, dt; want frame; events passed by the step
    {"forward step passes the events ahead, not the one left behind",
     kFps, 1, 1, 0, 10, 2.0f, 2 * kOneFrame, 4.0f, {2, 3, 4, 5}, {3, 4}},
    {"loop wraps 9.5 to 0.5 and passes events on both sides of the wrap",
     kFps, 1, 1, 0, 10, 8.5f, kOneFrame, 0.5f, {0, 1, 9, 10}, {0, 9, 10}},
    {"play once holds the last frame however large the step",
     kFps, 1, 0, 0, 10, 5.0f, 100.0f, 9.0f, {}, {}},
    {"other play modes run past the end",
     kFps, 1, 2, 0, 10, 9.0f, 5 * kOneFrame, 14.0f, {}, {}},
    {"speed scales the step",
     kFps, 0.5f, 2, 0, 10, 1.0f, 2 * kOneFrame, 2.0f, {}, {}},
    {"dt 0 stays put and passes nothing",
     kFps, 1, 1, 0, 10, 3.0f, 0.0f, 3.0f, {3}, {}},
    {"fps 0 never advances",
     0.0f, 1, 1, 0, 10, 3.0f, 1.0f, 3.0f, {4}, {}},
    {"speed 0 never advances",
     kFps, 0, 1, 0, 10, 3.0f, 1.0f, 3.0f, {4}, {}},
    {"no clip table: nothing",
     std::nullopt, 1, 1, 0, 10, 3.0f, 1.0f, 3.0f, {4}, {}},
    {"loop of one frame holds its first frame",
     kFps, 1, 1, 4, 5, 4.0f, kOneFrame, 4.0f, {5}, {}},
    {"loop ending before it starts holds its first frame",
     kFps, 1, 1, 6, 2, 6.0f, kOneFrame, 6.0f, {}, {}},
    {"empty loop range holds frame 0",
     kFps, 1, 1, 0, 0, 0.0f, kOneFrame, 0.0f, {}, {}},
    {"far overshoot folds into the range",
     kFps, 1, 1, 0, 10, 0.0f, 1e6f, 7.0f, {}, {}},
    {"overshoot beyond float precision still ends in the range",
     kFps, 1, 1, 0, 10, 0.0f, 67108864.0f, std::nanf(""), {}, {}},
    {"an infinite step holds the first frame",
     kFps, 1, 1, 2, 10, 3.0f, kInf, 2.0f, {}, {}},
};
// clang-format on

class AnimateTable : public ::testing::TestWithParam<AnimateCase> {};

TEST_P(AnimateTable, StepsFrameAndPassesEvents) {
  const AnimateCase& c = GetParam();
  SCOPED_TRACE(c.what);
  sg::ModelNode node(std::make_shared<FakeModel>(0.5f, c.fps));
  node.speed = c.speed;
  node.play_mode = c.mode;
  node.clip_first = c.first;
  node.clip_end = c.end;
  node.frame = c.frame;

  node.Animate(c.dt);

  // NaN equals nothing, itself included, so a plain comparison could not serve for these rows.
  if (std::isnan(c.want_frame)) {
    EXPECT_GT(node.frame, static_cast<float>(c.first));
    EXPECT_LE(node.frame, static_cast<float>(c.end) - 1.0f);
  } else {
    EXPECT_FLOAT_EQ(node.frame, c.want_frame);
  }
  // What a motion clock counting the same clip hears: the events between the two frames.
  std::vector<uint32_t> fired;
  for (uint32_t f : c.events) {
    // The starting frame comes from the row because Animate has overwritten node.frame.
    if (ClipFrames::Passed(c.frame, node.frame, c.first, c.end, f)) fired.push_back(f);
  }
  EXPECT_EQ(fired, c.want_fired);
}

// Test names cannot contain spaces, so the index names the row and SCOPED_TRACE supplies its text.
INSTANTIATE_TEST_SUITE_P(ModelNode, AnimateTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ModelNodeAnimate, NegativeDtTakesTheCappedFrameClock) {
  FrameClock::Instance().SetDelta(0.5f);  // capped to 0.1 s
  sg::ModelNode node(std::make_shared<FakeModel>(0.5f, 10.0f));
  node.play_mode = 2;
  node.clip_end = 10;
  node.frame = 1.0f;
  // 0.1 s at 10 fps is one frame, so 1 becomes 2; an uncapped 0.5 s would give 6.
  node.Animate(-1.0f);
  // The clock is a singleton, so its step goes back to 0 for the tests that follow.
  FrameClock::Instance().SetDelta(0.0f);
  EXPECT_FLOAT_EQ(node.frame, 2.0f);
}

}  // namespace
