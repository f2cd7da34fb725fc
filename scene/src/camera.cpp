/*
 * Turns eye, target and field of view into matrices and maps world points to viewport pixels. The
 * setters store their inputs, build only the look-at or projection matrix and raise the changed
 * flag. Products, inverses and world-space vectors wait until Refresh finds that flag set, so
 * Project calls it before reading them.
 */
#include "scene/camera.h"

#include <cmath>

#include "scene/traversers.h"

namespace sg {

void Camera::Accept(NodeTraverser& traverser) {
  traverser.VisitCamera(*this);
}

// Leaves the changed flag alone, since no matrix depends on the viewport; Project reads it
// directly.
void Camera::SetViewport(const Viewport& viewport) {
  viewport_ = viewport;
  viewport_rect_ = {static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                    static_cast<int32_t>(viewport.width), static_cast<int32_t>(viewport.height)};
}

void Camera::LookAt(const Math::Vec3& eye, const Math::Vec3& target) {
  eye_ = eye;
  target_ = target;
  up_ = {0.0f, 0.0f, 1.0f};
  look_at_ = Math::LookAtRH(eye_, target_, up_);
  changed = true;
}

void Camera::SetPerspective(float fov_degrees, float aspect) {
  field_of_view_ = fov_degrees * kDegreesToRadians;
  aspect_ = aspect;
  near_ = kNear;
  far_ = kFar;
  // Height of the view at the near plane: 90 degrees gives about 2 x 1 x tan(45) = 2, so the y
  // scale below is about 1.
  float h = static_cast<float>(2.0 * near_ * std::tan(static_cast<double>(field_of_view_) / 2.0));
  projection_ = Math::Matrix4{};
  projection_(0, 0) = 2.0f * near_ / (h * aspect_);
  projection_(1, 1) = 2.0f * near_ / h;
  projection_(2, 2) = (near_ + far_) / (near_ - far_);
  projection_(2, 3) = -1.0f;
  projection_(3, 2) = 2.0f * near_ * far_ / (near_ - far_);
  changed = true;
}

void Camera::UpdateMatrices() {
  // A camera without a projection yet has nothing to invert; its inverses stay zero.
  view_ = world * look_at_;
  inverse_view_ = Math::Inverse(view_).value_or(Math::Matrix4{});
  view_projection_ = view_ * projection_;
  inverse_view_projection_ = Math::Inverse(view_projection_).value_or(Math::Matrix4{});
  world_eye_ = Math::TransformPoint(eye_, world);
  world_target_ = Math::TransformPoint(target_, world);
  world_up_ = Math::TransformDirection(up_, world);
  view_direction_ = world_eye_ - world_target_;
  float length = Math::Length(view_direction_);
  // When eye and target nearly coincide the short difference stays undivided, which avoids
  // dividing by zero.
  if (length > 0.0001f) {
    view_direction_ = {view_direction_.x / length, view_direction_.y / length,
                       view_direction_.z / length};
  }
}

void Camera::Refresh() {
  if (!changed) return;
  UpdateMatrices();
  changed = false;
}

bool Camera::Project(const Math::Vec3& world_point, Math::Vec3& out) {
  Refresh();
  Math::Vec4 v = Math::Transform({world_point.x, world_point.y, world_point.z, 1.0f}, view_);
  Math::Vec4 c = Math::Transform(v, projection_);
  if (c.w == 0.0f) return false;
  out.x = static_cast<float>(viewport_.x) +
          (c.x / c.w + 1.0f) * 0.5f * static_cast<float>(viewport_.width);
  // Pixel y grows downwards, so clip y is flipped: with height 768, +1 lands at offset 0 and -1 at
  // 768.
  out.y = static_cast<float>(viewport_.y) +
          (0.5f - (c.y / c.w) * 0.5f) * static_cast<float>(viewport_.height);
  out.z = (c.z / c.w + 1.0f) * 0.5f;
  return true;
}

}  // namespace sg
