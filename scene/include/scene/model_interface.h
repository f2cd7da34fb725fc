#pragma once
// What the scene needs of a model resource. The graphics layer's model implements it; the scene
// stays below the graphics layer and reaches models only through this interface.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/math3d.h"

namespace sg {

class Camera;
struct Material;

// The effect a renderer draws models with; what it is belongs to the renderer and its models.
class ModelEffect {
 public:
  virtual ~ModelEffect() = default;
};

// A model's bounds in its own space.
struct ModelBounds {
  struct Frame {
    Math::Box8 box;
    Math::Sphere sphere;
  };

  Math::Vec3 box_min;  // from the vertices
  Math::Vec3 box_max;
  Math::Sphere sphere;  // centre (min + max) / 2, radius half the diagonal
  Math::Box8 box;       // encloses every mesh
  // One entry per frame of a skinned model's bounds file; empty when it has none. Culling and
  // the node's sphere use these instead of the vertex bounds while any exist.
  std::vector<Frame> frames;
};

// A rectangle of the target in normalised device coordinates (-1 to 1 across, -1 at the bottom).
struct ScreenRect {
  float left = 0.0f, bottom = 0.0f, right = 0.0f, top = 0.0f;
  // Whether they share a point, edges included.
  bool Meets(const ScreenRect& other) const {
    return left <= other.right && other.left <= right && bottom <= other.top && other.bottom <= top;
  }
};

class ModelInterface {
 public:
  virtual ~ModelInterface() = default;

  virtual const ModelBounds& Bounds() const = 0;
  // Frames per second of the attached clip table; nothing while no table is attached (such a
  // model does not animate).
  virtual std::optional<float> ClipFramesPerSecond() const = 0;
  // The effect the next Draw uses; written by the node just before it draws.
  virtual void SetEffect(ModelEffect* effect) = 0;
  // Draws the model for one node: its world matrix, animation frame and material (may be null:
  // default render state). Main thread, inside the frame's scene.
  virtual void Draw(Camera& camera, const Math::Matrix4& world, float frame,
                    const std::shared_ptr<Material>& material) = 0;
  // A rectangle holding every pixel that Draw with these arguments can shade; false when it
  // cannot be told (then any pixel may be).
  virtual bool ScreenBound(Camera& /*camera*/, const Math::Matrix4& /*world*/, float /*frame*/,
                           ScreenRect& /*out*/) {
    return false;
  }
};

}  // namespace sg
