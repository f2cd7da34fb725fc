/*
 * Reads an XML description of a particle effect into a CParticlesMesh, and writes such a mesh as
 * the binary form of a chosen revision. Both directions use the same Visit...Fields functions:
 * AttributeSetter fills visited fields from named attributes, while FieldWriter appends them in
 * visiting order. A change to those functions therefore alters the source format and the binary
 * layout together. While reading, SourceParser keeps the open record's RecordContext, which tells
 * where child elements store their data. The first error message is kept and makes the whole
 * operation fail.
 */
#include "effect_source.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/xml.h"
#include "particles/effect_fields.h"

namespace effc {

namespace {

using Particles::CEmitterParams;
using Particles::CParticleEmitterParams;
using Particles::CParticleParams;
using Particles::CSCurve;
using Particles::CSNamedKeyArray;
using Particles::CurveKey;
using Particles::ParameterTable;

// --- Values -------------------------------------------------------------------------------------

std::vector<std::string> SplitWords(const char* text) {
  // A run of blanks separates words just once, so blank text gives an empty list. ParseList
  // accepts that; ParseFixedList refuses it unless it wants no values.
  std::vector<std::string> words;
  std::string word;
  for (const char* c = text; *c; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool ParseFloatWord(const std::string& word, float& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  // A successful conversion does not reset errno, so an old ERANGE would otherwise refuse a good
  // number.
  errno = 0;
  const float value = std::strtof(word.c_str(), &end);
  // The end test refuses "1.5x", ERANGE refuses "1e99", and isfinite refuses "inf" and "nan",
  // which strtof itself accepts. The caller's value changes only on success.
  if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// Decimal or 0x hex (never octal: a leading 0 means nothing); values up to 0xFFFFFFFF keep their
// bits.
bool ParseIntWord(const std::string& word, int32_t& out) {
  if (word.empty()) return false;
  // Skips a sign so that "-0x10" is recognised as hex. With base 10 named outright, "010" is ten
  // rather than eight.
  const size_t digits = word[0] == '-' || word[0] == '+' ? 1 : 0;
  const bool hex = word.compare(digits, 2, "0x") == 0 || word.compare(digits, 2, "0X") == 0;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(word.c_str(), &end, hex ? 16 : 10);
  // The accepted range joins the signed and unsigned ones, -2147483648 to 4294967295, which is why
  // the value is first read as long long.
  if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > int64_t{UINT32_MAX})
    return false;
  // Going through uint32_t keeps the low 32 bits: 0xFFFFFFFF is stored as -1.
  out = static_cast<int32_t>(static_cast<uint32_t>(value));
  return true;
}

// The words are case sensitive, so "True" is refused, and out keeps its value then.
bool ParseBoolWord(const std::string& word, uint8_t& out) {
  if (word == "1" || word == "true") {
    out = 1;
  } else if (word == "0" || word == "false") {
    out = 0;
  } else {
    return false;
  }
  return true;
}

// On failure out holds the words parsed before the bad one, so callers parse into a local vector
// and copy from it only on success.
template <class T, class Parse>
bool ParseList(const char* text, std::vector<T>& out, Parse parse) {
  out.clear();
  for (const std::string& word : SplitWords(text)) {
    T value{};
    if (!parse(word, value)) return false;
    out.push_back(value);
  }
  return true;
}

// Exactly count values of a list into values.
template <class T, class Parse>
bool ParseFixedList(const char* text, T* values, int32_t count, Parse parse) {
  // Parsing into a temporary leaves values untouched unless the whole list fits: "1 2 3" for a
  // count of 4 changes nothing.
  std::vector<T> parsed;
  if (!ParseList(text, parsed, parse) || parsed.size() != static_cast<size_t>(count)) return false;
  for (int32_t i = 0; i < count; ++i) values[i] = parsed[i];
  return true;
}

// --- One element's attributes -------------------------------------------------------------------

// The attributes of the element the reader stands on, each to be taken once.
class Attributes {
 public:
  Attributes() = default;
  // Copies the texts out of the reader, because they are still needed after it has moved on to
  // child elements.
  explicit Attributes(const XmlReader& xml) {
    for (int i = 0; i < xml.AttributeCount(); ++i) {
      const char* name = xml.AttributeName(i);
      const char* value = xml.AttributeValue(i);
      values_[name ? name : ""] = value ? value : "";
    }
  }

  // The attribute's text, marked as taken; null when absent.
  const char* Take(const std::string& name) {
    // The returned pointer belongs to the stored string and lasts only as long as this object.
    auto found = values_.find(name);
    if (found == values_.end()) return nullptr;
    taken_.insert(name);
    return found->second.c_str();
  }
  bool Has(const std::string& name) const { return values_.count(name) != 0; }

  // The first attribute nobody took, or "".
  std::string Untaken() const {
    // The map is sorted, so with several unknown attributes the alphabetically first is named, not
    // the first in the source.
    for (const auto& [name, value] : values_) {
      if (taken_.count(name) == 0) return name;
    }
    return "";
  }

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> taken_;
};

// Where the children of the record being read go.
struct RecordContext {
  // Compared with the names of end tags to see when the record closes.
  std::string element;
  // Maps a child element's name to the array its value is appended to. The pointers lead into the
  // record, which must stay in place while it is open.
  std::map<std::string, std::vector<CSString>*> text_arrays;
  // Null when the record takes no param children; otherwise keys and curves point at two slots per
  // parameter, base at 2k and variation at 2k + 1.
  const ParameterTable* parameters = nullptr;
  CSNamedKeyArray* keys = nullptr;
  CSCurve* curves = nullptr;
  // Reached through the table's noVariationIndex, not by parameter number.
  uint8_t* no_variation = nullptr;
  std::function<void(const Attributes&)> finish;  // runs after the last child
  Attributes attributes;                          // the record's own, as taken
};

// Sets the visited fields from the element's attributes and notes where its children go.
class AttributeSetter {
 public:
  AttributeSetter(Attributes& attributes, RecordContext& context, std::string& error)
      : attributes_(attributes), context_(context), error_(error) {}

  // Reading knows no revision limits: each field may be set, and FieldWriter decides later whether
  // the chosen revision can hold it.
  bool Stored(int32_t) const { return true; }
  template <class Set>
  void Implied(const char*, bool, Set) {}
  void Text(const char* name, CSString& value) {
    // An absent attribute leaves the field at its default, here and in Set.
    if (const char* text = attributes_.Take(name)) value.AssignCStr(text);
  }
  void TextArray(const char* name, std::vector<CSString>& values) {
    // Nothing is read yet; the array is registered so that ReadChild can append the value of each
    // child element with this name.
    context_.text_arrays[name] = &values;
  }
  void DroppedTextArray(const char* name, std::vector<CSString>& values) {
    context_.text_arrays[name] = &values;
  }
  // Single values take the list route with a count of 1, so they share its checks and error texts.
  void Int(const char* name, int32_t& value) { Ints(name, &value, 1); }
  void Float(const char* name, float& value) { Floats(name, &value, 1); }
  void Bool(const char* name, uint8_t& value) { Bools(name, &value, 1); }
  void Ints(const char* name, int32_t* values, int32_t count) {
    Set(name, values, count, ParseIntWord, "integer");
  }
  void Floats(const char* name, float* values, int32_t count) {
    Set(name, values, count, ParseFloatWord, "finite number");
  }
  void Bools(const char* name, uint8_t* values, int32_t count) {
    Set(name, values, count, ParseBoolWord, "0 or 1");
  }
  void Parameters(const ParameterTable& table, CSNamedKeyArray* keys, CSCurve* curves,
                  uint8_t* no_variation) {
    // Only notes the destinations; ReadParameter fills them when the param children arrive.
    context_.parameters = &table;
    context_.keys = keys;
    context_.curves = curves;
    context_.no_variation = no_variation;
  }

 private:
  template <class T, class Parse>
  void Set(const char* name, T* values, int32_t count, Parse parse, const char* kind) {
    const char* text = attributes_.Take(name);
    // Once an error stands, later fields are left alone, so the message describes the first bad
    // attribute visited.
    if (text == nullptr || !error_.empty()) return;
    if (!ParseFixedList(text, values, count, parse)) {
      // For two of three floats the text reads: attribute size: 3 finite number values expected,
      // not "1 2".
      error_ = std::string("attribute ") + name + ": " + std::to_string(count) + " " + kind +
               (count > 1 ? " values" : "") + " expected, not \"" + text + "\"";
    }
  }

  Attributes& attributes_;
  RecordContext& context_;
  std::string& error_;
};

// --- Parameters ---------------------------------------------------------------------------------

bool SetCurve(Attributes& a, const std::string& prefix, CSCurve& curve, CSNamedKeyArray& keys,
              std::string& error) {
  // Reads one half of a param. With the prefix "base" the attributes are base, baseSamples,
  // baseConstant, baseKeyName and baseKeys; each is optional, and an absent one leaves its part as
  // it was.
  if (const char* text = a.Take(prefix)) {
    if (!ParseFloatWord(text, curve.value)) {
      error = "attribute " + prefix + ": a finite number expected";
      return false;
    }
    // A plain value makes the curve constant, but the Constant attribute is read later and wins:
    // base="2" baseConstant="0" keeps the value 2 and clears the flag.
    curve.constant = 1;
  }
  if (const char* text = a.Take(prefix + "Samples")) {
    std::vector<float> samples;
    if (!ParseList(text, samples, ParseFloatWord)) {
      error = "attribute " + prefix + "Samples: finite numbers expected";
      return false;
    }
    // The new list replaces the old samples, and only after all of it has parsed.
    curve.samples.Free();
    for (float sample : samples) curve.samples.Append(sample);
  }
  if (const char* text = a.Take(prefix + "Constant")) {
    if (!ParseBoolWord(text, curve.constant)) {
      error = "attribute " + prefix + "Constant: 0 or 1 expected";
      return false;
    }
  }
  if (const char* text = a.Take(prefix + "KeyName")) keys.name.AssignCStr(text);
  if (const char* text = a.Take(prefix + "Keys")) {
    std::vector<float> values;
    // Keys form one flat list, five numbers each: ten give two keys, seven are refused, and an
    // empty list leaves no keys.
    if (!ParseList(text, values, ParseFloatWord) || values.size() % 5 != 0) {
      error = "attribute " + prefix + "Keys: five finite numbers a key expected";
      return false;
    }
    keys.keys.Free();
    for (size_t i = 0; i < values.size(); i += 5) {
      CurveKey key;
      // Relies on key.values being five floats; the size test above then keeps the copy inside
      // values.
      std::memcpy(key.values, &values[i], sizeof key.values);
      keys.keys.Append(key);
    }
  }
  return true;
}

// The context must have a parameter table; ReadChild makes sure of that before calling.
bool ReadParameter(Attributes& a, RecordContext& context, std::string& error) {
  const ParameterTable& table = *context.parameters;
  int32_t k = -1;
  // The name goes before the index. When both are given the index stays untaken, and ReadChild
  // then refuses it as an unknown attribute.
  if (const char* name = a.Take("name")) {
    for (int32_t i = 0; i < table.count; ++i) {
      // The search does not stop at a match, so a name standing twice in the table selects its
      // last position.
      if (std::strcmp(table.names[i], name) == 0) k = i;
    }
    if (k < 0) {
      error = std::string("no parameter \"") + name + "\" in " + context.element;
      return false;
    }
  } else if (const char* index = a.Take("index")) {
    if (!ParseIntWord(index, k) || k < 0 || k >= table.count) {
      error = std::string("parameter index ") + index + " outside 0.." +
              std::to_string(table.count - 1);
      return false;
    }
  } else {
    error = "a param needs a name or an index";
    return false;
  }
  // Parameter 3, for example, owns slots 6 (base) and 7 (variation) of both arrays.
  if (!SetCurve(a, "base", context.curves[2 * k], context.keys[2 * k], error) ||
      !SetCurve(a, "variation", context.curves[2 * k + 1], context.keys[2 * k + 1], error))
    return false;
  if (const char* text = a.Take("noVariation")) {
    if (!ParseBoolWord(text, context.no_variation[table.noVariationIndex[k]])) {
      error = "attribute noVariation: 0 or 1 expected";
      return false;
    }
  }
  return true;
}

// --- The document -------------------------------------------------------------------------------

class SourceParser {
 public:
  SourceParser(EffectSource& out, std::string& error) : out_(out), error_(error) {}

  // Accepts one <effect>, records directly inside it and their children, and stops at the first
  // error. The output may be partly filled by then.
  bool Parse(std::string_view xml) {
    std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(xml);
    if (!reader) return Error("source", "too little memory");
    bool effect_seen = false;
    bool effect_closed = false;
    while (reader->Read()) {
      const XmlNodeType type = reader->NodeType();
      if (type == XmlNodeType::ElementEnd) {
        const std::string name = reader->NodeName();
        // End tags of children such as param match neither test and are passed over.
        if (!records_.empty() && records_.back().element == name) {
          if (!FinishRecord()) return false;
        } else if (name == "effect") {
          effect_closed = true;
        }
        continue;
      }
      if (type != XmlNodeType::Element) continue;
      const std::string name = reader->NodeName();
      Attributes attributes(*reader);
      // Refuses elements behind the closed effect, a second <effect> included.
      if (effect_closed) return Error(name, "after the end of the effect");
      if (!effect_seen) {
        if (name != "effect") return Error(name, "the source must start with <effect>");
        if (!ReadEffect(attributes)) return false;
        effect_seen = true;
        // No separate end node is counted on for <effect/>, so it is closed here.
        if (reader->IsEmptyElement()) effect_closed = true;
        continue;
      }
      // While a record is open, elements count as its children and do not start a record of their
      // own, so records_ holds at most one entry.
      if (!records_.empty()) {
        if (!ReadChild(name, attributes)) return false;
        continue;
      }
      if (!StartRecord(name, attributes)) return false;
      // An empty record is finished at once, since no end node is expected to do it.
      if (reader->IsEmptyElement() && !FinishRecord()) return false;
    }
    if (!effect_seen) return Error("source", "no <effect> element");
    if (!records_.empty()) return Error(records_.back().element, "not closed");
    return true;
  }

 private:
  bool Error(const std::string& element, const std::string& reason) {
    // Keeps the first message. The false result lets callers report and fail in one return
    // statement.
    if (error_.empty()) error_ = "<" + element + ">: " + reason;
    return false;
  }

  // Run after the known attributes have been taken, so a misspelt one becomes an error instead of
  // being silently ignored.
  bool CheckAllTaken(const std::string& element, const Attributes& attributes) {
    const std::string extra = attributes.Untaken();
    if (!extra.empty()) return Error(element, "unknown attribute \"" + extra + "\"");
    return true;
  }

  bool ReadEffect(Attributes& a) {
    // StartRecord dereferences this object, which is why Parse insists on <effect> before other
    // elements.
    out_.definition = std::make_unique<Particles::CParticlesMesh>();
    if (const char* name = a.Take("name")) out_.definition->effectName.AssignCStr(name);
    int32_t value = 0;
    if (const char* revision = a.Take("revision")) {
      // A text like 0xFFFFFFFF parses to -1, so the test for negative values catches it too.
      if (!ParseIntWord(revision, value) || value < 0 || value > 0xffff)
        return Error("effect", "revision 0..65535 expected");
      out_.revision = value;
    }
    if (const char* tag = a.Take("tag")) {
      if (!ParseIntWord(tag, value) || value < 0 || value > 0xffff)
        return Error("effect", "tag 0..65535 expected");
      out_.tag = static_cast<uint16_t>(value);
    }
    return CheckAllTaken("effect", a);
  }

  // Opens a record: pushes its context, lets visit fill the record through an AttributeSetter,
  // then checks for leftovers. The context must be pushed first because the setter stores the
  // child destinations in it.
  template <class Record, class Visit>
  bool StartFieldsRecord(const std::string& element, Attributes& a, Record& record, Visit visit,
                         std::function<void(const Attributes&)> finish) {
    records_.push_back(RecordContext{});
    RecordContext& context = records_.back();
    context.element = element;
    context.finish = std::move(finish);
    std::string error;
    AttributeSetter setter(a, context, error);
    visit(record, setter);
    // Copied after the visit, for finish to ask later which attributes the source really had.
    context.attributes = a;
    if (!error.empty()) return Error(element, error);
    return CheckAllTaken(element, a);
  }

  // Emitters, particles and entries are appended in source order, each on the heap, so pointers
  // into an open record do not depend on where the vector keeps its elements. Settings and box
  // exist once, so repeating them overwrites the same fields.
  bool StartRecord(const std::string& element, Attributes& a) {
    Particles::CParticlesMesh& d = *out_.definition;
    if (element == "settings") {
      return StartFieldsRecord(
          element, a, d.settings, [](auto& r, auto& v) { VisitSettingsFields(r, v); }, nullptr);
    }
    if (element == "emitter") {
      d.emiterParams.push_back(std::make_unique<CEmitterParams>());
      CEmitterParams& r = *d.emiterParams.back();
      return StartFieldsRecord(
          element, a, r, [](auto& rr, auto& v) { VisitEmitterFields(rr, v); },
          [&r](const Attributes& taken) {
            // Steps are derived from seconds only if the attribute was absent. Testing for
            // presence instead of zero lets a source state cycleSteps="0" and keep it.
            if (!taken.Has("cycleSteps"))
              r.cycleSteps = Particles::StepsFromSeconds(r.cycleSeconds);
          });
    }
    if (element == "particle") {
      d.particleParams.push_back(std::make_unique<CParticleParams>());
      CParticleParams& r = *d.particleParams.back();
      return StartFieldsRecord(
          element, a, r, [](auto& rr, auto& v) { VisitParticleFields(rr, v); },
          [&r](const Attributes& taken) {
            // Same rule as for cycleSteps: a stated lifeSteps wins over the seconds.
            if (!taken.Has("lifeSteps")) r.lifeSteps = Particles::StepsFromSeconds(r.lifeSeconds);
          });
    }
    if (element == "entry") {
      d.entries.push_back(std::make_unique<CParticleEmitterParams>());
      return StartFieldsRecord(
          element, a, *d.entries.back(), [](auto& r, auto& v) { VisitEntryFields(r, v); }, nullptr);
    }
    if (element == "box") {
      // The box has no field visitor, and its empty context makes ReadChild refuse any child.
      records_.push_back(RecordContext{});
      records_.back().element = element;
      // Both arrays decay to pointers in the pair, so the parsed numbers land in the definition
      // itself.
      for (auto [name, values] : {std::pair{"min", d.boxMin}, std::pair{"max", d.boxMax}}) {
        if (const char* text = a.Take(name)) {
          if (!ParseFixedList(text, values, 4, ParseFloatWord))
            return Error(element, std::string(name) + ": four finite numbers expected");
        }
      }
      return CheckAllTaken(element, a);
    }
    return Error(element, "unknown element");
  }

  bool ReadChild(const std::string& element, Attributes& a) {
    RecordContext& context = records_.back();
    // In a record without a parameter table a param falls through to the text arrays and normally
    // ends as unknown.
    if (element == "param" && context.parameters != nullptr) {
      std::string error;
      if (!ReadParameter(a, context, error)) return Error(element, error);
      return CheckAllTaken(element, a);
    }
    auto found = context.text_arrays.find(element);
    if (found == context.text_arrays.end())
      return Error(element, "unknown inside <" + context.element + ">");
    const char* value = a.Take("value");
    if (value == nullptr) return Error(element, "a value attribute expected");
    // Appends, so the array keeps the order of the child elements.
    found->second->emplace_back(value);
    return CheckAllTaken(element, a);
  }

  bool FinishRecord() {
    RecordContext& context = records_.back();
    // Must run before the pop, which destroys both the function and the attributes passed to it.
    if (context.finish) context.finish(context.attributes);
    records_.pop_back();
    return true;
  }

  EffectSource& out_;
  std::string& error_;
  std::vector<RecordContext> records_;
};

}  // namespace

bool ParseEffectSource(std::string_view xml, EffectSource& out, std::string& error) {
  error.clear();
  // Drops whatever an earlier parse left, so fields absent from this source start at their
  // defaults.
  out = EffectSource{};
  SourceParser parser(out, error);
  return parser.Parse(xml);
}

// --- Writing ------------------------------------------------------------------------------------

namespace {

// Appends fields to a byte vector in the order they are visited, ignoring their names. Numbers are
// little-endian words. If ends is not null, it receives the output size after each piece written.
class FieldWriter {
 public:
  FieldWriter(std::vector<uint8_t>& out, int32_t revision, std::string& error,
              std::vector<size_t>* ends)
      : out_(out), revision_(revision), error_(error), ends_(ends) {}

  // True from the given revision on: when writing revision 5, Stored(6) is false.
  bool Stored(int32_t revision) const { return revision_ >= revision; }
  // A condition that does not hold makes the definition unfit for this revision. Writing still
  // goes on, and EncodeEffect throws the bytes away at the end.
  template <class Set>
  void Implied(const char* name, bool holds, Set) {
    if (!holds && error_.empty())
      error_ = std::string(name) + " cannot be stored at revision " + std::to_string(revision_);
  }
  void Text(const char*, CSString& value) { PutText(value); }
  void TextArray(const char*, std::vector<CSString>& values) { PutTexts(values); }
  void DroppedTextArray(const char*, std::vector<CSString>& values) { PutTexts(values); }
  void Int(const char*, int32_t& value) { PutU32(static_cast<uint32_t>(value)); }
  void Float(const char*, float& value) { PutFloat(value); }
  // A flag takes four bytes, and any nonzero value is written as 1.
  void Bool(const char*, uint8_t& value) { PutU32(value != 0); }
  void Ints(const char* name, int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) Int(name, values[i]);
  }
  void Floats(const char*, float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) PutFloat(values[i]);
  }
  void Bools(const char* name, uint8_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) Bool(name, values[i]);
  }
  void Parameters(const ParameterTable& table, CSNamedKeyArray* keys, CSCurve* curves,
                  uint8_t* no_variation) {
    // The key arrays of all parameters come before the first curve, base and variation alternating
    // in both loops. This order is part of the layout.
    for (int32_t i = 0; i < 2 * table.count; ++i) {
      PutArrayHeader(keys[i].keys.Count());
      for (const CurveKey& key : keys[i].keys) {
        for (float v : key.values) PutFloat(v);
      }
      PutText(keys[i].name);
    }
    for (int32_t i = 0; i < 2 * table.count; ++i) {
      PutArrayHeader(curves[i].samples.Count());
      for (float sample : curves[i].samples) PutFloat(sample);
      // Unlike the other flags this one is a single byte written as it is, so it has to mark its
      // own end.
      out_.push_back(curves[i].constant);
      MarkEnd();
      PutFloat(curves[i].value);
    }
    // Written in array order; ReadParameter has already placed each flag through noVariationIndex.
    for (int32_t i = 0; i < table.count; ++i) PutU32(no_variation[i] != 0);
  }

