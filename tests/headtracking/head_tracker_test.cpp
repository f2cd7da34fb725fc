#include "headtracking/head_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

#include "core/clocks.h"
#include "core/files.h"
#include "core/player_profile.h"
#include "core/profile_links.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "face_frames.h"
#include "fake_camera.h"
#include "graphics/texture.h"
#include "headtracking/face_tracker.h"
#include "headtracking/face_tracking.h"
#include "headtracking/services.h"
#include "platform/thread.h"
#include "support/counting_store.h"

namespace {

using FaceTracker::HeadPosition;
using testing_support::DeliverFrame;
using testing_support::OneFakeCamera;

using testing_support::CountingStore;

// The painter's camera as the head tracker sees it.
class RecordingView : public HeadCoupledView {
 public:
  Math::Vec3 EyeBase() const override { return base; }
  Math::Vec3 EyeTarget() const override { return target; }
  void SetEyeOffset(float x, float y, float z) override {
    offset = {x, y, z};
    ++sets;
  }
  std::shared_ptr<sg::Camera> GetCamera() const override { return nullptr; }

  Math::Vec3 base{0.0f, -10.0f, 0.0f};
  Math::Vec3 target{0.0f, 0.0f, 0.0f};
  Math::Vec3 offset;
  int sets = 0;
};

class HeadTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tracking threads these tests start find no cascade and publish nothing, so the faces
    // the tests publish stay.
    saved_base_ = FileBasePath(FileLocation::Resources);
    SetFileBasePath(FileLocation::Resources, "/nonexistent-cascades/");
    FaceTracker::PublishFace(FaceRect{}, false);
    InstallHeadTrackingLinks();
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
    profile_ = std::make_unique<PlayerProfile>(std::make_unique<CountingStore>(&saves_));
    Services::PlayerProfileSlot.Register(profile_.get());
    Services::GameDefinitionsSlot.Register(&definitions_);
    // A new profile asks for the webcam; the tests start from tracking off.
    profile_->SetHeadTrackingOff();
    Services::HeadTrackerSlot.Register(&tracker_);
  }
  void TearDown() override {
    FaceTracker::ShutdownCapture();
    FaceTracker::ReleasePreview();
    FaceTracker::PublishFace(FaceRect{}, false);
    GetProfileLinks().set_head_tracking_enabled = nullptr;
    SetFileBasePath(FileLocation::Resources, saved_base_);
  }

  // Head tracking on with a 640 x 480 camera.
  void OpenCamera() {
    camera_ = std::make_unique<OneFakeCamera>(640, 480);
    ASSERT_TRUE(FaceTracker::InitCapture());
    tracker_.capture = 1;
  }
  void FaceAt(int32_t x, int32_t y) {
    FaceTracker::PublishFace({x - 50, y - 50, x + 50, y + 50}, true);
  }

  std::string saved_base_;
  int saves_ = 0;
  std::unique_ptr<PlayerProfile> profile_;
  GameDefinitions definitions_;
  RecordingView view_;
  std::unique_ptr<OneFakeCamera> camera_;
  HeadTracker tracker_{&view_};
};

TEST_F(HeadTrackerTest, TheProfileSwitchesOnlyAPublishedTracker) {
  tracker_.yaw = 5.0f;
  Services::HeadTrackerSlot.Reset();
  profile_->SetHeadTrackingAccelerometer();
  EXPECT_EQ(tracker_.yaw, 5.0f) << "no tracker published: the choice is only stored";
  Services::HeadTrackerSlot.Register(&tracker_);
  profile_->SetHeadTrackingOff();
  EXPECT_EQ(tracker_.yaw, 0.0f);
}

TEST_F(HeadTrackerTest, SmoothingIgnoresMovesInsideTheDeadZone) {
  for (int i = 0; i < 16; ++i) SmoothHeadPosition({100.0f, 100.0f});
  EXPECT_FLOAT_EQ(SmoothHeadPosition({100.0f, 100.0f}).x, 100.0f);
  // 4 pixels sideways and 4 up: nothing changes, however often.
  for (int i = 0; i < 12; ++i) {
    const HeadPosition still = SmoothHeadPosition({104.0f, 96.0f});
    EXPECT_FLOAT_EQ(still.x, 100.0f);
    EXPECT_FLOAT_EQ(still.y, 100.0f);
  }
  // 5 pixels is taken in full, once the history has caught up.
  HeadPosition moved;
  for (int i = 0; i < 40; ++i) moved = SmoothHeadPosition({105.0f, 100.0f});
  EXPECT_NEAR(moved.x, 105.0f, 0.01f);
  EXPECT_FLOAT_EQ(moved.y, 100.0f);
}

