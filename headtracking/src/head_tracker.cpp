#include "headtracking/head_tracker.h"

// The webcam and face tracking come with their own work; these are the seams they fill.
void HeadTracker::Start() {}
void HeadTracker::Update() {}
void HeadTracker::ApplyToCamera() {}
void HeadTracker::DrawPreview() {}
void HeadTracker::ToggleCamera() {}
void HeadTracker::SetPreview(bool on) {
  preview = on ? 1 : 0;
}

namespace FaceTracker {
// No capture source yet, so there is never a camera to open or close.
bool InitCapture() {
  return false;
}
void ShutdownCapture() {}
}  // namespace FaceTracker
