#pragma once
// Head-coupled perspective: turns the face position the face tracker publishes into a yaw and a
// pitch, and rotates the board camera's eye about its target by them every frame, so the board
// seems to stand behind the screen. It also draws the camera preview and switches tracking on
// and off as the player profile asks. One per process, created by the board painter. Main thread.

#include <cstdint>
#include <memory>

#include "core/math3d.h"
#include "headtracking/face_tracker.h"

namespace sg {
class Camera;
}  // namespace sg

// What the head tracker turns: the board painter's camera. The painter implements it.
class HeadCoupledView {
 public:
  virtual ~HeadCoupledView() = default;
  // Where the eye stands without a head offset, and the point it looks at.
  virtual Math::Vec3 EyeBase() const = 0;
  virtual Math::Vec3 EyeTarget() const = 0;
  // Moves the eye to base + offset and aims it at the target again.
  virtual void SetEyeOffset(float x, float y, float z) = 0;
  virtual std::shared_ptr<sg::Camera> GetCamera() const = 0;
};

class HeadTracker {
 public:
  // Degrees the head angles stay within.
  static constexpr float kMaxYaw = 60.0f;
  static constexpr float kMaxPitch = 45.0f;

  // view: the camera to turn (not owned; it owns the tracker). Null turns nothing. The webcam
  // stays closed until Start finds tracking on.
  explicit HeadTracker(HeadCoupledView* view = nullptr) : view_(view) {}
  // Closes the webcam and drops the camera preview texture, while the device still exists.
  ~HeadTracker();
  HeadTracker(const HeadTracker&) = delete;
  HeadTracker& operator=(const HeadTracker&) = delete;

  // Zeroes the angles. With a profile in the front camera's mode, opens the webcam (when it is
  // not open) and restarts the tracking thread with the profile's cascade; in any other mode
  // closes the webcam.
  void Start();
  // Once per frame, before the screens: smooths the tracked head and turns the angles toward
  // where it stands against where it was first tracked (degrees, one per capture pixel).
  void Update();
  // Right after Update: turns the painter's eye about its target by the angles.
  void ApplyToCamera();
  // On: Start. Off: angles zeroed, the eye back at its base, the webcam closed.
  void SetEnabled(bool on);
  // The tracking profile's cascade, while tracking is on and there is a camera.
  void SetCascade(int32_t index);
  // The shared camera switch: mode 1 <-> 0, saved at once. Nothing in mode 2 or without a
  // profile.
  void ToggleCamera();
  // Tracking is on, but no webcam is open (none found, none usable, or it went away).
  bool CameraMissing() const;
  // At the end of the painter's draw: the camera preview on the current background's preview
  // plane, while the preview flag is set and tracking is on. With tracking on and the flag not
  // set (the scene drawn under the intro), the first call readies the preview's draws on that
  // plane without changing a pixel, so that the first screen showing it does not build the
  // software renderer's program for it.
  void DrawPreview();
  // Set by every screen from its "CameraPreview" element.
  void SetPreview(bool on) { preview = on ? 1 : 0; }
  // Where the preview image stands on its plane: the current background's numbers 0 and 1, or
  // (0, 0) without definitions, painter or background.
  FaceTracker::HeadPosition PreviewPlacement() const;

  // Zero-filled at creation; capture is set while the tracker holds the webcam open.
  uint8_t preview = 0;
  float yaw = 0.0f;    // degrees, -60..60
  float pitch = 0.0f;  // degrees, -45..45
  // The filter toward the head's angles: what is left to turn, and the last frame's turn.
  float pitch_residual = 0.0f;
  float pitch_state = 0.0f;
  float yaw_residual = 0.0f;
  float yaw_state = 0.0f;
  uint8_t capture = 0;

 private:
  void ZeroAngles();
  void OpenCamera();
  void CloseCamera();

  HeadCoupledView* view_;
  bool previewReadied_ = false;
};

// The head tracker's smoothing of the head position: a ten-point history with a dead zone of
// 5 pixels, run through ten half-weight stages and averaged.
FaceTracker::HeadPosition SmoothHeadPosition(FaceTracker::HeadPosition point);

// Installs the profile's link to HeadTracker::SetEnabled. Once, at start-up.
void InstallHeadTrackingLinks();
