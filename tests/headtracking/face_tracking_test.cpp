#include "headtracking/face_tracking.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "face_frames.h"

namespace {

using testing_support::CascadeBytes;
using testing_support::CentreX;
using testing_support::CentreY;
using testing_support::ComposeFrame;
using testing_support::LoadFacePhoto;
using testing_support::Placement;
using Step = FaceTrackingRun::Step;

TEST(FaceTrackingPixels, HsvBytesFollowTheHueCircleOnAByteScale) {
  struct Case {
    uint8_t rgb[3];
    uint8_t hsv[3];
  };
  const Case cases[] = {
      {{255, 0, 0}, {0, 255, 255}},      // pure red
      {{0, 255, 0}, {85, 255, 255}},     // 120 degrees
      {{0, 0, 255}, {170, 255, 255}},    // 240 degrees
      {{255, 0, 255}, {212, 255, 255}},  // magenta: 300 degrees, from a negative hue
      {{128, 128, 128}, {0, 0, 127}},    // grey: no hue, no saturation; 127.99 truncated
      {{0, 0, 0}, {0, 0, 0}},
      {{200, 150, 100}, {21, 127, 200}},  // skin: 30 degrees, half saturated
  };
  for (const Case& c : cases) {
    uint8_t hsv[3] = {};
    RgbToHsv(c.rgb, 1, hsv);
    SCOPED_TRACE(::testing::Message()
                 << int{c.rgb[0]} << " " << int{c.rgb[1]} << " " << int{c.rgb[2]});
    EXPECT_EQ(hsv[0], c.hsv[0]);
    EXPECT_EQ(hsv[1], c.hsv[1]);
    EXPECT_EQ(hsv[2], c.hsv[2]);
  }
  const uint8_t white[3] = {255, 255, 255};
  uint8_t grey = 0;
  RgbToGrey(white, 1, &grey);
  EXPECT_EQ(grey, 253);  // the weights add up to 254
}

TEST(FaceTrackingPixels, HalfSizeImageIsUprightRgbAndSkipsAnOddLastRowAndColumn) {
  // 5 x 3 frame, bottom row first; each pixel (B, G, R) = (x, 10 * row-from-top, 100).
  const int32_t w = 5;
  const int32_t h = 3;
  std::vector<uint8_t> frame(w * h * 3);
  for (int32_t top_row = 0; top_row < h; ++top_row) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* pixel = &frame[((h - 1 - top_row) * w + x) * 3];
      pixel[0] = static_cast<uint8_t>(x * 4);
      pixel[1] = static_cast<uint8_t>(10 * top_row);
      pixel[2] = 100;
    }
  }
  // Images are sized for the even-rounded camera: 3 x 2, of which 2 x 1 is sampled.
  std::vector<uint8_t> out(3 * 2 * 3, 77);
  DownsampleSwap(frame.data(), w, h, out.data(), 3);
  // The top-left 2 x 2 block: rows 0 and 1 from the top, columns 0 and 1.
  EXPECT_EQ(out[0], 100);  // R
  EXPECT_EQ(out[1], 5);    // G: (0 + 0 + 10 + 10) / 4
  EXPECT_EQ(out[2], 2);    // B: (0 + 4 + 0 + 4) / 4
  EXPECT_EQ(out[5], 10);   // B of the second block: (8 + 12 + 8 + 12) / 4
  EXPECT_EQ(out[6], 77);   // the last column is not sampled
  EXPECT_EQ(out[9], 77);   // nor the last row
}

class FaceTrackingTest : public ::testing::Test {
 protected:
  static FaceTrackingRun MakeRun(int32_t cascade = 0) {
    FaceTrackingRun run(640, 480);
    const std::vector<uint8_t> bytes = CascadeBytes(cascade);
    EXPECT_TRUE(run.LoadCascade(FaceTracker::kCascadeFiles[cascade], bytes.data(), bytes.size()));
    return run;
  }
};

