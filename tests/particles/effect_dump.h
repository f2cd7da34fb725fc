/*
 * Turns a particle definition into a flat list of text lines that two tests can compare with ==.
 * DumpDefinition makes one FieldDump for the settings, one for each emitter, particle and entry
 * record and one for the box, and hands those of the records to the matching Visit function, which
 * calls back once per field. All of them append to the same vector, so the lines come out in
 * visiting order, and a differing record count shows as missing or extra lines.
 */
#pragma once
// Every field of a definition as "record.field = value" lines, through the shared field list:
// two definitions hold the same values exactly when their lines are equal. The parts the reader
// drops (keys of named key arrays, the unused text array) are left out.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "particles/effect_definition.h"
#include "particles/effect_fields.h"

namespace particles_test {

// A visitor for the shared field list, so its method names and signatures must fit what the Visit
// functions call. It takes fields by non-const reference but changes none. It keeps a reference to
// the lines, which must outlive it.
class FieldDump {
 public:
  FieldDump(std::vector<std::string>& lines, std::string prefix)
      : lines_(lines), prefix_(std::move(prefix)) {}

  bool Stored(int32_t) const { return true; }
  // Does nothing on purpose: applying an implied value here would alter the definition being
  // dumped and could hide a difference.
  template <class Set>
  void Implied(const char*, bool, Set) {}
  void Text(const char* name, CSString& value) {
    Add(name, std::string("\"") + value.CStr() + "\"");
  }
  // The leading count separates an empty array, "0:", from one that holds a single empty string,
  // "1: \"\"".
  void TextArray(const char* name, std::vector<CSString>& values) {
    std::string text = std::to_string(values.size()) + ":";
    for (const CSString& v : values) text += std::string(" \"") + v.CStr() + "\"";
    Add(name, text);
  }
  void DroppedTextArray(const char*, std::vector<CSString>&) {}
  void Int(const char* name, int32_t& value) { Add(name, std::to_string(value)); }
  void Float(const char* name, float& value) { Add(name, Bits(value)); }
  void Bool(const char* name, uint8_t& value) { Add(name, std::to_string(value)); }
  void Ints(const char* name, int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      Int((std::string(name) + "[" + std::to_string(i) + "]").c_str(), values[i]);
  }
  void Floats(const char* name, float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      Float((std::string(name) + "[" + std::to_string(i) + "]").c_str(), values[i]);
  }
  void Bools(const char* name, uint8_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      Bool((std::string(name) + "[" + std::to_string(i) + "]").c_str(), values[i]);
  }
  // Each parameter has two keys and two curves but one noVariation flag, so a table of 14 gives 28
  // key names, 28 curves and 14 flags.
  void Parameters(const Particles::ParameterTable& table, Particles::CSNamedKeyArray* keys,
                  Particles::CSCurve* curves, uint8_t* no_variation) {
    for (int32_t i = 0; i < 2 * table.count; ++i) {
      const std::string at = "[" + std::to_string(i) + "]";
      Add(("keyName" + at).c_str(), keys[i].name.CStr());
      std::string samples;
      for (float s : curves[i].samples) samples += " " + Bits(s);
      Add(("curve" + at).c_str(),
          std::to_string(curves[i].constant) + " " + Bits(curves[i].value) + " |" + samples);
    }
    Bools("noVariation", no_variation, table.count);
  }

 private:
  // %g keeps six digits, so two close floats can print alike; the bit pattern after it tells them
  // apart. 1.0f gives "1 (3f800000)", and -0 differs from 0. A NaN matches another with the same
  // bits, which a float comparison would deny.
  static std::string Bits(float value) {
    char text[48];
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    std::snprintf(text, sizeof text, "%g (%08x)", static_cast<double>(value), bits);
    return text;
  }
  void Add(const char* name, const std::string& value) {
    lines_.push_back(prefix_ + name + " = " + value);
  }

  std::vector<std::string>& lines_;
  std::string prefix_;
};

inline std::vector<std::string> DumpDefinition(Particles::CParticlesMesh& d) {
  std::vector<std::string> lines;
  lines.push_back(std::string("effectName = ") + d.effectName.CStr());
  FieldDump settings(lines, "settings.");
  Particles::VisitSettingsFields(d.settings, settings);
  for (size_t i = 0; i < d.emiterParams.size(); ++i) {
    FieldDump v(lines, "emitter" + std::to_string(i) + ".");
    Particles::VisitEmitterFields(*d.emiterParams[i], v);
  }
  for (size_t i = 0; i < d.particleParams.size(); ++i) {
    FieldDump v(lines, "particle" + std::to_string(i) + ".");
    Particles::VisitParticleFields(*d.particleParams[i], v);
  }
  for (size_t i = 0; i < d.entries.size(); ++i) {
    FieldDump v(lines, "entry" + std::to_string(i) + ".");
    Particles::VisitEntryFields(*d.entries[i], v);
  }
  FieldDump box(lines, "box.");
  box.Floats("min", d.boxMin, 4);
  box.Floats("max", d.boxMax, 4);
  return lines;
}

}  // namespace particles_test
