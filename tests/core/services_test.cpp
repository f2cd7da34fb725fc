#include "core/services.h"

#include <gtest/gtest.h>

#include "support/recorders.h"

// Complete types for the slots under test; the real ones live in higher layers.
namespace Graphics {
class Renderer {};
}  // namespace Graphics
struct IntroVideo {};
class PlayerProfile {};

namespace {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { Services::ResetAll(); }
  void TearDown() override { Services::ResetAll(); }
  testing_support::BoxRecorder boxes_;
};

const testing_support::RecordedBox kMissing{"Program Error", "Service expired or doesn't exist."};
const testing_support::RecordedBox kDuplicate{"Program Error", "Service already exists!"};

TEST_F(ServicesTest, GetterOnEmptySlotShowsOneBoxPerReadDirectReadShowsNone) {
  EXPECT_EQ(Services::GetRenderer(), nullptr);
  EXPECT_EQ(Services::GetRenderer(), nullptr);
  EXPECT_EQ(Services::RendererSlot.Get(), nullptr);
  EXPECT_FALSE(Services::RendererSlot);
  EXPECT_EQ(boxes_.Boxes(), (std::vector<testing_support::RecordedBox>{kMissing, kMissing}));
}

TEST_F(ServicesTest, WhenEmptySlotKeepsItsFirstObjectSilently) {
  Graphics::Renderer first, second;
  Services::RendererSlot.Register(&first);
  Services::RendererSlot.Register(&second);
  EXPECT_EQ(Services::GetRenderer(), &first);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ServicesTest, WarnedSlotShowsDuplicateBoxAndTheNewObjectWins) {
  IntroVideo old_video, new_video;
  Services::IntroVideoSlot.Register(&old_video);
  EXPECT_TRUE(boxes_.Boxes().empty());
  Services::IntroVideoSlot.Register(&new_video);
  EXPECT_EQ(Services::GetIntroVideo(), &new_video);
  EXPECT_EQ(boxes_.Boxes(), (std::vector<testing_support::RecordedBox>{kDuplicate}));
}

TEST_F(ServicesTest, ClearOnlyRemovesTheOwnersObject) {
  IntroVideo old_video, new_video;
  Services::IntroVideoSlot.Register(&old_video);
  Services::IntroVideoSlot.Register(&new_video);
  // The old screen's destructor runs after the new screen registered: the new record stays.
  Services::IntroVideoSlot.Clear(&old_video);
  EXPECT_EQ(Services::IntroVideoSlot.Get(), &new_video);
  Services::IntroVideoSlot.Clear(&new_video);
  EXPECT_EQ(Services::IntroVideoSlot.Get(), nullptr);
}

TEST_F(ServicesTest, ResetAllEmptiesEverySlot) {
  PlayerProfile profile;
  Graphics::Renderer renderer;
  Services::PlayerProfileSlot.Register(&profile);
  Services::RendererSlot.Register(&renderer);
  EXPECT_FALSE(Services::AllEmpty());
  Services::ResetAll();
  EXPECT_TRUE(Services::AllEmpty());
}

}  // namespace
