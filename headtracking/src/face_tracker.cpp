#include "headtracking/face_tracker.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/files.h"
#include "headtracking/video_capture_device.h"
#include "platform/thread.h"

namespace FaceTracker {

namespace {

// The tracking thread's stack, enough for OpenCV's detection.
constexpr size_t kThreadStackBytes = 4u << 20;
// The pause after each pass, so the thread never takes a whole processor.
constexpr auto kPassPause = std::chrono::milliseconds(10);
// One buffer the camera writes, one holding the newest frame and one for each of the two readers:
// there is always one that nobody reads.
constexpr int kFrameBuffers = 4;
constexpr int kReaders = 2;
constexpr int32_t kBytesPerPixel = 3;

struct State {
  std::unique_ptr<CSVideoDevice> device;
  CaptureDeviceRecord* selected = nullptr;
  // Set by the camera's capture thread when the camera has gone.
  std::atomic<bool> camera_lost{false};

  // Guards the frame buffers' hand-out and the copy into them.
  std::mutex frame_lock;
  std::vector<uint8_t> buffers[kFrameBuffers];
  int latest = 0;
  int held[kReaders] = {-1, -1};

  std::atomic<bool> run{false};
  platform::JoinableThread thread;
  std::atomic<int32_t> cascade_index{0};

  // Guards the published face.
  std::mutex rect_lock;
  std::atomic<bool> face_found{false};
  std::atomic<bool> face_tracked{false};
  FaceRect face;
};

State& Module() {
  static State state;
  return state;
}

bool CameraPresent(const State& state) {
  return state.selected != nullptr && !state.camera_lost.load();
}

void Publish(State& state, const FaceRect& rect, bool found, bool tracked) {
  std::lock_guard lock(state.rect_lock);
  state.face = rect;
  state.face_tracked.store(found && tracked);
  state.face_found.store(found);
}

// One thread run: loads the cascade, then passes until told to stop or the camera goes.
void RunTracking(State& state) {
  const int32_t width = state.selected != nullptr ? state.selected->width : 0;
  const int32_t height = state.selected != nullptr ? state.selected->height : 0;
  const char* file = kCascadeFiles[state.cascade_index.load()];

  IO::Buffer cascade;
  const size_t read = LoadFile(file, cascade);
  if (read == 0 || read != cascade.size()) return;
  const std::unique_ptr<FaceFinder> finder = MakeFaceFinder(width, height);
  if (finder == nullptr || !finder->LoadCascade(file, cascade.data(), cascade.size())) return;
  cascade.reset();

  while (state.run.load()) {
    const uint8_t* frame = LatestFrame(FrameReader::kTracking);
    if (frame == nullptr) {
      // The camera has gone: nothing more to find.
      Publish(state, FaceRect{}, false, false);
      break;
    }
    const FaceFinder::PassResult result = finder->Pass(frame, static_cast<int32_t>(FrameWidth()),
                                                       static_cast<int32_t>(FrameHeight()));
    std::this_thread::sleep_for(kPassPause);
    Publish(state, result.rect, result.found, result.settled);
  }
}

void ThreadMain(State& state) {
  try {
    RunTracking(state);
  } catch (...) {
    // The run is over: a face found before must not steer the view from now on.
    Publish(state, FaceRect{}, false, false);
    throw;
  }
}

}  // namespace

bool InitCapture() {
  State& state = Module();
  if (state.device) return false;
  state.device = std::make_unique<CSVideoDevice>();
  if (state.device->count > 0) state.selected = &state.device->records[0];
  // The face finding (and the libraries it brings) is loaded only once there is a camera to
  // track with; without it the camera is never run, as if there were none (the loading's failure
  // is logged where it is tried).
  if (state.selected == nullptr || state.selected->width <= 0 || state.selected->height <= 0 ||
      !FaceFinderAvailable()) {
    state.device.reset();
    state.selected = nullptr;
    return false;
  }
  state.camera_lost.store(false);
  const size_t bytes = static_cast<size_t>(state.selected->width) *
                       static_cast<size_t>(state.selected->height) * kBytesPerPixel;
  {
    std::lock_guard lock(state.frame_lock);
    for (std::vector<uint8_t>& buffer : state.buffers) buffer.assign(bytes, 0);
    state.latest = 0;
    for (int& held : state.held) held = -1;
  }
  state.selected->frame_callback.store(&OnSample);
  state.selected->lost_callback.store(&OnCameraLost);
  if (!state.device->RunCamera(*state.selected)) {
    ShutdownCapture();
    return false;
  }
  return true;
}

void ShutdownCapture() {
  State& state = Module();
  if (!state.device) return;
  StopThread();
  if (state.selected != nullptr) state.device->StopCamera(*state.selected);
  state.device.reset();
  state.selected = nullptr;
  state.camera_lost.store(false);
  std::lock_guard lock(state.frame_lock);
  for (std::vector<uint8_t>& buffer : state.buffers) std::vector<uint8_t>().swap(buffer);
  state.latest = 0;
  for (int& held : state.held) held = -1;
}

bool StartThread() {
  State& state = Module();
  if (!CameraPresent(state)) return false;
  StopThread();
  state.run.store(true);
  platform::ThreadOptions options;
  options.stack_bytes = kThreadStackBytes;
  if (!state.thread.Start(
          "face tracker", [&state] { ThreadMain(state); }, options)) {
    state.run.store(false);
    return false;
  }
  return true;
}

bool StopThread() {
  State& state = Module();
  if (!state.run.load()) return false;
  state.run.store(false);
  // The thread sees the cleared flag at its next pass; joining waits exactly that long.
  state.thread.Join();
  return true;
}

bool SetCascade(int32_t index) {
  if (index < 0 || index >= kCascadeCount) return false;
  State& state = Module();
  const bool was_running = state.run.load();
  if (was_running && !StopThread()) return false;
  state.cascade_index.store(index);
  if (was_running && !StartThread()) return false;
  return true;
}

int32_t CascadeIndex() {
  return Module().cascade_index.load();
}

void OnSample(const uint8_t* frame, int32_t length, int32_t width, int32_t height,
              int32_t bits_per_pixel, int32_t stride, CaptureDeviceRecord* record) {
  State& state = Module();
  const CaptureDeviceRecord* camera = state.selected;
  if (frame == nullptr || camera == nullptr || record != camera) return;
  // The buffers were sized for the camera's frames; anything else would overrun them.
  const int64_t row_bytes = int64_t{width} * kBytesPerPixel;
  if (width != camera->width || height != camera->height || bits_per_pixel != 24 ||
      stride < row_bytes || length < int64_t{stride} * (height - 1) + row_bytes) {
    return;
  }
  std::lock_guard lock(state.frame_lock);
  int target = 0;
  while (target == state.latest || target == state.held[0] || target == state.held[1]) ++target;
  uint8_t* out = state.buffers[target].data();
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(out + row_bytes * y, frame + static_cast<int64_t>(stride) * y,
                static_cast<size_t>(row_bytes));
  }
  state.latest = target;
}

