/*
 * Sets up what particle drawing needs at the start of a frame and frees the shared stores on
 * reset. BeginParticleFrame reduces the current camera's view to a yaw, a pitch and a rotation
 * matrix, then purges the caches and settles the quality level from the particles counted since
 * its last call. With no current camera it does none of this.
 */
#include "particles/particle_system.h"

#include <cmath>

#include "particles/drawing_transforms.h"
#include "particles/effect_cache.h"
#include "particles/quality.h"
#include "platform/process_state.h"
#include "scene/camera.h"

namespace Particles {

namespace {

FixedAngles& Fixed() {
  return platform::ProcessState<FixedAngles>();
}

// The camera's viewport size in the first particle frame; later mode changes keep it.
struct FirstViewport {
  int32_t rect[4] = {0, 0, 0, 0};
};

const int32_t* ScreenRect(const sg::Camera& camera) {
  int32_t* rect = platform::ProcessState<FirstViewport>().rect;
  if (rect[2] == 0 && rect[3] == 0) {
    rect[2] = static_cast<int32_t>(camera.GetViewport().width);
    rect[3] = static_cast<int32_t>(camera.GetViewport().height);
  }
  return rect;
}

float Clamped(float v) {
  return std::fmax(-0.999f, std::fmin(0.999f, v));
}

// The angle of a sine and cosine pair over the whole turn.
float AngleOf(float s, float c) {
  float a = std::asin(s);
  // Arcsine covers only half a turn, so a negative cosine mirrors the angle into the other half: s
  // 0.5 with c -0.87 gives 3.14 - 0.52 = 2.62.
  if (c < 0.0f) a = s >= 0.00001f ? 3.14159274f - a : -3.14159274f - a;
  return a;
}

// fmod keeps the sign, so negative angles are first lifted by whole turns: -1.57 becomes 4.71.
float Wrapped(float a) {
  constexpr float kTurn = 6.28318548f;
  while (a < 0.0f) a += kTurn;
  return std::fmod(a, kTurn);
}

}  // namespace

const FixedAngles& ParticleFixedAngles() {
  return Fixed();
}

void ResetParticleSystem() {
  ResetParticleQuality();
  ParticleQuadBuckets::Free();
  PurgeParticleMeshCache(true);
  PurgeBitmapPointListCache(true);
  PurgeNamedImageCache(true);
  ReleaseParticleLights();
}

void BeginParticleFrame() {
  // Nothing ages before the first scene has been drawn.
  sg::Camera* camera = GetCurrentCamera();
  if (camera == nullptr) return;

  Matrix4 view = camera->View();
  // Dropping the translation leaves the inverse with the orientation alone; the eye position is
  // passed on separately.
  view(3, 0) = view(3, 1) = view(3, 2) = 0.0f;
  Matrix4 inverse = view;
  InvertMatrix4x4(inverse);
  Matrix4 turn;
  SetAxisRotation(turn, -1.57079637f, 1.0f, 0.0f);
  const Matrix4 c = Math::Multiply(turn, inverse);
  const float yaw = Wrapped(AngleOf(Clamped(c(1, 0)), Clamped(c(1, 1))) - 1.57079637f);
  const float pitch = Wrapped(AngleOf(Clamped(-c(0, 2)), Clamped(c(2, 2))) + 1.57079637f);
  SetParticleCamera(ScreenRect(*camera), yaw, pitch, c, camera->WorldEye());

  // The fixed direction is straight up (0, 0, 1).
  const float z = 1.0f, x = 0.0f;
  const float a = std::asin(z);
  const float ca = std::cos(a);
  const float across = std::fabs(ca) < 0.00001f ? 0.0f : std::asin(x / ca);
  Fixed().first = static_cast<uint8_t>(128 + static_cast<int32_t>(255.0f * across));
  // Here a is 1.5708, so the product truncates to -400 and the byte keeps 112; first is 128, as
  // across is 0.
  Fixed().second = static_cast<uint8_t>(static_cast<int32_t>(-255.0f * a));

  PurgeParticleMeshCache(false);
  PurgeBitmapPointListCache(false);
  PurgeNamedImageCache(false);
  // UpdateParticleQuality does not clear this count, and AddParticleLight adds nothing once it
  // reaches kMaxParticleLights.
  FrameCounters().lightsPlaced = 0;
  UpdateParticleQuality();
}

}  // namespace Particles
