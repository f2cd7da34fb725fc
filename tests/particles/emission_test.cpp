/*
 * Tests how emitters place new particles and how a single particle then ages, moves, falls and
 * changes frames. The sector, box and rectangle tests replay the emitter's generator beside the
 * runtime and work out from the same draws where a particle must be, walking the list in spawn
 * order. They hold only while the runtime keeps the number and order of its draws: one more or
 * less shifts the expected values of the particles that follow. The ParticleStep tests bind no
 * system and call UpdateParticle directly on a particle that is in no emitter's list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "particle_fixtures.h"
#include "particles/effect_cache.h"
#include "particles/emitter_runtime.h"

namespace {

using Particles::CEmitter;
using Particles::CParticle;
using particles_test::BoundSystem;
using particles_test::FromFixture;
using particles_test::FromSource;

// One over 32766, not 32767, so the largest draw scales to 32767 * K = 1.00003, slightly above 1.
constexpr float K = 3.05194408e-05f;
// Pi over 128: angles run in 256 units a turn, so 64 is a quarter turn.
constexpr float kAngle = 0.0245436933f;

// The generator form, written out again to compute the expected values by hand.
struct Draws {
  uint32_t x;
  int32_t Next() {
    // Unsigned, so the overflow wraps modulo 2^32 as the generator needs. The draw is bits 16 to
    // 30 of the new state, 0 to 32767.
    x = x * 214013u + 2531011u;
    return static_cast<int32_t>((x >> 16) & 0x7fff);
  }
  void Skip(int n) {
    for (int i = 0; i < n; ++i) Next();
  }
};

// The main generator of the first emitter of a system bound right after the layer's generator
// was reset: the layer's first draw seeds the system, its second the emitter, which then draws
// its six random slots.
Draws FirstEmitterDraws() {
  // The state after ResetParticleRandom. Another draw from the layer between that reset and the
  // bind would give the emitter a different seed.
  Draws layer{0};
  layer.Next();
  Draws main{static_cast<uint32_t>(layer.Next())};
  main.Skip(6);
  return main;
}

// Each particle draws its random slots 0-5, 10 and 11-13 from the emitter's main generator
// (four draws, none separated) before the shape's draws.
constexpr int kParticleSlotDraws = 4;

void ExpectPosition(const CParticle& p, float x, float y, float z) {
  EXPECT_NEAR(p.position.x, x, 1e-5f);
  EXPECT_NEAR(p.position.y, y, 1e-5f);
  EXPECT_NEAR(p.position.z, z, 1e-5f);
}

TEST(EmissionShapes, ASectorSendsParticlesOutwardAlongTheirHeading) {
  BoundSystem s(FromFixture("sector"));
  // One Update both spawns the particles and moves them a step, so the expected positions include
  // that first step.
  s.system.Update(true);
  Draws main = FirstEmitterDraws();
  int n = 0;
  for (const CParticle* p = s.First(); p; p = p->next, ++n) {
    SCOPED_TRACE("particle " + std::to_string(n));
    main.Skip(kParticleSlotDraws);
    // The draw spreads over 64 units and is turned by half a turn: 16383 gives 32 + 128 = 160.
    const float h = static_cast<float>(main.Next()) * 64.0f * K + 128.0f;
    main.Next();  // the pitch draw of a range 0..0
    // Start 2 out along the heading's forward row, then one step of 3/30.
    const float sh = std::sin(h * kAngle);
    const float ch = std::cos(h * kAngle);
    ExpectPosition(*p, -2.1f * sh, -2.1f * ch, 0.0f);
    EXPECT_NEAR(p->velocity.x, -0.1f * sh, 1e-6f);
    EXPECT_FLOAT_EQ(p->heading, h);
    EXPECT_FLOAT_EQ(p->pitch, 64.0f);
  }
  EXPECT_EQ(n, 5);
}

TEST(EmissionShapes, TheTopFaceOfABoxStartsParticlesOnItAndSendsThemUp) {
  BoundSystem s(FromFixture("box"));
  s.system.Update(true);
  Draws main = FirstEmitterDraws();
  int n = 0;
  for (const CParticle* p = s.First(); p; p = p->next, ++n) {
    SCOPED_TRACE("particle " + std::to_string(n));
    main.Skip(kParticleSlotDraws + 1);  // and the face draw
    const float u1 = static_cast<float>(main.Next()) * K;
    const float u2 = static_cast<float>(main.Next()) * K;
    ExpectPosition(*p, u1 - 0.5f, u2 - 0.5f, 1.1f);
  }
  EXPECT_EQ(n, 5);
  // Face 0 owns the whole draw range, so any face draw picks the top.
  EXPECT_EQ(s.system.emitters[0].faceWeights[0], 32767);
}

TEST(EmissionShapes, ARectangleSpreadsParticlesOverItsArea) {
  BoundSystem s(FromFixture("rectangle"));
  s.system.Update(true);
  Draws main = FirstEmitterDraws();
  int n = 0;
  for (const CParticle* p = s.First(); p; p = p->next, ++n) {
    SCOPED_TRACE("particle " + std::to_string(n));
    main.Skip(kParticleSlotDraws);
    const float x = (static_cast<float>(main.Next()) * K - 0.5f) * 4.0f;
    const float y = (static_cast<float>(main.Next()) * K - 0.5f) * 2.0f;
    ExpectPosition(*p, x, y, 0.1f);
  }
  EXPECT_EQ(n, 5);
}

TEST(EmissionShapes, APointEmitsWhereTheEmitterStandsAndWorldParticlesStayBehind) {
  BoundSystem s(FromFixture("point"));
  // Spawns fall in updates 1 and 6. The first particle has moved six steps of 0.1 from height 0;
  // the second started at the emitter's new height of 1 and has moved one step, giving 1.1.
  for (int i = 0; i < 6; ++i) s.system.Update(true);
  // One particle a cycle of five steps; the emitter climbed one unit meanwhile.
  ASSERT_EQ(s.system.LiveParticles(), 2);
  const CParticle& first = *s.First();
  const CParticle& second = *first.next;
  ExpectPosition(first, 0, 0, 0.6f);
  ExpectPosition(second, 0, 0, 1.1f);
}

TEST(EmissionShapes, SectorPitchRangesAndHeadingWrap) {
  // Builds a sector that emits 60 particles in one step at 30 / 30 = 1 unit a step. params become
  // child elements, extra becomes attributes of the emitter tag.
  auto sector = [](const std::string& params, const std::string& extra = "") {
    return FromSource(
        "<effect><emitter cycleSteps='1' shape='0' shapeValues='1 0 0 0 0 0 0 0' "
        "motionFlags='8' " +
        extra +
        ">"
        "<param name='emissionRate' base='60' noVariation='1'/>"
        "<param name='lifeScale' base='1' noVariation='1'/>"
        "<param name='speedScale' base='1' noVariation='1'/>"
        "<param name='sizeScale' base='1' noVariation='1'/>" +
        params +
        "</emitter><particle lifeSteps='5' space='1' speed='30' particleFlags='16'/>"
        "<entry emiterIndex='0' particleIndex='0'/></effect>");
  };
  {
    SCOPED_TRACE("headings 100..200 turned by a half and wrapped at 256");
    BoundSystem s(
        sector("<param name='headingMin' base='100'/><param name='headingMax' base='200'/>"));
    s.system.Update(true);
    bool wrapped = false;
    for (const CParticle* p = s.First(); p; p = p->next) {
      // 100 becomes 228 and stays, 150 becomes 278 and wraps to 22, 200 ends at 72; nothing may
      // land between 72 and 228.
      EXPECT_TRUE(p->heading >= 228.0f || p->heading <= 72.0f) << p->heading;
      wrapped = wrapped || p->heading <= 72.0f;
    }
    EXPECT_TRUE(wrapped);
  }
  {
    SCOPED_TRACE("the whole sphere: a random sign");
    BoundSystem s(sector("<param name='pitchMin' base='-64'/><param name='pitchMax' base='64'/>"));
    s.system.Update(true);
    int up = 0, down = 0;
    for (const CParticle* p = s.First(); p; p = p->next) {
      const float z = p->velocity.z;  // the speed is one unit a step
      EXPECT_LE(std::fabs(z), 1.0f + 1e-5f);
      (z > 0 ? up : down)++;
    }
    EXPECT_GT(up, 10);
    EXPECT_GT(down, 10);
  }
  {
    SCOPED_TRACE("the upper hemisphere, with a draw that scales past 1");
    // This seed makes the third particle's pitch draw 32767, whose scaled value lies above 1.
    BoundSystem s(
        sector("<param name='headingMin' base='0' noVariation='1'/>"
               "<param name='headingMax' base='256' noVariation='1'/>"
               "<param name='pitchMin' base='0' noVariation='1'/>"
               "<param name='pitchMax' base='64' noVariation='1'/>",
               "fixedSeed='1' seed='8618'"));
    s.system.Update(true);
    // The list runs in spawn order, so this is the particle with that draw. Taken as a sine,
    // 1.00003 would make the square root of 1 - z * z NaN unless it is limited first.
    const CParticle* third = s.First()->next->next;
    EXPECT_NEAR(third->velocity.z, 1.0f, 1e-5f);  // straight up, not NaN
    for (const CParticle* p = s.First(); p; p = p->next) EXPECT_GE(p->velocity.z, 0.0f);
  }
}

TEST(EmissionShapes, BoxSizesStretchTheSectorUnlessTheRadiusRunsAlongTheDirection) {
  // Returns the particle's start as a copy, because the system dies with the lambda. The particle
  // is static, so the Update leaves it where it began, and BoundSystem's generator reset gives
  // each call the same draws, which makes the three positions comparable.
  auto first_start = [](const char* motion_flags, const char* size_x) {
    BoundSystem s(FromSource(
        std::string("<effect><emitter cycleSteps='1' shape='0' shapeValues='2 0 0 0 0 0 0 0' "
                    "motionFlags='") +
        motion_flags +
        "'><param name='emissionRate' base='1' noVariation='1'/>"
        "<param name='lifeScale' base='1' noVariation='1'/>"
        "<param name='headingMax' base='256' noVariation='1'/>"
        "<param name='pitchMin' base='-32' noVariation='1'/>"
        "<param name='boxSizeX' base='" +
        size_x +
        "' noVariation='1'/>"
        "<param name='boxSizeY' base='1' noVariation='1'/>"
        "<param name='boxSizeZ' base='1' noVariation='1'/></emitter>"
        "<particle lifeSteps='5' space='1' isStatic='1'/>"
        "<entry emiterIndex='0' particleIndex='0'/></effect>"));
    s.system.Update(true);
    return s.First()->position;
  };
  const Math::Vec3 along = first_start("8", "1");
  EXPECT_NEAR(Math::Length(along), 2.0f, 1e-5f);
  const Math::Vec3 unit_box = first_start("0", "1");
  EXPECT_NEAR(unit_box.x, along.x, 1e-6f);
  EXPECT_NEAR(unit_box.z, along.z, 1e-6f);
  const Math::Vec3 stretched = first_start("0", "2");
  EXPECT_NEAR(stretched.x, 2 * along.x, 1e-5f);
  EXPECT_NEAR(stretched.y, along.y, 1e-5f);
}

TEST(EmissionShapes, APointListPlacesParticlesOnItsPixelsWithTheirColours) {
  auto definition = FromSource(
      "<effect><emitter cycleSteps='1' shape='2' options='0 1 0 0 0 0 0 0 0 0 0'>"
      "<param name='emissionRate' base='20' noVariation='1'/>"
      "<param name='lifeScale' base='1' noVariation='1'/>"
      "<param name='boxSizeX' base='4' noVariation='1'/>"
      "<param name='boxSizeY' base='2' noVariation='1'/></emitter>"
      "<particle lifeSteps='5' space='2' isStatic='1'/>"
      "<entry emiterIndex='0' particleIndex='0'/></effect>");
  // A 2 x 2 bitmap with two lit pixels: (1, 0) red and (0, 1) green.
  const uint32_t pixels[4] = {0, 0xffff0000u, 0xff00ff00u, 0};
  Particles::BitmapPointList list;
  Particles::BuildBitmapPointList(list, pixels, 2, 2, false, true);
  ASSERT_EQ(list.points.Count(), 2);
  // The list lives on the stack and must not be freed by a release; the test's own reference keeps
  // the count above 0 if the record drops its one.
  list.refCount = 2;  // held here and by the record
  definition->emiterParams[0]->pointList = &list;
  {
    BoundSystem s(std::move(definition));
    s.system.Update(true);
    for (const CParticle* p = s.First(); p; p = p->next) {
      if (p->tint == 0xffff0000u) {
        // x = 1 * 4 / 2 - 2 = 0 and y = 1 - 0 = 1. The green pixel gives x = 0 - 2 = -2 and y = 1
        // - 1 = 0, so a position is the pixel's upper left corner, not its centre.
        ExpectPosition(*p, 0.0f, 1.0f, 0.0f);  // column 1 of 2 over 4 wide, row 0 at the top
      } else {
        EXPECT_EQ(p->tint, 0xff00ff00u);
        ExpectPosition(*p, -2.0f, 0.0f, 0.0f);
      }
    }
    // The emitters go first, while list and definition still exist; then the pointer is cleared so
    // that destroying the definition does not reach the stack object.
    s.system.emitters.clear();
    s.definition->emiterParams[0]->pointList = nullptr;
  }
}

TEST(EmissionShapes, ABoxWithoutFacesEmitsNothing) {
  BoundSystem s(
      FromSource("<effect><emitter cycleSteps='1' shape='1' faceMask='0'>"
                 "<param name='emissionRate' base='5' noVariation='1'/>"
                 "<param name='lifeScale' base='1' noVariation='1'/></emitter>"
                 "<particle lifeSteps='5'/><entry emiterIndex='0' particleIndex='0'/></effect>"));
  s.system.Update(true);
  EXPECT_EQ(s.system.LiveParticles(), 0);
  // Asking directly shows that the spawn itself refuses, not just the emission schedule.
  EXPECT_FALSE(s.system.SpawnParticle(s.system.emitters[0]));
}

TEST(EmissionLife, TheLifeScaleRecomputesTheLifeUnlessItIsOne) {
  // The record gives both 0.1 seconds and 20 steps. Scale 1 keeps the 20 steps; scale 2 recomputes
  // from the seconds, 0.1 * 2 * 30 = 6; scale 0.01 gives 0.03 of a step.
  struct Case {
    const char* scale;
    int32_t life;
  } cases[] = {{"1", 20}, {"2", 6}, {"0.01", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    BoundSystem s(
        FromSource(std::string("<effect><emitter cycleSteps='1' shape='3'>"
                               "<param name='emissionRate' base='1' noVariation='1'/>"
                               "<param name='lifeScale' base='") +
                   c.scale +
                   "' noVariation='1'/></emitter><particle lifeSeconds='0.1' lifeSteps='20'/>"
                   "<entry emiterIndex='0' particleIndex='0'/></effect>"));
    s.system.Update(true);
    if (c.life == 0) {
      EXPECT_EQ(s.First(), nullptr);  // below one step: no particle
    } else {
      ASSERT_NE(s.First(), nullptr);
      EXPECT_EQ(s.First()->life, c.life);
    }
  }
}

// The weights are running sums over faces 0 to 5 on the draw range, and bit i of the mask admits
// face i. Shares are cut to whole numbers before they are added: for the cube 32767 / 6 gives
// 5461, so face 4 ends at 5 * 5461 = 27305. The last entry is 32767 even for an empty mask, so it
// does not tell whether a face was admitted.
TEST(FaceWeights, ByAreaOrByEdgeForFlatBoxes) {
  struct Case {
    const char* what;
    float sx, sy, sz;
    int32_t mask;
    std::vector<int32_t> weights;
  } cases[] = {
      {"a cube, all faces", 1, 1, 1, 0x3f, {5461, 10922, 16383, 21844, 27305, 32767}},
      {"top only", 1, 1, 1, 0x01, {32767, 32767, 32767, 32767, 32767, 32767}},
      {"flat: top and bottom half and half",
       2,
       3,
       0,
       0x3f,
       {16383, 32767, 32767, 32767, 32767, 32767}},
      {"flat: the sides by their edges", 1, 3, 0, 0x3c, {0, 0, 4095, 16382, 20477, 32767}},
      {"no width: faces 3 and 5", 0, 1, 1, 0x28, {0, 0, 0, 16383, 16383, 32767}},
      {"no faces", 1, 1, 1, 0, {0, 0, 0, 0, 0, 32767}},
  };
  // The flat box of 1 by 3 has a perimeter of 8: an edge of 1 gets 32767 / 8 = 4095, an edge of 3
  // gets 12287, and the sums run 4095, 16382, 20477.
  for (const Case& c : cases) {
    int32_t weights[6];
    Particles::BuildFaceWeights(weights, c.sx, c.sy, c.sz, c.mask);
    EXPECT_EQ(std::vector<int32_t>(weights, weights + 6), c.weights) << c.what;
  }
}

// --- One particle's step ------------------------------------------------------------------------

class ParticleStep : public ::testing::Test {
 protected:
  void SetUp() override {
    emitter_.particle = &params_;
    // With this flag the speed does not come from the life curve. A curve without samples
    // evaluates to 0, so a test that clears the flag must fill kSpeedOverLife.
    params_.particleFlags = Particles::ParticleFlag::kNoSpeedCurve;
  }
  // Resets the one shared particle, so references from earlier calls name the same object. Its
  // first UpdateParticle brings it to age 0.
  CParticle& Fresh(int32_t life) {
    particle_ = CParticle{};
    particle_.life = life;
    return particle_;
  }
  void Textures(int count) { params_.textures.resize(static_cast<size_t>(count)); }
  // The frames after each of count steps.
  std::vector<int32_t> Frames(int count) {
    std::vector<int32_t> frames;
    for (int i = 0; i < count; ++i) {
      emitter_.UpdateParticle(particle_);
      frames.push_back(particle_.frame);
    }
    return frames;
  }

  Particles::CParticleParams params_;
  CEmitter emitter_;
  CParticle particle_;
};

// The steps run at ages 0 and 1 and the third would pass the life, so a life of n gives n + 1
// steps.
TEST_F(ParticleStep, ALifeOfOneTakesPartInTwoSteps) {
  CParticle& p = Fresh(1);
  EXPECT_TRUE(emitter_.UpdateParticle(p));
  EXPECT_TRUE(emitter_.UpdateParticle(p));
  EXPECT_EQ(p.age, 1);
  EXPECT_FALSE(emitter_.UpdateParticle(p));
}

TEST_F(ParticleStep, GravityIsAClosedFormOfTheAge) {
  params_.gravity = 9;
  CParticle& p = Fresh(10);
  std::vector<float> heights;
  // The fall is g * t * t / 2, with t the age in seconds, and speedScale holds the fall reached so
  // far. Four steps end at age 3: t = 0.1 and the fall is 9 * 0.01 / 2 = 0.045. At age 2 it was
  // 0.02, hence the last difference of 0.025.
  for (int i = 0; i < 4; ++i) {
    emitter_.UpdateParticle(p);
    heights.push_back(p.position.z);
  }
  EXPECT_EQ(heights[0], 0.0f);  // no fall at age 0
  EXPECT_NEAR(p.speedScale, -0.045f, 1e-6f);
  EXPECT_NEAR(heights[3] - heights[2], -0.025f, 1e-6f);

  // A speed factor of 2: twice the path and four times the fall.
  params_.particleFlags = 0;
  params_.curves[2 * Particles::ParticleParam::kSpeedOverLife].constant = 1;
  params_.curves[2 * Particles::ParticleParam::kSpeedOverLife].value = 2;
  CParticle& q = Fresh(10);
  q.velocity = {0.5f, 0, 0};
  // Four steps of 0.5 * 2 give x = 4; the factor enters the fall squared, 0.045 * 4 = 0.18.
  for (int i = 0; i < 4; ++i) emitter_.UpdateParticle(q);
  EXPECT_NEAR(q.position.x, 4.0f, 1e-5f);
  EXPECT_NEAR(q.speedScale, -0.18f, 1e-6f);
}

TEST_F(ParticleStep, JitterShakesSidewaysWithinASixtiethOfItsStrength) {
  // 6 / 60 allows 0.1 a step. The life of 200 outlasts the 150 steps, so no step meets an expired
  // particle.
  params_.jitter = 6;
  emitter_.random.state = 12345;
  CParticle& p = Fresh(200);
  for (int i = 0; i < 150; ++i) {
    const Math::Vec3 before = p.position;
    emitter_.UpdateParticle(p);
    EXPECT_LE(std::fabs(p.position.x - before.x), 0.1f + 1e-5f);
    EXPECT_LE(std::fabs(p.position.y - before.y), 0.1f + 1e-5f);
    EXPECT_EQ(p.position.z, before.z);
  }
}

TEST_F(ParticleStep, TheGroundTestOfWorldParticlesRunsEveryFourthAge) {
  params_.space = 1;
  params_.groundTest = 1;
  struct Case {
    const char* what;
    Math::Vec3 at;
    int32_t age_before;
    bool survives;
  } cases[] = {
      {"on the ground at age 4", {1, 1, 0}, 3, false},      {"above it", {1, 1, 0.5f}, 3, true},
      {"x of -0.5 truncates to 0", {-0.5f, 1, 1}, 3, true}, {"x of -1", {-1, 1, 1}, 3, false},
      {"not tested at age 5", {-1, 1, -1}, 4, true},
  };
  // The age rises before the test, so 3 is tested as 4 and 4 passes as 5. At x = -1 the particle
  // dies even at height 1, while -0.5 counts as 0 and is judged by its height.
  for (const Case& c : cases) {
    CParticle& p = Fresh(20);
    p.position = c.at;
    p.age = c.age_before;
    EXPECT_EQ(emitter_.UpdateParticle(p), c.survives) << c.what;
  }
}

TEST_F(ParticleStep, HeadingAndPitchFollowTheVelocity) {
  params_.headingFromVelocity = 1;
  params_.pitchFromVelocity = 1;
  CParticle& p = Fresh(10);
  p.velocity = {-3, 0, -3};
  emitter_.UpdateParticle(p);
  // Angles are kept non-negative: a quarter turn back is -64 + 256 = 192, and 45 degrees down is
  // -32 + 256 = 224.
  EXPECT_EQ(p.heading, 192.0f);
  EXPECT_EQ(p.pitch, 224.0f);  // 45 degrees down
}

TEST_F(ParticleStep, TimedFramesAdvanceByTheirRate) {
  Textures(1);
  params_.animMode = 1;
  params_.firstFrame = 0;
  params_.lastFrame = 200;
  params_.framesPerSecond = 30;
  CParticle& p = Fresh(100);
  emitter_.InitParticleFrame(p);
  // The rate is in thousandths of a frame a step, and the remainder is carried: ages 1 to 4 reach
  // 999, 1998, 2997 and 3996, so frame 1 comes at age 2, not 1.
  EXPECT_EQ(p.frameRate, 999);
  EXPECT_EQ(Frames(5), (std::vector<int32_t>{0, 0, 1, 2, 3}));
  params_.framesPerSecond = 15;
  Fresh(100);
  emitter_.InitParticleFrame(particle_);
  EXPECT_EQ(Frames(7), (std::vector<int32_t>{0, 0, 0, 1, 1, 2, 2}));
}

TEST_F(ParticleStep, PingPongTurnsAndLoopsWrap) {
  Textures(1);
  params_.animMode = 1;
  params_.firstFrame = 2;
  params_.lastFrame = 5;
  params_.framesPerSecond = 30.0f * 1.001f;  // one whole frame a step
  for (bool ping_pong : {true, false}) {
    params_.pingPong = ping_pong;
    CParticle& p = Fresh(100);
    emitter_.InitParticleFrame(p);
    // Starts on the last frame with the age past 0, because the step at age 0 does not advance.
    // The sign of frameCount is the direction, so the turn makes it negative.
    p.frame = 5;
    p.age = 1;
    EXPECT_EQ(Frames(1), (std::vector<int32_t>{ping_pong ? 4 : 2}));
    EXPECT_EQ(p.frameCount < 0, ping_pong);
  }
}

TEST_F(ParticleStep, ADescendingRangeLoopsDownward) {
  Textures(1);
  params_.animMode = 1;
  params_.firstFrame = 10;
  params_.lastFrame = 5;
  params_.framesPerSecond = 30.0f * 1.001f;
  CParticle& p = Fresh(100);
  emitter_.InitParticleFrame(p);
  // Both ends count, so 10 down to 5 is six frames; the minus sign marks the downward run.
  EXPECT_EQ(p.frameCount, -6);
  emitter_.UpdateParticle(p);  // age 0: no advance
  EXPECT_EQ(p.frame, 10);
  EXPECT_EQ(Frames(7), (std::vector<int32_t>{9, 8, 7, 6, 5, 10, 9}));
}

TEST_F(ParticleStep, FramesSpreadOverTheLife) {
  Textures(4);
  CParticle& p = Fresh(8);
  emitter_.InitParticleFrame(p);
  EXPECT_EQ(p.frameCount, 4);
  // The frame is age * 4 / 8 rounded down. Age 8 would give 4, one past the last texture, so it is
  // held at 3.
  EXPECT_EQ(Frames(9), (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3, 3}));
}

}  // namespace
