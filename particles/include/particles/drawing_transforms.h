#pragma once
// Angles and the drawing state of the particle layer. Every particle angle is a 256-step angle
// (256 per turn, 64 = a quarter turn); heading 0 points along +y and 64 along +x, elevation 64
// straight up (+z). Geometry is placed through one process-wide drawing matrix (with the stack
// of particles/particle_math.h), the heading of the last orientation set, a camera record set
// once per frame, and a screen projection. Main thread only.

#include <cstdint>
#include <functional>

#include "core/math3d.h"
#include "particles/particle_math.h"

namespace sg {
class Camera;
}  // namespace sg

namespace Particles {

// 256-step angles from radians: 256 / 2 pi.
inline constexpr float kRadiansToAngle = 40.743664f;
// Radians of a 256-step angle as the drawing code converts them (2 pi / 256 in single precision).
inline constexpr float kAngleRadians = 0.0245436933f;

// The heading of the vector (x1 - x0, y1 - y0): 0..256 (callers keep the low 8 bits, so the value
// 256, left of +y and nearly along it, arrives as 0).
int32_t BinaryHeading(int32_t x1, int32_t y1, int32_t x0, int32_t y0);
// The elevation of a vector of horizontal length a (>= 0) and vertical component b: -64..64
// (callers keep the low 8 bits, so downward angles arrive as 192..255).
int32_t BinaryElevation(int32_t a, int32_t b);
// The cheap horizontal length of (x, y), max + min / 2, saturated to the int32 range: velocities
// arrive already clamped to it, so the sum must not wrap.
int32_t ApproxHorizontalLength(int32_t x, int32_t y);

// Writes the orientation for heading h, pitch p and roll r into rows 0-2, columns 0-2 of m: row 1
// is the forward direction, row 0 the right and row 2 the up direction after the roll. Column 3
// and row 3 keep their values. The float form uses the library sine and cosine, the integer form
// FastSinCos.
void SetOrientationMatrix(Matrix4& m, float h, float p, float r);
void SetOrientationMatrixFast(Matrix4& m, int32_t h, int32_t p, int32_t r);

// The camera as the particle drawing sees it, set once per frame.
struct ParticleCamera {
  int32_t screen[4] = {0, 0, 1024, 768};  // left, top, right, bottom in pixels
  float yaw = 0.0f;                       // 256-step angles
  float pitch = 0.0f;
  Matrix4 orientation = Matrix4::Identity();  // (x, 0, z) in front of it: camera right and up
  Math::Vec3 position;
};

// The screen projection of the last UpdateScreenProjection.
struct ScreenProjection {
  Matrix4 matrix = Matrix4::Identity();  // drawing matrix x the camera's view-projection
  float half_width = 512.0f;
  float half_height = 384.0f;
};

// yaw and pitch in radians.
void SetParticleCamera(const int32_t screen[4], float yaw, float pitch, const Matrix4& orientation,
                       const Math::Vec3& position);
const ParticleCamera& GetParticleCamera();
const ScreenProjection& GetScreenProjection();

// The heading given by the last orientation set through the operations below (0 after a reset).
float DrawingAngle();
// Rows 0-2 of the drawing matrix become the identity's; the angle 0.
void ResetDrawingRotation();
void SetDrawingHeading(float h);
void SetDrawingHeadingFast(int32_t h);
void SetDrawingOrientation(float h, float p, float r);
void SetDrawingOrientationFast(int32_t h, int32_t p, int32_t r);
// Turns toward the camera: with face_pitch, p = -(camera pitch + pitch offset); with face_yaw,
// h = camera yaw + yaw offset + 128; then SetDrawingOrientation(h, p, r).
void SetDrawingOrientationFacing(bool face_yaw, bool face_pitch, float h, float p, float r,
                                 float yaw_offset, float pitch_offset);
// Drawing matrix = rotation about z by (angle - 64) x pi / 128 x camera orientation x drawing
// matrix. After ResetDrawingRotation the frame keeps its position with local +y along the
// camera's right, +z along its up and +x toward the camera.
void FaceCamera();
// Screen projection = drawing matrix x the current camera's view-projection, with half the
// camera record's screen size. Without a current camera the view-projection is the identity.
void UpdateScreenProjection();

// The camera of the scene the renderer drew last, its matrices brought up to date; null before
// any scene was drawn.
sg::Camera* GetCurrentCamera();
// Test hook: where GetCurrentCamera looks (an empty function restores the renderer's).
void SetCurrentCameraSource(std::function<sg::Camera*()> source);

}  // namespace Particles
