#include "ui/ui_planes.h"

#include <utility>

#include "scene/camera.h"

namespace UI {

namespace {

struct PlaneState {
  std::array<UIPlane, kUIPlaneCount> planes;
  bool active = false;
};

PlaneState& State() {
  static PlaneState state;
  return state;
}

}  // namespace

void SetUIPlane(int32_t index, const Math::Vec3& corner_a, const Math::Vec3& corner_b, float depth,
                std::shared_ptr<sg::Camera> camera) {
  // A negative index would write before the array; it is ignored like one past the end.
  if (index < 0 || index >= kUIPlaneCount) return;
  PlaneState& state = State();
  state.active = true;
  UIPlane& plane = state.planes[static_cast<size_t>(index)];
  plane.camera = std::move(camera);
  plane.corner_a = corner_a;
  plane.corner_b = corner_b;
  plane.depth = depth;
}

const std::array<UIPlane, kUIPlaneCount>& UIPlanes() {
  return State().planes;
}

bool UIPlanesActive() {
  return State().active;
}

void ResetUIPlanes() {
  PlaneState& state = State();
  state.planes = {};
  state.active = false;
}

}  // namespace UI
