#pragma once
// The particle layer's entry points used by the frame, the scene and the renderer.

namespace Particles {

// After the game's shut-down: clears quality state, quad batches, caches and lights.
void ResetParticleSystem();

// Before the game initialises: no quad batches yet.
void ClearQuadBatchCount();

// Once per scene update, before any node: camera, cache ageing, counters, quality level.
void BeginParticleFrame();

// The quad buckets filled during a frame's scene update.
class ParticleQuadBuckets {
 public:
  // Empties every bucket of the previous frame; right after BeginParticleFrame.
  static void Reset();
  // Draws the buckets that hold quads, ordered by layer and blend; once per scene, after models.
  static void Flush();
};

}  // namespace Particles
