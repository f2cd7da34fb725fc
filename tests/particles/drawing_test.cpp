// The particle drawing without a device: colour packing, the order and size of the batches the
// flush hands over, the storage a reset gives back, the quality level and its thinning, the
// light cap, the trail walk's counting and the beam bounds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "particle_fixtures.h"
#include "particles/particle_system.h"
#include "particles/quad_buckets.h"
#include "particles/quality.h"
#include "platform/process_state.h"
#include "scene/node.h"

namespace {

using Particles::CSTexture;
using Particles::ParticleQuadBuckets;
using Particles::QuadColour;

struct Batch {
  CSTexture* texture;
  int32_t quads;
  bool additive;
  float firstX;
};

// Puts a recording drawer in place of the device, so that a flush leaves its batches in the order
// they were handed over. The buckets and the flush statistics are reached through static calls and
// are not held by the fixture.
class QuadBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    Particles::SetQuadBatchDrawer(
        [this](const Particles::ParticleVertex* v, CSTexture* t, int32_t quads, bool additive) {
          batches.push_back({t, quads, additive, v[0].x});
        });
  }
  // The drawer points into the fixture, which goes before the process state is put back.
  void TearDown() override { Particles::SetQuadBatchDrawer(nullptr); }

  // Queues a unit square whose left edge is at x. The corner at x comes first, so x doubles as a
  // tag: a batch that starts with a quad queued at x = 4 is recorded with firstX 4.
  static void Quad(CSTexture* texture, int32_t layer, bool alpha_blend, float x = 0.0f) {
    const Particles::Vec4 corners[4] = {
        {x, 0, 0, 1}, {x, 1, 0, 1}, {x + 1, 0, 0, 1}, {x + 1, 1, 0, 1}};
    const float u[4] = {0, 0, 1, 1};
    const float v[4] = {0, 1, 0, 1};
    const QuadColour white{255, 255, 255, 255};
    ParticleQuadBuckets::AddQuad(texture, layer, corners, white, white, u, v, alpha_blend);
  }

  CSTexture a_{nullptr}, b_{nullptr}, c_{nullptr};
  std::vector<Batch> batches;
};

// Alpha-blended colours keep their channels and carry alpha in the top byte; the others are
// multiplied by alpha and get a top byte of 0. The second case gives 255 * 128 * k, a little above
// 128, which truncates to 0x80. With a k just under 1/255 it would truncate to 0x7F.
TEST(QuadColours, PackAsTheBucketStoresThem) {
  struct Case {
    QuadColour colour;
    bool alphaBlend;
    uint32_t packed;
  };
  const Case cases[] = {
      {{255, 255, 255, 255}, false, 0x00FFFFFFu},  // k lies a little above 1/255
      {{255, 255, 255, 128}, false, 0x00808080u},
      {{255, 128, 0, 255}, true, 0xFFFF8000u},
      {{255, 128, 0, 0}, true, 0x00FF8000u},
      {{255.9f, 0.9f, 0, 127.9f}, true, 0x7FFF0000u},  // truncated, not rounded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParticleQuadBuckets::PackColour(c.colour, c.alphaBlend), c.packed)
        << c.colour.r << " " << c.colour.a << " " << c.alphaBlend;
  }
}

// Six quads make five buckets, because 1 and 6 share texture, layer and blend mode. Layer 5 comes
// first, with the alpha-blended 5 ahead of the additive 3 and 4, then layer 1000, then -1, which
// is 0xFFFFFFFF as an unsigned key.
TEST_F(QuadBatches, OrderedByLayerThenAlphaBeforeAdditiveThenAge) {
  Quad(&a_, 1000, false, 1);
  Quad(&a_, -1, true, 2);  // layer -1 compares as a large unsigned key
  Quad(&b_, 5, false, 3);
  Quad(&a_, 5, false, 4);  // same key as the one before: made later, drawn later
  Quad(&c_, 5, true, 5);
  Quad(&a_, 1000, false, 6);  // joins the first bucket
  ParticleQuadBuckets::Flush();
  std::vector<float> order;
  for (const Batch& batch : batches) order.push_back(batch.firstX);
  EXPECT_EQ(order, (std::vector<float>{5, 3, 4, 1, 2}));
  EXPECT_EQ(batches[3].quads, 2);
  EXPECT_EQ(Particles::LastFlushStats().drawCalls, 5);
  EXPECT_EQ(Particles::LastFlushStats().quads, 6);

  // Nothing queued: nothing drawn, and the emptied buckets stay for the next frame.
  batches.clear();
  ParticleQuadBuckets::Reset();
  ParticleQuadBuckets::Flush();
  EXPECT_TRUE(batches.empty());
  EXPECT_EQ(ParticleQuadBuckets::Count(), 5);
}

