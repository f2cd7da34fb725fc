/*
 * Builds the drawing matrix from 256-step angles and works out headings and elevations in the same
 * steps. One process-wide DrawingState links the calls: SetParticleCamera stores the view, the
 * orientation setters write the matrix and remember the heading, and FaceCamera combines the two.
 * UpdateScreenProjection takes a snapshot of the matrix times the current camera's
 * view-projection, so it must run again after either changes.
 */
#include "particles/drawing_transforms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/services.h"
#include "drawing_state.h"
#include "graphics/graphics_device.h"
#include "graphics/services.h"
#include "platform/process_state.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace Particles {

namespace {

// T[i] = atan(i / 256) x 128 / pi rounded: an eighth of a turn at i = 256.
const std::array<int32_t, 257>& ArcTangentTable() {
  static const std::array<int32_t, 257> table = [] {
    std::array<int32_t, 257> t{};
    for (int i = 0; i <= 256; ++i)
      t[i] =
          static_cast<int32_t>(std::lround(std::atan(i / 256.0) * 128.0 / 3.14159265358979323846));
    return t;
  }();
  return table;
}

// The table at a ratio the callers keep within 0..256.
int32_t ArcTangent(int64_t ratio) {
  if (ratio < 0) ratio = 0;
  if (ratio > 256) ratio = 256;
  return ArcTangentTable()[static_cast<size_t>(ratio)];
}

// Large components are scaled down together so that the ratios stay within integer range.
void ScaleDownLarge(int64_t& a, int64_t& b) {
  // From this size on both components lose their low 8 bits. One smaller than 256 then becomes 0,
  // which is why the callers test for 0 again after scaling.
  constexpr int64_t kLarge = 8388607;
  if (std::llabs(a) >= kLarge || std::llabs(b) >= kLarge) {
    a /= 256;
    b /= 256;
  }
}

// Writes only the upper 3x3 part; the translation row and the fourth column keep their values. For
// row vectors the order is roll, pitch, heading: h alone turns +y toward +x, p alone lifts +y
// toward +z, r alone turns +z toward +x.
void WriteOrientation(Matrix4& m, float sh, float ch, float sp, float cp, float sr, float cr) {
  m(0, 0) = cr * ch + sr * sp * sh;
  m(0, 1) = sr * sp * ch - cr * sh;
  m(0, 2) = -sr * cp;
  m(1, 0) = cp * sh;
  m(1, 1) = cp * ch;
  m(1, 2) = sp;
  m(2, 0) = sr * ch - cr * sp * sh;
  m(2, 1) = -sr * sh - cr * sp * ch;
  m(2, 2) = cr * cp;
}

struct CurrentCameraSource {
  std::function<sg::Camera*()> source;
};

std::function<sg::Camera*()>& CameraSource() {
  return platform::ProcessState<CurrentCameraSource>().source;
}

}  // namespace

DrawingState& State() {
  return platform::ProcessState<DrawingState>();
}

// Heading from (x0, y0) to (x1, y1): 0 is +y, 64 +x, 128 -y, 192 -x; equal points give 64.
// Dividing the smaller difference by the larger keeps the ratio inside the table: (100, 50) gives
// ratio 128, table value 19 and heading 64 - 19 = 45. Just left of +y the result can be 256, the
// same direction as 0.
int32_t BinaryHeading(int32_t x1, int32_t y1, int32_t x0, int32_t y0) {
  int64_t dx = int64_t{x1} - x0;
  int64_t dy = int64_t{y1} - y0;
  if (dy == 0) return dx >= 0 ? 64 : 192;
  if (dx == 0) return dy >= 0 ? 0 : 128;
  ScaleDownLarge(dx, dy);
  if (dx > 0 && dy > 0) return dx > dy ? 64 - ArcTangent(dy * 256 / dx) : ArcTangent(dx * 256 / dy);
  if (dx > 0 && dy < 0)
    return dx > -dy ? 64 + ArcTangent(-dy * 256 / dx) : 128 - ArcTangent(dx * 256 / -dy);
  if (dx < 0 && dy > 0)
    return -dx > dy ? 192 + ArcTangent(dy * 256 / -dx) : 256 - ArcTangent(-dx * 256 / dy);
  // Both negative (or a component that the scaling brought to 0, which the cases treat alike).
  if (dx == 0) return dy >= 0 ? 0 : 128;
  if (dy == 0) return dx >= 0 ? 64 : 192;
  return -dx > -dy ? 192 - ArcTangent(dy * 256 / dx) : 128 + ArcTangent(dx * 256 / dy);
}

// Angle of height b over horizontal length a, -64..64. For a = 100, b = -200 the ratio is 128, so
// the result is 19 - 64 = -45. A negative a is clamped to ratio 0 and counts as straight up or
// down.
int32_t BinaryElevation(int32_t a, int32_t b) {
  int64_t h = a;
  int64_t v = b;
  if (v == 0) return 0;
  if (h == 0) return v > 0 ? 64 : -64;
  ScaleDownLarge(h, v);
  if (h == 0) return v > 0 ? 64 : -64;
  if (v == 0) return 0;
  if (v > 0) return h > v ? ArcTangent(v * 256 / h) : 64 - ArcTangent(h * 256 / v);
  return h > -v ? -ArcTangent(-v * 256 / h) : ArcTangent(h * 256 / -v) - 64;
}

