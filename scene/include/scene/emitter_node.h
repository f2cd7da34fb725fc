#pragma once
// A node that owns one running particle effect and steps it inside the scene update.

#include <cstdint>
#include <memory>
#include <string>

#include "core/math3d.h"
#include "scene/node.h"
#include "scene/particle_layer.h"

namespace sg {

class EmitterNode : public Node {
 public:
  static constexpr TypeRecord kType{"sg.EmitterNode", &Node::kType};

  // Creates the effect of the file through the installed particle layer (the path is lower-cased
  // first, as effect files are stored); without a layer the node carries no effect.
  explicit EmitterNode(const std::string& effect_file);
  // Releases the effect.
  ~EmitterNode() override;

  const TypeRecord* GetTypeName() const override { return &kType; }
  void Accept(NodeTraverser& traverser) override;

  // Steps and queues the effect when enabled and not culled: dt x time scale seconds, or -1 (the
  // particle layer's wall-clock mode) unchanged. Advances the elapsed time of a one-shot effect by
  // the frame clock's capped delta, whatever dt is.
  void Update(float dt);

  // The effect's hidden draw (EmitterEffect::DrawHidden), whether or not the node is in a scene.
  void DrawHidden();

  // Some entry of the effect repeats forever.
  bool IsLooping() const;
  // The effect reported that nothing of it runs any more.
  bool HasFinishedFlag() const;
  // A one-shot effect that has ended; the game removes such nodes.
  bool IsFinished() const;
  // The sort layer shared by every entry, or -1 when they differ or there are none.
  int32_t ComputeSortLayer() const;

  // The running effect; null when no particle layer was installed at construction.
  EmitterEffect* Effect() const { return effect_.get(); }

  Math::Vec3 emitter_world_position;  // the world translation, refreshed by the update pass
  float elapsed_time;                 // -1 for a looping effect (never advanced), else seconds
  float time_scale = 1.0f;            // factor on the time given to the effect
  int32_t sort_layer;

 private:
  std::unique_ptr<EmitterEffect> effect_;
};

}  // namespace sg
