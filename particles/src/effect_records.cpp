/*
 * Gives emitter and particle parameters their values. A parameter k has its base curve at 2k and
 * its variation curve at 2k + 1; the Value methods look both up, and RandomisedValue adds the
 * variation times a random number to the base. Emitter curves are read by step, one sample a step,
 * while particle curves are stretched over the particle's life. The conversion from seconds to
 * steps is here as well.
 */
#include "particles/effect_records.h"

#include <cmath>
#include <limits>

namespace Particles {

namespace {

const char* const kEmitterParameterNames[EmitterParam::kCount] = {
    "positionX",    "positionY",  "positionZ",      "angleX",    "angleY",      "angleZ",
    "emissionRate", "speedScale", "sizeScale",      "lifeScale", "lightAmount", "lightRed",
    "lightGreen",   "lightBlue",  "lightIntensity", "boxSizeX",  "boxSizeY",    "boxSizeZ",
    "headingMin",   "headingMax", "pitchMin",       "pitchMax"};
const int8_t kEmitterNoVariation[EmitterParam::kCount] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

const char* const kParticleParameterNames[ParticleParam::kCount] = {
    "offsetX",     "offsetY",    "offsetZ",     "width",   "height", "depthScale", "colourRed",
    "colourGreen", "colourBlue", "colourAlpha", "heading", "pitch",  "roll",       "speedOverLife"};
// Gives the flag index for each parameter: width, number 3, uses flag 11, and colourRed, number 6,
// uses flag 3.
const int8_t kParticleNoVariation[ParticleParam::kCount] = {0, 1, 2, 11, 12, 13, 3,
                                                            4, 5, 6, 8,  9,  10, 7};

const char* const kSettingsParameterNames[kSettingsParamCount] = {
    "setting0", "setting1", "setting2", "setting3", "setting4", "setting5"};
const int8_t kSettingsNoVariation[kSettingsParamCount] = {0, 1, 2, 3, 4, 5};

}  // namespace

const ParameterTable kEmitterParameters{EmitterParam::kCount, kEmitterParameterNames,
                                        kEmitterNoVariation};
const ParameterTable kParticleParameters{ParticleParam::kCount, kParticleParameterNames,
                                         kParticleNoVariation};
const ParameterTable kSettingsParameters{kSettingsParamCount, kSettingsParameterNames,
                                         kSettingsNoVariation};

int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  // As a float 2147483647 rounds up to 2 to the power 31, the first value that no longer fits;
  // casting it would be undefined.
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t StepsFromSeconds(float seconds) {
  const float x = seconds * 30.0f;
  const int32_t steps = TruncateToInt(x);
  if (steps == std::numeric_limits<int32_t>::max()) return steps;
  // An exact half goes down: 0.25 s is 7.5 and gives 7, 0.26 s is 7.8 and gives 8.
  return x - static_cast<float>(steps) > 0.5f ? steps + 1 : steps;
}

float RandomisedValue(float base, float variation, int32_t random, bool no_variation) {
  if (no_variation) return base;
  const float spread = variation * static_cast<float>(random);
  return spread * kRandomFactor + base;
}

float CSCurve::Evaluate(int32_t t, int32_t life) const {
  if (constant) return value;
  const int32_t count = samples.Count();
  if (count == 0) return 0.0f;
  const int32_t n = count - 1;
  // For t from 0 up this also catches a life of 0, before the division below.
  if (t >= life) return samples[n];
  if (t < 0) t = 0;
  if (life == n) return samples[t];
  // The samples spread evenly over the life: the product in integers, the division in floats.
  const float x = static_cast<float>(static_cast<int64_t>(t) * n) / static_cast<float>(life);
  // With 5 samples, a life of 8 and t = 3, x is 3 * 4 / 8 = 1.5: halfway between samples 1 and 2.
  const int32_t i = static_cast<int32_t>(x);
  const float f = x - static_cast<float>(i);
  // The test of i keeps i + 1 inside the samples if x rounds up to n.
  if (f == 0.0f || i >= n) return samples[i < n ? i : n];
  return samples[i] + (samples[i + 1] - samples[i]) * f;
}

float CSCurve::Sample(int32_t i) const {
  if (constant) return value;
  const int32_t count = samples.Count();
  if (count == 0) return 0.0f;
  if (i < 0) return samples[0];
  return i < count ? samples[i] : samples[count - 1];
}

CEmitterParams::~CEmitterParams() {
  if (pointList) pointList->Release();
}

float CEmitterParams::Value(int32_t k, int32_t step, int32_t random) const {
  return RandomisedValue(curves[2 * k].Sample(step), curves[2 * k + 1].Sample(step), random,
                         noVariation[k] != 0);
}

float CParticleParams::Value(int32_t k, int32_t age, int32_t life,
                             const int16_t* random_slots) const {
  // The random slot and the no-variation flag are each looked up through a table of their own.
  return RandomisedValue(curves[2 * k].Evaluate(age, life), curves[2 * k + 1].Evaluate(age, life),
                         random_slots[ParticleParam::kRandomSlot[k]],
                         noVariation[kParticleNoVariation[k]] != 0);
}

}  // namespace Particles
