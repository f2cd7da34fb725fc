/*
 * Cameras opened through the installed opener share one state block with the test, so the test can
 * feed frames, unplug the camera or read its state without holding the camera object. A frame goes
 * from the test into the pending queue, and the capture thread takes it out and passes it to the
 * frame callback, then counts it as delivered. One mutex guards the shared block and one condition
 * variable signals its changes in both directions. The guards install an opener on construction
 * and clear it on destruction.
 */
#pragma once
// A camera for tests: offers the modes it is given, delivers the frames the test hands it on a
// thread of its own, and can be "unplugged".

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "headtracking/video_capture_device.h"
#include "platform/video_capture.h"

namespace testing_support {

class FakeCamera final : public platform::capture::CaptureSource {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // Neither Start nor Stop empties this queue, so a frame left over from one run is delivered in
    // the next.
    std::deque<std::vector<uint8_t>> pending;
    bool unplug = false;
    bool running = false;
    int delivered = 0;
    platform::capture::CaptureMode applied;
  };

  FakeCamera(std::string name, std::vector<platform::capture::CaptureMode> modes,
             std::shared_ptr<Shared> shared = std::make_shared<Shared>())
      : name_(std::move(name)), modes_(std::move(modes)), shared_(std::move(shared)) {}
  ~FakeCamera() override { Stop(); }

  std::string Name() const override { return name_; }
  std::vector<platform::capture::CaptureMode> Modes() override { return modes_; }
  platform::capture::CaptureMode CurrentMode() override { return current_; }
  bool SetMode(const platform::capture::CaptureMode& wanted,
               platform::capture::CaptureMode* applied) override {
    if (refuse_modes) return false;
    std::lock_guard lock(shared_->mutex);
    shared_->applied = wanted;
    *applied = wanted;
    return true;
  }
  bool Start(platform::capture::FrameCallback frames,
             platform::capture::LostCallback lost) override {
    if (refuse_start) return false;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->running = true;
      // Clears an earlier unplug, as the new thread would otherwise report the camera lost at
      // once.
      shared_->unplug = false;
    }
    stop_ = false;
    thread_ = std::thread([this, frames = std::move(frames), lost = std::move(lost)] {
      std::unique_lock lock(shared_->mutex);
      while (!stop_) {
        shared_->changed.wait(
            lock, [this] { return stop_ || shared_->unplug || !shared_->pending.empty(); });
        // Stopping goes before an unplug and before queued frames, so a stopped camera makes no
        // further callback.
        if (stop_) break;
        if (shared_->unplug) {
          lock.unlock();
          lost();
          return;
        }
        std::vector<uint8_t> frame = std::move(shared_->pending.front());
        shared_->pending.pop_front();
        const platform::capture::CaptureMode mode = shared_->applied;
        // The callback runs without the mutex, so that other threads can queue frames or ask for a
        // stop meanwhile.
        lock.unlock();
        frames(frame.data(), frame.size(), mode.width, mode.height);
        lock.lock();
        // Counted only after the callback has returned, so a waiting DeliverFrame knows the frame
        // has been handled.
        ++shared_->delivered;
        shared_->changed.notify_all();
      }
    });
    return true;
  }
  void Stop() override {
    {
      std::lock_guard lock(shared_->mutex);
      stop_ = true;
      shared_->running = false;
    }
    shared_->changed.notify_all();
    // Joined outside the lock, because the thread must retake the mutex to see stop_. A camera
    // never started, or already stopped, has nothing to join, so the destructor may call Stop
    // again.
    if (thread_.joinable()) thread_.join();
  }

  bool refuse_modes = false;
  bool refuse_start = false;
  platform::capture::CaptureMode current_;

 private:
  std::string name_;
  std::vector<platform::capture::CaptureMode> modes_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool stop_ = false;
};

// Hands a frame to the running fake camera and waits until it has been delivered.
inline void DeliverFrame(FakeCamera::Shared& shared, std::vector<uint8_t> frame) {
  std::unique_lock lock(shared.mutex);
  // Frames already queued go first: with 3 delivered and 2 pending, this one is the 6th.
  const int target = shared.delivered + 1 + static_cast<int>(shared.pending.size());
  shared.pending.push_back(std::move(frame));
  shared.changed.notify_all();
  // A camera that is not running ends the wait too, and the frame may then still be queued.
  shared.changed.wait(lock, [&] { return shared.delivered >= target || !shared.running; });
}

inline void Unplug(FakeCamera::Shared& shared) {
  std::lock_guard lock(shared.mutex);
  shared.unplug = true;
  shared.changed.notify_all();
}

// Installs one fake camera of width x height (RGB24) as the machine's only camera until the
// guard goes.
class OneFakeCamera {
 public:
  OneFakeCamera(int32_t width, int32_t height) : shared(std::make_shared<FakeCamera::Shared>()) {
    // The opener holds its own reference to the state and gives it to each camera it makes, so
    // reopening continues with the same queue and count.
    auto state = shared;
    SetCameraOpener([state, width, height] {
      std::vector<std::unique_ptr<platform::capture::CaptureSource>> cameras;
      cameras.push_back(
          std::make_unique<FakeCamera>("Test camera",
                                       std::vector<platform::capture::CaptureMode>{
                                           {platform::capture::kFormatRgb24, width, height}},
                                       state));
      return cameras;
    });
  }
  ~OneFakeCamera() { SetCameraOpener(nullptr); }
  OneFakeCamera(const OneFakeCamera&) = delete;
  OneFakeCamera& operator=(const OneFakeCamera&) = delete;

  std::shared_ptr<FakeCamera::Shared> shared;
};

// Installs no camera at all until the guard goes (the machine may have real ones).
class NoCamera {
 public:
  NoCamera() {
    SetCameraOpener(
        [] { return std::vector<std::unique_ptr<platform::capture::CaptureSource>>(); });
  }
  ~NoCamera() { SetCameraOpener(nullptr); }
  NoCamera(const NoCamera&) = delete;
  NoCamera& operator=(const NoCamera&) = delete;
};

}  // namespace testing_support
