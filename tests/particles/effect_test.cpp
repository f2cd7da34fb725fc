/*
 * Runs whole effects over time: how many fixed steps an update performs, when an effect finishes,
 * where its box lies, and how the scene's emitter nodes use and release cached definitions. The
 * RunningEffect tests load a fixture into effect_ and drive it by Update, with either a given time
 * or the manual clock. The SceneLayer tests go through emitter nodes and the installed layer
 * instead. Definitions live in a shared cache, so both fixtures reset the particle system when
 * they end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "particle_fixtures.h"
#include "particles/drawing_transforms.h"
#include "particles/effect_cache.h"
#include "particles/particle_effect.h"
#include "particles/particle_system.h"
#include "particles/scene_particle_layer.h"
#include "platform/clock.h"
#include "scene/camera.h"
#include "scene/emitter_node.h"

namespace {

using Particles::ParticleEffect;

class RunningEffect : public ::testing::Test {
 protected:
  void TearDown() override {
    // The system goes first, because it uses a definition from the cache that the reset then
    // empties.
    effect_.system.reset();
    Particles::ResetParticleSystem();
  }
  // Steps each update of dt ran.
  std::vector<int32_t> StepsFor(const std::vector<float>& dts) {
    std::vector<int32_t> steps;
    for (float dt : dts) {
      const int32_t before = effect_.system->stepCounter;
      effect_.Update(dt);
      steps.push_back(effect_.system->stepCounter - before);
    }
    return steps;
  }

  platform::ManualClock clock_{1000};
  ParticleEffect effect_;
};

// The first update with time runs one step and carries nothing over. At 0.016 s the next two
// updates reach 0.032 s, short of a thirtieth, and the third reaches 0.048 s and steps. In the
// long-frame case 1.0 s would be 30 steps; 16 run and the rest is dropped, so the 0.02 s after it
// gives none.
TEST_F(RunningEffect, FixedStepsOfAThirtiethOfTheTimeGiven) {
  struct Case {
    const char* what;
    std::vector<float> dts;
    std::vector<int32_t> steps;
  } cases[] = {
      {"60 frames a second", std::vector<float>(10, 0.016f), {1, 0, 0, 1, 0, 1, 0, 1, 0, 1}},
      {"10 frames a second", std::vector<float>(6, 0.1f), {1, 3, 2, 3, 3, 3}},
      {"a long frame is cut at 16 steps", {0.1f, 1.0f, 0.02f}, {1, 16, 0}},
      {"no time, no step, not even the first", {0.0f, 0.0f, 0.05f}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Particles::CreateParticleEffect(particles_test::FixturePath("point"), &effect_, nullptr);
    EXPECT_EQ(StepsFor(c.dts), c.steps);
  }
  // The dropped backlog leaves no remainder behind.
  EXPECT_LT(effect_.stepRemainder, 0.034f);
}

// A negative time selects the wall clock. After 100 ms three steps use 99, and tickBase moves to
// 1099 instead of 1100, so 32 ms later a full 33 have passed.
TEST_F(RunningEffect, TheWallClockModeCountsStepsOf33Milliseconds) {
  Particles::CreateParticleEffect(particles_test::FixturePath("point"), &effect_, nullptr);
  EXPECT_EQ(StepsFor({-1.0f}), std::vector<int32_t>{1});  // the first update starts the clock
  EXPECT_EQ(effect_.tickBase, 1000u);
  clock_.Advance(100);
  EXPECT_EQ(StepsFor({-1.0f}), std::vector<int32_t>{3});
  EXPECT_EQ(effect_.tickBase, 1099u);
  clock_.Advance(32);
  EXPECT_EQ(StepsFor({-1.0f}), std::vector<int32_t>{1});  // the 1 ms left counts
  clock_.Advance(10000);
  EXPECT_EQ(StepsFor({-1.0f}), std::vector<int32_t>{16});
  // The base jumps to the current time, 1000 + 100 + 32 + 10000, and not to 1132 + 16 * 33 = 1660,
  // so the backlog is not made up later.
  EXPECT_EQ(effect_.tickBase, 11132u);
}

TEST_F(RunningEffect, AnEffectEndsWhenItsSystemDoesUnlessItLoops) {
  Particles::CreateParticleEffect(particles_test::FixturePath("burst"), &effect_, nullptr);
  EXPECT_FALSE(effect_.IsLooping());
  int updates = 0;
  while (!effect_.finished && updates < 100) {
    effect_.Update(0.1f);
    ++updates;
  }
  EXPECT_TRUE(effect_.finished);
  EXPECT_EQ(effect_.system->LiveParticles(), 0);
  effect_.Restart();
  EXPECT_FALSE(effect_.finished);
  effect_.Update(0.04f);
  EXPECT_EQ(effect_.system->LiveParticles(), 5);

  ParticleEffect missing;
  Particles::CreateParticleEffect("no/such/effect.part", &missing, nullptr);
  // A file that cannot be loaded still gives a system, so Update can be called and the effect ends
  // at its first step.
  ASSERT_NE(missing.system, nullptr);
  missing.Update(0.04f);
  EXPECT_TRUE(missing.finished);

  ParticleEffect looping;
  Particles::CreateParticleEffect(particles_test::FixturePath("point"), &looping, nullptr);
  EXPECT_TRUE(looping.IsLooping());
  for (int i = 0; i < 50; ++i) looping.Update(0.1f);
  EXPECT_FALSE(looping.finished);
}

TEST_F(RunningEffect, TheBoxHoldsTheOwnerAndTheDefinitionsBoxPlacedThere) {
  sg::Node node;
  node.world = Math::Translation(10, 20, 30);
  Particles::CSEntityParticle owner(&node);
  Particles::CreateParticleEffect(particles_test::FixturePath("burst"), &effect_, &owner);
  // The box is moved by the node's translation: x from -5 + 10 = 5, y up to 5 + 20 = 25, z from 0
  // + 30 to 10 + 30.
  effect_.Update(0.04f);
  // The default box (-5, -5, 0) to (5, 5, 10) of a definition without one of its own.
  EXPECT_EQ(effect_.box.lower.x, 5.0f);
  EXPECT_EQ(effect_.box.upper.y, 25.0f);
  EXPECT_EQ(effect_.box.lower.z, 30.0f);
  EXPECT_EQ(effect_.box.upper.z, 40.0f);
}

// The layer as the scene uses it, over the fixture files by name.
class SceneLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emitter nodes lower-case their paths: work from the fixture folder with plain names.
    ASSERT_NE(getcwd(previous_dir_, sizeof previous_dir_), nullptr);
    ASSERT_EQ(chdir(ZANTHELO_PARTICLE_FIXTURES), 0);
    Particles::InstallSceneParticleLayer();
  }
  void TearDown() override {
    Particles::RemoveSceneParticleLayer();
    // The source may hold a reference to a camera local to the test body, which is gone by now.
    Particles::SetCurrentCameraSource(nullptr);
    Particles::ResetParticleSystem();
    EXPECT_EQ(chdir(previous_dir_), 0);
  }

  char previous_dir_[4096] = {};
};

TEST_F(SceneLayer, EmitterNodesRunTheirEffectsAndReleaseThem) {
  {
    // The nodes live in an inner scope so that they let go of their definitions before the reset
    // below.
    sg::EmitterNode looping("Point.part");
    sg::EmitterNode once("burst.part");
    EXPECT_TRUE(looping.IsLooping());
    EXPECT_EQ(looping.elapsed_time, -1.0f);
    EXPECT_EQ(looping.sort_layer, 0);
    EXPECT_FALSE(once.IsLooping());
    for (int i = 0; i < 30 && !once.IsFinished(); ++i) once.Update(0.1f);
    EXPECT_TRUE(once.IsFinished());
    looping.Update(0.1f);
    EXPECT_FALSE(looping.HasFinishedFlag());
    EXPECT_EQ(Particles::ParticleMeshCacheSize(), 2u);
  }
  // The nodes released their definitions; the forced purge deletes them.
  Particles::ResetParticleSystem();
  EXPECT_EQ(Particles::ParticleMeshCacheSize(), 0u);
}

TEST_F(SceneLayer, DefinitionsAgeOnlyOnceAFrameHasACamera) {
  { sg::EmitterNode node("burst.part"); }
  Particles::SetCurrentCameraSource([] { return static_cast<sg::Camera*>(nullptr); });
  // These 600 frames are more than the 513 that empty the cache further down, so the missing
  // camera is what keeps the definition.
  for (int i = 0; i < 600; ++i) sg::GetParticleLayer()->BeginFrame();
  EXPECT_EQ(Particles::ParticleMeshCacheSize(), 1u);
  sg::Camera camera;
  Particles::SetCurrentCameraSource([&camera] { return &camera; });
  for (int i = 0; i < 513; ++i) sg::GetParticleLayer()->BeginFrame();
  EXPECT_EQ(Particles::ParticleMeshCacheSize(), 0u);
}

}  // namespace