TEST_F(QuadBatches, AFreshProcessHasNoBucketsNoCountsAndDrawsOnTheDevice) {
  Quad(&a_, 0, true);
  ParticleQuadBuckets::Flush();
  ASSERT_EQ(batches.size(), 1u);

  // Drops the buckets, the statistics and the installed drawer together. The flush after it no
  // longer reaches the fixture's lambda, so the batch recorded before stays the only one.
  platform::ResetProcessState();
  EXPECT_EQ(ParticleQuadBuckets::Count(), 0);
  EXPECT_EQ(Particles::LastFlushStats().drawCalls, 0);
  Quad(&a_, 0, true);
  ParticleQuadBuckets::Flush();
  EXPECT_EQ(batches.size(), 1u) << "the test's drawer is gone";
}

TEST_F(QuadBatches, AFullBucketDrawsInConsecutiveBatchesOf256) {
  for (int i = 0; i < 600; ++i) Quad(&a_, 0, true, static_cast<float>(i));
  ParticleQuadBuckets::Flush();
  ASSERT_EQ(batches.size(), 3u);
  const int32_t sizes[] = {256, 256, 88};
  const float firsts[] = {0, 256, 512};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(batches[i].quads, sizes[i]);
    EXPECT_EQ(batches[i].firstX, firsts[i]) << "in queue order";
  }
  EXPECT_EQ(Particles::LastFlushStats().quads, 600);
}

// The cases stand on both sides of the limits: a capacity of 40000 is given back with 9999
// vertices used and kept with 10000, while a capacity of 32768 is kept even when hardly used.
TEST_F(QuadBatches, ResetGivesBackLargeStorageTheLastFrameBarelyUsed) {
  struct Case {
    int32_t capacity;
    int32_t used;
    bool kept;
  };
  const Case cases[] = {{40000, 9999, false}, {40000, 10000, true}, {32768, 0, true}};
  for (const Case& c : cases) {
    ParticleQuadBuckets::Free();
    Quad(&a_, 0, true);
    auto& bucket = const_cast<Particles::ParticleQuadBucket&>(ParticleQuadBuckets::At(0));
    // Reserved before filling, so that the appends stay within the case's capacity. The quad's own
    // vertices are already in, so the case with 0 used still holds those few.
    ASSERT_TRUE(bucket.vertices.Reserve(c.capacity));
    while (bucket.vertices.Count() < c.used) bucket.vertices.Append(bucket.vertices[0]);
    ParticleQuadBuckets::Reset();
    EXPECT_EQ(bucket.vertices.Capacity() != 0, c.kept) << c.capacity << " " << c.used;
    EXPECT_FALSE(bucket.inUse);
  }
}

// Neighbouring counts bracket a limit: 1499 and 1500 part levels 0 and 1, 1664 and 1665 part
// levels 1 and 2, 7499 and 7500 part levels 8 and 9. A count of 100000 still gives 9.
TEST(ParticleQuality, MeasuredLevelsFollowTheBudget) {
  const std::pair<int32_t, int32_t> cases[] = {{1499, 0}, {1500, 1}, {1664, 1}, {1665, 2},
                                               {3000, 6}, {7499, 8}, {7500, 9}, {100000, 9}};
  for (const auto& [visited, level] : cases) {
    EXPECT_EQ(Particles::MeasuredQualityLevel(visited), level) << visited;
  }
}

// Frames measuring `visited` each until the level changes; the frames it took (0: never in 40).
int FramesToChange(int32_t visited) {
  const int32_t before = Particles::GetParticleQualityLevel();
  for (int frame = 1; frame <= 40; ++frame) {
    Particles::FrameCounters().visited = visited;
    Particles::UpdateParticleQuality();
    if (Particles::GetParticleQualityLevel() != before) return frame;
  }
  return 0;
}

