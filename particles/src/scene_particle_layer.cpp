#include "particles/scene_particle_layer.h"

#include <memory>
#include <string>
#include <vector>

#include "particles/particle_effect.h"
#include "particles/particle_system.h"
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
  std::vector<int32_t> EmitterSortLayers() const override {
    std::vector<int32_t> layers;
    for (const CEmitter& emitter : effect_.system->emitters) {
      if (emitter.particle) layers.push_back(emitter.particle->sortLayer);
    }
    return layers;
  }

 private:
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
  if (sg::GetParticleLayer() == &Layer()) sg::SetParticleLayer(nullptr);
}

}  // namespace Particles
