#pragma once
// The face tracker: one per process. It opens the first camera the webcam device finds, keeps
// its newest frame, and runs a tracking thread that finds the player's face in it and publishes
// the face's rectangle. The main thread starts and stops the thread and reads what it publishes.
// A camera that goes away while it runs (unplugged) ends the tracking, and from then on every
// query answers as without a camera.

#include <cstdint>
#include <memory>

#include "headtracking/face_tracking.h"

struct CaptureDeviceRecord;
namespace Graphics {
class GraphicsDevice;
class Texture2D;
}  // namespace Graphics

namespace FaceTracker {

// The four tracking profiles' cascades, read through the file system.
inline constexpr int32_t kCascadeCount = 4;
inline constexpr const char* kCascadeFiles[kCascadeCount] = {
    "res-pc/fdetector/haarcascade_frontalface_default.xml",
    "res-pc/fdetector/haarcascade_frontalface_alt.xml",
    "res-pc/fdetector/haarcascade_frontalface_alt2.xml",
    "res-pc/fdetector/haarcascade_frontalface_alt_tree.xml",
};

// The camera preview texture's size, in pixels.
inline constexpr int32_t kPreviewWidth = 192;
inline constexpr int32_t kPreviewHeight = 144;

// Opens and runs the first camera; true when a camera is open and running. False, leaving
// nothing behind, without a camera, for a camera of no size, or one that cannot run. Main
// thread, once per capture.
[[nodiscard]] bool InitCapture();
// Stops the tracking thread and the camera and drops both. Nothing without a capture.
void ShutdownCapture();

// Starts the tracking thread (a running one is stopped first); false without a camera or when
// the thread cannot start (logged).
[[nodiscard]] bool StartThread();
// Stops the tracking thread and waits for it; false when none was running.
bool StopThread();
// Chooses the cascade for the next thread start and restarts a running thread with it. An index
// outside 0..3 is refused (false) and the old one kept; false too when the restart fails.
[[nodiscard]] bool SetCascade(int32_t index);
int32_t CascadeIndex();

// The camera's frame callback: keeps the frame as the newest. Frames of another size than the
// camera's, of another depth, or shorter than their size needs are dropped. Capture thread.
void OnSample(const uint8_t* frame, int32_t length, int32_t width, int32_t height,
              int32_t bits_per_pixel, int32_t stride, CaptureDeviceRecord* record);
// The camera's loss callback: ends the tracking. Capture thread.
void OnCameraLost(CaptureDeviceRecord* record);

// Who reads frames. Each reader holds the frame it was given until its next call, and the camera
// never writes into a frame a reader holds.
enum class FrameReader { kTracking = 0, kPreview = 1 };
// The newest frame (width * height * 3 bytes, B, G, R, bottom row first; zeros before the first),
// or null without a camera.
const uint8_t* LatestFrame(FrameReader reader);
// The capture size in pixels; 0 without a camera.
uint32_t FrameWidth();
uint32_t FrameHeight();

struct HeadPosition {
  float x = 0.0f;  // capture pixels, to the right
  float y = 0.0f;  // capture pixels, downward in the upright picture
};
// What the tracking thread last published, read at once: whether a face is found, whether its
// box comes from a settled CamShift track (the detector's boxes, and CamShift's first ones, sit
// differently on the same face) and where the head is: (0, 0) without a camera, the frame's
// centre while no face is found, else the face's centre.
struct HeadSighting {
  bool found = false;
  bool tracked = false;
  HeadPosition position;
};
HeadSighting SightHead();
// The published face and whether it holds one; both as last published.
FaceRect FaceRectangle();

bool IsRunning();
bool IsFaceFound();
// A camera is open and has not gone away.
bool HasDevice();

// The camera preview texture, created (192 x 144, lockable) on the first call after a release.
// Main thread.
std::shared_ptr<Graphics::Texture2D> PreviewTexture(Graphics::GraphicsDevice* device);
// Fills the preview texture from the newest frame (or with grey noise without a camera): mirrored,
// upright, the face framed while one is found. Nothing while there is no preview texture.
void UpdatePreview();
// Drops the preview texture (before a device reset); the next preview makes a new one.
void ReleasePreview();

// Test hook: publishes a face as the tracking thread would, from a settled track or not.
void PublishFace(const FaceRect& rect, bool found, bool tracked = true);

}  // namespace FaceTracker
