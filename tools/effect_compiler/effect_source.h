#pragma once
// The effect compiler: an XML source per particle effect, compiled into the binary effect file
// the game reads (particles/effect_archive.h). Every field of the format can be set.
//
// <effect name="burst" revision="5" tag="0">   revision 0..65535 (default 5) and tag 0..65535
//                                               (the version word's first two bytes, default 0)
//   <settings scaleFlag="0" .../>               the settings block (optional)
//   <emitter name="main" cycleSeconds="1" shape="0" shapeValues="0.5 0 0 0 0 0 0 0" ...>
//     <positionNames value="left"/>             one element per entry of a text array
//     <param name="emissionRate" base="4" noVariation="1"/>
//   </emitter>
//   <particle name="spark" lifeSeconds="0.5" renderType="1" ...>
//     <textureNames value="particles/spark.dds"/>
//     <param name="colourAlpha" baseSamples="1 1 0.5 0"/>
//   </particle>
//   <entry name="main" emiterIndex="0" particleIndex="0" repeatMode="2"/>
//   <box min="-1 -1 0 0" max="1 1 2 0"/>        the definition's box (optional: -5 -5 0 0, 5 5 10
//   0)
// </effect>
//
// Attributes carry the record fields by their names in particles/effect_fields.h: numbers
// (integers also as 0x hex), 0/1 or true/false for flags, space-separated lists of exactly the
// field's length. A missing field is 0 or empty, except an entry's emiterIndex and particleIndex
// (-1), repeatCount (1) and entryFlagC (1), and cycleSteps and lifeSteps, which follow from the
// seconds. Records and entries keep the order of the source.
//
// <param> sets parameter k (by name, or index="k") of its record: curves 2k and 2k + 1 and the
// parameter's no-variation flag.
//   base="v"              the base curve is the constant v (flag set, unless baseConstant="0")
//   baseSamples="a b c"   the base curve's samples
//   baseConstant="0|1"    the constant flag, when it must differ from the above
//   baseKeyName="n"       baseKeys="k0 ... k4 ..."   the base's named key array (5 floats a key)
//   variation...          the same for the variation curve
//   noVariation="0|1"
// Settings parameters are named setting0 to setting5.
//
// Fields that a revision does not store (cycleSteps and lifeSteps before 5, the settings'
// extendedFlag before 4, emitFlags, auxValues and thirdName before 3 beyond what one flag and one
// float hold) must have the values that revision implies, or the source is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "particles/effect_definition.h"

namespace effc {

struct EffectSource {
  std::unique_ptr<Particles::CParticlesMesh> definition;
  int32_t revision = 5;
  uint16_t tag = 0;
};

// Parses one source; false with "element: reason" in error.
bool ParseEffectSource(std::string_view xml, EffectSource& out, std::string& error);

// The effect file's bytes for the definition at the revision; false with the reason in error
// for a value the revision cannot store. With field_ends, the offset after every value written.
bool EncodeEffect(Particles::CParticlesMesh& definition, int32_t revision, uint16_t tag,
                  std::vector<uint8_t>& out, std::string& error,
                  std::vector<size_t>* field_ends = nullptr);

}  // namespace effc
