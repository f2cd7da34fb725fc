#pragma once
// The three 3D planes the UI is drawn on once the board painter has placed them: 0 the
// interface, 1 the message boxes, 2 the tooltips. Process-wide; main thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "core/math3d.h"

namespace sg {
class Camera;
}  // namespace sg

namespace UI {

inline constexpr int32_t kUIPlaneCount = 3;

// A horizontal rectangle at world height depth: UI point (0, 0) maps to corner A, (1024, 768)
// to corner B (only their x and z count), seen through camera.
struct UIPlane {
  std::shared_ptr<sg::Camera> camera;
  Math::Vec3 corner_a;
  Math::Vec3 corner_b;
  float depth = 0.0f;
};

// Replaces plane index and switches the UI to drawing on planes for good. An index outside
// 0..2 is ignored.
void SetUIPlane(int32_t index, const Math::Vec3& corner_a, const Math::Vec3& corner_b, float depth,
                std::shared_ptr<sg::Camera> camera);

const std::array<UIPlane, kUIPlaneCount>& UIPlanes();
// False until the first plane is set.
bool UIPlanesActive();

// Test hook and shut-down: empty planes (their camera references dropped), flat UI again.
void ResetUIPlanes();

}  // namespace UI