// 1500 measures level 1, one step from 0, and is taken up on the 21st frame. 3000 measures level
// 6, five steps from 1, and is taken up on the first.
TEST(ParticleQuality, OneStepChangesWaitFor21FramesAndJumpsComeAtOnce) {
  EXPECT_EQ(FramesToChange(1500), 21);
  EXPECT_EQ(Particles::GetParticleQualityLevel(), 1);
  EXPECT_EQ(FramesToChange(3000), 1);
  EXPECT_EQ(Particles::GetParticleQualityLevel(), 6);
  // Alternating between the current level and the next never switches.
  Particles::SetParticleQualityLevel(2);
  // Thirty of these 60 frames measure 1500, which is level 1, and that is more than the 21 a
  // one-step change waits for. The level still stays 2, so the wait is not a total over scattered
  // frames.
  for (int frame = 0; frame < 60; ++frame) {
    Particles::FrameCounters().visited = frame % 2 ? 1500 : 1700;
    Particles::UpdateParticleQuality();
    ASSERT_EQ(Particles::GetParticleQualityLevel(), 2) << frame;
  }
  Particles::ResetParticleQuality();
  EXPECT_EQ(Particles::GetParticleQualityLevel(), 0);
}

// An owned system of one emitter holding `count` particles (ids 0 up) from one burst.
struct BurstSystem {
  // One update after the bind is enough to emit the burst. The attributes are pasted into the
  // particle tag, and passing some replaces the default string whole, so a caller has to give
  // renderType itself.
  explicit BurstSystem(int count, const std::string& particle_attributes = "renderType=\"1\"") {
    definition = particles_test::FromSource(
        R"(<effect name="n"><emitter name="e" cycleSeconds="1" cycleSteps="30" shape="3">
        <param name="emissionRate" base=")" +
        std::to_string(count) + R"(" noVariation="1"/>
        <param name="sizeScale" base="1" noVariation="1"/>
        <param name="lifeScale" base="1" noVariation="1"/></emitter>
        <particle name="p" lifeSeconds="1" lifeSteps="30" isStatic="1" widthFactor="1"
                  heightFactor="1" )" +
        particle_attributes + R"(>
        <param name="width" base="1" noVariation="1"/>
        <param name="colourAlpha" base="1" noVariation="1"/></particle>
        <entry name="e" emiterIndex="0" particleIndex="0"/></effect>)");
    system.Bind(&owner, definition.get());
    system.Update(true);
  }
  // The order of these members matters: they are destroyed in reverse, so the system goes before
  // the definition and the owner it was bound to, and the owner goes before its node.
  sg::Node node;
  Particles::CSEntityParticle owner{&node};
  std::unique_ptr<Particles::CParticlesMesh> definition;
  Particles::CParticlesEmitter system;
};

TEST(ParticleQuality, ThinningSkipsByIdOnlyInOwnedEmittersOfFiveOrMore) {
  Particles::SetParticleQualityLevel(5);
  BurstSystem burst(10);
  const Particles::CEmitter& emitter = burst.system.emitters[0];
  // One character a particle, in list order. The ids rise from 0 along the list, so a position in
  // the string is an id: 2, 4, 5, 7 and 8 remain, half of the ten.
  std::string drawn;
  for (const Particles::CParticle* p = emitter.particles.Head(); p; p = p->next) {
    drawn += Particles::IsParticleDrawn(emitter, burst.system, *p) ? '1' : '0';
  }
  EXPECT_EQ(drawn, "0010110110") << "ids ending in 0, 1, 3, 6 and 9 are skipped at level 5";

  BurstSystem few(4);
  for (const Particles::CParticle* p = few.system.emitters[0].particles.Head(); p; p = p->next) {
    EXPECT_TRUE(Particles::IsParticleDrawn(few.system.emitters[0], few.system, *p));
  }
  // The particles and the level are the same as in the first walk, so clearing the owner alone is
  // what turns the thinning off.
  burst.system.owner = nullptr;
  for (const Particles::CParticle* p = emitter.particles.Head(); p; p = p->next) {
    EXPECT_TRUE(Particles::IsParticleDrawn(emitter, burst.system, *p)) << "no owner";
  }
}