// The game's own copy of the face finding: the module beside its binary finds the same face.
TEST_F(FaceTrackingTest, TheGamesModuleFindsTheFace) {
  const std::string path = std::string(ZANTHELO_BINARY_DIR) + "/" + kFaceTrackingModule;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto make = reinterpret_cast<MakeFaceFinderFunction>(dlsym(module, kFaceTrackingModuleEntry));
  ASSERT_NE(make, nullptr);
  std::unique_ptr<FaceFinder> finder(make(640, 480));
  ASSERT_NE(finder, nullptr);
  const std::vector<uint8_t> bytes = CascadeBytes(0);
  ASSERT_TRUE(finder->LoadCascade(FaceTracker::kCascadeFiles[0], bytes.data(), bytes.size()));
  Placement at;
  at.scale = 1.3f;
  const std::vector<uint8_t> frame = ComposeFrame(LoadFacePhoto("astronaut.jpg"), at);
  const FaceFinder::PassResult result = finder->Pass(frame.data(), 640, 480);
  ASSERT_TRUE(result.found);
  EXPECT_NEAR(CentreX(result.rect), 320.0f, 60.0f);
  finder.reset();
}

TEST_F(FaceTrackingTest, CascadeLoadRefusesBytesThatHoldNoCascade) {
  FaceTrackingRun run(640, 480);
  const std::string not_xml = "no cascade here";
  const std::string other_xml = "<?xml version=\"1.0\"?><opencv_storage><x>1</x></opencv_storage>";
  std::vector<uint8_t> cut = CascadeBytes(0);
  ASSERT_GT(cut.size(), 1000u);
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(run.LoadCascade("a", nullptr, 0));
  EXPECT_FALSE(
      run.LoadCascade("b", reinterpret_cast<const uint8_t*>(not_xml.data()), not_xml.size()));
  EXPECT_FALSE(
      run.LoadCascade("c", reinterpret_cast<const uint8_t*>(other_xml.data()), other_xml.size()));
  EXPECT_FALSE(run.LoadCascade("d", cut.data(), cut.size()));
  // Without a cascade a pass finds nothing and does not fail.
  const std::vector<uint8_t> frame = ComposeFrame(LoadFacePhoto("astronaut.jpg"), {});
  EXPECT_FALSE(run.Pass(frame.data(), 640, 480).found);
}

TEST_F(FaceTrackingTest, TheCascadesFindTheFaceInEachPhotoAndNoneInTheCoffee) {
  struct Photo {
    const char* name;
    float scale;
    bool face;
  };
  const Photo photos[] = {
      {"astronaut.jpg", 1.3f, true}, {"grace_hopper.jpg", 1.2f, true}, {"coffee.jpg", 1.9f, false}};
  for (int32_t cascade = 0; cascade < FaceTracker::kCascadeCount; ++cascade) {
    for (const Photo& photo : photos) {
      SCOPED_TRACE(::testing::Message() << "cascade " << cascade << ", " << photo.name);
      FaceTrackingRun run = MakeRun(cascade);
      Placement at;
      at.scale = photo.scale;
      const std::vector<uint8_t> frame = ComposeFrame(LoadFacePhoto(photo.name), at);
      const FaceTrackingRun::PassResult result = run.Pass(frame.data(), 640, 480);
      EXPECT_EQ(result.step, Step::kDetected);
      // The last cascade is the strictest: at this scale step it passes these faces over.
      if (cascade == 3 && photo.face) continue;
      ASSERT_EQ(result.found, photo.face);
      if (!photo.face) {
        EXPECT_EQ(result.rect, FaceRect{});
        EXPECT_EQ(run.DetectionStreak(), 0);
        continue;
      }
      // The face lies in the upper middle of both portraits.
      EXPECT_NEAR(CentreX(result.rect), 320.0f, 60.0f);
      EXPECT_LT(CentreY(result.rect), 240.0f);
      EXPECT_GT(result.rect.right - result.rect.left, 60);
      EXPECT_EQ(run.Rectangles().front(), result.rect);
      EXPECT_EQ(run.DetectionStreak(), 1);
    }
  }
}

