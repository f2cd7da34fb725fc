#pragma once
// The render state a model node draws with; callers write the fields directly.

#include <cstdint>

#include "core/colors.h"

namespace sg {

struct Material {
  static constexpr int32_t kAlphaBlend = 1;
  static constexpr int32_t kSelected = 4;
  static constexpr int32_t kDepthTest = 8;
  static constexpr int32_t kDepthWrite = 16;
  // Direct3D 9 blend factors.
  static constexpr int32_t kBlendZero = 1;
  static constexpr int32_t kBlendOne = 2;

  // Takes the next id of the process-wide counter (the first material gets 1). Any thread.
  Material();

  Color tint;
  int32_t flags = kDepthTest | kDepthWrite;
  float opacity = 1.0f;
  float reflectance = 1.0f;
  int32_t id;
  int32_t source_blend = kBlendOne;
  int32_t destination_blend = kBlendZero;
};

}  // namespace sg
