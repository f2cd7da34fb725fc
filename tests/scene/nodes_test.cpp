/*
 * Checks the node classes one at a time, without running a scene pass: type records, parent links
 * of groups, visibility bits of switches, material defaults, and what a ModelNode takes from and
 * hands to its model. Groups share ownership of their children, while a child points back to its
 * parent without owning it, so several tests follow that pointer through adding, removing and
 * destruction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "scene/scene.h"

namespace {

using scene_test::FakeModel;

TEST(TypeRecords, EachClassReportsItsOwnRecordAndChainsToItsBase) {
  sg::Group group;
  sg::Switch switch_node;
  sg::Camera camera;
  sg::ModelNode model(nullptr);
  sg::EmitterNode emitter("fx.pfx");
  sg::Node node;
  struct Case {
    const sg::Object3D* object;
    // Compared by address, so a class that inherited its base's record would fail even if the
    // names were right.
    const sg::TypeRecord* record;
    std::vector<std::string> chain;
  } cases[] = {
      {&node, &sg::Node::kType, {"sg.Node", "sg.Transformable", "sg.Object3D"}},
      {&group, &sg::Group::kType, {"sg.Group", "sg.Node", "sg.Transformable", "sg.Object3D"}},
      {&switch_node,
       &sg::Switch::kType,
       {"sg.Switch", "sg.Group", "sg.Node", "sg.Transformable", "sg.Object3D"}},
      {&camera, &sg::Camera::kType, {"sg.Camera", "sg.Node", "sg.Transformable", "sg.Object3D"}},
      {&model,
       &sg::ModelNode::kType,
       {"sg.ModelNode", "sg.Node", "sg.Transformable", "sg.Object3D"}},
      {&emitter,
       &sg::EmitterNode::kType,
       {"sg.EmitterNode", "sg.Node", "sg.Transformable", "sg.Object3D"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.object->GetTypeName(), c.record);
    std::vector<std::string> chain;
    // The walk ends at the record without a base, which is sg.Object3D in these chains.
    for (const sg::TypeRecord* r = c.object->GetTypeName(); r; r = r->base)
      chain.push_back(r->name);
    EXPECT_EQ(chain, c.chain);
  }
}

TEST(Group, AddAndRemoveKeepParentPointersInStep) {
  sg::Group first("first");
  sg::Group second;
  auto child = std::make_shared<sg::Node>("child");

  // A null child is ignored, so Children never gains an empty entry here.
  first.AddChild(nullptr);
  EXPECT_TRUE(first.Children().empty());

  first.AddChild(child);
  EXPECT_EQ(child->Parent(), &first);
  // Adding to another group takes the parent over but leaves the first group's entry.
  second.AddChild(child);
  EXPECT_EQ(child->Parent(), &second);
  EXPECT_EQ(first.Children().size(), 1u);

  EXPECT_TRUE(second.RemoveChild(child));
  EXPECT_EQ(child->Parent(), nullptr);
  // The first removal already took the entry out, so the same call now finds nothing and reports
  // false.
  EXPECT_FALSE(second.RemoveChild(child));
  EXPECT_FALSE(second.RemoveChild(nullptr));
  EXPECT_EQ(first.Children().size(), 1u);
}

// The parent pointer does not keep the group alive. Unless the group clears it on destruction, the
// surviving child would point at freed memory.
TEST(Group, ChildOutlivingItsGroupLosesTheParentPointer) {
  auto child = std::make_shared<sg::Node>();
  {
    sg::Group group;
    group.AddChild(child);
  }
  EXPECT_EQ(child->Parent(), nullptr);
}

TEST(Switch, BitsFollowChildrenAndShowOnlyChecksItsIndex) {
  sg::Switch s;
  // The result is the number of children after the call, which is why the null child below still
  // returns 2.
  EXPECT_EQ(s.AddChild(std::make_shared<sg::Node>(), false), 1u);
  EXPECT_EQ(s.AddChild(std::make_shared<sg::Node>(), true), 2u);
  // A null child gets no bit, so later bits stay on their children.
  EXPECT_EQ(s.AddChild(nullptr, true), 2u);
  EXPECT_EQ(s.AddChild(std::make_shared<sg::Node>(), true), 3u);
  EXPECT_EQ(s.Bits(), (std::vector<bool>{false, true, true}));

  // With three children the last index is 2. An index out of range is refused before any bit
  // changes, so the earlier selection stays.
  EXPECT_FALSE(s.ShowOnly(3));
  EXPECT_EQ(s.Bits(), (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(s.ShowOnly(0));
  EXPECT_EQ(s.Bits(), (std::vector<bool>{true, false, false}));
  s.HideAll();
  EXPECT_EQ(s.Bits(), (std::vector<bool>{false, false, false}));

  // Removing a child keeps the bit list as it was.
  EXPECT_TRUE(s.RemoveChild(s.Children()[1]));
  EXPECT_EQ(s.Children().size(), 2u);
  EXPECT_EQ(s.Bits().size(), 3u);
}

TEST(Material, DefaultsAndIdsFromOneCounter) {
  sg::Material a;
  sg::Material b;
  // Other tests may have made materials already, so only the distance between two neighbours is
  // fixed, not the ids themselves.
  EXPECT_EQ(b.id, a.id + 1);
  EXPECT_GE(a.id, 1);
  EXPECT_EQ(a.tint.r, 255);
  EXPECT_EQ(a.tint.a, 255);
  EXPECT_EQ(a.flags, 24);
  EXPECT_EQ(a.opacity, 1.0f);
  EXPECT_EQ(a.reflectance, 1.0f);
  EXPECT_EQ(a.source_blend, 2);
  EXPECT_EQ(a.destination_blend, 1);
}

TEST(ModelNode, CopiesModelBoundsAndDrawsWithItsState) {
  auto model = std::make_shared<FakeModel>(2.0f);
  sg::ModelNode node(model);
  EXPECT_EQ(node.box_min, (Math::Vec3{-2, -2, -2}));
  EXPECT_EQ(node.box_max, (Math::Vec3{2, 2, 2}));
  // The fake's sphere encloses its cube: half size times the square root of 3.
  EXPECT_FLOAT_EQ(node.sphere_radius, 2.0f * 1.7320508f);

  sg::Camera camera;
  // Set directly because no Update runs here; Draw passes on the world matrix and frame as they
  // stand.
  node.world = Math::Translation(1, 2, 3);
  node.frame = 4.5f;
  // The fake stores this pointer and the test compares it, but neither reads through it.
  node.effect = reinterpret_cast<sg::ModelEffect*>(&camera);  // any address will do
  node.Draw(camera);
  EXPECT_EQ(model->last_effect, node.effect);
  ASSERT_EQ(model->drawn_frames.size(), 1u);
  EXPECT_EQ(model->drawn_frames[0], 4.5f);
  EXPECT_EQ(model->drawn_worlds[0], node.world);

  // A node may have no model; its bounds then keep their defaults, with radius 0.
  sg::ModelNode empty(nullptr);
  empty.Draw(camera);  // nothing to draw, nothing to crash on
  EXPECT_EQ(empty.sphere_radius, 0.0f);
}

}  // namespace
