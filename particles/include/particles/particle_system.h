#pragma once
// The particle layer's entry points used by the frame and the application.

namespace Particles {

// After the game's shut-down: every cached definition, point list and image nobody uses is
// deleted at once.
void ResetParticleSystem();

// Before the game initialises: no quad batches yet.
void ClearQuadBatchCount();

// Once per scene update, before any node: ages the caches (nothing before any scene was drawn).
void BeginParticleFrame();

// The quad buckets filled during a frame's scene update; the particle drawing is not built yet,
// so nothing is queued and there is nothing to empty or draw.
class ParticleQuadBuckets {
 public:
  // Empties every bucket of the previous frame; right after BeginParticleFrame.
  static void Reset();
  // Draws the buckets that hold quads, ordered by layer and blend; once per scene, after models.
  static void Flush();
};

}  // namespace Particles
