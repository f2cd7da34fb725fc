#pragma once
// The process-wide drawing state behind particles/particle_math.h and
// particles/drawing_transforms.h.

#include <cstdint>

#include "particles/drawing_transforms.h"

namespace Particles {

struct DrawingState {
  static constexpr int32_t kStackSize = 9;

  Matrix4 matrix = Matrix4::Identity();
  Matrix4 stack[kStackSize];
  int32_t depth = 0;
  float angle = 0.0f;
  ParticleCamera camera;
  ScreenProjection projection;
};

DrawingState& State();

}  // namespace Particles
