#include "headtracking/head_tracker.h"

#include <algorithm>
#include <cmath>

#include "core/clocks.h"
#include "core/player_profile.h"
#include "core/profile_links.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "graphics/draw2d.h"
#include "graphics/graphics_device.h"
#include "graphics/services.h"
#include "graphics/texture.h"
#include "headtracking/services.h"
#include "platform/process_state.h"

namespace {

using FaceTracker::HeadPosition;

constexpr int32_t kModeFrontCamera = 1;
// Head movements below this, in capture pixels, in both directions are ignored.
constexpr float kDeadZone = 5.0f;
constexpr int kHistory = 10;
// The first face fills the whole history, so the smoothing starts from where the head is.
constexpr int kPrimingFeeds = 16;
// The camera turns by the head angle divided by this when the defines give no divisor.
constexpr float kDefaultCoupling = 8.0f;
// Degrees to radians as the head coupling has always turned (slightly more than pi / 180).
constexpr float kCouplingRadiansPerDegree = 0.017472222f;

struct TrackingState {
  bool primed = false;
  // Where the head was first tracked: every angle is measured from here.
  HeadPosition reference;
  bool history_started = false;
  HeadPosition history[kHistory];
};

TrackingState& State() {
  return platform::ProcessState<TrackingState>();
}

// Head tracking is on while the profile exists and asks for the front camera.
bool TrackingOn() {
  const PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  return profile != nullptr && profile->HeadTrackingMode() == kModeFrontCamera;
}

}  // namespace

HeadPosition SmoothHeadPosition(HeadPosition point) {
  TrackingState& state = State();
  HeadPosition* history = state.history;
  if (!state.history_started) {
    std::fill(history, history + kHistory, HeadPosition{});
    state.history_started = true;
  }
  std::copy(history + 1, history + kHistory, history);
  HeadPosition& newest = history[kHistory - 1];
  if (std::fabs(point.x - newest.x) >= kDeadZone || std::fabs(point.y - newest.y) >= kDeadZone) {
    newest = point;
  }
  // Ten half-weight stages, each leaning on the one before, then their mean.
  HeadPosition stage = history[0];
  HeadPosition sum = stage;
  for (int k = 1; k < kHistory; ++k) {
    stage.x = 0.5f * history[k].x + 0.5f * stage.x;
    stage.y = 0.5f * history[k].y + 0.5f * stage.y;
    sum.x += stage.x;
    sum.y += stage.y;
  }
  return {0.1f * sum.x, 0.1f * sum.y};
}

void InstallHeadTrackingLinks() {
  GetProfileLinks().set_head_tracking_enabled = [](bool on) {
    if (HeadTracker* tracker = Services::HeadTrackerSlot.Get()) tracker->SetEnabled(on);
  };
}

HeadTracker::~HeadTracker() {
  CloseCamera();
  FaceTracker::ReleasePreview();
}

void HeadTracker::OpenCamera() {
  if (capture == 0) capture = FaceTracker::InitCapture() ? 1 : 0;
}

void HeadTracker::CloseCamera() {
  if (capture == 0) return;
  FaceTracker::ShutdownCapture();
  capture = 0;
}

void HeadTracker::ZeroAngles() {
  yaw = 0.0f;
  pitch = 0.0f;
  pitch_residual = 0.0f;
  pitch_state = 0.0f;
  yaw_residual = 0.0f;
  yaw_state = 0.0f;
}

void HeadTracker::Update() {
  TrackingState& state = State();
  const FaceTracker::HeadSighting head = FaceTracker::SightHead();
  if (!head.found) {
    ZeroAngles();
    state.primed = false;
    return;
  }
  // The detector's box sits elsewhere on a face than a settled CamShift box, so its boxes would
  // move the angles without the head moving: they are passed over, and the angles hold meanwhile.
  if (!head.tracked) return;
  if (!state.primed) {
    state.reference = head.position;
    state.primed = true;
    for (int i = 0; i < kPrimingFeeds; ++i) SmoothHeadPosition(head.position);
    return;
  }
  const HeadPosition smoothed = SmoothHeadPosition(head.position);
  const PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  if (profile == nullptr) return;

  // The angles of where the head is, not a sum of its moves: the same place gives the same
  // angles whatever came between, and the limits cannot shift the centre.
  const float head_yaw = std::clamp(state.reference.x - smoothed.x, -kMaxYaw, kMaxYaw);
  const float head_pitch = std::clamp(state.reference.y - smoothed.y, -kMaxPitch, kMaxPitch);
  if (profile->HeadTrackingMode() != kModeFrontCamera) {
    yaw = head_yaw;
    pitch = head_pitch;
    return;
  }
  // A first-order filter toward those angles, so single jumps of the face box are spread: the
  // residual is what is left to turn, the state this frame's turn.
  const float k = std::min(1.0f, 2.0f * std::min(FrameDelta(), FrameClock::kMaxDelta));
  yaw_residual = head_yaw - yaw;
  pitch_residual = head_pitch - pitch;
  yaw_state = k * yaw_residual;
  pitch_state = k * pitch_residual;
  yaw += yaw_state;
  pitch += pitch_state;
}

