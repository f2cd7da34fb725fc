#pragma once
// A particle layer for tests of what sits below the particles: it records the calls the scene
// makes, in order, and makes effects whose looping, finished flag and sort layers the test sets.
// It installs itself for its lifetime.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math3d.h"
#include "scene/emitter_node.h"
#include "scene/particle_layer.h"

namespace test_support {

class RecordingParticleLayer : public sg::ParticleLayer {
 public:
  class Effect : public sg::EmitterEffect {
   public:
    Effect(RecordingParticleLayer& layer, sg::Node& owner) : layer_(layer), owner_(owner) {}
    ~Effect() override { layer_.calls.push_back("destroy"); }
    void Update(float dt) override {
      layer_.calls.push_back("update");
      layer_.update_dts.push_back(dt);
      // Where the owner stood when its effect was stepped.
      layer_.positions_at_update.push_back(owner_.world_position);
    }
    void Draw() override { layer_.calls.push_back("draw"); }
    bool IsLooping() const override { return looping; }
    bool HasFinished() const override { return finished; }
    std::vector<int32_t> EmitterSortLayers() const override { return layers; }

    sg::Node& Owner() const { return owner_; }

    bool looping = false;
    bool finished = false;
    std::vector<int32_t> layers;

   private:
    RecordingParticleLayer& layer_;
    sg::Node& owner_;
  };

  RecordingParticleLayer() { sg::SetParticleLayer(this); }
  ~RecordingParticleLayer() override { sg::SetParticleLayer(nullptr); }

  std::unique_ptr<sg::EmitterEffect> CreateEffect(const std::string& path,
                                                  sg::Node& owner) override {
    calls.push_back("create " + path);
    auto effect = std::make_unique<Effect>(*this, owner);
    effect->looping = next_looping;
    effect->layers = next_layers;
    return effect;
  }
  void BeginFrame() override { calls.push_back("begin frame"); }
  void ResetQuadBuckets() override { calls.push_back("reset buckets"); }
  void FlushQuadBuckets() override { calls.push_back("flush"); }

  // The effect a node carries, as made by this layer.
  static Effect& Of(const sg::EmitterNode& node) { return static_cast<Effect&>(*node.Effect()); }

  bool next_looping = false;
  std::vector<int32_t> next_layers;
  std::vector<std::string> calls;
  std::vector<float> update_dts;
  std::vector<Math::Vec3> positions_at_update;
};

}  // namespace test_support
