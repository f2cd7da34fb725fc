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

// A plane index as the element fields hold it, forced into 0..2 so it can index the planes.
int32_t ClampPlaneIndex(int32_t index);

// A point of the 1024 x 768 UI space.
struct UIPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const UIPoint&) const = default;
};

// Where ScreenToUI puts a point it cannot map: left of and above every element.
inline constexpr int32_t kOffScreenUI = -65536;

// The UI point under the screen point (x, y) of the 1024 x 768 screen space, on the plane of
// plane_index (an index outside 0..2 means plane 0). While the UI is flat the point is returned
// unchanged. On a plane the pointer is unprojected at the depth of the nearest of four sample
// points of the plane, an approximation for a plane seen at a slant that every mapped pointer
// position of the UI shares. When that fails (a sample behind the camera, a plane without a
// camera or without extent, no finite answer) the result is (kOffScreenUI, kOffScreenUI) and
// mapped, when given, is false.
UIPoint ScreenToUI(int32_t x, int32_t y, int32_t plane_index, bool* mapped = nullptr);

}  // namespace UI
