#include "video/video_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "graphics/texture.h"
#include "platform/window.h"
#include "support/gl_device.h"
#include "video_test_support.h"

namespace {

using namespace video_testing;

class VideoPlayerGl : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OpenGlTestDevice(64, 64, "video", gl_), ""); }
  void TearDown() override {
    DestroyVideoPlayer();
    gl_.device.reset();
    gl_.adapter.reset();
    gl_.window.reset();
    platform::StopVideo();
  }

  static std::vector<uint8_t> Texels(Graphics::Texture2D& texture) {
    std::vector<uint8_t> bgra;
    texture.GetD3DTexture()->ReadBack(0, 0, &bgra);
    return bgra;
  }

  GlTestDevice gl_;
};

TEST_F(VideoPlayerGl, EachNewPictureGoesOnceIntoATextureLargeEnoughForIt) {
  ASSERT_TRUE(CreateVideoPlayer());
  VideoPlayer& player = *GetVideoPlayer();
  ASSERT_TRUE(player.Open(TestVideo("av.ogv")));  // stopped: only our pictures arrive
  const int width = player.Width(), height = player.Height();
  ASSERT_EQ(width, 174);
  ASSERT_EQ(height, 100);
  auto large = Graphics::Texture2D::CreateLockable(nullptr, 256, 128);
  auto narrow = Graphics::Texture2D::CreateLockable(nullptr, 173, 128);
  auto short_one = Graphics::Texture2D::CreateLockable(nullptr, 256, 99);
  const std::vector<uint8_t> untouched = Texels(*large);

  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 251);
  VideoPlayer::OnFrame(&player, picture.data());
  ASSERT_TRUE(player.HasNewFrame());
  player.UploadFrame(narrow.get());
  player.UploadFrame(short_one.get());
  EXPECT_TRUE(player.HasNewFrame()) << "a texture smaller than the video received the picture";

  player.UploadFrame(large.get());
  EXPECT_FALSE(player.HasNewFrame());
  std::vector<uint8_t> texels = Texels(*large);
  for (int row = 0; row < height; ++row) {
    ASSERT_TRUE(std::equal(picture.begin() + row * width * 4,
                           picture.begin() + (row + 1) * width * 4, texels.begin() + row * 256 * 4))
        << "row " << row;
  }
  // Beyond the video the texture keeps what it had.
  EXPECT_EQ(texels[width * 4], untouched[width * 4]);

  // Without a new picture nothing is copied again.
  size_t pitch = 0;
  uint8_t* bits = large->Lock(&pitch);
  ASSERT_NE(bits, nullptr);
  std::fill(bits, bits + pitch * 128, 0);
  large->Unlock();
  player.UploadFrame(large.get());
  texels = Texels(*large);
  EXPECT_EQ(texels[4], 0);
}

TEST_F(VideoPlayerGl, TheIntroRecordPlaysIntoItsTextureAndAMissingFileEndsAtOnce) {
  IntroVideo record;
  IntroVideo::Init(record);
  ASSERT_NE(GetVideoPlayer(), nullptr);
  EXPECT_FALSE(IntroVideo::Open(TestVideo("missing.ogv"), record, nullptr));
  EXPECT_EQ(GetVideoPlayer()->Decoder(), nullptr);
  EXPECT_TRUE(GetVideoPlayer()->IsFinished());
  EXPECT_FALSE(record.texture);

  ASSERT_TRUE(IntroVideo::Open(TestVideo("av.ogv"), record, nullptr));
  ASSERT_TRUE(record.texture);
  ASSERT_TRUE(record.texture->GetD3DTexture());
  EXPECT_EQ(record.width, 174);
  EXPECT_EQ(record.height, 100);
  EXPECT_GE(record.texture->Width(), 174.0f);
  EXPECT_FALSE(GetVideoPlayer()->IsFinished());
  // Playing: the first picture arrives on the decoder's thread.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!GetVideoPlayer()->HasNewFrame() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  IntroVideo::Upload(record);
  const std::vector<uint8_t> texels = Texels(*record.texture);
  const Mean shown =
      MeanOf(texels.data(), static_cast<int>(record.texture->Width()), 20, record.height);
  // Below the band, the body of an early picture: red rather than blue.
  EXPECT_GT(shown.r, shown.b + 60.0);

  IntroVideo::Release(record);
  EXPECT_EQ(GetVideoPlayer(), nullptr);
  EXPECT_FALSE(record.texture);
}

}  // namespace
