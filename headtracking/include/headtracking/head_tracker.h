#pragma once
// Head-coupled perspective: the record the board painter creates and the operations the frame
// calls on it. The webcam and the face tracking come with their own work; until then every
// operation here does nothing and the tracker reports no camera.

#include <cstdint>

class HeadTracker {
 public:
  // Starts tracking (the game object calls it last in its start-up).
  void Start();
  // Once per frame: moves the board painter's eye offset from the tracked face.
  void Update();
  // Hands the tracked eye offset to the board painter's camera.
  void ApplyToCamera();
  // Draws the webcam preview on the scene's camera preview plane while the preview is on.
  void DrawPreview();
  // Switches tracking on or off.
  void ToggleCamera();
  void SetPreview(bool on);

  // Zero-filled at creation; the painter sets capture to what FaceTracker::InitCapture answered.
  uint8_t preview = 0;
  float values[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t flag = 0;
  uint8_t capture = 0;
};

namespace FaceTracker {
// Opens the webcam capture; true when it could be opened. No capture exists yet: false.
bool InitCapture();
// Closes the capture that InitCapture opened. No capture exists yet: nothing to close.
void ShutdownCapture();
}  // namespace FaceTracker
