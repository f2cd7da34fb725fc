#pragma once
// Small stand-ins for what the scene reaches outside itself: a model resource and the particle
// layer.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math3d.h"
#include "scene/model_interface.h"
#include "support/recording_particle_layer.h"

namespace scene_test {

class FakeModel : public sg::ModelInterface {
 public:
  // A cube of the given half size around the origin; fps empty means no clip table.
  explicit FakeModel(float half = 0.5f, std::optional<float> fps = std::nullopt) : fps_(fps) {
    const Math::Vec3 points[] = {{-half, -half, -half}, {half, half, half}};
    bounds_.box = Math::BoxFromPoints(points, 2);
    bounds_.box_min = points[0];
    bounds_.box_max = points[1];
    bounds_.sphere = {{0, 0, 0}, half * 1.7320508f};
  }

  const sg::ModelBounds& Bounds() const override { return bounds_; }
  std::optional<float> ClipFramesPerSecond() const override { return fps_; }
  void SetEffect(sg::ModelEffect* effect) override { last_effect = effect; }
  void Draw(sg::Camera&, const Math::Matrix4& world, float frame,
            const std::shared_ptr<sg::Material>&) override {
    drawn_worlds.push_back(world);
    drawn_frames.push_back(frame);
  }

  sg::ModelBounds& MutableBounds() { return bounds_; }

  sg::ModelEffect* last_effect = nullptr;
  std::vector<Math::Matrix4> drawn_worlds;
  std::vector<float> drawn_frames;

 private:
  sg::ModelBounds bounds_;
  std::optional<float> fps_;
};

using RecordingEffects = test_support::RecordingParticleLayer;

}  // namespace scene_test
