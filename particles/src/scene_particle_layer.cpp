/*
 * Connects the scene's particle interface to the particle code through one shared layer object.
 * Once installed, it creates an effect for a path and a node, and passes the frame's begin, reset
 * and flush calls on. DrawHidden only queues quads in the shared buckets; FlushQuadBuckets sends
 * them to the device, so it has to run after the queuing and before the next reset.
 */
#include "particles/scene_particle_layer.h"

#include <memory>
#include <string>
#include <vector>

#include "particles/particle_effect.h"
#include "particles/particle_system.h"
#include "particles/quad_buckets.h"
#include "scene/particle_layer.h"

namespace Particles {

namespace {

class SceneEffect : public sg::EmitterEffect {
 public:
  SceneEffect(const std::string& path, sg::Node& node) : owner_(&node) {
    CreateParticleEffect(path, &effect_, &owner_);
  }

  void Update(float dt) override { effect_.Update(dt); }
  void Draw() override { effect_.Draw(); }
  bool IsLooping() const override { return effect_.IsLooping(); }
  bool HasFinished() const override { return effect_.finished; }
  void DrawHidden() override {
    // All four corners on one point: the quad reaches the device but covers no pixel.
    const Vec4 corners[4] = {};
    const QuadColour clear{0.0f, 0.0f, 0.0f, 0.0f};
    const float u[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (const CEmitter& emitter : effect_.system->emitters) {
      const CParticleParams* record = emitter.particle;
      if (record == nullptr) continue;
      for (const std::unique_ptr<CSTexture>& texture : record->textures) {
        // Layer and blend mode are part of a bucket's key, so one texture can fill several
        // buckets. AddQuad ignores a null texture.
        ParticleQuadBuckets::AddQuad(texture.get(), record->sortLayer, corners, clear, clear, u, v,
                                     record->alphaBlend != 0);
      }
    }
  }
  // One entry for each emitter that has a record, in emitter order; repeated layers stay repeated.
  std::vector<int32_t> EmitterSortLayers() const override {
    std::vector<int32_t> layers;
    for (const CEmitter& emitter : effect_.system->emitters) {
      if (emitter.particle) layers.push_back(emitter.particle->sortLayer);
    }
    return layers;
  }

 private:
  // Declared before effect_, which is given its address: members are destroyed in reverse order,
  // so the owner outlives the effect.
  CSEntityParticle owner_;
  ParticleEffect effect_;
};

class SceneLayer : public sg::ParticleLayer {
 public:
  std::unique_ptr<sg::EmitterEffect> CreateEffect(const std::string& path,
                                                  sg::Node& owner) override {
    return std::make_unique<SceneEffect>(path, owner);
  }
  void BeginFrame() override { BeginParticleFrame(); }
  void ResetQuadBuckets() override { ParticleQuadBuckets::Reset(); }
  void FlushQuadBuckets() override { ParticleQuadBuckets::Flush(); }
};

SceneLayer& Layer() {
  static SceneLayer layer;
  return layer;
}

}  // namespace

void InstallSceneParticleLayer() {
  sg::SetParticleLayer(&Layer());
}

void RemoveSceneParticleLayer() {
  // A different layer installed in the meantime stays in place.
  if (sg::GetParticleLayer() == &Layer()) sg::SetParticleLayer(nullptr);
}

}  // namespace Particles
