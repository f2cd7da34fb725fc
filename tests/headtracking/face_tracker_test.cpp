#include "headtracking/face_tracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "face_frames.h"
#include "fake_camera.h"
#include "headtracking/video_capture_device.h"

namespace {

using testing_support::ComposeFrame;
using testing_support::DeliverFrame;
using testing_support::LoadFacePhoto;
using testing_support::NoCamera;
using testing_support::OneFakeCamera;

class FaceTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_base_ = FileBasePath(FileLocation::Resources);
    SetFileBasePath(FileLocation::Resources,
                    std::string(ZANTHELO_BINARY_DIR) + "/content-cascades/");
    FaceTracker::PublishFace(FaceRect{}, false);
  }
  void TearDown() override {
    FaceTracker::ShutdownCapture();
    ASSERT_TRUE(FaceTracker::SetCascade(0));
    FaceTracker::PublishFace(FaceRect{}, false);
    SetFileBasePath(FileLocation::Resources, saved_base_);
  }

  // Waits (for at most a generous while, so a loaded machine still passes) until the tracking
  // thread has published what the test waits for.
  template <class Condition>
  static bool WaitFor(Condition condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  }

  std::string saved_base_;
};

TEST_F(FaceTrackerTest, WithoutACameraEveryQueryAnswersAsWithoutOne) {
  NoCamera none;
  EXPECT_FALSE(FaceTracker::InitCapture());
  EXPECT_FALSE(FaceTracker::HasDevice());
  EXPECT_FALSE(FaceTracker::StartThread());
  EXPECT_FALSE(FaceTracker::StopThread());
  EXPECT_EQ(FaceTracker::LatestFrame(FaceTracker::FrameReader::kTracking), nullptr);
  EXPECT_EQ(FaceTracker::FrameWidth(), 0u);
  const FaceTracker::HeadPosition head = FaceTracker::SightHead().position;
  EXPECT_EQ(head.x, 0.0f);
  EXPECT_EQ(head.y, 0.0f);
  FaceTracker::ShutdownCapture();  // nothing to close
}

TEST_F(FaceTrackerTest, CameraThatCannotRunLeavesNothingOpen) {
  SetCameraOpener([] {
    std::vector<std::unique_ptr<platform::capture::CaptureSource>> cameras;
    auto camera = std::make_unique<testing_support::FakeCamera>(
        "Busy",
        std::vector<platform::capture::CaptureMode>{{platform::capture::kFormatYuyv, 640, 480}});
    camera->refuse_start = true;
    cameras.push_back(std::move(camera));
    return cameras;
  });
  EXPECT_FALSE(FaceTracker::InitCapture());
  EXPECT_FALSE(FaceTracker::HasDevice());
  SetCameraOpener(nullptr);
}

// The game finds faces through a module beside its binary; none lies beside the tests, so with
// the linked-in finder taken away a camera must be refused as if there were none.
TEST_F(FaceTrackerTest, WithoutTheFaceFindingModuleTheCameraIsNeverRun) {
  OneFakeCamera camera(640, 480);
  UseLinkedFaceFinder(nullptr);
  std::string error;
  EXPECT_FALSE(FaceFinderAvailable(&error));
  EXPECT_NE(error.find(kFaceTrackingModule), std::string::npos) << error;
  EXPECT_EQ(MakeFaceFinder(640, 480), nullptr);
  EXPECT_FALSE(FaceTracker::InitCapture());
  EXPECT_FALSE(camera.shared->running);
  EXPECT_FALSE(FaceTracker::HasDevice());
  EXPECT_FALSE(FaceTracker::StartThread());
  EXPECT_EQ(FaceTracker::LatestFrame(FaceTracker::FrameReader::kTracking), nullptr);
  UseLinkedFaceFinder(&MakeFaceTrackingRun);
  // With the finder back, the same camera runs.
  EXPECT_TRUE(FaceTracker::InitCapture());
  EXPECT_TRUE(FaceTracker::HasDevice());
}

TEST_F(FaceTrackerTest, HeadPositionIsTheFrameCentreWithoutAFaceAndTheFaceCentreWithOne) {
  OneFakeCamera camera(640, 480);
  ASSERT_TRUE(FaceTracker::InitCapture());
  EXPECT_FALSE(FaceTracker::InitCapture());  // once per capture
  FaceTracker::HeadPosition head = FaceTracker::SightHead().position;
  EXPECT_EQ(head.x, 320.0f);
  EXPECT_EQ(head.y, 240.0f);
  FaceTracker::PublishFace({100, 50, 201, 151}, true);
  head = FaceTracker::SightHead().position;
  EXPECT_EQ(head.x, 150.0f);
  EXPECT_EQ(head.y, 100.0f);
}

