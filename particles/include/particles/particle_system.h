#pragma once
// The particle layer's entry points used by the frame and the application.

#include <cstdint>

#include "particles/quad_buckets.h"

namespace Particles {

// After the game's shut-down: the quality state, the quad buckets, every cached definition,
// point list and image nobody uses, and the light entities are given back.
void ResetParticleSystem();

// Once per scene update, before any node: the camera of the particle drawing, cache ageing, the
// frame's counters and the quality level (nothing before any scene was drawn).
void BeginParticleFrame();

// The two angles particles facing the fixed direction take, set every frame.
struct FixedAngles {
  uint8_t first = 0;
  uint8_t second = 0;
};
const FixedAngles& ParticleFixedAngles();

}  // namespace Particles
