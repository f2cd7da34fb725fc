/*
 * Tests how effect records turn into values: curves read over a life or by step, random variation,
 * seconds turned into steps, and the texture coordinates of a frame. The cases dwell on the edges,
 * such as ages outside the life, empty curves, the largest draw, NaN and a grid of zero size. The
 * coordinate tests share one record and one particle and change them between calls, so a setting
 * stays in force until it is reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "particles/effect_records.h"
#include "particles/emitter_runtime.h"

namespace {

using Particles::CSCurve;

CSCurve Curve(std::initializer_list<float> samples) {
  CSCurve curve;
  for (float s : samples) curve.samples.Append(s);
  return curve;
}

TEST(CurveEvaluate, SpreadsTheSamplesOverTheLife) {
  const CSCurve eleven = Curve({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  for (int t = 0; t <= 10; ++t) EXPECT_EQ(eleven.Evaluate(t, 10), static_cast<float>(t));

  // The position among the samples is age * (count - 1) / life, with a blend between neighbours:
  // age 2 of 8 gives 0.5, halfway from 0 to 10, so 5. Ages outside the life take the nearest end,
  // and a life of 0 must not reach the division.
  const CSCurve three = Curve({0, 10, 20});
  struct Case {
    int32_t age, life;
    float value;
  } cases[] = {
      {0, 8, 0},  {2, 8, 5},  {4, 8, 10}, {6, 8, 15}, {8, 8, 20},
      {9, 8, 20}, {-3, 8, 0}, {0, 0, 20},  // a life of 0: at or past its end from the start
  };
  for (const Case& c : cases)
    EXPECT_EQ(three.Evaluate(c.age, c.life), c.value) << c.age << " of " << c.life;

  CSCurve constant = Curve({1, 2, 3});
  constant.constant = 1;
  constant.value = 42;
  EXPECT_EQ(constant.Evaluate(1, 2), 42.0f);
  EXPECT_EQ(constant.Sample(1), 42.0f);
  EXPECT_EQ(CSCurve{}.Evaluate(3, 10), 0.0f);  // no samples: no value, read as 0
}

TEST(CurveSample, ReadsEmitterCurvesByStepAndHoldsTheLastSample) {
  const CSCurve curve = Curve({4, 5, 6});
  EXPECT_EQ(curve.Sample(0), 4.0f);
  EXPECT_EQ(curve.Sample(2), 6.0f);
  EXPECT_EQ(curve.Sample(9), 6.0f);
  EXPECT_EQ(curve.Sample(-1), 4.0f);
  EXPECT_EQ(CSCurve{}.Sample(0), 0.0f);
}

TEST(RandomisedValue, BasePlusScaledVariationInSinglePrecision) {
  EXPECT_EQ(Particles::RandomisedValue(1, 2, 32766, false), 3.0f);
  // The variation is scaled by draw / 32766, so the largest draw overshoots base plus variation: 1
  // + 2 * 32767 / 32766 = 3.000061.
  EXPECT_FLOAT_EQ(Particles::RandomisedValue(1, 2, 32767, false), 3.000061f);
  EXPECT_GT(Particles::RandomisedValue(1, 2, 32767, false), 3.0f);
  EXPECT_EQ(Particles::RandomisedValue(1, 2, 0, false), 1.0f);
  EXPECT_EQ(Particles::RandomisedValue(1, 2, 32766, true), 1.0f);
}

// Only a fraction above one half adds a step. -0.06 seconds is -1.8 steps and is cut to -1, not
// rounded to -2; a value too large for the type stops at its maximum.
TEST(StepsFromSeconds, RoundsAboveOneHalfOnly) {
  struct Case {
    float seconds;
    int32_t steps;
  } cases[] = {
      {0.05f, 1},  // 1.5 exactly: rounds down
      {0.06f, 2},  // 1.8
      {1.0f, 30}, {0.0f, 0}, {-0.06f, -1}, {1e30f, INT32_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Particles::StepsFromSeconds(c.seconds), c.steps) << c.seconds;
  EXPECT_EQ(Particles::StepsFromSeconds(std::nanf("")), 0);
}

class FrameCoordinates : public ::testing::Test {
 protected:
  Particles::FrameUV Uv() { return Particles::ParticleFrameUV(params_, particle_, nullptr); }
  void ExpectCorner(const Particles::FrameUV& uv, int corner, float u, float v) {
    EXPECT_FLOAT_EQ(uv.u[corner], u) << "corner " << corner;
    EXPECT_FLOAT_EQ(uv.v[corner], v) << "corner " << corner;
  }

  Particles::CParticleParams params_;
  Particles::CParticle particle_;
};

TEST_F(FrameCoordinates, AGridFrameByColumnAndRow) {
  params_.frameColumns = 4;
  params_.frameRows = 2;
  params_.frameSpan = 1;
  params_.renderType = 1;
  particle_.frame = 5;
  const Particles::FrameUV uv = Uv();
  // Frame 5 of 4 columns is column 1, row 1, so u runs from 0.25 to 0.5 and v from 0.5 to 1.
  // Corners 0 and 1 share the left u, corners 0 and 2 the upper v.
  ExpectCorner(uv, 0, 0.25f, 0.5f);
  ExpectCorner(uv, 1, 0.25f, 1.0f);
  ExpectCorner(uv, 2, 0.5f, 0.5f);
  ExpectCorner(uv, 3, 0.5f, 1.0f);
  EXPECT_EQ(uv.texture, nullptr);  // no textures: none handed on

  params_.uvRotation = 2;  // half a turn: c0 gets (ub, vb)
  ExpectCorner(Uv(), 0, 0.5f, 1.0f);
  ExpectCorner(Uv(), 3, 0.25f, 0.5f);
  params_.uvRotation = 1;
  ExpectCorner(Uv(), 0, 0.25f, 1.0f);  // old c1
  ExpectCorner(Uv(), 2, 0.25f, 0.5f);  // old c0
  params_.uvRotation = 0;
  params_.flipU = 1;
  params_.flipV = 1;
  ExpectCorner(Uv(), 0, 0.5f, 1.0f);
}

TEST_F(FrameCoordinates, TheFixedRectangleIgnoresTheGrid) {
  params_.uvMode = 1;
  params_.frameColumns = 4;
  params_.frameRows = 2;
  params_.frameSpan = 3;
  params_.uvRect[0] = 0.1f;
  params_.uvRect[1] = 0.2f;
  params_.uvRect[2] = 0.3f;
  params_.uvRect[3] = 0.4f;
  particle_.frame = 5;
  const Particles::FrameUV uv = Uv();
  ExpectCorner(uv, 0, 0.1f, 0.2f);
  ExpectCorner(uv, 3, 0.3f, 0.4f);
}

TEST_F(FrameCoordinates, BeamsAndTrailsScrollTheirRowsByIdAndLength) {
  params_.frameColumns = 1;
  params_.frameRows = 4;
  params_.frameSpan = 2;  // dv = 0.5
  particle_.frame = 1;
  particle_.id = 2;
  params_.renderType = 6;
  Particles::FrameUV uv = Uv();
  // Just the start drops its whole part; the end is start plus dv, so it may reach 1 or more.
  EXPECT_FLOAT_EQ(uv.v[0], 0.5f);  // (1 + 2) x 0.5 = 1.5 -> 0.5
  EXPECT_FLOAT_EQ(uv.v[1], 1.0f);

  params_.renderType = 5;  // a trail spans the particles that follow up to the stop
  Particles::CParticle second, third;
  particle_.next = &second;
  second.next = &third;
  // The stop itself is not counted: the particle and second make two spans of 0.5, and without a
  // stop third makes it three.
  uv = Particles::ParticleFrameUV(params_, particle_, &third);
  EXPECT_FLOAT_EQ(uv.v[1], 0.5f + 2 * 0.5f);
  uv = Uv();
  EXPECT_FLOAT_EQ(uv.v[1], 0.5f + 3 * 0.5f);
  // The fixture's particle outlives the locals it points to, so the link is cut before they go.
  particle_.next = nullptr;
}

TEST_F(FrameCoordinates, AGridWithoutColumnsOrRowsShowsOneWholeFrame) {
  // Zero columns and rows count as one each: the frame is a full texture wide and high, and frame
  // 3 lands on row 3, giving v from 3 to 4 without wrapping.
  particle_.frame = 3;
  const Particles::FrameUV uv = Uv();
  ExpectCorner(uv, 0, 0.0f, 3.0f);
  ExpectCorner(uv, 3, 1.0f, 4.0f);
}

}  // namespace