// Longer side plus half the shorter: (300, 400) gives 550 where the true length is 500. The 64-bit
// values let the lowest int32_t be negated.
int32_t ApproxHorizontalLength(int32_t x, int32_t y) {
  const int64_t a = std::abs(static_cast<int64_t>(x));
  const int64_t b = std::abs(static_cast<int64_t>(y));
  const int64_t length = std::max(a, b) + std::min(a, b) / 2;
  return static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
}

void SetOrientationMatrix(Matrix4& m, float h, float p, float r) {
  const float hr = h * kAngleRadians;
  const float pr = p * kAngleRadians;
  const float rr = r * kAngleRadians;
  WriteOrientation(m, std::sin(hr), std::cos(hr), std::sin(pr), std::cos(pr), std::sin(rr),
                   std::cos(rr));
}

void SetOrientationMatrixFast(Matrix4& m, int32_t h, int32_t p, int32_t r) {
  float sh, ch, sp, cp, sr, cr;
  FastSinCos(h, sh, ch);
  FastSinCos(p, sp, cp);
  FastSinCos(r, sr, cr);
  WriteOrientation(m, sh, ch, sp, cp, sr, cr);
}

void SetParticleCamera(const int32_t screen[4], float yaw, float pitch, const Matrix4& orientation,
                       const Math::Vec3& position) {
  ParticleCamera& camera = State().camera;
  for (int i = 0; i < 4; ++i) camera.screen[i] = screen[i];
  camera.yaw = yaw * kRadiansToAngle;
  camera.pitch = pitch * kRadiansToAngle;
  camera.orientation = orientation;
  camera.position = position;
}

const ParticleCamera& GetParticleCamera() {
  return State().camera;
}

const ScreenProjection& GetScreenProjection() {
  return State().projection;
}

float DrawingAngle() {
  return State().angle;
}

// Unlike the orientation setters this also clears the fourth column of the three rows. Row 3, the
// translation, stays.
void ResetDrawingRotation() {
  DrawingState& state = State();
  state.angle = 0.0f;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) state.matrix(r, c) = r == c ? 1.0f : 0.0f;
  }
}

void SetDrawingHeading(float h) {
  SetDrawingOrientation(h, 0.0f, 0.0f);
}

void SetDrawingHeadingFast(int32_t h) {
  SetDrawingOrientationFast(h, 0, 0);
}

void SetDrawingOrientation(float h, float p, float r) {
  State().angle = h;
  SetOrientationMatrix(State().matrix, h, p, r);
}

void SetDrawingOrientationFast(int32_t h, int32_t p, int32_t r) {
  State().angle = static_cast<float>(h);
  SetOrientationMatrixFast(State().matrix, h, p, r);
}

void SetDrawingOrientationFacing(bool face_yaw, bool face_pitch, float h, float p, float r,
                                 float yaw_offset, float pitch_offset) {
  const ParticleCamera& camera = State().camera;
  if (face_pitch) p = -(camera.pitch + pitch_offset);
  // The half turn of 128 points the quad back at the camera: with a camera yaw of 32 and no
  // offset, h becomes 160.
  if (face_yaw) h = camera.yaw + yaw_offset + 128.0f;
  SetDrawingOrientation(h, p, r);
}

void FaceCamera() {
  DrawingState& state = State();
  Matrix4 turn;
  // The remembered heading becomes a turn about z, applied before the camera's orientation and the
  // existing matrix. Heading 64 means no turn, 96 an eighth of a turn. The angle is that of the
  // last orientation call, whatever has multiplied the matrix since.
  SetAxisRotation(turn, (state.angle - 64.0f) * 3.14159265f / 128.0f, 0.0f, 1.0f);
  state.matrix = Math::Multiply(Math::Multiply(turn, state.camera.orientation), state.matrix);
}

void UpdateScreenProjection() {
  DrawingState& state = State();
  Matrix4 view_projection = Matrix4::Identity();
  if (sg::Camera* camera = GetCurrentCamera()) view_projection = camera->ViewProjection();
  state.projection.matrix = Math::Multiply(state.matrix, view_projection);
  const int32_t* screen = state.camera.screen;
  state.projection.half_width = static_cast<float>(screen[2] - screen[0]) / 2.0f;
  state.projection.half_height = static_cast<float>(screen[3] - screen[1]) / 2.0f;
}

sg::Camera* GetCurrentCamera() {
  sg::Camera* camera = nullptr;
  // An installed source decides alone, even when it returns null; the renderer's last scene is
  // asked only without one.
  if (CameraSource()) {
    camera = CameraSource()();
  } else if (Graphics::Renderer* renderer = Services::RendererSlot.Get()) {
    if (sg::Scene* scene = renderer->LastScene()) camera = scene->GetCamera().get();
  }
  if (camera) camera->Refresh();
  return camera;
}

void SetCurrentCameraSource(std::function<sg::Camera*()> source) {
  CameraSource() = std::move(source);
}

}  // namespace Particles
