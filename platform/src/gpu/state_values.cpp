// The render and sampler states' defaults and the values each takes.

#include "platform/gpu_resources.h"

namespace platform::gpu {

// --- State values ------------------------------------------------------------------------------

uint32_t DefaultRenderState(RenderState state) {
  // A missing case falls through to the 0 after the switch, so a new state needs its own entry
  // here and in ValidRenderStateValue.
  switch (state) {
    case RenderState::kZEnable:
      return 1;
    case RenderState::kFillMode:
      return kFillSolid;
    case RenderState::kZWriteEnable:
      return 1;
    case RenderState::kSrcBlend:
      return kBlendOne;
    case RenderState::kDestBlend:
      return kBlendZero;
    case RenderState::kCullMode:
      return kCullCCW;
    case RenderState::kZFunc:
      return kCmpLessEqual;
    case RenderState::kAlphaBlendEnable:
      return 0;
    case RenderState::kScissorTestEnable:
      return 0;
    case RenderState::kMultisampleAntialias:
      return 1;
    case RenderState::kColorWriteEnable:
      // All four channel bits are set, so colour and alpha are both written by default.
      // ValidRenderStateValue takes this same 0xF as its upper limit.
      return 0xF;
    case RenderState::kBlendOp:
      return kBlendOpAdd;
    case RenderState::kCount:
      break;
  }
  return 0;
}

bool ValidRenderStateValue(RenderState state, uint32_t value) {
  switch (state) {
    case RenderState::kZEnable:
    case RenderState::kZWriteEnable:
    case RenderState::kAlphaBlendEnable:
    case RenderState::kScissorTestEnable:
    case RenderState::kMultisampleAntialias:
      // Switches take exactly 0 or 1. A value of 2 is refused, although C++ would count it as
      // true.
      return value <= 1;
    case RenderState::kFillMode:
      // Range tests such as this one need the constants between the two ends to be consecutive
      // numbers.
      return value >= kFillPoint && value <= kFillSolid;
    case RenderState::kSrcBlend:
    case RenderState::kDestBlend:
      return value >= kBlendZero && value <= kBlendSrcAlphaSat;
    case RenderState::kCullMode:
      return value >= kCullNone && value <= kCullCCW;
    case RenderState::kZFunc:
      return value >= kCmpNever && value <= kCmpAlways;
    case RenderState::kColorWriteEnable:
      return value <= 0xF;
    case RenderState::kBlendOp:
      return value >= kBlendOpAdd && value <= kBlendOpMax;
    case RenderState::kCount:
      break;
  }
  // kCount and numbers outside the enumeration end here, so no value is valid for them.
  return false;
}

uint32_t DefaultSamplerState(SamplerState state) {
  switch (state) {
    case SamplerState::kAddressU:
    case SamplerState::kAddressV:
    case SamplerState::kAddressW:
      return kAddressWrap;
    case SamplerState::kMagFilter:
    case SamplerState::kMinFilter:
      return kFilterPoint;
    case SamplerState::kMipFilter:
      return kFilterNone;
    case SamplerState::kMaxAnisotropy:
      return 1;
    case SamplerState::kCount:
      break;
  }
  return 0;
}

bool ValidSamplerStateValue(SamplerState state, uint32_t value) {
  switch (state) {
    case SamplerState::kAddressU:
    case SamplerState::kAddressV:
    case SamplerState::kAddressW:
      return value >= kAddressWrap && value <= kAddressBorder;
    case SamplerState::kMagFilter:
    case SamplerState::kMinFilter:
    case SamplerState::kMipFilter:
      // The value is unsigned, so only its upper end needs a test.
      return value <= kFilterAnisotropic;
    case SamplerState::kMaxAnisotropy:
      return value >= 1 && value <= 16;
    case SamplerState::kCount:
      break;
  }
  return false;
}

uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t count) {
  // Tested before the switch because the strip and fan formulas add a constant: without it, zero
  // primitives would ask for 1 or 2 vertices.
  if (count == 0) return 0;
  switch (type) {
    case PrimitiveType::kPointList:
      return count;
    case PrimitiveType::kLineList:
      return count * 2;
    case PrimitiveType::kLineStrip:
      return count + 1;
    case PrimitiveType::kTriangleList:
      return count * 3;
    case PrimitiveType::kTriangleStrip:
    case PrimitiveType::kTriangleFan:
      // The first triangle takes three vertices and each later one adds one. Four triangles need 6
      // vertices here, but 12 as a list.
      return count + 2;
  }
  return 0;
}

}  // namespace platform::gpu