TEST_F(HeadTrackerTest, FirstFaceOnlyPrimesAndAMoveTurnsTheYawTowardItsSize) {
  OpenCamera();
  profile_->SetHeadTrackingCamera();
  FaceAt(320, 240);
  tracker_.Update();
  EXPECT_EQ(tracker_.yaw, 0.0f);
  EXPECT_EQ(tracker_.pitch, 0.0f);
  tracker_.Update();
  EXPECT_EQ(tracker_.yaw, 0.0f);

  // 10 pixels to the right, and staying there: the yaw falls over several frames toward -10.
  FaceAt(330, 240);
  std::vector<float> yaws;
  for (int frame = 0; frame < 300; ++frame) {
    tracker_.Update();
    yaws.push_back(tracker_.yaw);
  }
  EXPECT_GT(yaws[0], -2.0f);
  for (size_t i = 1; i < yaws.size(); ++i) EXPECT_LE(yaws[i], yaws[i - 1] + 1e-4f);
  EXPECT_NEAR(yaws.back(), -10.0f, 0.1f);
  EXPECT_EQ(tracker_.pitch, 0.0f);
  // The eye (10 units from its target along -y) turns about Z by yaw / 8 "degrees".
  tracker_.ApplyToCamera();
  const float a = tracker_.yaw / 8.0f * 0.017472222f;
  EXPECT_NEAR(view_.offset.x, 10.0f * std::sin(a), 1e-5f);
  EXPECT_LT(view_.offset.x, -0.2f);  // a head to the right turns the eye to the left
  EXPECT_NEAR(view_.offset.y, 10.0f - 10.0f * std::cos(a), 1e-5f);

  // The face is lost: everything back to zero at once, and the next face primes again.
  FaceTracker::PublishFace(FaceRect{}, false);
  tracker_.Update();
  EXPECT_EQ(tracker_.yaw, 0.0f);
  EXPECT_EQ(tracker_.yaw_state, 0.0f);
  FaceAt(500, 100);
  tracker_.Update();
  EXPECT_EQ(tracker_.yaw, 0.0f);
}

// The angles say where the head is against where it was first tracked: never beyond their
// limits, and the same place gives the same angles whatever came between (the limits included).
TEST_F(HeadTrackerTest, TheSamePlaceGivesTheSameAnglesWithinTheirLimits) {
  OpenCamera();
  profile_->SetHeadTrackingCamera();
  auto settle = [this](int32_t x, int32_t y) {
    FaceAt(x, y);
    for (int frame = 0; frame < 300; ++frame) {
      tracker_.Update();
      ASSERT_GE(tracker_.yaw, -60.0f);
      ASSERT_LE(tracker_.yaw, 60.0f);
      ASSERT_GE(tracker_.pitch, -45.0f);
      ASSERT_LE(tracker_.pitch, 45.0f);
    }
  };
  // From where the head was first tracked out, beyond both limits, and back the same way.
  const struct {
    int32_t x, y;
    float yaw, pitch;
  } places[] = {{310, 230, 0.0f, 0.0f}, {350, 250, -40.0f, -20.0f}, {620, 470, -60.0f, -45.0f},
                {20, 10, 60.0f, 45.0f}, {350, 250, -40.0f, -20.0f}, {310, 230, 0.0f, 0.0f}};
  for (const auto& place : places) {
    SCOPED_TRACE(::testing::Message() << place.x << ", " << place.y);
    settle(place.x, place.y);
    EXPECT_NEAR(tracker_.yaw, place.yaw, 0.1f);
    EXPECT_NEAR(tracker_.pitch, place.pitch, 0.1f);
  }
}