void HeadTracker::ApplyToCamera() {
  const GameDefinitions* definitions = Services::GameDefinitionsSlot.Get();
  // A camera lost while running still brings the eye back, since its angles fall to zero.
  if (definitions == nullptr || view_ == nullptr || capture == 0) return;
  float coupling = definitions->defines.HCP_Coef_PCMac;
  if (coupling == 0.0f) coupling = kDefaultCoupling;

  const Math::Vec3 base = view_->EyeBase();
  const Math::Vec3 target = view_->EyeTarget();
  const Math::Vec3 d{base.x - target.x, base.y - target.y, base.z - target.z};
  const float a = yaw / coupling * kCouplingRadiansPerDegree;
  const float b = pitch / coupling * kCouplingRadiansPerDegree;
  // About Z by the yaw, then about X by the pitch.
  const Math::Vec3 z_turned{d.x * std::cos(a) - d.y * std::sin(a),
                            d.x * std::sin(a) + d.y * std::cos(a), d.z};
  const Math::Vec3 v{z_turned.x, z_turned.y * std::cos(b) - z_turned.z * std::sin(b),
                     z_turned.y * std::sin(b) + z_turned.z * std::cos(b)};
  view_->SetEyeOffset(v.x - d.x, v.y - d.y, v.z - d.z);
}

void HeadTracker::Start() {
  ZeroAngles();
  const PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  if (profile == nullptr) return;
  // The camera is open only while tracking is on: its light is off and other programs can have
  // it otherwise.
  if (profile->HeadTrackingMode() != kModeFrontCamera) {
    CloseCamera();
    return;
  }
  OpenCamera();
  if (!FaceTracker::HasDevice()) return;
  FaceTracker::StopThread();
  // The cascade is chosen before the start, so the thread loads it once; a stored index out of
  // range keeps the one in use.
  static_cast<void>(FaceTracker::SetCascade(profile->CascadeIndex()));
  // The start failure is logged; with no thread to read it the camera would be on for nothing.
  if (!FaceTracker::StartThread()) CloseCamera();
}

void HeadTracker::SetEnabled(bool on) {
  if (on) {
    Start();
    return;
  }
  ZeroAngles();
  // Before the camera closes, while the eye may still be turned.
  ApplyToCamera();
  CloseCamera();
}

void HeadTracker::SetCascade(int32_t index) {
  if (!TrackingOn() || !FaceTracker::HasDevice()) return;
  // A refused index leaves the thread running; a failed restart leaves the camera unread.
  if (!FaceTracker::SetCascade(index) && !FaceTracker::IsRunning()) CloseCamera();
}

void HeadTracker::ToggleCamera() {
  PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  if (profile == nullptr) return;
  const int32_t mode = profile->HeadTrackingMode();
  if (mode == kModeFrontCamera) {
    profile->SetHeadTrackingOff();
  } else if (mode == 0) {
    profile->SetHeadTrackingCamera();
  } else {
    // The accelerometer's mode (or none known) is not the camera switch's to change.
    return;
  }
  // A failed save is logged by Save; the switch holds for this run either way.
  static_cast<void>(profile->Save());
}

FaceTracker::HeadPosition HeadTracker::PreviewPlacement() const {
  const GameDefinitions* definitions = Services::GameDefinitionsSlot.Get();
  if (definitions == nullptr || view_ == nullptr) return {};
  const BackgroundDefinition* background = definitions->CurrentBackground();
  if (background == nullptr) return {};
  return {background->scene.camera_preview_plane.x, background->scene.camera_preview_plane.y};
}

bool HeadTracker::CameraMissing() const {
  return TrackingOn() && (capture == 0 || !FaceTracker::HasDevice());
}

void HeadTracker::DrawPreview() {
  if ((preview == 0 && previewReadied_) || !TrackingOn()) return;
  const GameDefinitions* definitions = Services::GameDefinitionsSlot.Get();
  Graphics::Renderer* renderer = Services::RendererSlot.Get();
  if (definitions == nullptr || renderer == nullptr || view_ == nullptr) return;
  const BackgroundDefinition* background = definitions->CurrentBackground();
  if (background == nullptr) return;

  const ScenePlane& plane = background->scene.camera_preview_plane.plane;
  Graphics::Begin2DOnPlane(plane.corner_a, plane.corner_b, plane.depth, view_->GetCamera());
  const std::shared_ptr<Graphics::Texture2D> texture = FaceTracker::PreviewTexture(renderer);
  previewReadied_ = true;
  if (preview == 0) {
    Graphics::PrepareImage2D(texture);
  } else {
    FaceTracker::UpdatePreview();
    const HeadPosition at = PreviewPlacement();
    Graphics::DrawImage2DAt(texture, at.x, at.y);
  }
  Graphics::End2DOnPlane();
}
