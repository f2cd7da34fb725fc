#pragma once
// The camera node: a right-handed look-at and perspective, and the matrices derived from them and
// from the node's world matrix.

#include <cstdint>

#include "core/math3d.h"
#include "scene/node.h"

namespace sg {

// The viewport in Direct3D 9's layout.
struct Viewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 1;
  uint32_t height = 1;
  float min_z = 0.0f;
  float max_z = 0.0f;
};

struct ViewportRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 1;
  int32_t height = 1;
};

class Camera : public Node {
 public:
  static constexpr TypeRecord kType{"sg.Camera", &Node::kType};
  // Degrees to radians as the game's camera values were tuned: 3.14 / 180.
  static constexpr float kDegreesToRadians = 0.017444445f;
  static constexpr float kNear = 1.0f;
  static constexpr float kFar = 10000.0f;

  const TypeRecord* GetTypeName() const override { return &kType; }
  void Accept(NodeTraverser& traverser) override;

  // Stores the record and its rectangle: the pixels Project maps to. The camera's owner gives it
  // the display's size, and gives it again when the display mode changes.
  void SetViewport(const Viewport& viewport);
  // Eye and target in the node's space; up becomes (0, 0, 1). Sets the changed flag.
  void LookAt(const Math::Vec3& eye, const Math::Vec3& target);
  // Field of view in degrees; near 1, far 10000. Clip depth of this projection runs from -1 at
  // the near plane to +1 at the far plane; Project maps it back to 0..1. Sets the changed flag.
  void SetPerspective(float fov_degrees, float aspect);
  // Recomputes every derived matrix and vector; leaves the changed flag as it is.
  void UpdateMatrices();
  // What every reader of the derived values does first: when the changed flag is set,
  // UpdateMatrices and clear the flag.
  void Refresh();
  // World point to pixels of the viewport and depth 0..1; false (out unchanged) when the point's
  // clip w is 0.
  bool Project(const Math::Vec3& world_point, Math::Vec3& out);

  const Math::Matrix4& LookAtMatrix() const { return look_at_; }
  const Math::Matrix4& InverseView() const { return inverse_view_; }
  const Math::Matrix4& Projection() const { return projection_; }
  const Math::Matrix4& InverseViewProjection() const { return inverse_view_projection_; }
  const Math::Matrix4& ViewProjection() const { return view_projection_; }
  const Math::Matrix4& View() const { return view_; }
  const Viewport& GetViewport() const { return viewport_; }
  const ViewportRect& GetViewportRect() const { return viewport_rect_; }
  float Aspect() const { return aspect_; }
  float FieldOfView() const { return field_of_view_; }  // radians
  float Near() const { return near_; }
  float Far() const { return far_; }
  const Math::Vec3& Eye() const { return eye_; }
  const Math::Vec3& Target() const { return target_; }
  const Math::Vec3& Up() const { return up_; }
  const Math::Vec3& WorldEye() const { return world_eye_; }
  const Math::Vec3& WorldTarget() const { return world_target_; }
  const Math::Vec3& WorldUp() const { return world_up_; }
  // From the world target toward the world eye; unit length unless eye and target coincide.
  const Math::Vec3& ViewDirection() const { return view_direction_; }

 private:
  Math::Matrix4 look_at_;
  Math::Matrix4 inverse_view_;
  Math::Matrix4 projection_;
  Math::Matrix4 inverse_view_projection_;
  Math::Matrix4 view_projection_;
  Math::Matrix4 view_;
  // The reference display until the owner gives another.
  Viewport viewport_{0, 0, 1024, 768, 0.0f, 0.0f};
  ViewportRect viewport_rect_{0, 0, 1024, 768};
  float aspect_ = 0.0f;
  float field_of_view_ = 0.0f;
  float near_ = 0.0f;
  float far_ = 0.0f;
  Math::Vec3 eye_;
  Math::Vec3 target_;
  Math::Vec3 up_;
  Math::Vec3 world_eye_;
  Math::Vec3 world_target_;
  Math::Vec3 world_up_;
  Math::Vec3 view_direction_;
};

}  // namespace sg