// The detector's box sits elsewhere on the face than CamShift's: it neither primes nor moves the
// angles, which hold while the tracker finds the face again.
TEST_F(HeadTrackerTest, OnlyTrackedBoxesMoveTheAngles) {
  OpenCamera();
  profile_->SetHeadTrackingCamera();
  FaceTracker::PublishFace({250, 150, 350, 250}, true, false);
  for (int frame = 0; frame < 5; ++frame) tracker_.Update();
  // The first tracked box, lower than the detector's: the reference.
  FaceAt(300, 230);
  tracker_.Update();
  tracker_.Update();
  EXPECT_NEAR(tracker_.yaw, 0.0f, 1e-4f);
  EXPECT_NEAR(tracker_.pitch, 0.0f, 1e-4f);
  FaceAt(320, 230);
  for (int frame = 0; frame < 300; ++frame) tracker_.Update();
  EXPECT_NEAR(tracker_.yaw, -20.0f, 0.1f);
  const float held = tracker_.yaw;
  FaceTracker::PublishFace({250, 150, 350, 250}, true, false);
  for (int frame = 0; frame < 30; ++frame) tracker_.Update();
  EXPECT_EQ(tracker_.yaw, held);
  EXPECT_NEAR(tracker_.pitch, 0.0f, 1e-4f);
  FaceAt(300, 230);
  for (int frame = 0; frame < 300; ++frame) tracker_.Update();
  EXPECT_NEAR(tracker_.yaw, 0.0f, 0.1f);
}

// The webcam is open only while tracking is on: its light goes off and other programs may use it.
TEST_F(HeadTrackerTest, TheWebcamIsOpenOnlyWhileTrackingIsOn) {
  camera_ = std::make_unique<OneFakeCamera>(640, 480);
  auto running = [this] {
    std::lock_guard lock(camera_->shared->mutex);
    return camera_->shared->running;
  };
  tracker_.Start();  // tracking off
  EXPECT_FALSE(FaceTracker::HasDevice());
  EXPECT_FALSE(running());
  EXPECT_EQ(tracker_.capture, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    profile_->SetHeadTrackingCamera();
    EXPECT_TRUE(FaceTracker::HasDevice());
    EXPECT_TRUE(running());
    EXPECT_TRUE(FaceTracker::IsRunning());
    EXPECT_EQ(tracker_.capture, 1);
    tracker_.ToggleCamera();  // off, as the menus' switch does
    EXPECT_FALSE(FaceTracker::HasDevice());
    EXPECT_FALSE(running());
    EXPECT_FALSE(FaceTracker::IsRunning());
    EXPECT_EQ(tracker_.capture, 0);
  }
}

TEST_F(HeadTrackerTest, TheEyeTurnsAboutTheTargetByTheAnglesOverTheCoupling) {
  OpenCamera();
  tracker_.yaw = 60.0f;
  tracker_.ApplyToCamera();
  // The defines give no coupling: 8. About Z by 60 / 8 x 0.017472222 radians.
  const float a = 60.0f / 8.0f * 0.017472222f;
  EXPECT_NEAR(view_.offset.x, 10.0f * std::sin(a), 1e-5f);
  EXPECT_NEAR(view_.offset.y, -10.0f * std::cos(a) + 10.0f, 1e-5f);
  EXPECT_NEAR(view_.offset.z, 0.0f, 1e-6f);

  definitions_.defines.HCP_Coef_PCMac = 4.0f;
  tracker_.yaw = 0.0f;
  tracker_.pitch = 20.0f;
  tracker_.ApplyToCamera();
  const float b = 20.0f / 4.0f * 0.017472222f;
  EXPECT_NEAR(view_.offset.y, -10.0f * std::cos(b) + 10.0f, 1e-5f);
  EXPECT_NEAR(view_.offset.z, -10.0f * std::sin(b), 1e-5f);

  // Switching off puts the eye back exactly at its base.
  profile_->SetHeadTrackingCamera();
  profile_->SetHeadTrackingOff();
  EXPECT_EQ(tracker_.pitch, 0.0f);
  EXPECT_EQ(view_.offset.x, 0.0f);
  EXPECT_EQ(view_.offset.y, 0.0f);
  EXPECT_EQ(view_.offset.z, 0.0f);
}

