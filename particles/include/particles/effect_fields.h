#pragma once
// The fields of the effect file's records in file order, once, for everything that walks them:
// the reader, the effect compiler's source parser and writer, and the tests. A visitor V offers
//
//   bool Stored(int32_t revision)     whether fields that first appear at this revision are
//                                     stored in the file being walked
//   void Implied(name, holds, set)    a field not stored at this revision: readers call set()
//                                     to give it its implied value; writers refuse a value
//                                     that does not hold
//   void Text(name, CSString&)        void TextArray(name, std::vector<CSString>&)
//   void Int(name, int32_t&)          void Float(name, float&)          void Bool(name, uint8_t&)
//   void Ints / Floats / Bools(name, T* values, int32_t count)
//   void DroppedTextArray(name, std::vector<CSString>&)   stored, but readers drop it
//   void Parameters(const ParameterTable&, CSNamedKeyArray* keys, CSCurve* curves,
//                   uint8_t* no_variation)  the key arrays, then the curves, then the
//                                           no-variation flags of a record's parameters

#include <cstdint>

#include "particles/effect_records.h"

namespace Particles {

template <class V>
void VisitSettingsFields(EffectSettings& s, V& v) {
  if (v.Stored(4)) {
    v.Bool("extendedFlag", s.extendedFlag);
  } else {
    v.Implied("extendedFlag", s.extendedFlag == 0, [&] { s.extendedFlag = 0; });
  }
  v.Bool("scaleFlag", s.scaleFlag);
  v.Ints("intPair", s.intPair, 2);
  v.Floats("floatPair", s.floatPair, 2);
  v.Int("intValue", s.intValue);
  v.Floats("vectorA", s.vectorA, 3);
  v.Bool("flagA", s.flagA);
  v.Floats("vectorB", s.vectorB, 3);
  v.Bools("flagsB", s.flagsB, 3);
  v.Parameters(kSettingsParameters, s.keyArrays, s.curves, s.noVariation);
  v.Int("endValue", s.endValue);
}

// The values that revisions before 3 imply for the fields they store as one flag and one float.
inline constexpr float kLegacyAuxValues[6] = {0.0f, 1.0f, 45.0f, 0.0f, 200.0f, 100.0f};
inline constexpr int32_t kLegacyEmitFlags = 16;

template <class V>
void VisitEmitterFields(CEmitterParams& r, V& v) {
  v.Text("name", r.name);
  v.Text("secondName", r.secondName);
  v.Float("cycleSeconds", r.cycleSeconds);
  if (v.Stored(5)) {
    v.Int("cycleSteps", r.cycleSteps);
  } else {
    const int32_t steps = StepsFromSeconds(r.cycleSeconds);
    v.Implied("cycleSteps", r.cycleSteps == steps, [&] { r.cycleSteps = steps; });
  }
  v.Int("coordMode", r.coordMode);
  v.TextArray("positionNames", r.positionNames);
  v.Int("shape", r.shape);
  v.Floats("shapeValues", r.shapeValues, 8);
  v.Int("faceMask", r.faceMask);
  v.Floats("shapeExtra", r.shapeExtra, 2);
  v.Text("bitmapName", r.bitmapName);
  v.Bools("options", r.options, EmitterOption::kCount);
  if (v.Stored(3)) {
    v.Int("emitFlags", r.emitFlags);
    v.Floats("auxValues", r.auxValues, 6);
    v.Text("thirdName", r.thirdName);
  } else {
    // One flag (the emit flags 16 or 0) and one float (the first aux value) stand for them.
    bool legacy =
        (r.emitFlags == 0 || r.emitFlags == kLegacyEmitFlags) && r.thirdName.Length() == 0;
    for (int i = 1; i < 6; ++i) legacy = legacy && r.auxValues[i] == kLegacyAuxValues[i];
    v.Implied("emitFlags", legacy, [] {});
    uint8_t flag = r.emitFlags != 0;
    float first = r.auxValues[0];
    v.Bool("legacyEmitFlag", flag);
    v.Float("legacyAuxValue", first);
    v.Implied("auxValues", true, [&] {
      r.emitFlags = flag ? kLegacyEmitFlags : 0;
      for (int i = 0; i < 6; ++i) r.auxValues[i] = kLegacyAuxValues[i];
      r.auxValues[0] = first;
      r.thirdName.Assign(0, nullptr);
    });
  }
  v.Floats("auxValues2", r.auxValues2, 3);
  v.Bool("auxFlag", r.auxFlag);
  v.Float("motionSpeed", r.motionSpeed);
  v.Floats("auxValues3", r.auxValues3, 3);
  v.Bool("auxFlag2", r.auxFlag2);
  v.Floats("auxValues4", r.auxValues4, 5);
  v.Bool("beamFollowsEmitter", r.beamFollowsEmitter);
  v.Bool("liftFlag", r.liftFlag);
  v.Bool("fixedSeed", r.fixedSeed);
  v.Int("seed", r.seed);
  v.Float("proximityValue", r.proximityValue);
  v.Float("proximitySeconds", r.proximitySeconds);
  v.Bools("perAxisRandom", r.perAxisRandom, 5);
  v.Parameters(kEmitterParameters, r.keyArrays, r.curves, r.noVariation);
  v.Int("motionFlags", r.motionFlags);
}

template <class V>
void VisitParticleFields(CParticleParams& r, V& v) {
  v.Text("name", r.name);
  v.Text("secondName", r.secondName);
  v.Float("lifeSeconds", r.lifeSeconds);
  if (v.Stored(5)) {
    v.Int("lifeSteps", r.lifeSteps);
  } else {
    const int32_t steps = StepsFromSeconds(r.lifeSeconds);
    v.Implied("lifeSteps", r.lifeSteps == steps, [&] { r.lifeSteps = steps; });
  }
  v.Int("space", r.space);
  v.Int("renderType", r.renderType);
  v.Text("modelName", r.modelName);
  v.Float("widthFactor", r.widthFactor);
  v.Float("heightFactor", r.heightFactor);
  v.Float("depthOffset", r.depthOffset);
  v.Float("pivotX", r.pivotX);
  v.Float("pivotY", r.pivotY);
  v.Bool("pivotInSizeUnits", r.pivotInSizeUnits);
  v.Float("trailWidth", r.trailWidth);
  v.Float("frameSpan", r.frameSpan);
  v.Int("trailMode", r.trailMode);
  v.TextArray("textureNames", r.textureNames);
  v.DroppedTextArray("unusedNames", r.unusedNames);
  v.Int("uvMode", r.uvMode);
  v.Int("auxInt", r.auxInt);
  v.Int("frameColumns", r.frameColumns);
  v.Int("frameRows", r.frameRows);
  v.Int("firstFrame", r.firstFrame);
  v.Int("lastFrame", r.lastFrame);
  v.Int("animMode", r.animMode);
  v.Bool("randomStartFrame", r.randomStartFrame);
  v.Bool("pingPong", r.pingPong);
  v.Floats("uvRect", r.uvRect, 4);
  v.Bool("alphaBlend", r.alphaBlend);
  v.Float("auxFloat", r.auxFloat);
  v.Bool("auxFlag", r.auxFlag);
  v.Bool("colourUnmodulated", r.colourUnmodulated);
  v.Float("framesPerSecond", r.framesPerSecond);
  v.Bool("flipU", r.flipU);
  v.Bool("flipV", r.flipV);
  v.Int("uvRotation", r.uvRotation);
  v.Int("spreadMode", r.spreadMode);
  v.Bools("perAxisRandom", r.perAxisRandom, 3);
  v.Int("isStatic", r.isStatic);
  v.Float("gravity", r.gravity);
  v.Float("speed", r.speed);
  v.Float("jitter", r.jitter);
  v.Floats("extraVelocity", r.extraVelocity, 3);
  v.Float("windFactor", r.windFactor);
  v.Bool("headingFromVelocity", r.headingFromVelocity);
  v.Bool("pitchFromVelocity", r.pitchFromVelocity);
  v.Bool("useRollCurve", r.useRollCurve);
  v.Bool("groundTest", r.groundTest);
  v.Bool("onGround", r.onGround);
  v.Bool("sunk", r.sunk);
  v.Floats("auxValues", r.auxValues, 3);
  v.Bool("auxFlag2", r.auxFlag2);
  v.Floats("auxValues2", r.auxValues2, 3);
  v.Bool("auxFlag3", r.auxFlag3);
  v.Floats("auxValues3", r.auxValues3, 3);
  v.Bool("auxFlag4", r.auxFlag4);
  v.Parameters(kParticleParameters, r.keyArrays, r.curves, r.noVariation);
  v.Int("particleFlags", r.particleFlags);
  v.Int("sortLayer", r.sortLayer);
  v.Bool("endFlag1", r.endFlag1);
  v.Bool("endFlag2", r.endFlag2);
}

template <class V>
void VisitEntryFields(CParticleEmitterParams& r, V& v) {
  v.Text("name", r.name);
  v.Text("secondName", r.secondName);
  v.Text("thirdName", r.thirdName);
  v.Text("fourthName", r.fourthName);
  v.Int("emiterIndex", r.emiterIndex);
  v.Int("particleIndex", r.particleIndex);
  v.Float("startDelay", r.startDelay);
  v.Int("repeatMode", r.repeatMode);
  v.Int("repeatCount", r.repeatCount);
  v.Float("cycleDelay", r.cycleDelay);
  v.Bool("randomStart", r.randomStart);
  v.Bool("freeze", r.freeze);
  v.Bool("imageCarrier", r.imageCarrier);
  v.Bool("excluded", r.excluded);
  v.Bool("holdFlag", r.holdFlag);
  v.Bool("entryFlagB", r.entryFlagB);
  v.Bool("emitsEmitters", r.emitsEmitters);
  v.TextArray("childNames", r.childNames);
  v.Bool("childOnly", r.childOnly);
  v.Bool("entryFlagC", r.entryFlagC);
}

}  // namespace Particles