TEST(ParticleLights, AtMost32AFrameAndTheNextFrameStartsAgain) {
  std::string xml = "<effect name=\"lights\">";
  for (int i = 0; i < 40; ++i) {
    // Every fourth emitter has no light amount and places nothing.
    xml +=
        R"(<emitter name="l" cycleSeconds="1" cycleSteps="30" shape="3" options="0 0 0 0 0 0 0 0 0 0 1">
      <param name="lightAmount" base=")" +
        std::string(i % 4 == 3 ? "0" : "1") + R"(" noVariation="1"/>
      <param name="lightRed" base="1" noVariation="1"/>
      <param name="lightIntensity" base="1" noVariation="1"/></emitter>)";
  }
  xml += R"(<particle name="p" lifeSeconds="1" lifeSteps="30" renderType="4"/>)";
  for (int i = 0; i < 40; ++i) {
    // The emitters share one name, so the index is what ties an entry to its own emitter.
    xml += "<entry name=\"l\" emiterIndex=\"" + std::to_string(i) +
           "\" particleIndex=\"0\" repeatMode=\"2\"/>";
  }
  xml += "</effect>";
  auto definition = particles_test::FromSource(xml);
  sg::Node node;
  Particles::CSEntityParticle owner(&node);
  Particles::CParticlesEmitter system;
  system.Bind(&owner, definition.get());
  system.Update(true);
  // Clearing the counter stands for the start of a frame. The second EmitLights comes without it:
  // 30 lights are placed already, so just 2 of its 30 fit under the cap of 32.
  Particles::FrameCounters().lightsPlaced = 0;
  system.EmitLights();
  EXPECT_EQ(Particles::ParticleLightCount(), 30) << "30 of the 40 emitters have a light amount";
  system.EmitLights();
  EXPECT_EQ(Particles::ParticleLightCount(), 32);
  Particles::FrameCounters().lightsPlaced = 0;
  system.EmitLights();
  EXPECT_EQ(Particles::ParticleLightCount(), 30);
  Particles::ReleaseParticleLights();
}

// Three particles make two segments. Modes 1 and 3 queue one quad a segment and mode 2 queues two.
// Mode 3 still counts 4 particles, as mode 2 does, so the count cannot be taken from the number of
// quads.
TEST(ParticleTrails, SegmentsQueuedAndParticlesCountedByTrailMode) {
  struct Case {
    int trailMode;
    int quads;
    int counted;
  };
  const Case cases[] = {{1, 2, 2}, {2, 4, 4}, {3, 2, 4}};
  Particles::SetQuadBatchDrawer([](auto...) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trailMode);
    BurstSystem trail(
        3, "renderType=\"5\" trailWidth=\"1\" trailMode=\"" + std::to_string(c.trailMode) + "\"");
    // Three particles in a row along x, so that every segment has a length.
    float x = 0.0f;
    for (Particles::CParticle* p = trail.system.emitters[0].particles.Head(); p; p = p->next) {
      p->position = {x, 0.0f, 0.0f};
      x += 1.0f;
    }
    auto* params = const_cast<Particles::CParticleParams*>(trail.system.emitters[0].particle);
    // The record's texture did not load here: give it one.
    ASSERT_EQ(params->textures.size(), 1u);
    params->textures[0] = std::make_unique<Particles::CSTexture>(nullptr);
    ParticleQuadBuckets::Reset();
    Particles::FrameCounters().visited = 0;
    trail.system.Draw();
    int quads = 0;
    for (int i = 0; i < ParticleQuadBuckets::Count(); ++i) {
      quads += ParticleQuadBuckets::At(i).QuadCount();
    }
    EXPECT_EQ(quads, c.quads);
    EXPECT_EQ(Particles::FrameCounters().visited, c.counted);
  }
  Particles::SetQuadBatchDrawer(nullptr);
  // The quads queued by the last case were never flushed, and their texture went with that case's
  // trail, so they must not reach a later flush.
  ParticleQuadBuckets::Free();
}

TEST(ParticleBounds, OnlyABeamSystemSpansItsOwnerAndTheTarget) {
  BurstSystem sprites(1);
  Particles::Box4 box{{1, 2, 3, 4}, {5, 6, 7, 8}};
  bool merge = true;
  EXPECT_FALSE(sprites.system.ComputeBounds({9, 9, 9, 1}, box, merge));
  EXPECT_FALSE(merge);
  EXPECT_EQ(box.lower.x, 1.0f) << "untouched";

  BurstSystem beams(1, "renderType=\"6\"");
  // The owner stands at the origin, so the box runs from (0, -2, 0) to (3, 0, 5). It replaces the
  // old box instead of growing it: upper.z falls from 7 to 5.
  EXPECT_TRUE(beams.system.ComputeBounds({3, -2, 5, 1}, box, merge));
  EXPECT_EQ(box.lower.x, 0.0f);
  EXPECT_EQ(box.lower.y, -2.0f);
  EXPECT_EQ(box.upper.z, 5.0f);
  EXPECT_EQ(box.lower.w, 4.0f) << "the fourth components keep their values";
}

}  // namespace
