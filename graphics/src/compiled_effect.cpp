/*
 * Runs a shader effect: named parameters, and techniques whose passes each pair a GL program with
 * the render and sampler states it draws under. Create parses the text and builds the programs, or
 * leaves some techniques to their first use. A draw then goes through SetTechnique, Begin,
 * BeginPass, EndPass and End in that order, and calls out of order are refused. Setters only write
 * the parameter and give it a new version; BeginPass and CommitChanges compare versions to decide
 * what the program still needs. Device state changed on the way is saved once, and End puts it
 * back.
 */
#include "graphics/compiled_effect.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/saturating.h"
#include "platform/gpu/draw_recorder.h"

namespace Graphics {

using platform::gpu::Program;
using platform::gpu::RenderState;
using platform::gpu::SamplerState;
using platform::gpu::UniformType;

// One value shared by every pass that uses it. The type decides which of floats, ints and texture
// is filled; the others stay empty.
struct EffectParameter {
  std::string name;
  ParameterType type = ParameterType::kFloat;
  uint32_t count = 1;
  std::vector<float> floats;  // float types
  std::vector<int32_t> ints;  // int and bool
  std::shared_ptr<platform::gpu::Texture> texture;
  SamplerSettings sampler;
  uint64_t version = 1;  // changes with every write
};

struct EffectPass {
  struct Binding {
    size_t parameter = 0;
    // Points into the program's own uniform list, so the bindings must be cleared whenever the
    // program is dropped.
    const Program::Uniform* uniform = nullptr;
    // Starts at 0 while parameter versions start at 1, so the first upload after a build sends
    // every value.
    uint64_t uploaded = 0;  // the parameter version the program holds
  };
  std::string name;
  std::vector<std::pair<RenderState, uint32_t>> states;
  // Parameters this pass samples otherwise than they declare, by parameter index.
  std::vector<std::pair<size_t, SamplerSettings>> samplers;
  // Null until the pass is built, and again after ReleasePrograms; BeginPass takes null as the
  // sign to build.
  std::shared_ptr<Program> program;
  std::vector<Binding> bindings;
  // The stages' own text, to build the program again after ReleasePrograms.
  std::string vertex, geometry, fragment;
  std::string where;    // names the pass in the compiler's text
  bool built = false;   // its compiler text was shown once already
  bool failed = false;  // a build at first use failed: not tried again
};

struct EffectTechnique {
  std::string name;
  std::vector<EffectPass> passes;
};

namespace {

bool IsIntegral(ParameterType type) {
  return type == ParameterType::kInt || type == ParameterType::kBool;
}

// A texture parameter fits a 2D or a cube sampler, since the parameter type does not tell them
// apart; the other types must agree exactly.
bool Matches(ParameterType parameter, UniformType uniform) {
  switch (parameter) {
    case ParameterType::kFloat:
      return uniform == UniformType::kFloat;
    case ParameterType::kFloat2:
      return uniform == UniformType::kFloat2;
    case ParameterType::kFloat3:
      return uniform == UniformType::kFloat3;
    case ParameterType::kFloat4:
      return uniform == UniformType::kFloat4;
    case ParameterType::kFloat4x4:
      return uniform == UniformType::kFloat4x4;
    case ParameterType::kInt:
      return uniform == UniformType::kInt;
    case ParameterType::kBool:
      return uniform == UniformType::kBool;
    case ParameterType::kTexture:
      return uniform == UniformType::kSampler2D || uniform == UniformType::kSamplerCube;
  }
  return false;
}

// The common text and the stage's text as two numbered source strings, so the compiler's line
// numbers point into the file's own blocks ("1:" the common text, "2:" the stage).
std::string Compose(const std::string& common, const std::string& stage) {
  // A stage the pass does not have stays empty; with the common text put in front it would no
  // longer look absent.
  if (stage.empty()) return {};
  return "#version 330 core\n#line 1 1\n" + common + "\n#line 1 2\n" + stage + "\n";
}

constexpr std::array<SamplerState, 7> kSamplerStates = {
    SamplerState::kAddressU,     SamplerState::kAddressV,  SamplerState::kAddressW,
    SamplerState::kMagFilter,    SamplerState::kMinFilter, SamplerState::kMipFilter,
    SamplerState::kMaxAnisotropy};

uint32_t SamplerValue(const SamplerSettings& settings, SamplerState state) {
  switch (state) {
    case SamplerState::kAddressU:
      return settings.address_u;
    case SamplerState::kAddressV:
      return settings.address_v;
    case SamplerState::kAddressW:
      return settings.address_w;
    case SamplerState::kMagFilter:
      return settings.mag_filter;
    case SamplerState::kMinFilter:
      return settings.min_filter;
    case SamplerState::kMipFilter:
      return settings.mip_filter;
    case SamplerState::kMaxAnisotropy:
      return settings.max_anisotropy;
    case SamplerState::kCount:
      break;
  }
  return 0;
}

}  // namespace

std::unique_ptr<CompiledEffect> CompiledEffect::Create(platform::gpu::Device* device,
                                                       std::string_view text, std::string* messages,
                                                       const BuildLater& later) {
  std::string discarded;
  // From here on the code can append text without testing whether the caller wants it.
  if (messages == nullptr) messages = &discarded;
  messages->clear();
  EffectDesc desc;
  std::string error;
  if (!ParseEffectFile(text, &desc, &error)) {
    *messages = "effect file: " + error + "\n";
    return nullptr;
  }

  std::unique_ptr<CompiledEffect> effect(new CompiledEffect());
  effect->device_ = device;
  // Handles are addresses of these elements, so the vector must not grow or be reordered once
  // Create has returned; the same holds for the techniques.
  effect->parameters_.reserve(desc.parameters.size());
  for (EffectParameterDesc& source : desc.parameters) {
    EffectParameter parameter;
    parameter.name = std::move(source.name);
    parameter.type = source.type;
    parameter.count = source.count;
    parameter.sampler = source.sampler;
    if (IsIntegral(source.type)) {
      // The description holds every value as floats, so int and bool parameters are converted once
      // here and kept as integers.
      for (float value : source.value) parameter.ints.push_back(SaturatingInt32(value));
    } else if (source.type != ParameterType::kTexture) {
      parameter.floats = std::move(source.value);
    }
    effect->parameters_.push_back(std::move(parameter));
  }

  bool failed = false;
  effect->common_ = std::move(desc.common);
  effect->techniques_.reserve(desc.techniques.size());
  for (const EffectTechniqueDesc& technique_desc : desc.techniques) {
    EffectTechnique technique;
    technique.name = technique_desc.name;
    // Without a later function every technique is built now. One it answers true for keeps only
    // its source text, and BeginPass builds each pass when it is first begun.
    const bool build_now = !later || !later(technique.name);
    for (const EffectPassDesc& pass_desc : technique_desc.passes) {
      EffectPass pass;
      pass.name = pass_desc.name;
      pass.states = pass_desc.states;
      for (const auto& [name, settings] : pass_desc.samplers) {
        // The file's reader only lets a pass name a texture it declares.
        for (size_t index = 0; index < effect->parameters_.size(); ++index) {
          // Stored as an index, the same key a binding uses, so BeginPass can match the two
          // without comparing names.
          if (effect->parameters_[index].name == name) pass.samplers.emplace_back(index, settings);
        }
      }
      pass.vertex = pass_desc.vertex;
      pass.geometry = pass_desc.geometry;
      pass.fragment = pass_desc.fragment;
      pass.where = "technique " + technique.name + ", pass " + pass.name;
      if (build_now) {
        pass.built = effect->BuildPass(pass, pass.where, messages);
        // The loop goes on after a failure so that the messages cover every pass built now; the
        // effect is given up only at the end.
        failed = failed || !pass.built;
      }
      // Moving the pass keeps its bindings valid: they point into the program, which the shared
      // pointer holds in place.
      technique.passes.push_back(std::move(pass));
    }
    effect->techniques_.push_back(std::move(technique));
  }
  if (failed) return nullptr;
  return effect;
}

// Builds the program and ties each of its uniforms to the parameter of the same name. It can
// return false with pass.program set, when the program built but a uniform does not fit, so a
// caller that keeps the pass has to drop the program itself.
bool CompiledEffect::BuildPass(EffectPass& pass, const std::string& where, std::string* messages) {
  platform::gpu::ShaderSources sources;
  sources.vertex = Compose(common_, pass.vertex);
  sources.geometry = Compose(common_, pass.geometry);
  sources.fragment = Compose(common_, pass.fragment);
  std::string log;
  pass.program = Program::Build(sources, &log);
  pass.bindings.clear();
  // The log is passed on even when the build succeeded, so messages alone do not mean failure.
  if (!log.empty()) *messages += where + ":\n" + log;
  if (!pass.program) return false;
  bool built = true;
  // Checks every uniform before returning, so that one build reports all mismatches.
  for (const Program::Uniform& uniform : pass.program->Uniforms()) {
    auto found = std::find_if(
        parameters_.begin(), parameters_.end(),
        [&uniform](const EffectParameter& parameter) { return parameter.name == uniform.name; });
    if (found == parameters_.end()) {
      *messages += where + ": uniform " + uniform.name + " is no parameter of the effect\n";
      built = false;
    } else if (!Matches(found->type, uniform.type) ||
               static_cast<uint32_t>(uniform.count) > found->count) {
      *messages += where + ": uniform " + uniform.name +
                   " does not have the type and size of its parameter\n";
      built = false;
    } else {
      pass.bindings.push_back(
          EffectPass::Binding{static_cast<size_t>(found - parameters_.begin()), &uniform, 0});
    }
  }
  return built;
}

void CompiledEffect::ReleasePrograms() {
  for (const EffectTechnique& technique : techniques_) ReleasePrograms(&technique);
}

void CompiledEffect::ReleasePrograms(TechniqueHandle technique) {
  // Refused between Begin and End, where the open pass still uses its program and bindings. The
  // built and failed marks survive, so a pass that failed at first use is not tried again.
  if (begun_ || !Owns(technique)) return;
  // The handle is a pointer to const, so its offset from the start of the vector gives the
  // writable element. Begun passes are reached the same way.
  for (EffectPass& pass : techniques_[static_cast<size_t>(technique - techniques_.data())].passes) {
    pass.program.reset();
    pass.bindings.clear();
  }
}

std::string CompiledEffect::TakeFirstUseMessages() {
  // Empties the text as it hands it over, so each message is returned once.
  return std::exchange(first_use_messages_, {});
}

CompiledEffect::~CompiledEffect() {
  // An effect destroyed between Begin and End still gives the device its states back, so the
  // device must outlive it.
  if (begun_) End();
}

bool CompiledEffect::Owns(ParameterHandle parameter) const {
  // Compares addresses only and reads nothing through the handle, so a handle of another effect is
  // turned away before it is used.
  return parameter != nullptr && !parameters_.empty() && parameter >= parameters_.data() &&
         parameter < parameters_.data() + parameters_.size();
}

bool CompiledEffect::Owns(TechniqueHandle technique) const {
  return technique != nullptr && !techniques_.empty() && technique >= techniques_.data() &&
         technique < techniques_.data() + techniques_.size();
}

// Every write goes through here, because the new version is what makes Upload send the value.
// Writing an equal value also counts as a change.
EffectParameter* CompiledEffect::Writable(ParameterHandle parameter) {
  if (!Owns(parameter)) return nullptr;
  EffectParameter* writable = &parameters_[static_cast<size_t>(parameter - parameters_.data())];
  writable->version = ++version_;
  return writable;
}

// An exact search in file order; when a name occurs twice, the first one is found.
ParameterHandle CompiledEffect::GetParameterByName(std::string_view name) const {
  for (const EffectParameter& parameter : parameters_) {
    if (parameter.name == name) return &parameter;
  }
  return nullptr;
}

TechniqueHandle CompiledEffect::GetTechniqueByName(std::string_view name) const {
  for (const EffectTechnique& technique : techniques_) {
    if (technique.name == name) return &technique;
  }
  return nullptr;
}

void CompiledEffect::SetFloats(ParameterHandle handle, const float* values, size_t count) {
  // Tested before Writable, so that a refused call leaves the version alone.
  if (values == nullptr || !Owns(handle) || handle->type == ParameterType::kTexture) return;
  EffectParameter* parameter = Writable(handle);
  if (IsIntegral(parameter->type)) {
    // Writes no more than the parameter holds and leaves the rest unchanged: SetVector on a
    // parameter of three floats drops the fourth value, and SetFloat on one of four changes just
    // the first.
    const size_t n = std::min(count, parameter->ints.size());
    for (size_t i = 0; i < n; ++i) {
      // Any nonzero value makes a bool 1, so 0.5 becomes 1 rather than being converted to an
      // integer first.
      parameter->ints[i] = parameter->type == ParameterType::kBool ? (values[i] != 0.0f ? 1 : 0)
                                                                   : SaturatingInt32(values[i]);
    }
  } else {
    std::copy_n(values, std::min(count, parameter->floats.size()), parameter->floats.begin());
  }
}

void CompiledEffect::SetFloat(ParameterHandle parameter, float value) {
  SetFloats(parameter, &value, 1);
}

void CompiledEffect::SetVector(ParameterHandle parameter, const float (&value)[4]) {
  SetFloats(parameter, value, 4);
}

void CompiledEffect::SetMatrix(ParameterHandle parameter, const float* matrix) {
  SetFloats(parameter, matrix, 16);
}

void CompiledEffect::SetMatrixArray(ParameterHandle parameter, const float* matrices,
                                    size_t count) {
  // Sixteen floats a matrix: a count of 3 offers 48 values, of which SetFloats takes as many as
  // fit.
  SetFloats(parameter, matrices, count * 16);
}

void CompiledEffect::SetInt(ParameterHandle handle, int32_t value) {
  if (!Owns(handle) || handle->type == ParameterType::kTexture) return;
  if (!IsIntegral(handle->type)) {
    // A float parameter takes the integer as a float in its first component; this cannot come back
    // here, since SetFloats never calls SetInt.
    SetFloat(handle, static_cast<float>(value));
    return;
  }
  EffectParameter* parameter = Writable(handle);
  parameter->ints[0] = parameter->type == ParameterType::kBool ? (value != 0 ? 1 : 0) : value;
}

void CompiledEffect::SetBool(ParameterHandle parameter, bool value) {
  SetInt(parameter, value ? 1 : 0);
}

// Copies raw bytes without conversion, so the caller must supply 32-bit integers for int and bool
// parameters and floats for the others. The size is in bytes and is cut to the storage: 64 bytes
// into four floats copies 16.
void CompiledEffect::SetValue(ParameterHandle handle, const void* bytes, size_t size) {
  if (bytes == nullptr || !Owns(handle) || handle->type == ParameterType::kTexture) return;
  EffectParameter* parameter = Writable(handle);
  if (IsIntegral(parameter->type)) {
    std::memcpy(parameter->ints.data(), bytes, std::min(size, parameter->ints.size() * 4));
  } else {
    std::memcpy(parameter->floats.data(), bytes, std::min(size, parameter->floats.size() * 4));
  }
}

void CompiledEffect::SetTexture(ParameterHandle handle,
                                std::shared_ptr<platform::gpu::Texture> texture) {
  if (!Owns(handle) || handle->type != ParameterType::kTexture) return;
  // The parameter holds a reference to the texture until another one, or null, replaces it.
  Writable(handle)->texture = std::move(texture);
}

std::vector<float> CompiledEffect::GetFloats(ParameterHandle parameter) const {
  if (!Owns(parameter)) return {};
  if (IsIntegral(parameter->type)) {
    // Integers beyond 24 bits can lose their lowest digits as floats. A texture parameter reaches
    // the last line and gives an empty list.
    return std::vector<float>(parameter->ints.begin(), parameter->ints.end());
  }
  return parameter->floats;
}

bool CompiledEffect::SetTechnique(TechniqueHandle technique) {
  // No change between Begin and End, because pass_ is an index into the current technique.
  if (!Owns(technique) || begun_) return false;
  technique_ = technique;
  return true;
}

bool CompiledEffect::Begin(uint32_t* passes, uint32_t /*flags*/) {
  if (technique_ == nullptr || begun_ || device_ == nullptr) return false;
  begun_ = true;
  pass_ = -1;
  // Only the program is saved here; render and sampler states are saved in BeginPass as each is
  // first changed.
  saved_program_ = device_->GetProgram();
  if (passes != nullptr) *passes = static_cast<uint32_t>(technique_->passes.size());
  return true;
}

bool CompiledEffect::BeginPass(uint32_t index) {
  // A pass_ of 0 or more means a pass is open, and it has to be ended before the next one begins.
  if (!begun_ || pass_ >= 0 || index >= technique_->passes.size()) return false;
  EffectPass& pass =
      techniques_[static_cast<size_t>(technique_ - techniques_.data())].passes[index];
  if (!pass.program) {
    // First use, or again after ReleasePrograms (then it built before and builds the same).
    if (pass.failed) return false;
    std::string said_before;
    // A pass that was built before has had its compiler text reported, so a rebuild writes it to a
    // string that is thrown away.
    if (!BuildPass(pass, pass.where, pass.built ? &said_before : &first_use_messages_)) {
      pass.failed = true;
      // BuildPass may have left a program whose uniforms do not fit; keeping it would let the next
      // BeginPass skip the build and draw with it.
      pass.program.reset();
      pass.bindings.clear();
      return false;
    }
    pass.built = true;
  }
  pass_ = static_cast<int32_t>(index);
  // The first change of each state keeps the value End puts back.
  for (const auto& [state, value] : pass.states) {
    bool saved = std::any_of(saved_render_.begin(), saved_render_.end(),
                             [state = state](const auto& entry) { return entry.first == state; });
    // When passes 0 and 1 both set a state, saving again in pass 1 would store pass 0's value and
    // lose the caller's.
    if (!saved) saved_render_.emplace_back(state, device_->GetRenderState(state));
    device_->SetRenderState(state, value);
  }
  for (const EffectPass::Binding& binding : pass.bindings) {
    // A uniform without a texture unit has no sampler states to set.
    if (binding.uniform->unit < 0) continue;
    const auto unit = static_cast<uint32_t>(binding.uniform->unit);
    const auto own =
        std::find_if(pass.samplers.begin(), pass.samplers.end(),
                     [&](const auto& entry) { return entry.first == binding.parameter; });
    // The pass's own settings replace the parameter's declared ones as a whole, not state by
    // state.
    const SamplerSettings& settings =
        own != pass.samplers.end() ? own->second : parameters_[binding.parameter].sampler;
    for (SamplerState state : kSamplerStates) {
      bool saved =
          std::any_of(saved_sampler_.begin(), saved_sampler_.end(), [&](const auto& entry) {
            return std::get<0>(entry) == unit && std::get<1>(entry) == state;
          });
      // Saved by unit and state, not by parameter, since two passes may put different textures on
      // the same unit.
      if (!saved) saved_sampler_.emplace_back(unit, state, device_->GetSamplerState(unit, state));
      device_->SetSamplerState(unit, state, SamplerValue(settings, state));
    }
  }
  device_->SetProgram(pass.program);
  Upload(true);
  return true;
}

// For values set after BeginPass: sends what changed since the last upload to the open pass, which
// the next draw needs to see.
bool CompiledEffect::CommitChanges() {
  if (!begun_ || pass_ < 0) return false;
  Upload(false);
  return true;
}

void CompiledEffect::Upload(bool rebind_textures) {
  EffectPass& pass = techniques_[static_cast<size_t>(technique_ - techniques_.data())]
                         .passes[static_cast<size_t>(pass_)];
  if (device_->Recorder().Recording()) {
    // Nothing reaches GL: every value of the pass joins the device's fingerprint of the next
    // draw, and the bindings stay marked with what GL really holds.
    recorded_values_.clear();
    auto append = [this](const void* bytes, size_t size) {
      const auto* first = static_cast<const uint8_t*>(bytes);
      recorded_values_.insert(recorded_values_.end(), first, first + size);
    };
    for (const EffectPass::Binding& binding : pass.bindings) {
      const EffectParameter& parameter = parameters_[binding.parameter];
      if (parameter.type == ParameterType::kTexture) {
        if (binding.uniform->unit >= 0) {
          // Textures still go to the device while recording; only plain values go into the byte
          // list.
          device_->SetTexture(static_cast<uint32_t>(binding.uniform->unit), parameter.texture);
        }
        continue;
      }
      const int32_t location = binding.uniform->location;
      // The location goes in front of the values, so that the same number in two different
      // uniforms gives different bytes.
      append(&location, sizeof location);
      if (IsIntegral(parameter.type)) {
        // Added whatever its version, since the list has to describe the complete values of the
        // draw and not just the changes.
        append(parameter.ints.data(), parameter.ints.size() * sizeof(int32_t));
      } else {
        append(parameter.floats.data(), parameter.floats.size() * sizeof(float));
      }
    }
    device_->Recorder().SetValues(recorded_values_.data(), recorded_values_.size());
    return;
  }
  for (EffectPass::Binding& binding : pass.bindings) {
    const EffectParameter& parameter = parameters_[binding.parameter];
    if (parameter.type == ParameterType::kTexture) {
      // Units are shared with every other pass, so a new pass binds its textures again.
      if (rebind_textures || binding.uploaded != parameter.version) {
        device_->SetTexture(static_cast<uint32_t>(binding.uniform->unit), parameter.texture);
        binding.uploaded = parameter.version;
      }
      continue;
    }
    // The program keeps its uniform values between draws, so an unchanged one is not sent again.
    // Each pass has its own mark: a parameter used by two passes is sent once to each.
    if (binding.uploaded == parameter.version) continue;
    if (IsIntegral(parameter.type)) {
      pass.program->SetInts(*binding.uniform, parameter.ints.data(), parameter.ints.size());
    } else {
      pass.program->SetFloats(*binding.uniform, parameter.floats.data(), parameter.floats.size());
    }
    binding.uploaded = parameter.version;
  }
}

bool CompiledEffect::EndPass() {
  if (!begun_ || pass_ < 0) return false;
  // The states stay as the pass set them: one that pass 0 sets and pass 1 does not mention still
  // applies in pass 1, until End.
  pass_ = -1;
  return true;
}

bool CompiledEffect::End() {
  if (!begun_) return false;
  pass_ = -1;
  begun_ = false;
  for (auto it = saved_render_.rbegin(); it != saved_render_.rend(); ++it) {
    device_->SetRenderState(it->first, it->second);
  }
  for (auto it = saved_sampler_.rbegin(); it != saved_sampler_.rend(); ++it) {
    device_->SetSamplerState(std::get<0>(*it), std::get<1>(*it), std::get<2>(*it));
  }
  device_->SetProgram(std::move(saved_program_));
  // Must be empty before the next Begin: a leftover entry would make BeginPass believe the state
  // was saved, and End would then put back an old value.
  saved_render_.clear();
  saved_sampler_.clear();
  saved_program_.reset();
  return true;
}

// Neither device notice changes anything here: programs, parameter values and upload marks all
// stay.
void CompiledEffect::OnLostDevice() {}

void CompiledEffect::OnResetDevice() {}

// Only looks and never builds, so the result is also null for a pass left to its first use or
// released.
std::shared_ptr<Program> CompiledEffect::PassProgram(TechniqueHandle technique,
                                                     uint32_t pass) const {
  if (!Owns(technique) || pass >= technique->passes.size()) return nullptr;
  return technique->passes[pass].program;
}

}  // namespace Graphics
