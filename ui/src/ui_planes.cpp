#include "ui/ui_planes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "graphics/draw2d.h"
#include "platform/process_state.h"
#include "scene/camera.h"

namespace UI {

namespace {

struct PlaneState {
  std::array<UIPlane, kUIPlaneCount> planes;
  bool active = false;
};

PlaneState& State() {
  return platform::ProcessState<PlaneState>();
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

int32_t ClampPlaneIndex(int32_t index) {
  if (index < 0) return 0;
  if (index >= kUIPlaneCount) return kUIPlaneCount - 1;
  return index;
}

namespace {

// A finite float truncated toward zero; nothing when it is not finite or leaves the UI's range.
bool TruncateUI(float value, int32_t* out) {
  if (!std::isfinite(value) || std::fabs(value) > 1.0e9f) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool MapOntoPlane(int32_t x, int32_t y, const UIPlane& plane, UIPoint* out) {
  if (!plane.camera) return false;
  const Math::Vec3& a = plane.corner_a;
  const Math::Vec3& b = plane.corner_b;
  // A plane without extent has no UI space to map into.
  if (a.x == b.x || a.z == b.z) return false;

  sg::Camera& camera = *plane.camera;
  camera.Refresh();
  const Math::Matrix4& view_projection = camera.ViewProjection();
  constexpr float kSamples[4][2] = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
  float nearest = 65536.0f;
  for (const auto& sample : kSamples) {
    Math::Vec3 w = Graphics::PlanePoint(a, b, plane.depth, sample[0], sample[1]);
    Math::Vec4 clip = Math::Transform({w.x, w.y, w.z, 1.0f}, view_projection);
    // w is the distance in front of the camera: a sample at or behind it cannot be mapped.
    if (!(clip.w > 0.0f)) return false;
    const float depth = clip.z / clip.w;
    if (!(depth >= 0.0f)) return false;
    nearest = std::min(nearest, depth);
  }

  const float nx = static_cast<float>(x) / Graphics::kReferenceWidth * 2.0f - 1.0f;
  const float ny = -(static_cast<float>(y) / Graphics::kReferenceHeight * 2.0f) + 1.0f;
  Math::Vec4 p = Math::Transform({nx, ny, nearest, 1.0f}, camera.InverseViewProjection());
  if (p.w == 0.0f) return false;
  const float px = p.x / p.w;
  const float pz = p.z / p.w;
  UIPoint point;
  if (!TruncateUI(Graphics::kReferenceWidth - (px - b.x) / (a.x - b.x) * Graphics::kReferenceWidth,
                  &point.x) ||
      !TruncateUI((pz - a.z) / (b.z - a.z) * Graphics::kReferenceHeight, &point.y)) {
    return false;
  }
  *out = point;
  return true;
}

}  // namespace

UIPoint ScreenToUI(int32_t x, int32_t y, int32_t plane_index, bool* mapped) {
  if (mapped != nullptr) *mapped = true;
  const PlaneState& state = State();
  if (!state.active) return {x, y};
  if (plane_index < 0 || plane_index >= kUIPlaneCount) plane_index = 0;
  UIPoint point;
  if (MapOntoPlane(x, y, state.planes[static_cast<size_t>(plane_index)], &point)) return point;
  if (mapped != nullptr) *mapped = false;
  return {kOffScreenUI, kOffScreenUI};
}

}  // namespace UI
