#pragma once
// Our effect file format, read from the ".fxo" names the system asks for: an XML document that
// declares the effect's parameters (with their defaults), shared GLSL, and techniques whose passes
// hold render states and GLSL 330 sources. Parsing is pure and safe on any input.
//
//   <effect>
//     <parameter name="g_TintColor" type="float4" value="1 1 1 1"/>
//     <parameter name="g_TexDiffuse" type="texture" filter="linear" mipfilter="linear"
//                address="wrap"/>
//     <common><![CDATA[ uniform vec4 g_TintColor; ... ]]></common>
//     <technique name="Render2D">
//       <pass name="P0">
//         <state name="ZEnable" value="false"/>
//         <sampler parameter="g_TexDiffuse" address="clamp"/>   (optional)
//         <vertex><![CDATA[ ... ]]></vertex>
//         <geometry>...</geometry>          (optional)
//         <fragment><![CDATA[ ... ]]></fragment>
//       </pass>
//     </technique>
//   </effect>
//
// Parameter types: float, float2, float3, float4, float4x4, int, bool, texture; "count" makes an
// array. "value" gives the default (numbers separated by blanks or commas; missing ones are 0;
// true/false for bool). Textures take the sampler settings address, addressu, addressv,
// addressw (wrap, mirror, clamp, border), filter (min and mag), minfilter, magfilter, mipfilter
// (none, point, linear, anisotropic) and maxanisotropy. A pass's <sampler> changes some of those
// settings of a texture parameter declared above for that pass only. States take Direct3D's names
// and values: ZEnable, ZWriteEnable, ZFunc, AlphaBlendEnable, SrcBlend, DestBlend, BlendOp,
// CullMode, FillMode, ScissorTestEnable, MultiSampleAntialias, ColorWriteEnable; values as numbers,
// true/false, or names (SrcAlpha, InvSrcAlpha, One, None, CCW, LessEqual, Solid, ...), in any
// letter case. Each stage's source is compiled as "#version 330 core", the common text, then the
// stage's own text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gpu_resources.h"

namespace Graphics {

enum class ParameterType { kFloat, kFloat2, kFloat3, kFloat4, kFloat4x4, kInt, kBool, kTexture };

// Components of one element of the type (16 for a matrix, 1 for a texture).
uint32_t ParameterComponents(ParameterType type);

struct SamplerSettings {
  uint32_t address_u = platform::gpu::kAddressWrap;
  uint32_t address_v = platform::gpu::kAddressWrap;
  uint32_t address_w = platform::gpu::kAddressWrap;
  uint32_t min_filter = platform::gpu::kFilterLinear;
  uint32_t mag_filter = platform::gpu::kFilterLinear;
  uint32_t mip_filter = platform::gpu::kFilterLinear;
  uint32_t max_anisotropy = 1;
};

struct EffectParameterDesc {
  std::string name;
  ParameterType type = ParameterType::kFloat;
  uint32_t count = 1;        // array elements
  std::vector<float> value;  // components x count, zeros where the file gives none
  SamplerSettings sampler;   // textures only
};

struct EffectPassDesc {
  std::string name;
  std::vector<std::pair<platform::gpu::RenderState, uint32_t>> states;  // in file order
  // Texture parameters sampled otherwise in this pass, by name, with their whole settings.
  std::vector<std::pair<std::string, SamplerSettings>> samplers;
  std::string vertex;
  std::string geometry;  // empty: none
  std::string fragment;
};

struct EffectTechniqueDesc {
  std::string name;
  std::vector<EffectPassDesc> passes;
};

struct EffectDesc {
  std::string common;
  std::vector<EffectParameterDesc> parameters;
  std::vector<EffectTechniqueDesc> techniques;
};

// Limits a file must keep; far above what the game's effects use.
inline constexpr size_t kMaxEffectParameters = 256;
inline constexpr size_t kMaxEffectTechniques = 64;
inline constexpr size_t kMaxEffectPasses = 8;
inline constexpr size_t kMaxPassStates = 32;
inline constexpr uint32_t kMaxParameterCount = 256;
inline constexpr size_t kMaxEffectNameLength = 64;
inline constexpr size_t kMaxEffectSourceBytes = size_t{1} << 20;

// Reads an effect file. False, with a one-line reason naming what is wrong, for any text that is
// not a complete, valid effect; out is then unspecified.
bool ParseEffectFile(std::string_view text, EffectDesc* out, std::string* error);

// The value of a state named in a file ("SrcAlpha", "true", "5", ...); false when the state
// does not take it.
bool ParseRenderStateValue(platform::gpu::RenderState state, std::string_view text,
                           uint32_t* value);

}  // namespace Graphics