  void PutU32(uint32_t value) {
    // Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03
    // 02 01.
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(uint8_t(value >> shift));
    MarkEnd();
  }
  void PutFloat(float value) {
    uint32_t bits;
    // Copies the bit pattern without converting the number: 1.0 is 0x3F800000, written as 00 00 80
    // 3F.
    std::memcpy(&bits, &value, 4);
    PutU32(bits);
  }
  void PutText(const CSString& text) {
    PutU32(static_cast<uint32_t>(text.Length()));
    // The text has a length in front and no terminator. An empty one is just its zero length, and
    // returning here avoids marking the same end twice.
    if (text.Length() == 0) return;
    out_.insert(out_.end(), text.CStr(), text.CStr() + text.Length());
    MarkEnd();
  }

 private:
  void PutTexts(const std::vector<CSString>& texts) {
    PutArrayHeader(static_cast<int32_t>(texts.size()));
    for (const CSString& text : texts) PutText(text);
  }
  void PutArrayHeader(int32_t count) {
    PutU32(static_cast<uint32_t>(count));
    PutU32(0);  // reserved
  }
  void MarkEnd() {
    if (ends_) ends_->push_back(out_.size());
  }

  std::vector<uint8_t>& out_;
  int32_t revision_;
  std::string& error_;
  std::vector<size_t>* ends_;
};

// Writes a count and then the records. Unlike PutArrayHeader it adds no reserved word after the
// count.
template <class Record, class Visit>
void PutRecords(FieldWriter& writer, std::vector<std::unique_ptr<Record>>& records, Visit visit) {
  writer.PutU32(static_cast<uint32_t>(records.size()));
  for (std::unique_ptr<Record>& record : records) visit(*record, writer);
}

}  // namespace

