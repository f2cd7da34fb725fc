// The board painter without a GL device: placement, background lookup and selection, the
// lightmap controller, effects and the service slots. No renderer is published, so the painter
// shows the missing-service box once and draws nothing; model loads find no loader.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "core/clocks.h"
#include "core/display_settings.h"
#include "core/services.h"
#include "core/tasks.h"
#include "game/board_actions.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/modes.h"
#include "gameview/board_view.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/menu_scene.h"
#include "gameview/services.h"
#include "headtracking/head_tracker.h"
#include "headtracking/services.h"
#include "headtracking/video_capture_device.h"
#include "painter_fixtures.h"
#include "scene/scene.h"
#include "support/recorders.h"
#include "support/recording_particle_layer.h"
#include "ui/ui_planes.h"

namespace VeltraQuorn {
namespace {

using painter_fixtures::MakeDefinitions;
using painter_fixtures::PublishedDefinitions;

// Compares with an absolute tolerance, since a rotation by 90 degrees leaves small float residues
// where the expected component is 0. The three checks are non-fatal, so one failure still reports
// the other components.
void ExpectNear(const Math::Vec3& actual, const Math::Vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(PlaceNodeTest, PositionIsScaledWithTheModel) {
  sg::Node node;
  // Starts from a matrix that is not the identity, to show that PlaceNode replaces local instead
  // of multiplying onto it: had the old translation survived, the origin would not land on x = 2.
  node.local = Math::Translation(5, 5, 5);
  PlaceNode(node, {2, 2, 2}, {1, 0, 0}, {0, 0, 0});
  ExpectNear(Math::TransformPoint({0, 0, 0}, node.local), {2, 0, 0});
  // The stored position is the scaled one: 1 in x times the scale of 2 gives 2. PlaceNode leaves
  // world as it was and sets changed, so code that needs world right after placing a node must not
  // read it from here.
  ExpectNear(node.position, {2, 0, 0});
  ExpectNear(node.scale, {2, 2, 2});
  EXPECT_TRUE(node.changed);
  EXPECT_EQ(node.world, Math::Matrix4::Identity());
}

// Each row sends one point through the local matrix. In the first three rows the point is the
// origin, so what moves is the position itself: the translation comes before the turns. With the
// turns first, the origin would simply end at the position given.
TEST(PlaceNodeTest, RotationsApplyZThenXThenYToTheTranslatedPoint) {
  struct Case {
    Math::Vec3 rotation;
    Math::Vec3 position;
    Math::Vec3 point;
    Math::Vec3 expected;
  };
  const Case cases[] = {
      // About Z by 90 degrees: +x turns to +y.
      {{0, 0, 90}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
      // About X by 90 degrees: +y turns to +z.
      {{90, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}},
      // About Y by 90 degrees: +x turns to -z.
      {{0, 90, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, -1}},
      // The point meets X before Z: +x stays (X), then turns to +y (Z); the other order would
      // end on +z.
      {{90, 0, 90}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    sg::Node node;
    PlaceNode(node, {1, 1, 1}, c.position, c.rotation);
    // Names the failing row by its rotation, since ExpectNear would otherwise report the same
    // source lines for each case.
    SCOPED_TRACE(testing::Message() << c.rotation.x << " " << c.rotation.y << " " << c.rotation.z);
    ExpectNear(Math::TransformPoint(c.point, node.local), c.expected);
  }
}

// The recorder is a fixture member, so it is built before the test body runs and outlives every
// painter made inside one. Boxes shown while a painter is destroyed therefore still reach it.
class PainterTest : public ::testing::Test {
 protected:
  testing_support::BoxRecorder boxes_;
};

TEST_F(PainterTest, LookupBackgroundMatchesExactNamesOnly) {
  EXPECT_EQ(LookupBackground("menu"), nullptr);  // no definitions yet
  PublishedDefinitions definitions(MakeDefinitions());
  // A found of null means that the lookup must fail. The rows pin down that a null or empty name
  // is accepted and finds nothing, that case matters, and that a trailing space is not trimmed.
  struct Case {
    const char* name;
    const char* found;
  };
  const Case cases[] = {{nullptr, nullptr}, {"", nullptr},     {"unknown", nullptr},
                        {"Menu", nullptr},  {"MENU", nullptr}, {"menu", "menu"},
                        {"game", "game"},   {"game ", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    const BackgroundDefinition* background = LookupBackground(c.name);
    if (c.found == nullptr) {
      EXPECT_EQ(background, nullptr);
    } else {
      // Fatal, because the next line reads through the pointer.
      ASSERT_NE(background, nullptr);
      EXPECT_EQ(background->name, c.found);
    }
  }
}

TEST_F(PainterTest, WithoutDefinitionsOnlyTheSceneIsBuiltAndNothingIsPublished) {
  // Building a painter throws when no thread pool runs. This test publishes no definitions
  // fixture, so it starts the pool itself, with one thread.
  Threading::StartThreadPool(1);
  {
    // The inner scope ends the painter's life before the pool is stopped below. The menu scene is
    // declared after the painter it refers to, so it is destroyed first.
    detail::JewelPainter3D painter;
    EXPECT_TRUE(painter.GetScene());
    EXPECT_TRUE(painter.GetCamera());
    EXPECT_EQ(painter.GetRoot()->name, "root");
    EXPECT_EQ(painter.GetScene()->root, painter.GetRoot());
    EXPECT_EQ(painter.GetScene()->GetCamera(), painter.GetCamera());
    EXPECT_EQ(painter.GetLightmapFlash(), nullptr);
    EXPECT_EQ(painter.GetHeadTracker(), nullptr);
    // Unlike a painter built with definitions, this one must not appear in the service slot, and
    // it has no lightmap controller or head tracker. Callers of those two getters have to expect
    // null.
    EXPECT_EQ(Services::JewelPainter3DSlot.Get(), nullptr);
    EXPECT_TRUE(painter.GetRoot()->Children().empty());
    // Every operation stays harmless without definitions.
    MenuScene menu(painter);
    menu.Enter();
    EXPECT_FALSE(menu.ShineEmitter());
    painter.Draw();
    painter.ShowBoardModel(0);
    painter.Assets().LoadModeLightmaps(0);
    painter.StartFlashEffect();
    EXPECT_EQ(painter.CurrentBackgroundName(), "menu");
  }
  Threading::StopThreadPool();
  // The renderer is missing: one box, "Service expired or doesn't exist.".
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
}

TEST_F(PainterTest, ConstructionNeedsARunningPool) {
  PublishedDefinitions definitions(MakeDefinitions());
  // Stopped only after the definitions are published, so that the missing pool is what the
  // constructor trips over.
  Threading::StopThreadPool();
  EXPECT_THROW(detail::JewelPainter3D painter, Concrt::InvalidOperation);
  // A constructor that throws never gets its destructor run. Had the painter entered itself in the
  // slot before failing, nothing would take the pointer out again and it would dangle.
  EXPECT_EQ(Services::JewelPainter3DSlot.Get(), nullptr);
}

TEST_F(PainterTest, PublishesItselfAndTheHeadTrackerAndClearsBothOnDestruction) {
  PublishedDefinitions definitions(MakeDefinitions());
  // Whatever cameras the machine has, this painter's head tracker finds none.
  SetCameraOpener([] { return std::vector<std::unique_ptr<platform::capture::CaptureSource>>(); });
  {
    detail::JewelPainter3D painter;
    EXPECT_EQ(Services::JewelPainter3DSlot.Get(), &painter);
    ASSERT_NE(painter.GetHeadTracker(), nullptr);
    EXPECT_EQ(Services::HeadTrackerSlot.Get(), painter.GetHeadTracker());
    const HeadTracker& tracker = *painter.GetHeadTracker();
    EXPECT_EQ(tracker.preview, 0);
    // Compared exactly, not with a tolerance: without a camera these are untouched starting
    // values, not results of arithmetic.
    for (float value : {tracker.yaw, tracker.pitch, tracker.pitch_residual, tracker.pitch_state,
                        tracker.yaw_residual, tracker.yaw_state}) {
      EXPECT_EQ(value, 0.0f);
    }
    EXPECT_EQ(tracker.capture, 0);
    // A second painter finds both slots taken and leaves them.
    detail::JewelPainter3D second;
    EXPECT_EQ(Services::JewelPainter3DSlot.Get(), &painter);
    EXPECT_EQ(Services::HeadTrackerSlot.Get(), painter.GetHeadTracker());
  }
  EXPECT_EQ(Services::JewelPainter3DSlot.Get(), nullptr);
  EXPECT_EQ(Services::HeadTrackerSlot.Get(), nullptr);
  SetCameraOpener(nullptr);
}

TEST_F(PainterTest, MaterialsFollowTheJewelRecords) {
  PublishedDefinitions definitions(MakeDefinitions(3));
  detail::JewelPainter3D painter;
  EXPECT_EQ(painter.Assets().KindCount(), 3);
  // The red tint carries the kind's number, so a material built from the wrong record shows up:
  // kind 2 must have 20. The flags are compared as a whole, so an extra flag fails as well as a
  // missing one.
  for (int32_t kind = 0; kind < 3; ++kind) {
    std::shared_ptr<sg::Material> material = painter.Assets().GetJewelMaterial(kind);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->tint.r, 10 * kind);
    EXPECT_EQ(material->tint.a, 200);
    EXPECT_EQ(material->opacity, 0.7f);
    EXPECT_EQ(material->flags,
              sg::Material::kDepthTest | sg::Material::kDepthWrite | sg::Material::kAlphaBlend);
  }
  // Three kinds make 0 to 2 the valid range. The first index past the end and a negative one give
  // an empty pointer instead of reading outside the list.
  EXPECT_FALSE(painter.Assets().GetJewelMaterial(3));
  EXPECT_FALSE(painter.Assets().GetJewelMaterial(-1));
  EXPECT_FALSE(painter.Assets().GetJewelModel(0));  // no model loader
}

TEST_F(PainterTest, JewelsWithoutEntriesGiveNoMaterialsModelsOrLightmaps) {
  PublishedDefinitions definitions(MakeDefinitions(0));
  detail::JewelPainter3D painter;
  // With no kinds even index 0 is out of range, so the getters must check against the count and
  // not assume a first entry.
  EXPECT_EQ(painter.Assets().KindCount(), 0);
  EXPECT_FALSE(painter.Assets().GetJewelMaterial(0));
  EXPECT_FALSE(painter.Assets().GetJewelModel(0));
  EXPECT_EQ(painter.LightmapCount(), 0);
  EXPECT_FALSE(painter.Assets().DefaultLightmap());
}

TEST_F(PainterTest, SelectingABackgroundPlacesNodesCameraAndPlanes) {
  PublishedDefinitions definitions(MakeDefinitions());
  detail::JewelPainter3D painter;
  // Models that fail to load still get their nodes (of empty models).
  ASSERT_TRUE(painter.LogoNode());
  ASSERT_TRUE(painter.InterfaceNode());
  ASSERT_TRUE(painter.BoardNode());
  EXPECT_FALSE(painter.LogoNode()->cull_tested);
  EXPECT_FALSE(painter.LogoNode()->pickable);
  // The board takes the "background" object of "game" whatever background shows.
  ExpectNear(Math::TransformPoint({1, 0, 0}, painter.BoardNode()->local), {0, 0, -2});

  painter.SelectBackground("menu");
  EXPECT_EQ(painter.CurrentBackgroundName(), "menu");
  // The choice is also recorded in the shared definitions, not just in the painter, so both have
  // to change together.
  EXPECT_STREQ(definitions.Get().CurrentBackground()->name.c_str(), "menu");
  ExpectNear(Math::TransformPoint({0, 0, 0}, painter.LogoNode()->local), {2, 0, 0});
  ExpectNear(painter.InterfaceNode()->position, {1, 2, 3});
  // The eye sits 22 units straight above the target: x and z are equal and only y differs.
  ExpectNear(painter.eye_base, {3.5f, 22, 7.5f});
  ExpectNear(painter.target, {3.5f, 0, 7.5f});
  ExpectNear(painter.GetCamera()->Eye(), {3.5f, 22, 7.5f});
  EXPECT_EQ(painter.GetCamera()->GetViewport().width, 1024u);
  EXPECT_EQ(painter.GetCamera()->GetViewport().height, 768u);
  EXPECT_NEAR(painter.GetCamera()->Aspect(), 1024.0f / 768.0f, 1e-6f);
  // Fatal, because the loop indexes the plane array. Each plane hangs on the painter's own camera,
  // and the depths grow by 2 from 10: plane 0 lies at 10, plane 1 at 12.
  ASSERT_TRUE(UI::UIPlanesActive());
  for (int i = 0; i < UI::kUIPlaneCount; ++i) {
    EXPECT_EQ(UI::UIPlanes()[static_cast<size_t>(i)].camera, painter.GetCamera());
    EXPECT_EQ(UI::UIPlanes()[static_cast<size_t>(i)].depth, 10.0f + 2.0f * static_cast<float>(i));
  }

  // The head-coupled offset rides on the eye base.
  painter.SetEyeOffset(0.5f, 0, -1);
  ExpectNear(painter.GetCamera()->Eye(), {4, 22, 6.5f});
  painter.SetEyeOffset(0, 0, 0);

  // A scene without "logo": the name is recorded, everything else stays.
  const Math::Matrix4 logo_before = painter.LogoNode()->local;
  painter.SelectBackground("bare");
  EXPECT_EQ(painter.CurrentBackgroundName(), "bare");
  EXPECT_EQ(painter.LogoNode()->local, logo_before);
  ExpectNear(painter.eye_base, {3.5f, 22, 7.5f});
  EXPECT_EQ(UI::UIPlanes()[0].depth, 10.0f);
  painter.SelectBackground("nothing");
  EXPECT_EQ(painter.CurrentBackgroundName(), "nothing");
  ExpectNear(painter.GetCamera()->Eye(), {3.5f, 22, 7.5f});
}

TEST_F(PainterTest, TheDisplaySizeGivenSetsViewportAndAspect) {
  PublishedDefinitions definitions(MakeDefinitions());
  detail::JewelPainter3D painter;
  painter.SelectBackground("game");
  // Given after a background was selected, the size must reach the camera at once. 800 by 600 and
  // the earlier 1024 by 768 both have an aspect of 4/3, so the viewport's width is what tells them
  // apart here.
  painter.SetDisplaySize(800, 600);
  EXPECT_EQ(painter.GetCamera()->GetViewport().width, 800u);
  EXPECT_NEAR(painter.GetCamera()->Aspect(), 800.0f / 600.0f, 1e-6f);
  // The size stays for the backgrounds selected later; a size of 0 is refused.
  painter.SetDisplaySize(0, 600);
  painter.SelectBackground("menu");
  EXPECT_EQ(painter.GetCamera()->GetViewport().height, 600u);
  EXPECT_NEAR(painter.GetCamera()->Aspect(), 800.0f / 600.0f, 1e-6f);
}

TEST_F(PainterTest, MenuControlsToggleTheirNodes) {
  PublishedDefinitions definitions(MakeDefinitions());
  detail::JewelPainter3D painter;
  // Counted before the menu scene exists, so the same number after the inner scope shows that its
  // destructor took the shine out of the scene again.
  const size_t scenery = painter.GetRoot()->Children().size();
  {
    MenuScene menu(painter);
    menu.SetShineVisible(false);  // no shine yet: nothing happens
    menu.Enter();
    menu.Enter();  // one shine, however often the menus are entered
    ASSERT_TRUE(menu.ShineEmitter());
    EXPECT_EQ(painter.GetRoot()->Children().size(), scenery + 1);
    ExpectNear(menu.ShineEmitter()->position, {3, 1, 12});
    // These three calls turn off four nodes: the interface node goes dark without a call to
    // SetInterfaceVisible. That method then brings the interface back on its own, while the board
    // stays off.
    menu.SetLogoVisible(false);
    menu.SetBackgroundVisible(false);
    menu.SetShineVisible(false);
    EXPECT_FALSE(painter.LogoNode()->enabled);
    EXPECT_FALSE(painter.BoardNode()->enabled);
    EXPECT_FALSE(painter.InterfaceNode()->enabled);
    EXPECT_FALSE(menu.ShineEmitter()->enabled);
    menu.SetInterfaceVisible(true);
    EXPECT_TRUE(painter.InterfaceNode()->enabled);
    EXPECT_FALSE(painter.BoardNode()->enabled);
    // Follows the rule of PlaceNode: the position of 1 is multiplied by the scale of 2.
    menu.SetLogoTransform({2, 2, 2}, {1, 0, 0}, {0, 0, 0});
    ExpectNear(painter.LogoNode()->position, {2, 0, 0});
  }
  // The shine goes with the menu scene.
  EXPECT_EQ(painter.GetRoot()->Children().size(), scenery);
}

TEST_F(PainterTest, FlashEffectStartsOnceAndIsRemoved) {
  // Declared before the painter, so it is in place when the flash emitter is created and is
  // destroyed only after the painter has let go of its nodes.
  test_support::RecordingParticleLayer particles;
  PublishedDefinitions definitions(MakeDefinitions());
  detail::JewelPainter3D painter;
  painter.SelectBackground("game");
  painter.StartFlashEffect();  // "game" has no flash record
  EXPECT_FALSE(painter.FlashEmitter());
  painter.SelectBackground("menu");
  // Counted after the menu background is selected, so the flash emitter is the only child that can
  // change the number.
  const size_t children = painter.GetRoot()->Children().size();
  painter.StartFlashEffect();
  // This shared pointer keeps the emitter alive after the painter drops it, which makes the later
  // check of its parent possible. A null parent shows that it was detached from the root, not
  // merely forgotten.
  std::shared_ptr<sg::EmitterNode> first = painter.FlashEmitter();
  ASSERT_TRUE(first);
  painter.StartFlashEffect();
  EXPECT_EQ(painter.FlashEmitter(), first);
  EXPECT_EQ(painter.GetRoot()->Children().size(), children + 1);
  // The painter's frame drops the flash once its one-shot effect has finished.
  painter.Draw();
  EXPECT_EQ(painter.FlashEmitter(), first);
  // Sets the end of the effect by hand, so the test does not depend on simulated time. The painter
  // notices it in the next Draw, which does this work even though no renderer is there.
  test_support::RecordingParticleLayer::Of(*first).finished = true;
  painter.Draw();
  EXPECT_FALSE(painter.FlashEmitter());
  EXPECT_EQ(painter.GetRoot()->Children().size(), children);
  EXPECT_EQ(first->Parent(), nullptr);
  painter.RemoveFlashEffect();  // nothing left to remove
}

TEST_F(PainterTest, AGameTurnsThePainterToTheGameViewAndItsEndBack) {
  PublishedDefinitions definitions(MakeDefinitions());
  detail::JewelPainter3D painter;
  MenuScene menu(painter);
  menu.Enter();
  JewelGameWindow window(definitions.context);
  // The window needs the painter before the game starts, because StartGame is what switches the
  // background and the eye to the game view.
  window.SetPainter(&painter);
  window.StartGame(0, 0);
  EXPECT_EQ(painter.CurrentBackgroundName(), "game");
  ExpectNear(painter.eye_base, {3.5f, 14, 1.5f});
  ASSERT_NE(window.View(), nullptr);
  // A paused game's time still runs, its active time does not; both by the capped frame.
  FrameClock::Instance().SetDelta(0.5f);
  window.Update();
  window.game->TogglePause();
  window.Update();
  EXPECT_FLOAT_EQ(window.game->GameTime(), 0.2f);
  EXPECT_FLOAT_EQ(window.game->ActiveTime(), 0.1f);
  window.EndGame();
  EXPECT_EQ(painter.CurrentBackgroundName(), "menu");
  EXPECT_EQ(window.View(), nullptr);
  ExpectNear(painter.eye_base, {3.5f, 22, 7.5f});
}

// --- the lightmap controller --------------------------------------------------------------------

class RecordingTarget : public LightmapTarget {
 public:
  explicit RecordingTarget(int32_t count) : count_(count) {}
  int32_t LightmapCount() const override { return count_; }
  void SetLightmap(int32_t index) override { shown.push_back(index); }
  void KeepLightmapAhead(int32_t index) override { ahead.push_back(index); }
  std::vector<int32_t> shown;
  std::vector<int32_t> ahead;

 private:
  int32_t count_;
};

class LightmapFlashTest : public PainterTest {
 protected:
  // The delta is set on the shared frame clock, which Update reads, and it stays set after the
  // call. Tests that depend on frame time pass their own seconds here.
  void Frames(LightmapFlash& flash, float seconds, int count) {
    FrameClock::Instance().SetDelta(seconds);
    for (int i = 0; i < count; ++i) flash.Update();
  }
};

TEST_F(LightmapFlashTest, MenuCycleStepsThroughEveryLightmapAndBackToTheDefault) {
  PublishedDefinitions definitions(MakeDefinitions());  // 0.5 s first step, then 0.25 s
  RecordingTarget target(3);
  LightmapFlash flash(true, &target);
  flash.StartMenuCycle();
  EXPECT_EQ(flash.state, LightmapFlash::kMenuCycle);
  EXPECT_EQ(target.shown, (std::vector<int32_t>{-1}));
  Frames(flash, 0.1f, 5);  // timer 0.5 -> 0.0: not below zero yet
  EXPECT_EQ(target.shown.size(), 1u);
  Frames(flash, 0.1f, 1);
  EXPECT_EQ(target.shown, (std::vector<int32_t>{-1, 0}));
  // The timer is set to the step afresh and the overshoot is not carried over. The next steps run
  // 0.25, 0.15, 0.05 and then below zero, so each takes three frames.
  EXPECT_FLOAT_EQ(flash.timer, 0.25f);
  // Every further step after 0.25 s: three frames of 0.1 s each.
  Frames(flash, 0.1f, 12);
  EXPECT_EQ(target.shown, (std::vector<int32_t>{-1, 0, 1, 2, -1, 0}));
  // A long frame counts as 0.1 s.
  Frames(flash, 5.0f, 2);
  EXPECT_EQ(target.shown.size(), 6u);
  flash.Stop();
  EXPECT_EQ(flash.state, LightmapFlash::kIdle);
  EXPECT_EQ(flash.index, -1);
  EXPECT_EQ(target.shown.back(), -1);
}

// In a cycle the next turn's lightmap is readied ahead, the default after the last one, and
// nothing is shown; outside a cycle, or with the controller off, nothing is readied.
TEST_F(LightmapFlashTest, ACyclesNextTurnIsReadiedAheadWithoutShowingIt) {
  PublishedDefinitions definitions(MakeDefinitions());  // 0.5 s first step, then 0.25 s
  RecordingTarget target(2);
  LightmapFlash flash(true, &target);
  flash.ReadyNextTurn();  // idle
  EXPECT_TRUE(target.ahead.empty());
  flash.StartMenuCycle();
  // The first turn takes six frames, because 0.5 s has to drop below zero; the later ones take
  // three. The exchange in the loop hands out 6 once and leaves 3 for the remaining rounds.
  int frames_to_turn = 6;
  for (const int32_t next : {0, 1, -1, 0}) {
    flash.ReadyNextTurn();
    EXPECT_EQ(target.ahead.back(), next);
    // A copy, not a reference: the log grows during the frames below and its old size is needed
    // for comparison.
    const std::vector<int32_t> shown = target.shown;
    Frames(flash, 0.1f, std::exchange(frames_to_turn, 3));
    EXPECT_EQ(target.shown.size(), shown.size() + 1) << "one turn";
    EXPECT_EQ(target.shown.back(), next) << "the turn shows what was readied";
  }
  // Exactly four entries, one per call: the updates in between ready nothing by themselves while a
  // cycle runs.
  EXPECT_EQ(target.ahead, (std::vector<int32_t>{0, 1, -1, 0}));
  // The menu cycle had stopped at index 0, so carrying on would ready 1. Starting a cycle goes
  // back to the default, and 0 is next again.
  flash.StartGameOverCycle();
  flash.ReadyNextTurn();
  EXPECT_EQ(target.ahead.back(), 0);
  flash.ShowMatch(1);
  // Taken after ShowMatch, so the comparison covers only what ReadyNextTurn adds.
  const size_t readied = target.ahead.size();
  flash.ReadyNextTurn();
  EXPECT_EQ(target.ahead.size(), readied) << "a match's flash is no cycle";
  LightmapFlash disabled(false, &target);
  disabled.StartMenuCycle();
  disabled.ReadyNextTurn();
  EXPECT_EQ(target.ahead.size(), readied);
}

TEST_F(LightmapFlashTest, StartsNeedDefinitionsAndAnEnabledController) {
  RecordingTarget target(3);
  // Built before any definitions exist and started again after they are published: the controller
  // looks them up at each start, not once in its constructor.
  LightmapFlash flash(true, &target);
  flash.StartMenuCycle();  // no definitions
  EXPECT_EQ(flash.state, LightmapFlash::kIdle);
  PublishedDefinitions definitions(MakeDefinitions());
  LightmapFlash disabled(false, &target);
  disabled.StartGameOverCycle();
  // Two seconds, well past the first step of 0.5 s, so a cycle that had started by mistake would
  // have shown something.
  Frames(disabled, 0.1f, 20);
  EXPECT_EQ(disabled.state, LightmapFlash::kIdle);
  EXPECT_TRUE(target.shown.empty());
  flash.StartGameOverCycle();
  EXPECT_EQ(flash.state, LightmapFlash::kGameOverCycle);
  EXPECT_FLOAT_EQ(flash.interval, 0.5f);
}

TEST_F(LightmapFlashTest, BiggestMatchFlashesTheFirstOfTheLargestGroups) {
  PublishedDefinitions definitions(MakeDefinitions(10));
  ModeDefinition& mode = definitions.Get().modes[0];
  // The order matters: a match's lightmap is the place of its kind in this list and not the kind's
  // number. Kind 4 gives 0, 2 gives 1, 7 gives 2 and 5 gives 3. The assertion below makes sure
  // that all four are in play in this order.
  mode.jewel_kinds = {4, 2, 7, 5};
  mode.initial_kind_count = -1;
  JewelGame game(definitions.context, RulesOfMode(0), 1);
  game.Start();
  ASSERT_EQ(game.KindsInPlay(), (std::vector<int32_t>{4, 2, 7, 5}));
  // Jewels of the kind on the next cells of the board, which no painter shows.
  int32_t next = 0;
  auto group = [&](int32_t kind, int count) {
    CellGroup made;
    for (int i = 0; i < count; ++i, ++next) {
      const Cell cell{next / kBoardSize, next % kBoardSize};
      game.Board().PlaceNewJewel(cell.column, cell.row, kind, false);
      made.push_back(cell);
    }
    return made;
  };
  struct Case {
    const char* what;
    MatchList groups;
    int32_t lightmaps;
    // -2 marks the absence of a call, because -1 already stands for the default lightmap.
    int32_t shown;  // -2: nothing shown
  };
  // In the first row two groups tie at four cells and the earlier one, of kind 2, wins with place
  // 1. Kind 9 has a jewel record but is not among the kinds in play. In the last row kind 5 is at
  // place 3, while three lightmaps allow only 0 to 2.
  const Case cases[] = {
      {"first of equal groups", {group(4, 3), group(2, 4), group(7, 4)}, 4, 1},
      {"strictly larger later group", {group(4, 3), group(7, 5)}, 4, 2},
      {"no groups", {}, 4, -2},
      {"kind not in play", {group(9, 3)}, 4, -2},
      {"empty largest group", {CellGroup{}}, 4, -2},
      {"kind past the mode's lightmaps", {group(5, 3)}, 3, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A swap's coming match readies the very lightmap its flash shows, and shows nothing.
    RecordingTarget expecting(c.lightmaps);
    LightmapFlash expected(true, &expecting);
    expected.ExpectMatch(BiggestMatchPlace(game.Board(), c.groups, game.KindsInPlay()));
    EXPECT_TRUE(expecting.shown.empty());
    EXPECT_EQ(expected.state, LightmapFlash::kIdle);
    RecordingTarget target(c.lightmaps);
    LightmapFlash flash(true, &target);
    flash.ShowMatch(BiggestMatchPlace(game.Board(), c.groups, game.KindsInPlay()));
    if (c.shown == -2) {
      EXPECT_TRUE(expecting.ahead.empty());
      EXPECT_TRUE(target.shown.empty());
      EXPECT_EQ(flash.state, LightmapFlash::kIdle);
    } else {
      EXPECT_EQ(expecting.ahead, (std::vector<int32_t>{c.shown}));
      EXPECT_EQ(target.shown, (std::vector<int32_t>{c.shown}));
      EXPECT_EQ(flash.state, LightmapFlash::kMatchFlash);
      // After the flash interval the default comes back; it is readied once, before that.
      for (int frame = 0; frame < 6 && target.shown.back() != -1; ++frame) {
        Frames(flash, 0.1f, 1);
        if (target.shown.back() == -1) {
          EXPECT_EQ(target.ahead, (std::vector<int32_t>{-1}));
        }
      }
      EXPECT_EQ(target.shown.back(), -1);
      Frames(flash, 0.1f, 3);
      EXPECT_EQ(target.ahead, (std::vector<int32_t>{-1}));
    }
  }
  // Neither readies anything with the controller off.
  const int32_t place = BiggestMatchPlace(game.Board(), cases[0].groups, game.KindsInPlay());
  // Confirms that the place is a valid one, so that the silence of the controller below comes from
  // its being off and not from a match without a lightmap.
  ASSERT_EQ(place, 1);
  RecordingTarget target(4);
  LightmapFlash disabled(false, &target);
  disabled.ExpectMatch(place);
  disabled.ShowMatch(place);
  Frames(disabled, 0.1f, 8);
  EXPECT_TRUE(target.ahead.empty());
  EXPECT_TRUE(target.shown.empty());
}

TEST_F(LightmapFlashTest, PainterRefusesLightmapsOutsideTheModesList) {
  PublishedDefinitions definitions(MakeDefinitions());
  detail::JewelPainter3D painter;
  // The test makes no call to LoadModeLightmaps, and even index 0 is refused. -1 is left out of
  // the list because it is the default and the value that must remain.
  for (int32_t index : {-5, -2, 0, 3, 100}) painter.SetLightmap(index);
  EXPECT_EQ(painter.ShownLightmap(), -1);
}

}  // namespace
}  // namespace VeltraQuorn
