/*
 * Checks a table of service slots that hold pointers to objects owned elsewhere. One slot kind
 * keeps its first object, the other takes the newest and shows a message box; the warning getter
 * shows a box when its slot is empty. The slots at file scope outlive each test while the
 * registered objects are locals, so a test that expects an empty slot needs nothing left
 * registered in it.
 */
#include "core/services.h"

#include <gtest/gtest.h>

#include "support/recorders.h"

namespace {

// Slots of the table's two kinds, as a layer declares its own.
struct Renderer {};
struct IntroVideo {};
Services::WhenEmpty<Renderer> RendererSlot;
Services::Warned<IntroVideo> IntroVideoSlot;

class ServicesTest : public ::testing::Test {
 protected:
  testing_support::BoxRecorder boxes_;
};

const testing_support::RecordedBox kMissing{"Program Error", "Service expired or doesn't exist."};
const testing_support::RecordedBox kDuplicate{"Program Error", "Service already exists!"};

TEST_F(ServicesTest, GetterOnEmptySlotShowsOneBoxPerReadDirectReadShowsNone) {
  EXPECT_EQ(RendererSlot.GetOrWarn(), nullptr);
  EXPECT_EQ(RendererSlot.GetOrWarn(), nullptr);
  // Neither this read nor the bool test below adds a box, which is why the list at the end holds
  // exactly two.
  EXPECT_EQ(RendererSlot.Get(), nullptr);
  EXPECT_FALSE(RendererSlot);
  EXPECT_EQ(boxes_.Boxes(), (std::vector<testing_support::RecordedBox>{kMissing, kMissing}));
}

TEST_F(ServicesTest, WhenEmptySlotKeepsItsFirstObjectSilently) {
  Renderer first, second;
  RendererSlot.Register(&first);
  RendererSlot.Register(&second);
  EXPECT_EQ(RendererSlot.GetOrWarn(), &first);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ServicesTest, WarnedSlotShowsDuplicateBoxAndTheNewObjectWins) {
  IntroVideo old_video, new_video;
  IntroVideoSlot.Register(&old_video);
  // Filling an empty slot is silent; the box comes only with the second object.
  EXPECT_TRUE(boxes_.Boxes().empty());
  IntroVideoSlot.Register(&new_video);
  EXPECT_EQ(IntroVideoSlot.GetOrWarn(), &new_video);
  EXPECT_EQ(boxes_.Boxes(), (std::vector<testing_support::RecordedBox>{kDuplicate}));
}

TEST_F(ServicesTest, ClearOnlyRemovesTheOwnersObject) {
  IntroVideo old_video, new_video;
  IntroVideoSlot.Register(&old_video);
  IntroVideoSlot.Register(&new_video);
  // The old screen's destructor runs after the new screen registered: the new record stays.
  IntroVideoSlot.Clear(&old_video);
  EXPECT_EQ(IntroVideoSlot.Get(), &new_video);
  IntroVideoSlot.Clear(&new_video);
  EXPECT_EQ(IntroVideoSlot.Get(), nullptr);
}

TEST_F(ServicesTest, ResetAllEmptiesEverySlotOfEveryLayer) {
  IntroVideo video;
  Renderer renderer;
  IntroVideoSlot.Register(&video);
  RendererSlot.Register(&renderer);
  EXPECT_FALSE(Services::AllEmpty());
  Services::ResetAll();
  EXPECT_TRUE(Services::AllEmpty());
  EXPECT_EQ(RendererSlot.Get(), nullptr);
  EXPECT_EQ(IntroVideoSlot.Get(), nullptr);
}

TEST_F(ServicesTest, AnOwnerThatDoesNotKnowItsSlotsLeavesEveryOneOfThem) {
  Renderer renderer, other;
  // A second slot of the same type holding the same object: ClearEvery gets only the object's
  // address and must empty both.
  Services::WhenEmpty<Renderer> second_slot;
  RendererSlot.Register(&renderer);
  second_slot.Register(&renderer);
  IntroVideo video;
  IntroVideoSlot.Register(&video);
  Services::ClearEvery(&renderer);
  EXPECT_EQ(RendererSlot.Get(), nullptr);
  EXPECT_EQ(second_slot.Get(), nullptr);
  EXPECT_EQ(IntroVideoSlot.Get(), &video);
  // This object was never registered, so clearing it changes no slot.
  Services::ClearEvery(&other);
  EXPECT_EQ(IntroVideoSlot.Get(), &video);
}

TEST_F(ServicesTest, ASlotThatGoesLeavesTheTable) {
  Renderer renderer;
  {
    Services::WhenEmpty<Renderer> scoped;
    scoped.Register(&renderer);
    EXPECT_FALSE(Services::AllEmpty());
  }
  // The table no longer walks the slot that went.
  EXPECT_TRUE(Services::AllEmpty());
  // Would reach the destroyed slot if its destructor had not taken it off the table.
  Services::ResetAll();
}

}  // namespace