TEST_F(FaceTrackerTest, ShortFramesAreDroppedAndHeldFramesAreNeverWritten) {
  OneFakeCamera camera(4, 2);
  ASSERT_TRUE(FaceTracker::InitCapture());
  const uint8_t* before = FaceTracker::LatestFrame(FaceTracker::FrameReader::kPreview);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before[0], 0);  // zeros before the first frame

  DeliverFrame(*camera.shared, std::vector<uint8_t>(24, 7));
  const uint8_t* held = FaceTracker::LatestFrame(FaceTracker::FrameReader::kPreview);
  EXPECT_EQ(held[23], 7);

  // A frame one byte short, and one from nowhere, change nothing.
  const std::vector<uint8_t> short_frame(23, 9);
  DeliverFrame(*camera.shared, short_frame);
  const std::vector<uint8_t> stray(24, 9);
  FaceTracker::OnSample(stray.data(), 24, 4, 2, 24, 12, nullptr);
  EXPECT_EQ(FaceTracker::LatestFrame(FaceTracker::FrameReader::kTracking)[0], 7);

  // The preview keeps reading the frame it holds while the camera and the tracker go on.
  for (uint8_t value = 10; value < 20; ++value) {
    DeliverFrame(*camera.shared, std::vector<uint8_t>(24, value));
    const uint8_t* newest = FaceTracker::LatestFrame(FaceTracker::FrameReader::kTracking);
    EXPECT_EQ(newest[0], value);
    EXPECT_NE(newest, held);
    EXPECT_EQ(held[0], 7);
  }
}

TEST_F(FaceTrackerTest, CascadeChoiceIsCheckedAndKeptForTheNextStart) {
  OneFakeCamera camera(640, 480);
  EXPECT_FALSE(FaceTracker::SetCascade(4));
  EXPECT_FALSE(FaceTracker::SetCascade(-1));
  EXPECT_EQ(FaceTracker::CascadeIndex(), 0);
  EXPECT_TRUE(FaceTracker::SetCascade(2));
  EXPECT_EQ(FaceTracker::CascadeIndex(), 2);
  EXPECT_FALSE(FaceTracker::IsRunning());  // a stopped thread is not started
}

TEST_F(FaceTrackerTest, TheThreadFindsTheFaceTheCameraSeesAndEndsWhenTheCameraIsUnplugged) {
  OneFakeCamera camera(640, 480);
  ASSERT_TRUE(FaceTracker::InitCapture());
  ASSERT_TRUE(FaceTracker::SetCascade(1));
  ASSERT_TRUE(FaceTracker::StartThread());
  EXPECT_TRUE(FaceTracker::IsRunning());

  testing_support::Placement at;
  at.scale = 1.4f;
  DeliverFrame(*camera.shared, ComposeFrame(LoadFacePhoto("astronaut.jpg"), at));
  ASSERT_TRUE(WaitFor([] { return FaceTracker::IsFaceFound(); }));
  const FaceTracker::HeadPosition head = FaceTracker::SightHead().position;
  EXPECT_NEAR(head.x, 320.0f, 60.0f);
  EXPECT_LT(head.y, 240.0f);

  // A restart with another cascade keeps tracking.
  ASSERT_TRUE(FaceTracker::SetCascade(3));
  EXPECT_TRUE(FaceTracker::IsRunning());

  // Unplugged: the tracking ends, and the game sees no camera from then on.
  testing_support::Unplug(*camera.shared);
  ASSERT_TRUE(WaitFor([] { return !FaceTracker::HasDevice(); }));
  EXPECT_FALSE(FaceTracker::IsFaceFound());
  EXPECT_EQ(FaceTracker::SightHead().position.x, 0.0f);
  EXPECT_EQ(FaceTracker::LatestFrame(FaceTracker::FrameReader::kPreview), nullptr);
  EXPECT_FALSE(FaceTracker::StartThread());
  EXPECT_TRUE(FaceTracker::StopThread());  // joins the thread that ended by itself
  FaceTracker::ShutdownCapture();
  // A new capture after the shut-down works again.
  ASSERT_TRUE(FaceTracker::InitCapture());
  EXPECT_TRUE(FaceTracker::HasDevice());
}

TEST_F(FaceTrackerTest, ACascadeThatCannotBeReadEndsTheThreadWithoutPublishing) {
  OneFakeCamera camera(640, 480);
  SetFileBasePath(FileLocation::Resources, std::string(ZANTHELO_BINARY_DIR) + "/no-such-folder/");
  ASSERT_TRUE(FaceTracker::InitCapture());
  FaceTracker::PublishFace({1, 2, 30, 40}, true);
  ASSERT_TRUE(FaceTracker::StartThread());
  DeliverFrame(*camera.shared, std::vector<uint8_t>(640 * 480 * 3, 50));
  EXPECT_TRUE(FaceTracker::StopThread());
  EXPECT_EQ(FaceTracker::FaceRectangle(), (FaceRect{1, 2, 30, 40}));
}

}  // namespace