// The order of the calls below is the order of the sections in the output. Positions are appended
// to field_ends without clearing it, and they stay there when encoding fails.
bool EncodeEffect(Particles::CParticlesMesh& definition, int32_t revision, uint16_t tag,
                  std::vector<uint8_t>& out, std::string& error, std::vector<size_t>* field_ends) {
  out.clear();
  error.clear();
  // The revision has just two bytes in the version word, so larger numbers are refused before
  // anything is written.
  if (revision < 0 || revision > 0xffff) {
    error = "revision outside 0..65535";
    return false;
  }
  FieldWriter writer(out, revision, error, field_ends);
  // The version word: the tag's two bytes, then the revision as a big-endian number.
  const uint32_t word = uint32_t(tag >> 8) | uint32_t(tag & 0xff) << 8 |
                        uint32_t(revision >> 8) << 16 | uint32_t(revision & 0xff) << 24;
  // With tag 0x1234 and revision 5 the word is 0x05003412, which PutU32 writes as 12 34 00 05.
  writer.PutU32(word);
  writer.PutText(definition.effectName);
  Particles::VisitSettingsFields(definition.settings, writer);
  PutRecords(writer, definition.emiterParams,
             [](CEmitterParams& r, FieldWriter& v) { Particles::VisitEmitterFields(r, v); });
  PutRecords(writer, definition.particleParams,
             [](CParticleParams& r, FieldWriter& v) { Particles::VisitParticleFields(r, v); });
  PutRecords(writer, definition.entries,
             [](CParticleEmitterParams& r, FieldWriter& v) { Particles::VisitEntryFields(r, v); });
  // The box corners close the output as plain floats without a count.
  for (float v : definition.boxMin) writer.PutFloat(v);
  for (float v : definition.boxMax) writer.PutFloat(v);
  // A failed encoding leaves no partial bytes for the caller to use.
  if (!error.empty()) out.clear();
  return error.empty();
}

}  // namespace effc
