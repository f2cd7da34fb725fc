#pragma once
// A compiled effect: the parameters of an effect file with their current values, and its
// techniques with one linked GLSL program per pass. Handles are looked up by name; a name the
// file lacks gives a null handle, and every call with a null handle does nothing.
//
// Drawing: SetTechnique, Begin, BeginPass(0), then per draw the setters and CommitChanges (which
// sends what changed to the pass's program and binds its textures), then EndPass and End. A pass
// applies its render and sampler states at BeginPass; End puts back every state the passes
// changed. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/effect_file.h"
#include "platform/gpu.h"

namespace Graphics {

struct EffectParameter;
struct EffectTechnique;
struct EffectPass;
using ParameterHandle = const EffectParameter*;
using TechniqueHandle = const EffectTechnique*;
class CompiledEffectTestAccess;

class CompiledEffect {
 public:
  // Parses the file text and builds every pass's program on the device. Null when the text is
  // no valid effect or a program does not compile or link, or when the shaders and the
  // declared parameters disagree; messages then holds the reason (with the compiler's text).
  // messages may also hold warnings of a successful build. Render thread.
  // The passes of a technique for which later(name) is true are not built here but at their
  // first BeginPass: nothing is linked, or held by the driver, for a technique never drawn.
  // Their compiler text then waits in TakeFirstUseMessages.
  using BuildLater = std::function<bool(std::string_view technique)>;
  static std::unique_ptr<CompiledEffect> Create(platform::gpu::Device* device,
                                                std::string_view text, std::string* messages,
                                                const BuildLater& later = nullptr);
  ~CompiledEffect();
  CompiledEffect(const CompiledEffect&) = delete;
  CompiledEffect& operator=(const CompiledEffect&) = delete;

  ParameterHandle GetParameterByName(std::string_view name) const;
  TechniqueHandle GetTechniqueByName(std::string_view name) const;

  // Setters. Values convert to the parameter's type (numbers to bool: non-zero; to int:
  // truncated); extra values are ignored, missing ones leave the rest as they were.
  void SetFloat(ParameterHandle parameter, float value);
  void SetFloats(ParameterHandle parameter, const float* values, size_t count);
  void SetVector(ParameterHandle parameter, const float (&value)[4]);
  // 16 floats, row by row, used with row vectors (the shaders see the same matrix).
  void SetMatrix(ParameterHandle parameter, const float* matrix);
  void SetMatrixArray(ParameterHandle parameter, const float* matrices, size_t count);
  void SetInt(ParameterHandle parameter, int32_t value);
  void SetBool(ParameterHandle parameter, bool value);
  // Raw bytes over the parameter's value (floats, or 32-bit ints for int and bool).
  void SetValue(ParameterHandle parameter, const void* bytes, size_t size);
  // Null clears the texture.
  void SetTexture(ParameterHandle parameter, std::shared_ptr<platform::gpu::Texture> texture);

  // The current value: components x count floats (int and bool as numbers); empty for null.
  std::vector<float> GetFloats(ParameterHandle parameter) const;

  // The technique Begin will run; a null handle changes nothing. False for null.
  bool SetTechnique(TechniqueHandle technique);
  TechniqueHandle GetCurrentTechnique() const { return technique_; }

  // False without a technique, when already begun, or without a device.
  bool Begin(uint32_t* passes, uint32_t flags);
  bool BeginPass(uint32_t pass);
  bool CommitChanges();
  bool EndPass();
  bool End();

  // Lets go of every pass's program, and the driver's memory behind it, for an effect that is
  // kept but not drawn with; a pass builds its program again at its next BeginPass, its values
  // sent anew. Nothing between Begin and End.
  void ReleasePrograms();
  // The same for one technique's passes; a null handle does nothing.
  void ReleasePrograms(TechniqueHandle technique);

  // What the compiler said when a pass was built at its first BeginPass (errors, or warnings of
  // a build that worked), once; empty when nothing more was said. A pass that failed to build
  // is not tried again: its BeginPass answers false.
  std::string TakeFirstUseMessages();

  // GL keeps programs and their values across a reset; the next pass binds again.
  void OnLostDevice();
  void OnResetDevice();

 private:
  // Tests read a pass's program and the values handed to it
  // (tests/support/effect_test_access.h).
  friend class CompiledEffectTestAccess;

  // The program of a technique's pass; null when none is built.
  std::shared_ptr<platform::gpu::Program> PassProgram(TechniqueHandle technique,
                                                      uint32_t pass) const;
  CompiledEffect() = default;
  bool Owns(ParameterHandle parameter) const;
  bool Owns(TechniqueHandle technique) const;
  EffectParameter* Writable(ParameterHandle parameter);
  void Upload(bool rebind_textures);
  // Builds the pass's program from its text and binds its uniforms to the parameters; false,
  // with the reason in messages, when it fails or a uniform matches no parameter.
  bool BuildPass(EffectPass& pass, const std::string& where, std::string* messages);

  platform::gpu::Device* device_ = nullptr;
  std::vector<EffectParameter> parameters_;
  std::vector<EffectTechnique> techniques_;
  std::string common_;  // the text every stage starts with
  std::string first_use_messages_;
  TechniqueHandle technique_ = nullptr;
  uint64_t version_ = 1;

  // Between Begin and End: the pass being drawn and the states to put back.
  bool begun_ = false;
  int32_t pass_ = -1;
  std::vector<std::pair<platform::gpu::RenderState, uint32_t>> saved_render_;
  std::vector<std::tuple<uint32_t, platform::gpu::SamplerState, uint32_t>> saved_sampler_;
  std::shared_ptr<platform::gpu::Program> saved_program_;
  // The pass's values while the device records, kept to spare an allocation a draw.
  std::vector<uint8_t> recorded_values_;
};

}  // namespace Graphics