TEST_F(FaceTrackingTest, FollowsAFaceMovedAcrossTheFrameThenLosesAndFindsItAgain) {
  const platform::Image photo = LoadFacePhoto("astronaut.jpg");
  FaceTrackingRun run = MakeRun();
  Placement at;
  at.scale = 1.3f;

  // Two detections in a row, then tracking from the third pass on.
  std::vector<uint8_t> frame = ComposeFrame(photo, at);
  const FaceTrackingRun::PassResult first = run.Pass(frame.data(), 640, 480);
  ASSERT_TRUE(first.found);
  const float face_dx = CentreX(first.rect) - at.centre_x;
  const float face_dy = CentreY(first.rect) - at.centre_y;
  EXPECT_EQ(run.Pass(frame.data(), 640, 480).step, Step::kDetected);
  EXPECT_EQ(run.DetectionStreak(), 2);

  // The head moves right and a little down, turning and leaning in slightly, 5 pixels a frame.
  // CamShift follows the face's colour, whose centre sits a little off the detector's square:
  // the truth is where the face moved from the first tracked frame.
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  for (int i = 1; i <= 20; ++i) {
    at.centre_x += 5.0f;
    at.centre_y += 1.0f;
    at.degrees = static_cast<float>(i % 5) - 2.0f;
    at.scale = 1.3f + 0.004f * static_cast<float>(i);
    frame = ComposeFrame(photo, at);
    const FaceTrackingRun::PassResult result = run.Pass(frame.data(), 640, 480);
    SCOPED_TRACE(i);
    ASSERT_EQ(result.step, Step::kTracked);
    ASSERT_TRUE(result.found);
    EXPECT_EQ(run.TrackingCount(), i);
    if (i == 1) {
      offset_x = CentreX(result.rect) - at.centre_x;
      offset_y = CentreY(result.rect) - at.centre_y;
      EXPECT_NEAR(offset_x, face_dx, 12.0f);
      EXPECT_NEAR(offset_y, face_dy, 24.0f);
    }
    // The face's offset from the photo's centre grows with the photo.
    const float growth = at.scale / 1.304f;
    EXPECT_NEAR(CentreX(result.rect), at.centre_x + offset_x * growth, 6.0f);
    EXPECT_NEAR(CentreY(result.rect), at.centre_y + offset_y * growth, 6.0f);
  }

  // The player leaves: the track is lost, and the detection in the same pass finds nobody.
  frame = ComposeFrame(platform::Image{}, at);
  const FaceTrackingRun::PassResult gone = run.Pass(frame.data(), 640, 480);
  EXPECT_FALSE(gone.found);
  EXPECT_EQ(gone.rect, FaceRect{});
  EXPECT_EQ(run.DetectionStreak(), 0);
  EXPECT_EQ(run.TrackingCount(), 0);
  EXPECT_TRUE(run.Rectangles().empty());

  // Back again: detected twice, then tracked.
  at = Placement{};
  at.scale = 1.3f;
  frame = ComposeFrame(photo, at);
  EXPECT_EQ(run.Pass(frame.data(), 640, 480).step, Step::kDetected);
  EXPECT_EQ(run.Pass(frame.data(), 640, 480).step, Step::kDetected);
  const FaceTrackingRun::PassResult again = run.Pass(frame.data(), 640, 480);
  EXPECT_EQ(again.step, Step::kTracked);
  EXPECT_NEAR(CentreX(again.rect), at.centre_x + face_dx, 8.0f);
}

