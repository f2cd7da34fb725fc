#include "particles/particle_system.h"

#include "particles/drawing_transforms.h"
#include "particles/effect_cache.h"

namespace Particles {

void ResetParticleSystem() {
  PurgeParticleMeshCache(true);
  PurgeBitmapPointListCache(true);
  PurgeNamedImageCache(true);
}

void ClearQuadBatchCount() {}

void BeginParticleFrame() {
  // Nothing ages before the first scene has been drawn.
  if (GetCurrentCamera() == nullptr) return;
  PurgeParticleMeshCache(false);
  PurgeBitmapPointListCache(false);
  PurgeNamedImageCache(false);
}

void ParticleQuadBuckets::Reset() {}

void ParticleQuadBuckets::Flush() {}

}  // namespace Particles
