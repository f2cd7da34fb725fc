// The face tracking thread's cost per pass on a 640 x 480 camera (the passes work at 320 x 240),
// detection and CamShift apart, and the main thread's per-frame cost of the head tracker with
// the camera preview shown.

#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "core/clocks.h"
#include "core/player_profile.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "face_frames.h"
#include "fake_camera.h"
#include "headtracking/face_tracking.h"
#include "headtracking/head_tracker.h"

namespace {

using testing_support::ComposeFrame;
using testing_support::LoadFacePhoto;

struct Frames {
  std::vector<uint8_t> face;
  std::vector<uint8_t> empty;
};

const Frames& TestFrames() {
  static const Frames frames = [] {
    testing_support::Placement at;
    at.scale = 1.3f;
    return Frames{ComposeFrame(LoadFacePhoto("astronaut.jpg"), at),
                  ComposeFrame(platform::Image{}, at)};
  }();
  return frames;
}

std::unique_ptr<FaceTrackingRun> LoadedRun(int32_t cascade) {
  auto run = std::make_unique<FaceTrackingRun>(640, 480);
  const std::vector<uint8_t> bytes = testing_support::CascadeBytes(cascade);
  if (!run->LoadCascade(FaceTracker::kCascadeFiles[cascade], bytes.data(), bytes.size()))
    return nullptr;
  return run;
}

// Detection passes: a frame with a face, then one without, so the streak never reaches
// tracking. Two passes an iteration.
void BM_DetectionPass(benchmark::State& state) {
  const Frames& frames = TestFrames();
  std::unique_ptr<FaceTrackingRun> run = LoadedRun(static_cast<int32_t>(state.range(0)));
  if (run == nullptr) return state.SkipWithError("the cascade does not load");
  // OpenCV's worker threads: -1 its default (every core), 1 the tracking thread alone.
  cv::setNumThreads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(run->Pass(frames.face.data(), 640, 480));
    benchmark::DoNotOptimize(run->Pass(frames.empty.data(), 640, 480));
  }
  state.SetItemsProcessed(state.iterations() * 2);
  cv::setNumThreads(-1);
}
BENCHMARK(BM_DetectionPass)
    ->ArgsProduct({{0, 1, 2, 3}, {-1, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// CamShift passes on a face found twice. A still picture lets the window grow over the
// face's surroundings until the track counts as lost; the detections that find it again are
// left out of the time.
void BM_CamShiftPass(benchmark::State& state) {
  const Frames& frames = TestFrames();
  std::unique_ptr<FaceTrackingRun> run = LoadedRun(0);
  if (run == nullptr) return state.SkipWithError("the cascade does not load");
  cv::setNumThreads(static_cast<int>(state.range(0)));
  int64_t lost = 0;
  for (auto _ : state) {
    if (run->DetectionStreak() < 2) {
      state.PauseTiming();
      while (run->DetectionStreak() < 2) run->Pass(frames.face.data(), 640, 480);
      state.ResumeTiming();
    }
    if (run->Pass(frames.face.data(), 640, 480).step != FaceTrackingRun::Step::kTracked) ++lost;
  }
  state.counters["lost"] = static_cast<double>(lost);
  state.SetItemsProcessed(state.iterations());
  cv::setNumThreads(-1);
}
BENCHMARK(BM_CamShiftPass)->Arg(-1)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One frame of the main thread: the head tracker's update and camera turn, and the preview
// filled from the newest camera frame (the texture's CPU side; the upload is the GL driver's).
class View : public HeadCoupledView {
 public:
  Math::Vec3 EyeBase() const override { return {0, -10, 5}; }
  Math::Vec3 EyeTarget() const override { return {}; }
  void SetEyeOffset(float, float, float) override {}
  std::shared_ptr<sg::Camera> GetCamera() const override { return nullptr; }
};

void BM_HeadTrackerFrameWithPreview(benchmark::State& state) {
  testing_support::OneFakeCamera camera(640, 480);
  if (!FaceTracker::InitCapture()) return state.SkipWithError("the fake camera does not open");
  testing_support::DeliverFrame(*camera.shared, TestFrames().face);
  PlayerProfile profile(nullptr);
  GameDefinitions definitions;
  Services::PlayerProfileSlot.Register(&profile);
  Services::GameDefinitionsSlot.Register(&definitions);
  profile.SetHeadTrackingCamera();
  FrameClock::Instance().SetDelta(1.0f / 60.0f);
  View view;
  HeadTracker tracker(&view);
  tracker.capture = 1;
  FaceTracker::PreviewTexture(nullptr);
  int32_t x = 300;
  for (auto _ : state) {
    x = x == 300 ? 310 : 300;
    FaceTracker::PublishFace({x, 100, x + 120, 220}, true);
    tracker.Update();
    tracker.ApplyToCamera();
    FaceTracker::UpdatePreview();
  }
  FaceTracker::ReleasePreview();
  FaceTracker::ShutdownCapture();
  Services::ResetAll();
}
BENCHMARK(BM_HeadTrackerFrameWithPreview)->Unit(benchmark::kMicrosecond);

}  // namespace