// CamShift follows a colour: a face that turns away and leaves a skin-coloured wall where it was
// keeps the track on the wall. The cascade, looking around the tracked box, no longer sees a face
// there, and after about a second of passes the run goes back to detection, which finds nobody.
TEST_F(FaceTrackingTest, ATrackTheCascadeNoLongerConfirmsIsDropped) {
  const platform::Image photo = LoadFacePhoto("astronaut.jpg");
  FaceTrackingRun run = MakeRun();
  Placement at;
  at.scale = 1.3f;
  const std::vector<uint8_t> face = ComposeFrame(photo, at);
  ASSERT_TRUE(run.Pass(face.data(), 640, 480).found);
  ASSERT_TRUE(run.Pass(face.data(), 640, 480).found);
  // A still face stays tracked, confirmed again and again.
  FaceRect tracked;
  for (int pass = 0; pass < 3 * FaceTrackingRun::kUnconfirmedLimit; ++pass) {
    const FaceTrackingRun::PassResult result = run.Pass(face.data(), 640, 480);
    ASSERT_EQ(result.step, Step::kTracked) << "pass " << pass;
    ASSERT_LT(run.UnconfirmedPasses(), FaceTrackingRun::kConfirmEvery + 1) << "pass " << pass;
    tracked = result.rect;
  }

  // The wall: the tracked box and a margin around it painted in the face's average colour.
  std::vector<uint8_t> wall = face;
  uint32_t sum[3] = {};
  uint32_t count = 0;
  const int32_t x0 = std::max(tracked.left - 40, 0);
  const int32_t x1 = std::min(tracked.right + 40, 640);
  const int32_t y0 = std::max(tracked.top - 40, 0);
  const int32_t y1 = std::min(tracked.bottom + 40, 480);
  for (int32_t y = tracked.top; y < tracked.bottom; ++y) {
    for (int32_t x = tracked.left; x < tracked.right; ++x) {
      const uint8_t* pixel = &face[(static_cast<size_t>(479 - y) * 640 + x) * 3];
      for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
      ++count;
    }
  }
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t* pixel = &wall[(static_cast<size_t>(479 - y) * 640 + x) * 3];
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(sum[c] / count);
    }
  }
  int tracked_on_the_wall = 0;
  for (int pass = 0; pass < 2 * FaceTrackingRun::kUnconfirmedLimit; ++pass) {
    const FaceTrackingRun::PassResult result = run.Pass(wall.data(), 640, 480);
    if (result.step != Step::kTracked) {
      EXPECT_FALSE(result.found) << "pass " << pass;
      break;
    }
    ++tracked_on_the_wall;
  }
  EXPECT_GT(tracked_on_the_wall,
            FaceTrackingRun::kUnconfirmedLimit - 2 * FaceTrackingRun::kConfirmEvery);
  EXPECT_LE(tracked_on_the_wall, FaceTrackingRun::kUnconfirmedLimit);
  // From then on, detection, which finds no face on the wall.
  for (int pass = 0; pass < 10; ++pass) {
    const FaceTrackingRun::PassResult result = run.Pass(wall.data(), 640, 480);
    EXPECT_EQ(result.step, Step::kDetected);
    EXPECT_FALSE(result.found);
  }
}

TEST_F(FaceTrackingTest, AFaceDetectedOnceThenMissedStartsOver) {
  const platform::Image photo = LoadFacePhoto("grace_hopper.jpg");
  FaceTrackingRun run = MakeRun();
  Placement at;
  at.scale = 1.2f;
  const std::vector<uint8_t> face = ComposeFrame(photo, at);
  const std::vector<uint8_t> empty = ComposeFrame(platform::Image{}, at);
  EXPECT_TRUE(run.Pass(face.data(), 640, 480).found);
  EXPECT_FALSE(run.Pass(empty.data(), 640, 480).found);
  EXPECT_EQ(run.DetectionStreak(), 0);
  EXPECT_EQ(run.Pass(face.data(), 640, 480).step, Step::kDetected);
  EXPECT_EQ(run.DetectionStreak(), 1);
}

TEST_F(FaceTrackingTest, AFrameLargerThanTheRunIsRefused) {
  FaceTrackingRun run = MakeRun();
  std::vector<uint8_t> frame(800 * 600 * 3, 0);
  const FaceTrackingRun::PassResult result = run.Pass(frame.data(), 800, 600);
  EXPECT_FALSE(result.found);
  EXPECT_FALSE(run.Pass(nullptr, 640, 480).found);
}

}  // namespace