TEST_F(HeadTrackerTest, WithoutACameraTheEyeIsLeftWhereThePainterPutIt) {
  tracker_.yaw = 30.0f;
  tracker_.ApplyToCamera();
  EXPECT_EQ(view_.sets, 0);
}

TEST_F(HeadTrackerTest, TheCameraSwitchFlipsModesZeroAndOneAndSaves) {
  OpenCamera();
  tracker_.ToggleCamera();
  EXPECT_EQ(profile_->HeadTrackingMode(), 1);
  EXPECT_TRUE(FaceTracker::IsRunning());
  EXPECT_EQ(saves_, 1);
  tracker_.ToggleCamera();
  EXPECT_EQ(profile_->HeadTrackingMode(), 0);
  EXPECT_FALSE(FaceTracker::IsRunning());
  EXPECT_EQ(saves_, 2);
  profile_->SetHeadTrackingAccelerometer();
  tracker_.ToggleCamera();
  EXPECT_EQ(profile_->HeadTrackingMode(), 2);
  EXPECT_EQ(saves_, 2);
}

TEST_F(HeadTrackerTest, StartRunsTheProfilesCascadeOnlyInCameraMode) {
  OpenCamera();
  profile_->SetCascadeIndex(2);
  tracker_.Start();
  EXPECT_FALSE(FaceTracker::IsRunning());
  profile_->SetHeadTrackingCamera();  // through the link: Start
  EXPECT_TRUE(FaceTracker::IsRunning());
  EXPECT_EQ(FaceTracker::CascadeIndex(), 2);
  tracker_.SetCascade(3);
  EXPECT_EQ(FaceTracker::CascadeIndex(), 3);
  profile_->SetHeadTrackingOff();
  tracker_.SetCascade(1);  // tracking off: nothing
  EXPECT_EQ(FaceTracker::CascadeIndex(), 3);
}

// A tracking thread that cannot start is said in the log, and the camera it would read goes off
// again, both at the start and at a cascade change that restarts the thread.
TEST_F(HeadTrackerTest, AFailedTrackingThreadStartClosesTheCamera) {
  camera_ = std::make_unique<OneFakeCamera>(640, 480);
  ::testing::internal::CaptureStderr();
  platform::FailNextThreadStarts(1, EAGAIN);
  profile_->SetHeadTrackingCamera();  // through the link: Start
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(TThread) create : pthread_create"),
            std::string::npos);
  EXPECT_FALSE(FaceTracker::IsRunning());
  EXPECT_FALSE(FaceTracker::HasDevice());
  EXPECT_EQ(tracker_.capture, 0);

  tracker_.Start();
  ASSERT_TRUE(FaceTracker::IsRunning());
  ::testing::internal::CaptureStderr();
  platform::FailNextThreadStarts(1, EAGAIN);
  tracker_.SetCascade(1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(FaceTracker::IsRunning());
  EXPECT_FALSE(FaceTracker::HasDevice());
  EXPECT_EQ(tracker_.capture, 0);
}

// --- angles from camera frames ------------------------------------------------------------------

// A photographed face in camera frames with a little sensor noise, tracked by a real tracking run
// and turned into angles as the game does: one pass and one game frame every 1/60 s, so each
// frame of a 30-frame camera is seen twice.
class HeadFromFramesTest : public HeadTrackerTest {
 protected:
  void SetUp() override {
    HeadTrackerTest::SetUp();
    OpenCamera();
    profile_->SetHeadTrackingCamera();
    const std::vector<uint8_t> cascade = testing_support::CascadeBytes(0);
    ASSERT_TRUE(run_.LoadCascade("default", cascade.data(), cascade.size()));
    at_.scale = 1.3f;
  }

