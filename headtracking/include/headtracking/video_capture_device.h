#pragma once
// The webcam device of the face tracker: finds the machine's cameras, sets each to the capture
// mode closest to 640 x 480, keeps all of them stopped, and runs the one the face tracker picks,
// handing each of its frames (24 bits, B, G, R, bottom row first) to a frame callback on the
// camera's capture thread. Progress and failures go to debug output only. Main thread, apart
// from the callbacks.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/video_capture.h"

struct CaptureDeviceRecord;

// The frame callback: frame bytes, their length, width, height, bits per pixel (24), row stride
// (width * 3) and the camera's record. Runs on the camera's capture thread.
using CaptureFrameCallback = void (*)(const uint8_t* frame, int32_t length, int32_t width,
                                      int32_t height, int32_t bits_per_pixel, int32_t stride,
                                      CaptureDeviceRecord* record);
// Told once, on the capture thread, when a running camera has gone for good.
using CaptureLostCallback = void (*)(CaptureDeviceRecord* record);

// Formats into one shared buffer of 64 KB and writes it, then a line break, to debug output. A
// null format writes nothing.
void CaptureLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One camera.
struct CaptureDeviceRecord {
  static constexpr size_t kNameBytes = 80;

  CaptureDeviceRecord() = default;
  CaptureDeviceRecord(const CaptureDeviceRecord&) = delete;
  CaptureDeviceRecord& operator=(const CaptureDeviceRecord&) = delete;

  // Stops and drops the camera and makes the record free again.
  void Clear();
  // What the camera hands over while it runs: forwards to the installed callbacks.
  void DeliverFrame(const uint8_t* bgr, size_t length, int32_t width, int32_t height);
  void DeliverLoss();

  // -1 while free; the camera's position + 1 once its set-up has succeeded.
  int32_t number = -1;
  // The camera's name, cut to 79 bytes, zero-filled behind it.
  char name[kNameBytes] = {};
  std::unique_ptr<platform::capture::CaptureSource> source;
  // The size of the frames the camera delivers, in pixels.
  int32_t width = 0;
  int32_t height = 0;
  // Installed by the face tracker before the camera runs; null delivers nowhere.
  std::atomic<CaptureFrameCallback> frame_callback{nullptr};
  std::atomic<CaptureLostCallback> lost_callback{nullptr};
};

class CSVideoDevice {
 public:
  static constexpr int32_t kMaxCameras = 8;
  static constexpr int32_t kWantedWidth = 640;
  static constexpr int32_t kWantedHeight = 480;

  // Finds the cameras (through the installed camera opener) and sets each one up; a camera
  // whose set-up fails is dropped. The count may be 0.
  CSVideoDevice();
  // Stops and drops every camera.
  ~CSVideoDevice();
  CSVideoDevice(const CSVideoDevice&) = delete;
  CSVideoDevice& operator=(const CSVideoDevice&) = delete;

  // Starts the camera's frames; false when the record holds no camera or it cannot start.
  [[nodiscard]] bool RunCamera(CaptureDeviceRecord& record);
  // Stops the camera's frames; no callback of it runs after this returns.
  void StopCamera(CaptureDeviceRecord& record);

  // Usable cameras: records 0..count - 1 are set up.
  int32_t count = 0;
  CaptureDeviceRecord records[kMaxCameras];
  int32_t wanted_width = kWantedWidth;
  int32_t wanted_height = kWantedHeight;

 private:
  [[nodiscard]] bool SetUp(CaptureDeviceRecord& record,
                           std::unique_ptr<platform::capture::CaptureSource> camera,
                           int32_t position);
};

// Where the device finds its cameras: the machine's V4L2 cameras unless a test installs its own.
using CameraOpener =
    std::function<std::vector<std::unique_ptr<platform::capture::CaptureSource>>()>;
// Null goes back to the V4L2 cameras. Main thread.
void SetCameraOpener(CameraOpener opener);
