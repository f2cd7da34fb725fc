#pragma once
// What the scene needs of the particle layer: one running effect per emitter node, and the
// layer's per-frame steps around the scene's update and drawing. The particle layer sits above
// the scene and installs its implementation at start-up; until one is installed emitter nodes
// carry no effect and the frame steps do nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sg {

class Node;

// One running particle effect, owned by its emitter node; destroying it releases the effect.
class EmitterEffect {
 public:
  virtual ~EmitterEffect() = default;

  // Advances the simulation by dt seconds: 0 runs no step, -1 measures the time with the wall
  // clock. Called by the node inside the scene update, after the world matrices are fresh.
  virtual void Update(float dt) = 0;
  // Queues the effect's particles for this frame's flush when they are in view; right after
  // Update.
  virtual void Draw() = 0;
  // Some part of the effect repeats forever.
  virtual bool IsLooping() const = 0;
  // A step reported that nothing of the effect runs any more.
  virtual bool HasFinished() const = 0;
  // The draw-order layer of each emitter of the effect, in emitter order.
  virtual std::vector<int32_t> EmitterSortLayers() const = 0;
  // Queues, for this frame's flush, one quad that covers no pixel for each texture and blending
  // the effect draws with: the driver then prepares their drawing ahead of the effect's first
  // real frame, which no longer stalls for it.
  virtual void DrawHidden() {}
};

class ParticleLayer {
 public:
  virtual ~ParticleLayer() = default;

  // The effect of the file at path (lower-cased, joined to the particles folder), placed by the
  // owner node's world matrix. Never null: an effect whose file cannot be read finishes at once.
  virtual std::unique_ptr<EmitterEffect> CreateEffect(const std::string& path, Node& owner) = 0;
  // First thing of every scene update, before any node is updated.
  virtual void BeginFrame() = 0;
  // Empties the previous frame's particle quads; right after BeginFrame.
  virtual void ResetQuadBuckets() = 0;
  // Draws the frame's particle quads; once per scene drawing, after the models.
  virtual void FlushQuadBuckets() = 0;
};

// Installs the layer (not owned; null removes it). Effects made by one layer must be gone
// before another is installed.
void SetParticleLayer(ParticleLayer* layer);
// The installed layer, or null.
ParticleLayer* GetParticleLayer();

}  // namespace sg
