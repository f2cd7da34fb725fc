/*
 * Drives UpdateFrameRate with chosen frame times through a stub whose other methods do nothing,
 * and reads back the two public rates. Each scenario starts with a new game object, because
 * elapsed time adds up from call to call.
 */
#include "core/game_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class TestGame : public Game::GameInterface {
 public:
  void Initialize() override {}
  void Shutdown() override {}
  void Update() override {}
  void Draw() override {}
  void HandleCommand(int) override {}
};

TEST(FrameRate, InstantAndPerSecondRates) {
  TestGame game;
  game.UpdateFrameRate(0.25f);
  EXPECT_FLOAT_EQ(game.instant_frame_rate, 10.0f) << "capped at 0.1 s";
  game.UpdateFrameRate(0.0f);
  EXPECT_FLOAT_EQ(game.instant_frame_rate, 10.0f) << "a zero delta keeps the previous rate";
  EXPECT_FLOAT_EQ(game.frames_per_second, 0.0f);

  TestGame steady;
  // 1/64 is exact in binary, so 63 frames sum to 0.984375 s and the 64th lands on 1 s without
  // rounding.
  for (int i = 0; i < 63; ++i) steady.UpdateFrameRate(1.0f / 64.0f);
  EXPECT_FLOAT_EQ(steady.frames_per_second, 0.0f);
  steady.UpdateFrameRate(1.0f / 64.0f);
  EXPECT_FLOAT_EQ(steady.frames_per_second, 64.0f);
  EXPECT_FLOAT_EQ(steady.instant_frame_rate, 64.0f);

  // Slow frames advance the second by 0.1 each: ten of them make a second of ten frames.
  TestGame slow;
  for (int i = 0; i < 10; ++i) slow.UpdateFrameRate(0.5f);
  EXPECT_FLOAT_EQ(slow.frames_per_second, 10.0f);
}

}  // namespace
