#include "particles/particle_system.h"

// The particle layer is not built yet: until it is, these entry points have nothing to reset,
// begin, empty or draw, and do nothing.

namespace Particles {

void ResetParticleSystem() {}

void ClearQuadBatchCount() {}

void BeginParticleFrame() {}

void ParticleQuadBuckets::Reset() {}

void ParticleQuadBuckets::Flush() {}

}  // namespace Particles