  // The head at at_ for one camera frame: two passes and two game frames.
  void CameraFrame() {
    if (!(composed_at_.centre_x == at_.centre_x && composed_at_.centre_y == at_.centre_y)) {
      clean_ = testing_support::ComposeFrame(photo_, at_);
      composed_at_ = at_;
    }
    frame_ = clean_;
    // Every byte of every frame passes here: plain comparisons, as a call for each clamp cost
    // a tenth of this program's time under the sanitizers.
    for (uint8_t& byte : frame_) {
      noise_ = noise_ * 1664525u + 1013904223u;
      const int noisy = int{byte} + static_cast<int>(noise_ >> 29) - 4;
      byte = static_cast<uint8_t>(noisy < 0 ? 0 : (noisy > 255 ? 255 : noisy));
    }
    for (int pass = 0; pass < 2; ++pass) {
      const FaceTrackingRun::PassResult result = run_.Pass(frame_.data(), 640, 480);
      FaceTracker::PublishFace(result.rect, result.found, result.settled);
      tracker_.Update();
      yaws.push_back(tracker_.yaw);
      pitches.push_back(tracker_.pitch);
      tracked.push_back(result.step == FaceTrackingRun::Step::kTracked);
    }
  }
  // The head moves by (dx, dy) capture pixels over the camera frames, evenly.
  void Move(float dx, float dy, int camera_frames) {
    for (int i = 0; i < camera_frames; ++i) {
      at_.centre_x += dx / static_cast<float>(camera_frames);
      at_.centre_y += dy / static_cast<float>(camera_frames);
      CameraFrame();
    }
  }
  void Hold(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 30.0f); ++i) CameraFrame();
  }
  // The noise may hide the face from the first detections; once tracked, the face stays tracked.
  void ExpectTrackedFromEarlyOnToTheEnd() const {
    const auto first = std::find(tracked.begin(), tracked.end(), true);
    ASSERT_LT(first - tracked.begin(), 20);
    EXPECT_EQ(std::find(first, tracked.end(), false), tracked.end());
  }

  const platform::Image photo_ = testing_support::LoadFacePhoto("astronaut.jpg");
  FaceTrackingRun run_{640, 480};
  testing_support::Placement at_;
  std::vector<float> yaws;
  std::vector<float> pitches;
  std::vector<bool> tracked;

 private:
  testing_support::Placement composed_at_{-1.0f, -1.0f};
  std::vector<uint8_t> clean_;
  std::vector<uint8_t> frame_;  // clean_ with this frame's noise, kept from frame to frame
  uint32_t noise_ = 12345;
};

TEST_F(HeadFromFramesTest, AStillHeadKeepsTheBoardStill) {
  Hold(5.0f);
  ASSERT_EQ(tracked.size(), 300u);
  ExpectTrackedFromEarlyOnToTheEnd();
  for (size_t i = 0; i < yaws.size(); ++i) {
    ASSERT_LE(std::fabs(yaws[i]), 2.0f) << "frame " << i;
    ASSERT_LE(std::fabs(pitches[i]), 2.0f) << "frame " << i;
  }
}

TEST_F(HeadFromFramesTest, OutAndBackComesBackToTheSameAngles) {
  Hold(1.0f);
  const float first_yaw = yaws.back();
  const float first_pitch = pitches.back();
  // Right and down, turned and leaning in a little, and held there.
  Move(40.0f, 24.0f, 10);
  Hold(1.0f);
  EXPECT_LT(yaws.back(), first_yaw - 25.0f);
  EXPECT_LT(pitches.back(), first_pitch - 12.0f);
  // Back to where it was.
  Move(-40.0f, -24.0f, 10);
  Hold(2.0f);
  EXPECT_NEAR(yaws.back(), first_yaw, 2.0f);
  EXPECT_NEAR(pitches.back(), first_pitch, 2.0f);
  // And the other way.
  Move(-36.0f, -20.0f, 8);
  Hold(1.0f);
  EXPECT_GT(yaws.back(), first_yaw + 20.0f);
  Move(36.0f, 20.0f, 8);
  Hold(2.0f);
  EXPECT_NEAR(yaws.back(), first_yaw, 2.0f);
  EXPECT_NEAR(pitches.back(), first_pitch, 2.0f);
  ExpectTrackedFromEarlyOnToTheEnd();
}

// --- the camera preview -----------------------------------------------------------------------

// The preview's pixels, read back from the texture: B, G, R, A, top row first.
std::vector<uint8_t> PreviewPixels() {
  const std::shared_ptr<Graphics::Texture2D> texture = FaceTracker::PreviewTexture(nullptr);
  size_t pitch = 0;
  const uint8_t* bits = texture->Lock(&pitch);
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < FaceTracker::kPreviewHeight; ++y) {
    pixels.insert(pixels.end(), bits + pitch * y,
                  bits + pitch * y + FaceTracker::kPreviewWidth * 4);
  }
  texture->Unlock();
  return pixels;
}

