/*
 * Checks how an EmitterNode drives its particle effect and keeps its own elapsed time. The node
 * creates the effect in its constructor and destroys it with itself, so a RecordingEffects has to
 * exist before the node and outlive it. Two time sources meet in Update: the given step goes to
 * the effect, while elapsed_time follows the shared FrameClock, which the tests set and then
 * return to 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clocks.h"
#include "fakes.h"
#include "scene/emitter_node.h"

namespace {

using scene_test::RecordingEffects;

TEST(EmitterNode, CreatesTheEffectFromTheLowerCasedPathWithItsOwner) {
  // Declared outside the inner block so that the calls can still be read after the node is gone.
  RecordingEffects effects;
  {
    sg::EmitterNode node("Particles/FX/Spark_A.PFX");
    ASSERT_EQ(effects.calls, std::vector<std::string>{"create particles/fx/spark_a.pfx"});
    EXPECT_EQ(&RecordingEffects::Of(node).Owner(), &node);
    EXPECT_EQ(node.time_scale, 1.0f);
  }
  EXPECT_EQ(effects.calls.back(), "destroy");
}

TEST(EmitterNode, WithoutAParticleLayerCarriesNoEffect) {
  sg::EmitterNode node("fx.pfx");
  EXPECT_EQ(node.Effect(), nullptr);
  EXPECT_FALSE(node.IsLooping());
  EXPECT_FALSE(node.IsFinished());
  EXPECT_EQ(node.sort_layer, -1);
  node.Update(0.1f);  // nothing to step
}

TEST(EmitterNode, LoopingAndSortLayerComeFromTheEmitterSystem) {
  // An elapsed time of -1 marks a looping effect. A sort layer of -1 means the emitters share no
  // single layer, either because there are none or because they differ, as 3 and 4 do.
  struct Case {
    const char* what;
    bool looping;
    std::vector<int32_t> layers;
    float elapsed;
    int32_t sort_layer;
  } cases[] = {
      {"no emitters", false, {}, 0.0f, -1},
      {"one layer shared", false, {3, 3, 3}, 0.0f, 3},
      {"layers differ", false, {3, 4}, 0.0f, -1},
      {"an emitter repeats forever", true, {2}, -1.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingEffects effects;
    // Both settings must be in place before the node exists, since its constructor takes them
    // over.
    effects.next_looping = c.looping;
    effects.next_layers = c.layers;
    sg::EmitterNode node("fx.pfx");
    EXPECT_EQ(node.elapsed_time, c.elapsed);
    EXPECT_EQ(node.sort_layer, c.sort_layer);
    EXPECT_EQ(node.IsLooping(), c.elapsed == -1.0f);
  }
}

TEST(EmitterNode, FinishedOnlyForOneShotEffects) {
  RecordingEffects effects;
  effects.next_looping = true;
  sg::EmitterNode looping("loop.pfx");
  effects.next_looping = false;
  sg::EmitterNode one_shot("once.pfx");

  // The raw flag and IsFinished differ on purpose: a looping effect may raise the flag and still
  // not count as finished.
  RecordingEffects::Of(looping).finished = true;
  EXPECT_TRUE(looping.HasFinishedFlag());
  EXPECT_FALSE(looping.IsFinished());

  EXPECT_FALSE(one_shot.IsFinished());
  RecordingEffects::Of(one_shot).finished = true;
  EXPECT_TRUE(one_shot.IsFinished());

  // A looping effect's elapsed time never moves.
  FrameClock::Instance().SetDelta(0.05f);
  // An advance would turn -1 into -0.95 and the node would no longer read as looping.
  looping.Update(1.0f);
  FrameClock::Instance().SetDelta(0.0f);
  EXPECT_EQ(looping.elapsed_time, -1.0f);
}

TEST(EmitterNode, UpdateStepsOnlyEnabledUnculledEffects) {
  struct Case {
    const char* what;
    bool enabled;
    // The culled flag counts only while this is set, as the last row shows.
    bool cull_tested;
    bool culled;
    float dt;
    std::vector<float> want_dts;  // empty: neither stepped nor drawn
  } cases[] = {
      {"stepped with dt x time scale", true, true, false, 0.1f, {0.2f}},
      {"wall-clock mode passes -1 unscaled", true, true, false, -1.0f, {-1.0f}},
      {"zero step still queues quads", true, true, false, 0.0f, {0.0f}},
      {"disabled", false, true, false, 0.1f, {}},
      {"culled", true, true, true, 0.1f, {}},
      {"culled but not cull-tested", true, false, true, 0.1f, {0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingEffects effects;
    sg::EmitterNode node("fx.pfx");
    node.time_scale = 2.0f;
    node.enabled = c.enabled;
    node.cull_tested = c.cull_tested;
    node.culled = c.culled;
    // Drops the create call, leaving just what Update causes.
    effects.calls.clear();
    node.Update(c.dt);
    EXPECT_EQ(effects.update_dts, c.want_dts);
    std::vector<std::string> want_calls;
    if (!c.want_dts.empty()) want_calls = {"update", "draw"};
    EXPECT_EQ(effects.calls, want_calls);
  }
}

TEST(EmitterNode, ElapsedTimeFollowsTheCappedFrameClockNotTheGivenStep) {
  RecordingEffects effects;
  sg::EmitterNode node("fx.pfx");
  node.time_scale = 2.0f;
  node.enabled = false;  // advances even when the effect is not stepped
  FrameClock::Instance().SetDelta(0.04f);
  node.Update(5.0f);
  EXPECT_FLOAT_EQ(node.elapsed_time, 0.08f);
  FrameClock::Instance().SetDelta(0.3f);
  // The clock's 0.3 s is capped to 0.1 s and doubled by the time scale, so 0.08 + 0.2 = 0.28
  // although the given step is 0.
  node.Update(0.0f);
  FrameClock::Instance().SetDelta(0.0f);
  EXPECT_FLOAT_EQ(node.elapsed_time, 0.28f);
}

}  // namespace
