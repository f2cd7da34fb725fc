#pragma once
// The effects every draw goes through: Effect reads and compiles one effect file; BaseEffect,
// BaseModelEffect and GDEffect add the handles of the names the draw paths use, and GDEffect
// (the uber effect of "res-pc/Shaders/UberGraphicsDevice.fxo") the setters that convert the
// system's values. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "core/math3d.h"
#include "graphics/compiled_effect.h"
#include "scene/material.h"
#include "scene/model_interface.h"

namespace Graphics {

// Four bytes R, G, B, A; effects get each byte / 256 (255 gives 255/256, not 1).
using Color = sg::Color;

inline constexpr const char* kUberEffectFile = "res-pc/Shaders/UberGraphicsDevice.fxo";

// The four floats of a colour: each byte / 256.
void ColorToFloats(const Color& color, float (&out)[4]);

class Effect {
 public:
  // Reads the whole file and compiles it on the device. A file that cannot be read (missing,
  // short) leaves the effect without a compiled effect and shows nothing. Compiler text (errors,
  // or warnings of a build that worked) is shown in a box titled "SHADER COMPILER ERROR"; the
  // effect is then used as far as it was made. The techniques `later` names are built at their
  // first pass instead (CompiledEffect::Create); what the compiler says then is shown the same
  // way at that pass.
  Effect(platform::gpu::Device* device, std::string file_name,
         const CompiledEffect::BuildLater& later = nullptr);
  virtual ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // The compiled effect, or null when none could be made.
  CompiledEffect* Compiled() const { return compiled_.get(); }
  platform::gpu::Device* GpuDevice() const { return device_; }
  // What the compiler said (empty when it said nothing).
  const std::string& Messages() const { return messages_; }

  // The technique each draw path chooses before Begin.
  TechniqueHandle current_technique = nullptr;

  // The draw protocol on the compiled effect; false (doing nothing) without one.
  bool SetTechnique(TechniqueHandle technique);
  bool Begin(uint32_t* passes = nullptr, uint32_t flags = 0);
  bool BeginPass(uint32_t pass);
  bool CommitChanges();
  bool EndPass();
  bool End();
  void OnLostDevice();
  void OnResetDevice();

 protected:
  ParameterHandle Parameter(const char* name) const;
  TechniqueHandle Technique(const char* name) const;

 private:
  platform::gpu::Device* device_;
  std::string messages_;
  std::unique_ptr<CompiledEffect> compiled_;
};

class BaseEffect : public Effect {
 public:
  BaseEffect(platform::gpu::Device* device, std::string file_name,
             const CompiledEffect::BuildLater& later = nullptr);

  const ParameterHandle wvp_matrix;    // "g_WVPXf"
  const ParameterHandle world_matrix;  // "g_WorldXf"
};

class BaseModelEffect : public BaseEffect {
 public:
  BaseModelEffect(platform::gpu::Device* device, std::string file_name,
                  const CompiledEffect::BuildLater& later = nullptr);

  const TechniqueHandle render_skinned;          // "RenderSkinned"
  const TechniqueHandle render_static;           // "RenderStatic"
  const TechniqueHandle render_static_plain;     // "RenderStaticPlain"
  const TechniqueHandle render_static_lm;        // "RenderStaticLM"
  const TechniqueHandle render_static_lm_cube;   // "RenderStaticLMCube"
  const TechniqueHandle render_skinned_ref_raf;  // "RenderSkinnedRefRaf"
  const TechniqueHandle render_static_ref_raf;   // "RenderStaticRefRaf"
  // Whether the last material had a reflection cube; the model draws pick "RefRaf" with it.
  int32_t reflection_in_use = 0;
  const ParameterHandle tex_diffuse;        // "g_TexDiffuse"
  const ParameterHandle tex_normal_map;     // "g_TexNormalMap"
  const ParameterHandle tex_light_map;      // "g_TexLightMap"
  const ParameterHandle tex_ref_raf;        // "g_TexRefRaf"
  const ParameterHandle tint_color;         // "g_TintColor"
  const ParameterHandle fake_hdr;           // "g_FakeHDR"
  const ParameterHandle bone_count;         // "g_BoneCount"
  const ParameterHandle bone_matrix_array;  // "g_BoneMatrixArray"
  const ParameterHandle lm_factor;          // "g_LMFactor"
  const ParameterHandle opacity;            // "g_Opacity"
  const ParameterHandle selected;           // "g_Selected"
  const ParameterHandle reflectance;        // "g_Reflectance"
  const ParameterHandle cube_reflection;    // "g_CubeReflection"
};

class GDEffect : public BaseModelEffect, public sg::ModelEffect {
 public:
  GDEffect(platform::gpu::Device* device, std::string file_name,
           const CompiledEffect::BuildLater& later = nullptr);

  const TechniqueHandle render_2d;          // "Render2D"
  const TechniqueHandle particles;          // "Particles"
  const TechniqueHandle render_color;       // "RenderColor"
  const TechniqueHandle render_blob;        // "RenderBlob"
  const ParameterHandle cam_pos;            // "g_CamPos"
  const ParameterHandle light_ambient;      // "g_LightAmbient"
  const ParameterHandle light_diffuse;      // "g_LightDiffuse"
  const ParameterHandle light_specular;     // "g_LightSpecular"
  const ParameterHandle light_dir;          // "g_LightDir"
  const ParameterHandle color_only;         // "g_ColorOnly"
  const ParameterHandle gui_3d;             // "g_GUI3D"
  const ParameterHandle gui_camera_matrix;  // "g_GUICameraMatrix"
  const ParameterHandle gui_wvp;            // "g_GUIWVP"
  const ParameterHandle gui_top_left;       // "g_GUITopLeft"
  const ParameterHandle gui_bottom_right;   // "g_GUIBottomRight"
  const ParameterHandle gui_depth;          // "g_GUIDepth"
  const ParameterHandle gui_rhw_scale;      // "g_GUIRHWScale"

  // The texture slots; null clears the slot.
  void SetDiffuseTexture(std::shared_ptr<platform::gpu::Texture> texture);
  void SetNormalMapTexture(std::shared_ptr<platform::gpu::Texture> texture);
  void SetLightMapTexture(std::shared_ptr<platform::gpu::Texture> texture);
  void SetReflectionTexture(std::shared_ptr<platform::gpu::Texture> texture);
  // "g_TintColor" = the colour's bytes / 256.
  void SetTintColor(const Color& color);
  // The corners of the plane a 2D pass draws on and its depth.
  void SetGUIPlane(const Math::Vec3& top_left, const Math::Vec3& bottom_right, float depth);
  void SetLightAmbient(const Color& color);
  void SetLightDiffuse(const Color& color);
  // Red, green and blue / 256, then the power as it is.
  void SetLightSpecular(const Color& color, float power);
  // Any matrix parameter, from the system's row-major matrix.
  void SetMatrix(ParameterHandle parameter, const Math::Matrix4& matrix);
};

// The uber effect of the device. A file that is missing or does not compile leaves nothing to
// draw with: the "Game Error!" box with the compiler's text, and the process ends. The models'
// techniques are built at their first draw; what their compiler says is shown then.
std::shared_ptr<GDEffect> LoadUberEffect(platform::gpu::Device* device);

}  // namespace Graphics
