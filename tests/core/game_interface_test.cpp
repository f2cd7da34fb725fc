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

class Recorder : public Game::GameDrawableComponentInterface {
 public:
  Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void Initialize() override {}
  void Shutdown() override { log_->push_back(name_ + ".shutdown"); }
  void Update() override { log_->push_back(name_ + ".update"); }
  void Draw() override { log_->push_back(name_ + ".draw"); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(FrameRate, InstantAndPerSecondRates) {
  TestGame game;
  game.UpdateFrameRate(0.25f);
  EXPECT_FLOAT_EQ(game.instant_frame_rate, 10.0f) << "capped at 0.1 s";
  game.UpdateFrameRate(0.0f);
  EXPECT_FLOAT_EQ(game.instant_frame_rate, 10.0f) << "a zero delta keeps the previous rate";
  EXPECT_FLOAT_EQ(game.frames_per_second, 0.0f);

  TestGame steady;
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

TEST(Components, UpdateDrawModalAndRemoval) {
  std::vector<std::string> log;
  TestGame game;
  auto a = std::make_shared<Recorder>("a", &log);
  auto b = std::make_shared<Recorder>("b", &log);
  auto stranger = std::make_shared<Recorder>("x", &log);
  game.components = {a, b};
  b->enabled = 0;
  a->visible = 0;
  game.UpdateComponents();
  game.DrawComponents();
  game.draw_components = 0;
  game.DrawComponents();
  game.modal = 1;
  game.modal_component = b;
  game.UpdateComponents();  // b is disabled: nothing
  b->enabled = 1;
  game.UpdateComponents();
  game.removal_queue = {stranger, b};
  game.RemovePendingComponents();
  EXPECT_EQ(log, (std::vector<std::string>{"a.update", "b.draw", "b.update", "b.shutdown"}));
  EXPECT_EQ(game.components.size(), 1u);
  EXPECT_EQ(b->lifecycle, 1);
  EXPECT_TRUE(game.removal_queue.empty());

  game.QueueAllForRemoval();
  game.RemovePendingComponents();
  EXPECT_TRUE(game.components.empty());
}

}  // namespace
