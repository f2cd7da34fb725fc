/*
 * Turns the XML text of an effect into an EffectDesc holding shared source, parameters, and
 * techniques with their passes. ParseEffectFile creates the reader and runs a Parser, which makes
 * one forward walk: each Read method starts with the reader on its element and on success leaves
 * it at that element's end. Names and values are checked against the tables and limits as they are
 * met, and the first failure stops the walk with a message. The order in the file matters, since a
 * pass can refer just to textures declared before it.
 */
#include "graphics/effect_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "core/xml.h"

namespace Graphics {
namespace {

using platform::gpu::RenderState;

// Names in these tables must be lower case, because Lookup lowers the text it searches for but not
// the entry.
struct Named {
  const char* name;
  uint32_t value;
};

// The enum is stored as a plain number so that this table can share Lookup with the value tables;
// ReadState casts the result back to RenderState.
constexpr Named kRenderStates[] = {
    {"zenable", static_cast<uint32_t>(RenderState::kZEnable)},
    {"zwriteenable", static_cast<uint32_t>(RenderState::kZWriteEnable)},
    {"zfunc", static_cast<uint32_t>(RenderState::kZFunc)},
    {"alphablendenable", static_cast<uint32_t>(RenderState::kAlphaBlendEnable)},
    {"srcblend", static_cast<uint32_t>(RenderState::kSrcBlend)},
    {"destblend", static_cast<uint32_t>(RenderState::kDestBlend)},
    {"blendop", static_cast<uint32_t>(RenderState::kBlendOp)},
    {"cullmode", static_cast<uint32_t>(RenderState::kCullMode)},
    {"fillmode", static_cast<uint32_t>(RenderState::kFillMode)},
    {"scissortestenable", static_cast<uint32_t>(RenderState::kScissorTestEnable)},
    {"multisampleantialias", static_cast<uint32_t>(RenderState::kMultisampleAntialias)},
    {"colorwriteenable", static_cast<uint32_t>(RenderState::kColorWriteEnable)},
};

constexpr Named kBlendValues[] = {
    {"zero", platform::gpu::kBlendZero},
    {"one", platform::gpu::kBlendOne},
    {"srccolor", platform::gpu::kBlendSrcColor},
    {"invsrccolor", platform::gpu::kBlendInvSrcColor},
    {"srcalpha", platform::gpu::kBlendSrcAlpha},
    {"invsrcalpha", platform::gpu::kBlendInvSrcAlpha},
    {"destalpha", platform::gpu::kBlendDestAlpha},
    {"invdestalpha", platform::gpu::kBlendInvDestAlpha},
    {"destcolor", platform::gpu::kBlendDestColor},
    {"invdestcolor", platform::gpu::kBlendInvDestColor},
    {"srcalphasat", platform::gpu::kBlendSrcAlphaSat},
};

constexpr Named kCullValues[] = {
    {"none", platform::gpu::kCullNone},
    {"cw", platform::gpu::kCullCW},
    {"ccw", platform::gpu::kCullCCW},
};

constexpr Named kCompareValues[] = {
    {"never", platform::gpu::kCmpNever},
    {"less", platform::gpu::kCmpLess},
    {"equal", platform::gpu::kCmpEqual},
    {"lessequal", platform::gpu::kCmpLessEqual},
    {"greater", platform::gpu::kCmpGreater},
    {"notequal", platform::gpu::kCmpNotEqual},
    {"greaterequal", platform::gpu::kCmpGreaterEqual},
    {"always", platform::gpu::kCmpAlways},
};

constexpr Named kFillValues[] = {
    {"point", platform::gpu::kFillPoint},
    {"wireframe", platform::gpu::kFillWireframe},
    {"solid", platform::gpu::kFillSolid},
};

constexpr Named kBlendOpValues[] = {
    {"add", platform::gpu::kBlendOpAdd},
    {"subtract", platform::gpu::kBlendOpSubtract},
    {"revsubtract", platform::gpu::kBlendOpRevSubtract},
    {"min", platform::gpu::kBlendOpMin},
    {"max", platform::gpu::kBlendOpMax},
};

// Used for the on/off render states and for bool parameters, so both accept the same two words.
constexpr Named kBoolValues[] = {{"false", 0}, {"true", 1}};

constexpr Named kAddressValues[] = {
    {"wrap", platform::gpu::kAddressWrap},
    {"mirror", platform::gpu::kAddressMirror},
    {"clamp", platform::gpu::kAddressClamp},
    {"border", platform::gpu::kAddressBorder},
};

constexpr Named kFilterValues[] = {
    {"none", platform::gpu::kFilterNone},
    {"point", platform::gpu::kFilterPoint},
    {"linear", platform::gpu::kFilterLinear},
    {"anisotropic", platform::gpu::kFilterAnisotropic},
};

struct TypeName {
  const char* name;
  ParameterType type;
};

// Compared with the lowered attribute in ReadParameter, so these names must stay lower case as
// well.
constexpr TypeName kTypes[] = {
    {"float", ParameterType::kFloat},       {"float2", ParameterType::kFloat2},
    {"float3", ParameterType::kFloat3},     {"float4", ParameterType::kFloat4},
    {"float4x4", ParameterType::kFloat4x4}, {"int", ParameterType::kInt},
    {"bool", ParameterType::kBool},         {"texture", ParameterType::kTexture},
};

// Changes ASCII letters alone, so the result does not depend on the locale and other bytes pass
// through untouched.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Returns a view into the caller's text, valid no longer than that text. For " a b " first is 1
// and last is 3, so the length is 3 and the inner blank stays.
std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  // Text of nothing but blanks has to leave here, since the subtraction below needs both positions
  // to be real.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool IsBlank(std::string_view text) {
  return Trim(text).empty();
}

// Ignores case and surrounding blanks, so " SrcAlpha " matches "srcalpha". The output is written
// on a match and otherwise left alone, which lets a caller try a number afterwards.
template <size_t N>
bool Lookup(const Named (&table)[N], std::string_view text, uint32_t* value) {
  const std::string key = Lower(Trim(text));
  for (const Named& entry : table) {
    if (key == entry.name) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

// Accepts decimal digits with blanks around them. A sign, an empty text or a number beyond 32 bits
// fails.
bool ParseUnsigned(std::string_view text, uint32_t* value) {
  text = Trim(text);
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // The end check refuses trailing characters: "12x" stops at the x and fails, although 12 has
  // already been written to *value. Callers must therefore ignore the output after false.
  return error == std::errc() && end == text.data() + text.size();
}

// Names reach GLSL as identifiers, so they must be identifiers.
bool IsIdentifier(std::string_view name) {
  // The length limit also bounds the names that later go into messages unshortened.
  if (name.empty() || name.size() > kMaxEffectNameLength) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    // A digit is refused in first place: "P0" passes and "0P" does not.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Used for text taken from the file, so a huge attribute cannot make a huge message; text over the
// limit is cut and marked with dots.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out += text.substr(0, kMaxEffectNameLength);
  if (text.size() > kMaxEffectNameLength) out += "...";
  out += "\"";
  return out;
}

// Holds a reference and two pointers without owning them, so the reader, the description and the
// error string must outlive it. A failed run leaves in the description whatever was stored before
// the failure.
class Parser {
 public:
  Parser(XmlReader& reader, EffectDesc* out, std::string* error)
      : reader_(reader), out_(out), error_(error) {}

  bool Run() {
    if (!FindRoot()) return false;
    // An element closed in its own tag has no end tag to wait for, so the loop below must not be
    // entered for it.
    if (reader_.IsEmptyElement()) return Fail("the effect has no technique");
    bool closed = false;
    // closed is tested before Read, so nothing after </effect> is read or checked.
    while (!closed && reader_.Read()) {
      switch (reader_.NodeType()) {
        case XmlNodeType::Element: {
          const std::string name = reader_.NodeName();
          if (name == "parameter") {
            if (!ReadParameter()) return false;
          } else if (name == "common") {
            std::string text;
            if (!ReadText("common", &text)) return false;
            // Several <common> elements are joined in file order. ReadText limits each one, and
            // the check below limits their sum.
            out_->common += text;
            if (out_->common.size() > kMaxEffectSourceBytes) return Fail("<common> is too long");
          } else if (name == "technique") {
            if (!ReadTechnique()) return false;
          } else {
            return Fail("unknown element <" + name.substr(0, kMaxEffectNameLength) +
                        "> in <effect>");
          }
          break;
        }
        // The nested methods consume their own end tags, so an end tag seen at this level has to
        // be the one for <effect>.
        case XmlNodeType::ElementEnd:
          if (std::strcmp(reader_.NodeName(), "effect") != 0) {
            return Fail("a stray end tag in <effect>");
          }
          closed = true;
          break;
        case XmlNodeType::Text:
        case XmlNodeType::CData:
          if (!IsBlank(reader_.NodeData())) return Fail("text outside any element in <effect>");
          break;
        // Other node kinds, such as comments, are passed over.
        default:
          break;
      }
    }
    if (!closed) return Fail("the document ends before </effect>");
    if (out_->techniques.empty()) return Fail("the effect has no technique");
    return true;
  }

 private:
  // Returns false so that a caller can store the message and leave in one statement.
  bool Fail(std::string message) {
    *error_ = std::move(message);
    return false;
  }

  // On success the reader still stands on <effect>, which Run needs in order to ask whether that
  // element is empty.
  bool FindRoot() {
    while (reader_.Read()) {
      switch (reader_.NodeType()) {
        case XmlNodeType::Element:
          if (std::strcmp(reader_.NodeName(), "effect") != 0) {
            return Fail(std::string("the root element is <") +
                        std::string(reader_.NodeName()).substr(0, kMaxEffectNameLength) +
                        ">, not <effect>");
          }
          return true;
        case XmlNodeType::Text:
        case XmlNodeType::CData:
          if (!IsBlank(reader_.NodeData())) return Fail("text before <effect>");
          break;
        case XmlNodeType::ElementEnd:
          return Fail("an end tag before <effect>");
        default:
          break;
      }
    }
    return Fail("no <effect> element");
  }

  // Skips to the end tag of an element that must hold nothing.
  bool ExpectEmpty(const char* element) {
    // Nothing may be read in this case: the next node already belongs to the parent.
    if (reader_.IsEmptyElement()) return true;
    while (reader_.Read()) {
      switch (reader_.NodeType()) {
        case XmlNodeType::ElementEnd:
          if (std::strcmp(reader_.NodeName(), element) != 0) {
            return Fail(std::string("a stray end tag in <") + element + ">");
          }
          return true;
        case XmlNodeType::Element:
          return Fail(std::string("an element inside <") + element + ">");
        case XmlNodeType::Text:
        case XmlNodeType::CData:
          if (!IsBlank(reader_.NodeData()))
            return Fail(std::string("text inside <") + element + ">");
          break;
        default:
          break;
      }
    }
    return Fail(std::string("the document ends inside <") + element + ">");
  }

  // The text and CDATA of an element that holds no elements.
  bool ReadText(const char* element, std::string* text) {
    // The string is cleared first because text is appended piece by piece; a source may be split
    // over several text and CDATA nodes.
    text->clear();
    // An empty element counts as success with empty text; ReadPass decides later whether a blank
    // source is allowed.
    if (reader_.IsEmptyElement()) return true;
    while (reader_.Read()) {
      switch (reader_.NodeType()) {
        case XmlNodeType::ElementEnd:
          if (std::strcmp(reader_.NodeName(), element) != 0) {
            return Fail(std::string("a stray end tag in <") + element + ">");
          }
          return true;
        case XmlNodeType::Element:
          return Fail(std::string("an element inside <") + element + ">");
        case XmlNodeType::Text:
        case XmlNodeType::CData:
          *text += reader_.NodeData();
          // Checked after each piece, so an overlong element stops the parse before its remaining
          // nodes are gathered.
          if (text->size() > kMaxEffectSourceBytes) {
            return Fail(std::string("<") + element + "> is too long");
          }
          break;
        default:
          break;
      }
    }
    return Fail(std::string("the document ends inside <") + element + ">");
  }

  // The attributes are read while the reader stands on the element. ExpectEmpty moves it on, so
  // that call has to come last.
  bool ReadParameter() {
    if (out_->parameters.size() >= kMaxEffectParameters) return Fail("too many parameters");
    EffectParameterDesc parameter;
    const char* name = reader_.AttributeValue("name");
    if (name == nullptr || !IsIdentifier(name)) {
      return Fail("a parameter without a valid name: " + Quoted(name != nullptr ? name : ""));
    }
    parameter.name = name;
    const std::string where = "parameter " + parameter.name;
    // Parameters are found by name later, so a second one with the same name is refused even if
    // its type is the same.
    for (const EffectParameterDesc& other : out_->parameters) {
      if (other.name == parameter.name) return Fail(where + " is declared twice");
    }
    const char* type = reader_.AttributeValue("type");
    bool known = false;
    for (const TypeName& entry : kTypes) {
      if (type != nullptr && Lower(type) == entry.name) {
        parameter.type = entry.type;
        known = true;
      }
    }
    if (!known) return Fail(where + " has an unknown type " + Quoted(type != nullptr ? type : ""));
    // The type is fetched by name before the attribute loop because it decides which attributes
    // are legal: value for numbers, sampler settings for textures.
    const bool texture = parameter.type == ParameterType::kTexture;

    // The value is only remembered here, since count may follow it in the tag and the size of the
    // array is not known until the loop ends.
    const char* value_text = nullptr;
    for (int i = 0; i < reader_.AttributeCount(); ++i) {
      const std::string attribute = reader_.AttributeName(i);
      const char* value = reader_.AttributeValue(i);
      if (attribute == "name" || attribute == "type") continue;
      if (attribute == "count") {
        // A count of 0 is refused because it would leave no storage, and a texture takes no count
        // other than 1.
        if (!ParseUnsigned(value, &parameter.count) || parameter.count == 0 ||
            parameter.count > kMaxParameterCount || (texture && parameter.count != 1)) {
          return Fail(where + " has a bad count " + Quoted(value));
        }
      } else if (attribute == "value" && !texture) {
        value_text = value;
      } else if (texture && ReadSamplerSetting(attribute, value, &parameter.sampler)) {
        // This branch comes before the error test on purpose: a false result is sorted by error_
        // into a bad value or an unknown attribute.
        continue;
      } else if (texture && !error_->empty()) {
        return Fail(where + ": " + *error_);
      } else {
        return Fail(where + " has an unknown attribute " + Quoted(attribute));
      }
    }
    // Zeros are the default for components the file does not give. A float3 with count 2 gets 3 *
    // 2 = 6 floats, and a float4x4 with count 2 gets 32.
    parameter.value.assign(ParameterComponents(parameter.type) * parameter.count, 0.0f);
    if (value_text != nullptr && !ReadValues(value_text, parameter.type, &parameter.value)) {
      return Fail(where + " has a bad value " + Quoted(value_text));
    }
    out_->parameters.push_back(std::move(parameter));
    return ExpectEmpty("parameter");
  }

  // False with error_ empty for an attribute that is no sampler setting, with error_ set for a
  // sampler setting with a bad value.
  bool ReadSamplerSetting(const std::string& attribute, const char* value,
                          SamplerSettings* sampler) {
    // Must be cleared on each call, since callers read a non-empty error_ as a known setting with
    // a bad value.
    error_->clear();
    uint32_t parsed = 0;
    auto bad = [&] {
      *error_ = "bad " + attribute + " " + Quoted(value);
      return false;
    };
    // Setting names must be in lower case here, while their values go through Lookup and may be in
    // either case.
    if (attribute == "address" || attribute == "addressu" || attribute == "addressv" ||
        attribute == "addressw") {
      if (!Lookup(kAddressValues, value, &parsed)) return bad();
      // The general name writes three axes and the others one, so a later attribute wins:
      // address="clamp" then addressu="wrap" gives wrap on u and clamp on v and w, but the reverse
      // order gives clamp on all three.
      if (attribute == "address" || attribute == "addressu") sampler->address_u = parsed;
      if (attribute == "address" || attribute == "addressv") sampler->address_v = parsed;
      if (attribute == "address" || attribute == "addressw") sampler->address_w = parsed;
      return true;
    }
    if (attribute == "filter" || attribute == "minfilter" || attribute == "magfilter" ||
        attribute == "mipfilter") {
      if (!Lookup(kFilterValues, value, &parsed)) return bad();
      // "filter" covers minification and magnification; the mip filter keeps its value unless
      // mipfilter is given.
      if (attribute == "filter" || attribute == "minfilter") sampler->min_filter = parsed;
      if (attribute == "filter" || attribute == "magfilter") sampler->mag_filter = parsed;
      if (attribute == "mipfilter") sampler->mip_filter = parsed;
      return true;
    }
    if (attribute == "maxanisotropy") {
      if (!ParseUnsigned(value, &parsed) || parsed < 1 || parsed > 16) return bad();
      sampler->max_anisotropy = parsed;
      return true;
    }
    return false;
  }

  // Splits on blanks and commas, with runs of them counting as one separator. The vector's size is
  // the upper limit: for a float4, "1, 0.5" gives 1, 0.5, 0, 0, while a fifth number fails.
  static bool ReadValues(std::string_view text, ParameterType type, std::vector<float>* values) {
    size_t index = 0;
    size_t position = 0;
    while (position < text.size()) {
      size_t start = text.find_first_not_of(" \t\r\n,", position);
      if (start == std::string_view::npos) break;
      size_t end = text.find_first_of(" \t\r\n,", start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view token = text.substr(start, end - start);
      position = end;
      // Tested when a further token is found, so trailing separators after the last value do no
      // harm.
      if (index >= values->size()) return false;
      float value = 0.0f;
      uint32_t flag = 0;
      // A bool token that is no known word falls through to the number path, so "1" and "true"
      // give the same result.
      if (type == ParameterType::kBool && Lookup(kBoolValues, token, &flag)) {
        value = static_cast<float>(flag);
      } else {
        auto [stop, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        // from_chars accepts "inf" and "nan", so finiteness is tested separately; "1.5f" fails
        // because the f is left over.
        if (error != std::errc() || stop != token.data() + token.size() || !std::isfinite(value)) {
          return false;
        }
        // Values are kept as floats for each type, so an int drops its fraction toward zero: 2.9
        // becomes 2 and -2.9 becomes -2.
        if (type == ParameterType::kInt) value = std::trunc(value);
        if (type == ParameterType::kBool) value = value != 0.0f ? 1.0f : 0.0f;
      }
      (*values)[index++] = value;
    }
    return true;
  }

  // Built in a local and added to the description after its end tag and the pass check, so a
  // half-read technique is not stored.
  bool ReadTechnique() {
    if (out_->techniques.size() >= kMaxEffectTechniques) return Fail("too many techniques");
    EffectTechniqueDesc technique;
    const char* name = reader_.AttributeValue("name");
    if (name == nullptr || !IsIdentifier(name)) {
      return Fail("a technique without a valid name: " + Quoted(name != nullptr ? name : ""));
    }
    technique.name = name;
    const std::string where = "technique " + technique.name;
    for (const EffectTechniqueDesc& other : out_->techniques) {
      if (other.name == technique.name) return Fail(where + " is declared twice");
    }
    if (reader_.IsEmptyElement()) return Fail(where + " has no pass");
    bool closed = false;
    while (!closed && reader_.Read()) {
      switch (reader_.NodeType()) {
        case XmlNodeType::Element:
          if (std::strcmp(reader_.NodeName(), "pass") != 0) {
            return Fail("unknown element <" +
                        std::string(reader_.NodeName()).substr(0, kMaxEffectNameLength) + "> in " +
                        where);
          }
          if (technique.passes.size() >= kMaxEffectPasses)
            return Fail(where + " has too many passes");
          // ReadPass consumes </pass>, which is why the next end tag in this loop must be
          // </technique>.
          if (!ReadPass(where, &technique)) return false;
          break;
        case XmlNodeType::ElementEnd:
          if (std::strcmp(reader_.NodeName(), "technique") != 0) {
            return Fail("a stray end tag in " + where);
          }
          closed = true;
          break;
        case XmlNodeType::Text:
        case XmlNodeType::CData:
          if (!IsBlank(reader_.NodeData())) return Fail("text inside " + where);
          break;
        default:
          break;
      }
    }
    if (!closed) return Fail("the document ends inside " + where);
    if (technique.passes.empty()) return Fail(where + " has no pass");
    out_->techniques.push_back(std::move(technique));
    return true;
  }

  bool ReadPass(const std::string& technique_where, EffectTechniqueDesc* technique) {
    EffectPassDesc pass;
    const char* name = reader_.AttributeValue("name");
    // An unnamed pass is numbered by the passes already stored: the first becomes P0, and an
    // unnamed third becomes P2 even if the two before it have names.
    pass.name = name != nullptr ? name : "P" + std::to_string(technique->passes.size());
    if (!IsIdentifier(pass.name)) return Fail("a pass of " + technique_where + " has a bad name");
    const std::string where = technique_where + ", pass " + pass.name;
    bool has_vertex = false;
    bool has_geometry = false;
    bool has_fragment = false;
    // A pass closed in its own tag skips the loop and then fails below for want of a vertex
    // source.
    bool closed = reader_.IsEmptyElement();
    while (!closed && reader_.Read()) {
      switch (reader_.NodeType()) {
        case XmlNodeType::Element: {
          const std::string element = reader_.NodeName();
          if (element == "state") {
            if (!ReadState(where, &pass)) return false;
          } else if (element == "sampler") {
            if (!ReadPassSampler(where, &pass)) return false;
          } else if (element == "vertex" || element == "geometry" || element == "fragment") {
            // Flags record that an element was seen, because its text may be empty and could not
            // reveal a second one.
            bool& seen = element == "vertex"     ? has_vertex
                         : element == "geometry" ? has_geometry
                                                 : has_fragment;
            if (seen) return Fail(where + " has two <" + element + "> sources");
            seen = true;
            // The source is read straight into the pass, so the same three-way choice picks the
            // member that matches the flag.
            std::string* source = element == "vertex"     ? &pass.vertex
                                  : element == "geometry" ? &pass.geometry
                                                          : &pass.fragment;
            if (!ReadText(element.c_str(), source)) return false;
          } else {
            return Fail("unknown element <" + element.substr(0, kMaxEffectNameLength) + "> in " +
                        where);
          }
          break;
        }
        case XmlNodeType::ElementEnd:
          if (std::strcmp(reader_.NodeName(), "pass") != 0)
            return Fail("a stray end tag in " + where);
          closed = true;
          break;
        case XmlNodeType::Text:
        case XmlNodeType::CData:
          if (!IsBlank(reader_.NodeData())) return Fail("text inside " + where);
          break;
        default:
          break;
      }
    }
    if (!closed) return Fail("the document ends inside " + where);
    if (IsBlank(pass.vertex)) return Fail(where + " has no vertex source");
    if (IsBlank(pass.fragment)) return Fail(where + " has no fragment source");
    // Geometry is optional, but once its element is present it must hold source; vertex and
    // fragment are required either way.
    if (has_geometry && IsBlank(pass.geometry))
      return Fail(where + " has an empty geometry source");
    technique->passes.push_back(std::move(pass));
    return true;
  }

  bool ReadState(const std::string& where, EffectPassDesc* pass) {
    // Checked before the attributes are read, so the list holds at most kMaxPassStates entries.
    if (pass->states.size() >= kMaxPassStates) return Fail(where + " sets too many states");
    const char* name = reader_.AttributeValue("name");
    const char* value = reader_.AttributeValue("value");
    uint32_t state_index = 0;
    if (name == nullptr || !Lookup(kRenderStates, name, &state_index)) {
      return Fail(where + " sets an unknown state " + Quoted(name != nullptr ? name : ""));
    }
    const auto state = static_cast<RenderState>(state_index);
    uint32_t parsed = 0;
    if (value == nullptr || !ParseRenderStateValue(state, value, &parsed)) {
      return Fail(where + " gives " + name + " a bad value " +
                  Quoted(value != nullptr ? value : ""));
    }
    // Settings are appended in file order, and this list does not merge repeated states.
    pass->states.emplace_back(state, parsed);
    return ExpectEmpty("state");
  }

  // The settings of a texture parameter declared above, changed by the attributes for this pass.
  bool ReadPassSampler(const std::string& where, EffectPassDesc* pass) {
    const char* name = reader_.AttributeValue("parameter");
    const std::string named = name != nullptr ? name : "";
    const auto declared =
        std::find_if(out_->parameters.begin(), out_->parameters.end(), [&](const auto& parameter) {
          return parameter.name == named && parameter.type == ParameterType::kTexture;
        });
    if (declared == out_->parameters.end())
      return Fail(where + " samples an unknown texture " + Quoted(named));
    for (const auto& [other, settings] : pass->samplers) {
      if (other == named) return Fail(where + " samples " + named + " twice");
    }
    // Starts from a copy, so changes for this pass leave the parameter itself alone. With wrap
    // declared on all axes, addressu="clamp" gives clamp on u and wrap on v and w here, and
    // another pass still starts from wrap.
    SamplerSettings sampler = declared->sampler;
    for (int i = 0; i < reader_.AttributeCount(); ++i) {
      const std::string attribute = reader_.AttributeName(i);
      if (attribute == "parameter") continue;
      if (ReadSamplerSetting(attribute, reader_.AttributeValue(i), &sampler)) continue;
      // The message is built from *error_ before Fail overwrites it, so the setting's own text
      // survives with the pass name in front.
      if (!error_->empty()) return Fail(where + ": " + *error_);
      return Fail(where + " has an unknown sampler attribute " + Quoted(attribute));
    }
    pass->samplers.emplace_back(named, sampler);
    return ExpectEmpty("sampler");
  }

  XmlReader& reader_;
  EffectDesc* out_;
  // Besides carrying the final message, this tells the callers of ReadSamplerSetting why it
  // returned false, so it must not be null.
  std::string* error_;
};

}  // namespace

// Gives the number of floats for one array element, which ReadParameter multiplies by the count.
uint32_t ParameterComponents(ParameterType type) {
  switch (type) {
    case ParameterType::kFloat2:
      return 2;
    case ParameterType::kFloat3:
      return 3;
    case ParameterType::kFloat4:
      return 4;
    case ParameterType::kFloat4x4:
      return 16;
    // The scalar types and textures take this path, so a texture also gets one float of storage
    // that stays zero.
    default:
      return 1;
  }
}

// Tries the words that belong to the state, then a plain number, and writes *value on success
// alone. The same word can be valid for one state and not for another: "none" fits cullmode but
// not zfunc.
bool ParseRenderStateValue(RenderState state, std::string_view text, uint32_t* value) {
  uint32_t parsed = 0;
  bool named = false;
  switch (state) {
    case RenderState::kSrcBlend:
    case RenderState::kDestBlend:
      named = Lookup(kBlendValues, text, &parsed);
      break;
    case RenderState::kCullMode:
      named = Lookup(kCullValues, text, &parsed);
      break;
    case RenderState::kZFunc:
      named = Lookup(kCompareValues, text, &parsed);
      break;
    case RenderState::kFillMode:
      named = Lookup(kFillValues, text, &parsed);
      break;
    case RenderState::kBlendOp:
      named = Lookup(kBlendOpValues, text, &parsed);
      break;
    case RenderState::kZEnable:
    case RenderState::kZWriteEnable:
    case RenderState::kAlphaBlendEnable:
    case RenderState::kScissorTestEnable:
    case RenderState::kMultisampleAntialias:
      named = Lookup(kBoolValues, text, &parsed);
      break;
    // States without a word table, such as colorwriteenable, can be given just as numbers.
    default:
      break;
  }
  if (!named && !ParseUnsigned(text, &parsed)) return false;
  // Applied to words and numbers alike, so a numeric value cannot get round the limits of its
  // state.
  if (!platform::gpu::ValidRenderStateValue(state, parsed)) return false;
  *value = parsed;
  return true;
}

// Returns true with *error empty, or false with the first problem described, except that a null
// out gives false with no message. After false, *out may be partly filled and should not be used.
bool ParseEffectFile(std::string_view text, EffectDesc* out, std::string* error) {
  std::string discarded;
  // The parser writes to and reads from the error string while it works, so a caller who wants no
  // message still needs one behind the pointer.
  if (error == nullptr) error = &discarded;
  error->clear();
  if (out == nullptr) return false;
  *out = EffectDesc{};
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(text);
  if (!reader) {
    *error = "out of memory";
    return false;
  }
  Parser parser(*reader, out, error);
  return parser.Run();
}

}  // namespace Graphics
