/*
 * Builds small resources on a stub subclass and checks the serial, state and name hash that the
 * base class keeps. The serial comes from a counter the objects share, so it depends on what was
 * built before; state and hash belong to one object.
 */
#include "core/graphics_resource.h"

#include <gtest/gtest.h>

namespace {

class Probe final : public Graphics::GraphicsResource {
 public:
  explicit Probe(std::string name) : GraphicsResource(std::move(name), Graphics::kResourceModel) {}
  bool Load() override { return true; }
  bool Unload() override { return true; }
};

TEST(GraphicsResource, SerialsCountConstructionsFromOne) {
  Probe first("first");
  Probe second("second");
  Probe third("third");
  // Exactly 1 needs a process in which no resource was built earlier.
  EXPECT_EQ(first.Serial(), 1);
  EXPECT_EQ(second.Serial(), 2);
  EXPECT_EQ(third.Serial(), 3);
}

TEST(GraphicsResource, StartsCachedAndTheFinalStateStays) {
  Probe probe("p");
  EXPECT_EQ(probe.State(), Graphics::kResourceStateCached);
  EXPECT_FALSE(probe.Loaded());
  probe.SetState(7);
  EXPECT_EQ(probe.State(), 7);
  probe.SetState(Graphics::kResourceStateFinal);
  // Has no effect: a final state can't be replaced, unlike the 7 above.
  probe.SetState(2);
  EXPECT_EQ(probe.State(), Graphics::kResourceStateFinal);
}

TEST(GraphicsResource, NameHashCombinesSignExtendedCharacters) {
  EXPECT_EQ(Graphics::HashResourceName(""), 0u);
  // In unsigned arithmetic 0x9E3779B9 + 0x61 = 0x9E377A1A.
  EXPECT_EQ(Graphics::HashResourceName("a"), 0x9e3779b9u + 'a');
  // A byte above 127 widens as a signed char: 0xFFFFFFE9, not 0xE9.
  EXPECT_EQ(Graphics::HashResourceName("\xE9"), 0xFFFFFFE9u + 0x9e3779b9u);
  EXPECT_EQ(Probe("a").NameHash(), 0x9e3779b9u + 'a') << "computed once, at construction";
}

}  // namespace
