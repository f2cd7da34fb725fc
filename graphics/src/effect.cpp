/*
 * Reads an effect file whole, compiles it for a device and keeps the result together with the
 * compiler's messages. Calls such as SetTechnique, Begin and BeginPass go on to the compiled
 * object; without one they return false, and name lookups return null. The derived classes look up
 * their technique and parameter handles once, during construction, and the setters later pass
 * those stored handles back to the compiled object. LoadUberEffect builds the whole chain and
 * reports a fatal error when there is no compiled object.
 */
#include "graphics/effect.h"

#include "core/diagnostics.h"
#include "core/files.h"
#include "platform/dialogs.h"
#include "whole_file.h"

namespace Graphics {
namespace {

constexpr const char* kCompilerTitle = "SHADER COMPILER ERROR";
// Dividing by 256 keeps the scale an exact power of two: a channel of 128 becomes exactly 0.5, and
// 255 becomes 0.99609375, just under 1.
constexpr float kByteScale = 1.0f / 256.0f;

}  // namespace

// Writes r, g, b, a in that order, so index 3 is alpha; SetLightSpecular relies on this when it
// replaces that slot.
void ColorToFloats(const Color& color, float (&out)[4]) {
  out[0] = static_cast<float>(color.r) * kByteScale;
  out[1] = static_cast<float>(color.g) * kByteScale;
  out[2] = static_cast<float>(color.b) * kByteScale;
  out[3] = static_cast<float>(color.a) * kByteScale;
}

// --- Effect ------------------------------------------------------------------------------------

Effect::Effect(platform::gpu::Device* device, std::string file_name,
               const CompiledEffect::BuildLater& later)
    : device_(device) {
  IO::Buffer file;
  // A failed read leaves compiled_ null and messages_ empty. LoadUberEffect uses the empty text to
  // tell an unreadable file from one that does not compile.
  if (!detail::ReadWholeFile(file_name, file)) return;
  compiled_ = CompiledEffect::Create(device_, file.view(), &messages_, later);
  // The box depends on there being text, not on compiled_ being null, so messages that come with a
  // usable effect are shown too.
  if (!messages_.empty()) platform::MessageBox(messages_, kCompilerTitle, platform::kBoxOk);
}

Effect::~Effect() = default;

ParameterHandle Effect::Parameter(const char* name) const {
  // The constructors of the derived classes call this for each handle, so it must work without a
  // compiled effect; the handles are then null.
  return compiled_ ? compiled_->GetParameterByName(name) : nullptr;
}

TechniqueHandle Effect::Technique(const char* name) const {
  return compiled_ ? compiled_->GetTechniqueByName(name) : nullptr;
}

bool Effect::SetTechnique(TechniqueHandle technique) {
  return compiled_ && compiled_->SetTechnique(technique);
}

bool Effect::Begin(uint32_t* passes, uint32_t flags) {
  return compiled_ && compiled_->Begin(passes, flags);
}

bool Effect::BeginPass(uint32_t pass) {
  if (!compiled_) return false;
  const bool begun = compiled_->BeginPass(pass);
  // Techniques put off by the BuildLater predicate can produce their messages long after
  // construction. They are collected after BeginPass whether it succeeded or not, so a failed pass
  // still gets its text shown.
  std::string said = compiled_->TakeFirstUseMessages();
  if (!said.empty()) {
    // messages_ gathers the whole history, while the box shows just the new text, so earlier
    // messages do not pop up again.
    messages_ += said;
    platform::MessageBox(said, kCompilerTitle, platform::kBoxOk);
  }
  return begun;
}

bool Effect::CommitChanges() {
  return compiled_ && compiled_->CommitChanges();
}

bool Effect::EndPass() {
  return compiled_ && compiled_->EndPass();
}

bool Effect::End() {
  return compiled_ && compiled_->End();
}

void Effect::OnLostDevice() {
  if (compiled_) compiled_->OnLostDevice();
}

void Effect::OnResetDevice() {
  if (compiled_) compiled_->OnResetDevice();
}

// --- The handle sets ---------------------------------------------------------------------------

BaseEffect::BaseEffect(platform::gpu::Device* device, std::string file_name,
                       const CompiledEffect::BuildLater& later)
    : Effect(device, std::move(file_name), later),
      wvp_matrix(Parameter("g_WVPXf")),
      world_matrix(Parameter("g_WorldXf")) {}

// The Effect base is constructed first, so compiled_ is already settled when these initializers
// look up their names. The strings must match the names in the effect file exactly as
// CompiledEffect compares them.
BaseModelEffect::BaseModelEffect(platform::gpu::Device* device, std::string file_name,
                                 const CompiledEffect::BuildLater& later)
    : BaseEffect(device, std::move(file_name), later),
      render_skinned(Technique("RenderSkinned")),
      render_static(Technique("RenderStatic")),
      render_static_plain(Technique("RenderStaticPlain")),
      render_static_lm(Technique("RenderStaticLM")),
      render_static_lm_cube(Technique("RenderStaticLMCube")),
      render_skinned_ref_raf(Technique("RenderSkinnedRefRaf")),
      render_static_ref_raf(Technique("RenderStaticRefRaf")),
      tex_diffuse(Parameter("g_TexDiffuse")),
      tex_normal_map(Parameter("g_TexNormalMap")),
      tex_light_map(Parameter("g_TexLightMap")),
      tex_ref_raf(Parameter("g_TexRefRaf")),
      tint_color(Parameter("g_TintColor")),
      fake_hdr(Parameter("g_FakeHDR")),
      bone_count(Parameter("g_BoneCount")),
      bone_matrix_array(Parameter("g_BoneMatrixArray")),
      lm_factor(Parameter("g_LMFactor")),
      opacity(Parameter("g_Opacity")),
      selected(Parameter("g_Selected")),
      reflectance(Parameter("g_Reflectance")),
      cube_reflection(Parameter("g_CubeReflection")) {}

// The BaseModelEffect handles are set before these, and the same predicate travels down to Effect,
// where compilation takes place.
GDEffect::GDEffect(platform::gpu::Device* device, std::string file_name,
                   const CompiledEffect::BuildLater& later)
    : BaseModelEffect(device, std::move(file_name), later),
      render_2d(Technique("Render2D")),
      particles(Technique("Particles")),
      render_color(Technique("RenderColor")),
      render_blob(Technique("RenderBlob")),
      cam_pos(Parameter("g_CamPos")),
      light_ambient(Parameter("g_LightAmbient")),
      light_diffuse(Parameter("g_LightDiffuse")),
      light_specular(Parameter("g_LightSpecular")),
      light_dir(Parameter("g_LightDir")),
      color_only(Parameter("g_ColorOnly")),
      gui_3d(Parameter("g_GUI3D")),
      gui_camera_matrix(Parameter("g_GUICameraMatrix")),
      gui_wvp(Parameter("g_GUIWVP")),
      gui_top_left(Parameter("g_GUITopLeft")),
      gui_bottom_right(Parameter("g_GUIBottomRight")),
      gui_depth(Parameter("g_GUIDepth")),
      gui_rhw_scale(Parameter("g_GUIRHWScale")) {}

// --- GDEffect setters --------------------------------------------------------------------------

void GDEffect::SetDiffuseTexture(std::shared_ptr<platform::gpu::Texture> texture) {
  // Without a compiled effect the setter does nothing, and the texture reference it was given is
  // released on return.
  if (Compiled()) Compiled()->SetTexture(tex_diffuse, std::move(texture));
}

void GDEffect::SetNormalMapTexture(std::shared_ptr<platform::gpu::Texture> texture) {
  if (Compiled()) Compiled()->SetTexture(tex_normal_map, std::move(texture));
}

void GDEffect::SetLightMapTexture(std::shared_ptr<platform::gpu::Texture> texture) {
  if (Compiled()) Compiled()->SetTexture(tex_light_map, std::move(texture));
}

void GDEffect::SetReflectionTexture(std::shared_ptr<platform::gpu::Texture> texture) {
  if (Compiled()) Compiled()->SetTexture(tex_ref_raf, std::move(texture));
}

void GDEffect::SetTintColor(const Color& color) {
  // Leaving early skips the conversion, and the call has no effect when nothing was compiled.
  if (!Compiled()) return;
  float value[4];
  ColorToFloats(color, value);
  Compiled()->SetVector(tint_color, value);
}

void GDEffect::SetGUIPlane(const Math::Vec3& top_left, const Math::Vec3& bottom_right,
                           float depth) {
  if (!Compiled()) return;
  // Copying into plain arrays gives exactly three packed floats, so the byte size passed below
  // does not depend on the layout of Vec3.
  const float corner_a[3] = {top_left.x, top_left.y, top_left.z};
  const float corner_b[3] = {bottom_right.x, bottom_right.y, bottom_right.z};
  Compiled()->SetValue(gui_top_left, corner_a, sizeof(corner_a));
  Compiled()->SetValue(gui_bottom_right, corner_b, sizeof(corner_b));
  Compiled()->SetFloat(gui_depth, depth);
}

void GDEffect::SetLightAmbient(const Color& color) {
  if (!Compiled()) return;
  float value[4];
  ColorToFloats(color, value);
  Compiled()->SetVector(light_ambient, value);
}

void GDEffect::SetLightDiffuse(const Color& color) {
  if (!Compiled()) return;
  float value[4];
  ColorToFloats(color, value);
  Compiled()->SetVector(light_diffuse, value);
}

void GDEffect::SetLightSpecular(const Color& color, float power) {
  if (!Compiled()) return;
  float value[4];
  ColorToFloats(color, value);
  // The power takes the place of the colour's alpha and is not scaled: a power of 32 is stored as
  // 32.0 beside components that lie below 1.
  value[3] = power;
  Compiled()->SetValue(light_specular, value, sizeof(value));
}

// The caller picks the handle, so one method serves the world, view-projection and GUI matrices
// alike.
void GDEffect::SetMatrix(ParameterHandle parameter, const Math::Matrix4& matrix) {
  if (Compiled()) Compiled()->SetMatrix(parameter, matrix.m);
}

std::shared_ptr<GDEffect> LoadUberEffect(platform::gpu::Device* device) {
  // Only the 2D layer's and the particles' techniques are built here. A model draws with the one
  // its material picks (lightmap, reflection, skinning), so the content decides which of those a
  // session needs: each is built at its first draw, and one never drawn holds no driver memory.
  // RenderColor and RenderBlob no draw path uses at all.
  auto effect = std::make_shared<GDEffect>(device, kUberEffectFile, [](std::string_view name) {
    // True puts a technique off until its first use: "RenderStatic" gives true and waits, while
    // "Render2D" gives false and is built inside the constructor.
    return name != "Render2D" && name != "Particles";
  });
  // The constructor does not report failure itself, so the compiled object has to be tested here
  // before the effect is handed out.
  if (effect->Compiled() == nullptr) {
    // Every draw path assumes the uber effect, so the game cannot go on without it.
    const std::string text =
        RequiredFileMessage(kUberEffectFile, effect->Messages().empty()
                                                 ? "it is missing or cannot be read whole"
                                                 : "it does not compile:\n" + effect->Messages());
    FatalError(text.c_str());
  }
  return effect;
}

}  // namespace Graphics