void OnCameraLost(CaptureDeviceRecord* record) {
  State& state = Module();
  if (record == nullptr || record != state.selected) return;
  state.camera_lost.store(true);
}

const uint8_t* LatestFrame(FrameReader reader) {
  State& state = Module();
  if (!CameraPresent(state)) return nullptr;
  std::lock_guard lock(state.frame_lock);
  state.held[static_cast<int>(reader)] = state.latest;
  return state.buffers[state.latest].data();
}

uint32_t FrameWidth() {
  const State& state = Module();
  return CameraPresent(state) ? static_cast<uint32_t>(state.selected->width) : 0;
}

uint32_t FrameHeight() {
  const State& state = Module();
  return CameraPresent(state) ? static_cast<uint32_t>(state.selected->height) : 0;
}

HeadSighting SightHead() {
  State& state = Module();
  if (!CameraPresent(state)) return {};
  std::lock_guard lock(state.rect_lock);
  HeadSighting sighting;
  sighting.found = state.face_found.load();
  sighting.tracked = state.face_tracked.load();
  const FaceRect& face = state.face;
  sighting.position =
      sighting.found ? HeadPosition{static_cast<float>(face.left + (face.right - face.left) / 2),
                                    static_cast<float>(face.top + (face.bottom - face.top) / 2)}
                     : HeadPosition{static_cast<float>(state.selected->width >> 1),
                                    static_cast<float>(state.selected->height >> 1)};
  return sighting;
}

FaceRect FaceRectangle() {
  State& state = Module();
  std::lock_guard lock(state.rect_lock);
  return state.face;
}

bool IsRunning() {
  return Module().run.load();
}

bool IsFaceFound() {
  const State& state = Module();
  return state.face_found.load() && !state.camera_lost.load();
}

bool HasDevice() {
  return CameraPresent(Module());
}

void PublishFace(const FaceRect& rect, bool found, bool tracked) {
  Publish(Module(), rect, found, tracked);
}

}  // namespace FaceTracker