const uint8_t* PixelAt(const std::vector<uint8_t>& pixels, int32_t x, int32_t y) {
  return &pixels[(static_cast<size_t>(y) * FaceTracker::kPreviewWidth + x) * 4];
}

TEST_F(HeadTrackerTest, WithoutACameraThePreviewIsTranslucentGreyNoise) {
  FaceTracker::UpdatePreview();  // no texture yet: nothing
  ASSERT_TRUE(FaceTracker::PreviewTexture(nullptr));
  FaceTracker::UpdatePreview();
  const std::vector<uint8_t> pixels = PreviewPixels();
  int distinct_greys = 0;
  bool seen[256] = {};
  for (size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i], pixels[i + 1]);
    EXPECT_EQ(pixels[i], pixels[i + 2]);
    EXPECT_EQ(pixels[i + 3], 64);
    if (!seen[pixels[i]]) ++distinct_greys;
    seen[pixels[i]] = true;
  }
  EXPECT_GT(distinct_greys, 200);
}

TEST_F(HeadTrackerTest, PreviewIsMirroredAndUprightWithTheFaceBoxed) {
  // A 384 x 288 camera: two camera pixels to one preview pixel. The picture's top-left quarter
  // is red, everything else blue (frame bytes B, G, R, bottom row first).
  camera_ = std::make_unique<OneFakeCamera>(384, 288);
  ASSERT_TRUE(FaceTracker::InitCapture());
  std::vector<uint8_t> frame(384 * 288 * 3);
  for (int32_t top_row = 0; top_row < 288; ++top_row) {
    for (int32_t x = 0; x < 384; ++x) {
      uint8_t* pixel = &frame[(static_cast<size_t>(287 - top_row) * 384 + x) * 3];
      const bool red = top_row < 144 && x < 192;
      pixel[0] = red ? 0 : 255;
      pixel[2] = red ? 255 : 0;
    }
  }
  DeliverFrame(*camera_->shared, frame);
  // The face box from (200, 100) to (300, 200) camera pixels: preview columns 100..150 before
  // the mirror, rows 50..100.
  FaceTracker::PublishFace({200, 100, 300, 200}, true);
  FaceTracker::PreviewTexture(nullptr);
  FaceTracker::UpdatePreview();
  const std::vector<uint8_t> pixels = PreviewPixels();

  // Upright and mirrored: the red quarter is at the top right.
  EXPECT_EQ(PixelAt(pixels, 191, 0)[2], 255);
  EXPECT_EQ(PixelAt(pixels, 0, 0)[0], 255);
  EXPECT_EQ(PixelAt(pixels, 191, 143)[0], 255);
  EXPECT_EQ(PixelAt(pixels, 100, 30)[2], 255);
  EXPECT_EQ(PixelAt(pixels, 90, 30)[0], 255);
  // Flicker: the camera picture's alpha stays within 80..143.
  for (size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 192) {
      EXPECT_GE(pixels[i], 80);
      EXPECT_LE(pixels[i], 143);
    }
  }
  // The box: the top edge in texture row 143 - (144 - 50) = 49, the left edge x = 100 at
  // column 191 - 100 = 91, both drawn two pixels thick.
  const uint8_t box[4] = {250, 180, 40, 192};
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {91, 49}, {91, 50}, {91, 70}, {90, 70}, {41, 70}, {42, 70}, {70, 49}, {70, 99}}) {
    SCOPED_TRACE(::testing::Message() << x << ", " << y);
    EXPECT_EQ(std::vector<uint8_t>(PixelAt(pixels, x, y), PixelAt(pixels, x, y) + 4),
              std::vector<uint8_t>(box, box + 4));
  }
  EXPECT_NE(PixelAt(pixels, 70, 70)[3], 192);  // inside the box: the picture
  EXPECT_NE(PixelAt(pixels, 89, 70)[3], 192);

  // Without a face the box goes.
  FaceTracker::PublishFace(FaceRect{}, false);
  FaceTracker::UpdatePreview();
  EXPECT_NE(PixelAt(PreviewPixels(), 91, 70)[3], 192);
}

}  // namespace
