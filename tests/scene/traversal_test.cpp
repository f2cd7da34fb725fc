/*
 * Runs the scene's three passes, Update, Cull and Pick, over small trees and checks which nodes
 * each one reaches. Update composes world matrices, advances animation and steps the emitters;
 * Cull and Pick work from those matrices, so the tests call Update before either. The passes skip
 * different nodes: a disabled model still animates but is not listed, and it can still be picked.
 * The node fields culled, frame and sphere_centre carry results from pass to pass, and several
 * tests preset them to show whether a pass wrote them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "scene/scene.h"

namespace {

using Math::Vec3;
using scene_test::FakeModel;
using scene_test::RecordingEffects;

// A scene looking from (0, -10, 0) at the origin, z up; the origin projects to the screen centre.
class SceneTest : public ::testing::Test {
 protected:
  // The camera is handed to the scene but not placed in the tree. A test that wants Update to move
  // it adds it to the root itself.
  SceneTest() {
    scene_.root = std::make_shared<sg::Group>("root");
    camera_ = std::make_shared<sg::Camera>();
    camera_->LookAt({0, -10, 0}, {0, 0, 0});
    camera_->SetPerspective(60.0f, 4.0f / 3.0f);
    scene_.SetCamera(camera_);
  }

  // Sets only the local matrix, so the node's world position is valid after the next Update.
  // Without a model argument it gets a fresh cube of half size 0.5, which has no clip table and
  // therefore does not animate.
  std::shared_ptr<sg::ModelNode> AddModel(sg::Group& parent, Vec3 at,
                                          std::shared_ptr<FakeModel> model = nullptr) {
    auto node = std::make_shared<sg::ModelNode>(model ? model : std::make_shared<FakeModel>());
    node->local = Math::Translation(at.x, at.y, at.z);
    parent.AddChild(node);
    return node;
  }

  sg::Scene scene_;
  std::shared_ptr<sg::Camera> camera_;
};

// ---- update ----

TEST_F(SceneTest, UpdateComposesWorldMatricesParentFirst) {
  scene_.root->local = Math::Translation(1, 0, 0);
  auto group = std::make_shared<sg::Group>();
  // A scale next to a shift makes the order visible: applying the root's shift before this scale
  // would put the model at (2, 0, 6).
  group->local = Math::Scaling(2, 2, 2);
  scene_.root->AddChild(group);
  auto model = AddModel(*group, {0, 0, 3});
  scene_.root->AddChild(camera_);

  scene_.Update(0.0f);

  // The child's local applies first, then the parents': (0, 0, 3) x 2 + (1, 0, 0).
  EXPECT_EQ(model->world_position, (Vec3{1, 0, 6}));
  EXPECT_EQ(model->sphere_centre, (Vec3{1, 0, 6}));
  EXPECT_TRUE(model->changed);
  EXPECT_TRUE(camera_->changed);
  // This is the translation of the camera's node. The eye given to LookAt, at y -10, is kept apart
  // from it.
  EXPECT_EQ(camera_->world_position, (Vec3{1, 0, 0}));
}

TEST_F(SceneTest, UpdateStopsOnlyAtDisabledGroupsAndHiddenSwitchChildren) {
  auto animated = std::make_shared<FakeModel>(0.5f, 16.0f);
  auto disabled_model = AddModel(*scene_.root, {1, 0, 0}, animated);
  disabled_model->enabled = false;
  // Mode 2 has no end to stop at, so the frame shows the plain advance whatever the clip range is.
  disabled_model->play_mode = 2;

  auto hidden_group = std::make_shared<sg::Group>();
  hidden_group->enabled = false;
  hidden_group->local = Math::Translation(0, 0, 5);
  scene_.root->AddChild(hidden_group);
  // One model serves several nodes, because the frame and the matrices belong to the node.
  auto under_hidden = AddModel(*hidden_group, {2, 0, 0}, animated);
  under_hidden->play_mode = 2;

  auto switch_node = std::make_shared<sg::Switch>();
  scene_.root->AddChild(switch_node);
  auto shown = std::make_shared<sg::ModelNode>(animated);
  auto hidden = std::make_shared<sg::ModelNode>(animated);
  shown->local = hidden->local = Math::Translation(3, 0, 0);
  switch_node->AddChild(shown, true);
  switch_node->AddChild(hidden, false);

  auto no_model = std::make_shared<sg::ModelNode>(nullptr);
  no_model->local = Math::Translation(4, 0, 0);
  scene_.root->AddChild(no_model);

  // 1/16 s at 16 fps moves a reached node by exactly one frame.
  scene_.Update(0.0625f);

  EXPECT_EQ(disabled_model->world_position, (Vec3{1, 0, 0}));
  EXPECT_FLOAT_EQ(disabled_model->frame, 1.0f);
  EXPECT_EQ(hidden_group->world_position, (Vec3{0, 0, 5}));  // the group itself is refreshed
  // The position is still the initial one. Had the pass gone below the disabled group, it would be
  // (2, 0, 5).
  EXPECT_EQ(under_hidden->world_position, (Vec3{0, 0, 0}));
  EXPECT_FLOAT_EQ(under_hidden->frame, 0.0f);
  EXPECT_EQ(shown->world_position, (Vec3{3, 0, 0}));
  EXPECT_EQ(hidden->world_position, (Vec3{0, 0, 0}));
  // A node without a model is passed over even though it is enabled, so its shift of 4 never
  // reaches the world matrix.
  EXPECT_EQ(no_model->world_position, (Vec3{0, 0, 0}));
}

TEST_F(SceneTest, UpdateBeginsTheParticleFrameThenStepsEmittersAfterEveryNode) {
  // Has to come before the emitters, which create their effects as they are built.
  RecordingEffects effects;
  auto group = std::make_shared<sg::Group>();
  group->local = Math::Translation(0, 0, 1);
  scene_.root->AddChild(group);
  auto emitter = std::make_shared<sg::EmitterNode>("a.pfx");
  emitter->local = Math::Translation(2, 0, 0);
  group->AddChild(emitter);
  auto hidden_group = std::make_shared<sg::Group>();
  hidden_group->enabled = false;
  hidden_group->AddChild(std::make_shared<sg::EmitterNode>("b.pfx"));
  scene_.root->AddChild(hidden_group);

  effects.calls.clear();
  scene_.Update(0.05f);
  // One update and draw pair for two emitters: the one below the disabled group is not stepped.
  EXPECT_EQ(effects.calls,
            (std::vector<std::string>{"begin frame", "reset buckets", "update", "draw"}));
  EXPECT_EQ(effects.update_dts, std::vector<float>{0.05f});
  // The group's shift in z is already included, so the world matrix was composed before the effect
  // was stepped. Stepping earlier would make particles appear at last frame's position.
  EXPECT_EQ(effects.positions_at_update, std::vector<Vec3>{(Vec3{2, 0, 1})});

  // Without a root nothing runs, not even the particle frame.
  effects.calls.clear();
  scene_.root = nullptr;
  scene_.Update(0.05f);
  EXPECT_TRUE(effects.calls.empty());
}

TEST_F(SceneTest, PerFrameSphereFollowsTheFrameAndStaysInsideTheBoundsFile) {
  auto model = std::make_shared<FakeModel>(0.5f, 16.0f);
  sg::ModelBounds& bounds = model->MutableBounds();
  bounds.frames.resize(3);
  // Sphere i sits at height 10 x i with radius 1 + i, so either value tells which entry was used.
  for (int i = 0; i < 3; ++i) bounds.frames[i].sphere = {{0, 0, 10.0f * i}, 1.0f + i};
  auto node = AddModel(*scene_.root, {1, 0, 0}, model);
  node->play_mode = 2;  // no limit: the frame runs past the file

  // The fraction is dropped and the index is held between 0 and 2: 1.9 uses entry 1, 7.5 uses
  // entry 2 and -3 uses entry 0.
  struct Case {
    float frame;
    float want_z;
    float want_radius;
  } cases[] = {{0.0f, 0, 1}, {1.9f, 10, 2}, {2.0f, 20, 3}, {7.5f, 20, 3}, {-3.0f, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    node->frame = c.frame;
    // A step of 0 refreshes the bounds without moving the frame just set.
    scene_.Update(0.0f);
    EXPECT_EQ(node->sphere_centre, (Vec3{1, 0, c.want_z}));
    EXPECT_EQ(node->sphere_radius, c.want_radius);
  }
}

// ---- cull ----

TEST_F(SceneTest, CullListsEnabledModelsInViewInTraversalOrder) {
  auto in_front = AddModel(*scene_.root, {0, 0, 0});
  // The eye is at y -10 and looks towards +y, so y -20 lies behind it.
  auto behind = AddModel(*scene_.root, {0, -20, 0});
  auto behind_untested = AddModel(*scene_.root, {0, -20, 0});
  // Without the test the node is listed wherever it is, even at the same place as the culled one
  // above.
  behind_untested->cull_tested = false;
  auto disabled = AddModel(*scene_.root, {0, 0, 0});
  disabled->enabled = false;
  auto hidden_group = std::make_shared<sg::Group>();
  hidden_group->enabled = false;
  scene_.root->AddChild(hidden_group);
  auto under_hidden = AddModel(*hidden_group, {0, 0, 0});
  under_hidden->culled = true;  // left as it was: the pass never reaches it
  auto emitter = std::make_shared<sg::EmitterNode>("fx.pfx");
  // Starts as true so that the false expected below must have been written by Cull. The emitter
  // lies behind the eye and still ends up not culled.
  emitter->culled = true;
  emitter->local = Math::Translation(0, -50, 0);
  scene_.root->AddChild(emitter);
  auto no_model = std::make_shared<sg::ModelNode>(nullptr);
  // Still true after the pass, and the node is not listed: there is no model to draw.
  no_model->culled = true;
  scene_.root->AddChild(no_model);
  auto also_in_front = AddModel(*scene_.root, {1, 0, 0});

  scene_.Update(0.0f);
  scene_.Cull();

  const sg::RenderLists& lists = scene_.GetRenderLists();
  EXPECT_EQ(lists.models, (std::vector<sg::ModelNode*>{in_front.get(), behind_untested.get(),
                                                       also_in_front.get()}));
  EXPECT_TRUE(lists.lights.empty());
  EXPECT_EQ(lists.camera, camera_.get());
  EXPECT_FALSE(in_front->culled);
  EXPECT_TRUE(behind->culled);
  EXPECT_FALSE(behind_untested->culled);
  // In view, yet culled: being disabled is enough to keep a model off the list.
  EXPECT_TRUE(disabled->culled);
  EXPECT_TRUE(under_hidden->culled);
  EXPECT_FALSE(emitter->culled);
  EXPECT_TRUE(no_model->culled);

  // The sorter keeps the traversal order.
  sg::RenderLists copy = lists;
  // Sort works on the scene's own lists, so the order to compare with is the copy taken
  // beforehand.
  EXPECT_TRUE(scene_.GetSorter().Sort(scene_.GetRenderLists()));
  EXPECT_EQ(scene_.GetRenderLists().models, copy.models);
}

TEST_F(SceneTest, CullUsesThePerFrameBoxOfTheCurrentFrameClamped) {
  auto model = std::make_shared<FakeModel>(0.5f, 16.0f);
  sg::ModelBounds& bounds = model->MutableBounds();
  const Vec3 near_points[] = {{-1, -1, -1}, {1, 1, 1}};
  // A box around y -30, well behind the eye at y -10.
  const Vec3 behind_points[] = {{-1, -31, -1}, {1, -29, 1}};
  // The model's own box is behind the camera; frame 0 is in view, frame 1 behind it again.
  bounds.box = Math::BoxFromPoints(behind_points, 2);
  bounds.frames.resize(2);
  bounds.frames[0].box = Math::BoxFromPoints(near_points, 2);
  bounds.frames[1].box = Math::BoxFromPoints(behind_points, 2);
  auto node = AddModel(*scene_.root, {0, 0, 0}, model);
  node->play_mode = 2;

  // The frame picks a box by its whole part, held to 0 or 1: 0.99 uses box 0, 250 uses box 1 and
  // -4 uses box 0. Were the model's own box used instead, no row would be listed.
  struct Case {
    float frame;
    bool listed;
  } cases[] = {{0.0f, true}, {0.99f, true}, {1.0f, false}, {250.0f, false}, {-4.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    node->frame = c.frame;
    scene_.Update(0.0f);
    scene_.Cull();
    EXPECT_EQ(scene_.GetRenderLists().models.size(), c.listed ? 1u : 0u);
    EXPECT_EQ(node->culled, !c.listed);
  }
}

TEST_F(SceneTest, CullWithoutCameraListsNothing) {
  auto model = AddModel(*scene_.root, {0, 0, 0});
  // Such a node is normally listed without a view test, so an empty list shows that a missing
  // camera stops the pass itself.
  model->cull_tested = false;
  scene_.SetCamera(nullptr);
  scene_.Update(0.0f);
  scene_.Cull();
  EXPECT_TRUE(scene_.GetRenderLists().models.empty());
  EXPECT_EQ(scene_.GetRenderLists().camera, nullptr);
}

// ---- pick ----

TEST_F(SceneTest, PickTakesTheRectangleAsGivenAtEveryDisplaySize) {
  auto cell = AddModel(*scene_.root, {0, 0, 0});  // projects to the middle of the display
  cell->pick_group = 2;
  scene_.Update(0.0f);
  // The display changes after the scene was built. Rectangles just beside the middle, on each
  // side, and the one that ends on it: a larger display must not widen a rectangle onto a node
  // beside it.
  struct Case {
    // Offset of the rectangle's left top corner from the display's middle. The rectangle is 10 x
    // 10, so -10 ends exactly on the middle and hits, while -11 ends one pixel short and misses.
    float dx, dy;
    bool hit;
  } cases[] = {
      {1, -5, false}, {-5, 1, false}, {-11, -5, false}, {-5, -11, false}, {-10, -10, true}};
  for (const auto& [width, height] :
       {std::pair{1024u, 768u}, std::pair{1366u, 768u}, std::pair{2048u, 1536u}}) {
    // No Update follows, so Pick has to use the viewport as it is now. The origin lies on the view
    // axis and lands in the middle whatever the size or aspect ratio.
    camera_->SetViewport({0, 0, width, height, 0.0f, 1.0f});
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << width << "x" << height << " at " << c.dx << "," << c.dy);
      sg::PickResult result;
      EXPECT_EQ(scene_.Pick(static_cast<float>(width / 2) + c.dx,
                            static_cast<float>(height / 2) + c.dy, 10, 10, result),
                c.hit);
    }
  }
}

TEST_F(SceneTest, PickIncludesTheRectangleEdges) {
  auto cell = AddModel(*scene_.root, {0, 0, 0});  // projects to (512, 384)
  cell->pick_group = 2;
  scene_.Update(0.0f);
  // Both edges count on each axis: 502 + 10 = 512 and 374 + 10 = 384 still hit. Starting at x 513
  // is already past the point, and starting at (500, 373) ends at (510, 383), short of it on both
  // axes.
  struct Case {
    float x, y;
    bool hit;
  } cases[] = {
      {512, 384, true},  // left and top edges
      {502, 374, true},  // right and bottom edges
      {507, 379, true},  // inside
      {513, 380, false}, {500, 373, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    sg::PickResult result;
    EXPECT_EQ(scene_.Pick(c.x, c.y, 10, 10, result), c.hit);
  }
}

TEST_F(SceneTest, PickFiltersByGroupAndPickableButIgnoresEnabled) {
  auto group_one = AddModel(*scene_.root, {0, 0, 0});
  // Sits in the same place as the expected hits, so its group alone keeps it out.
  group_one->pick_group = 1;
  auto not_pickable = AddModel(*scene_.root, {0, 0, 0});
  not_pickable->pick_group = 2;
  not_pickable->pickable = false;
  auto disabled = AddModel(*scene_.root, {0, 0, 0});
  disabled->pick_group = 2;
  disabled->enabled = false;
  auto hidden_group = std::make_shared<sg::Group>();
  hidden_group->enabled = false;
  scene_.root->AddChild(hidden_group);
  // Placed at the origin because Update does not go below a disabled group; its world position
  // stays (0, 0, 0), which is still inside the rectangle.
  auto under_hidden = AddModel(*hidden_group, {0, 0, 0});
  under_hidden->pick_group = 2;
  auto switch_node = std::make_shared<sg::Switch>();
  scene_.root->AddChild(switch_node);
  auto switched_off = std::make_shared<sg::ModelNode>(std::make_shared<FakeModel>());
  switched_off->pick_group = 2;
  // Unlike a disabled group, a switch that hides its child also hides it from picking.
  switch_node->AddChild(switched_off, false);
  auto emitter = std::make_shared<sg::EmitterNode>("fx.pfx");
  // Has the right group and is still not reported.
  emitter->pick_group = 2;
  scene_.root->AddChild(emitter);
  // Projects about 200 pixels right of the centre, outside the rectangle that ends at x 530.
  auto elsewhere = AddModel(*scene_.root, {3, 0, 0});
  elsewhere->pick_group = 2;

  scene_.Update(0.0f);
  sg::PickResult result;
  ASSERT_TRUE(scene_.Pick(500, 370, 30, 30, result));
  // A disabled group hides its children from culling, not from picking.
  EXPECT_EQ(result.hits, (std::vector<sg::Node*>{disabled.get(), under_hidden.get()}));
  EXPECT_EQ(result.hits.front()->GetTypeName(), &sg::ModelNode::kType);
  EXPECT_EQ(result.ray_direction, (Vec3{0, 0, 1}));
}

TEST_F(SceneTest, MissLeavesTheResultAndAStaleHitIsNeverReported) {
  auto cell = AddModel(*scene_.root, {0, 0, 0});
  cell->pick_group = 2;
  scene_.Update(0.0f);

  sg::PickResult result;
  ASSERT_TRUE(scene_.Pick(500, 370, 30, 30, result));
  ASSERT_EQ(result.hits.size(), 1u);

  sg::PickResult untouched;
  // A marker value: a miss must leave the caller's result exactly as it was.
  untouched.ray_origin = {9, 9, 9};
  EXPECT_FALSE(scene_.Pick(0, 0, 30, 30, untouched));
  EXPECT_EQ(untouched.ray_origin, (Vec3{9, 9, 9}));
  EXPECT_TRUE(untouched.hits.empty());

  // Hit once, then lose the camera: the earlier hit must not come back.
  ASSERT_TRUE(scene_.Pick(500, 370, 30, 30, result));
  scene_.SetCamera(nullptr);
  // The same rectangle hit just before, so any hit kept inside the scene would show up here.
  EXPECT_FALSE(scene_.Pick(500, 370, 30, 30, untouched));
  EXPECT_TRUE(untouched.hits.empty());
}

TEST_F(SceneTest, PassesDoNothingWithoutRoot) {
  scene_.root = nullptr;
  scene_.Update(0.1f);
  scene_.Cull();
  sg::PickResult result;
  // The rectangle covers the whole 1024 x 768 display and the camera is still set, so the missing
  // root is what makes this a miss.
  EXPECT_FALSE(scene_.Pick(0, 0, 1024, 768, result));
}

}  // namespace
