/*
 * Runs the video player, its upload texture and the intro record against a real OpenGL device.
 * Pictures enter through VideoPlayer::OnFrame, from the test itself or a decoder thread, wait in
 * the player's one buffer, and reach a Graphics::Texture2D through an upload. The tests then read
 * the texture back from the device and compare bytes. The player is a single global object, made
 * by CreateVideoPlayer or IntroVideo::Init, and it has to be gone before the device is torn down.
 */
#include "video/video_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "graphics/texture.h"
#include "platform/window.h"
#include "support/gl_device.h"
#include "support/gpu_test_access.h"
#include "video_test_support.h"

namespace {

using namespace video_testing;

class VideoPlayerGl : public ::testing::Test {
 protected:
  // An empty string means the device opened; otherwise the comparison prints the returned text and
  // the test body is skipped.
  void SetUp() override { ASSERT_EQ(OpenGlTestDevice(64, 64, "video", gl_), ""); }
  // Runs even after a failed ASSERT, so the player is destroyed here and not in the tests. It goes
  // first, then device, adapter and window, each before what it was built on. After the intro test
  // there is no player left, and the call must accept that.
  void TearDown() override {
    DestroyVideoPlayer();
    gl_.device.reset();
    gl_.adapter.reset();
    gl_.window.reset();
    platform::StopVideo();
  }

  // Reads level 0 back as tightly packed rows of 4 bytes per texel. EXPECT is used because ASSERT
  // cannot return from a function with a result. The read also makes the device texture if there
  // is none yet, which the write test relies on.
  static std::vector<uint8_t> Texels(Graphics::Texture2D& texture) {
    std::vector<uint8_t> bgra;
    EXPECT_TRUE(texture.GetD3DTexture()->ReadBack(0, 0, &bgra));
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
  // The video is 174 x 100: the first texture has room to spare, the second is one column too
  // narrow and the third one row too short.
  auto large = Graphics::Texture2D::CreateLockable(nullptr, 256, 128);
  auto narrow = Graphics::Texture2D::CreateLockable(nullptr, 173, 128);
  auto short_one = Graphics::Texture2D::CreateLockable(nullptr, 256, 99);
  const std::vector<uint8_t> untouched = Texels(*large);

  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  // A row is 696 bytes and 696 % 251 is 194, so every one of the 100 rows starts with a different
  // value and a shifted or swapped row shows up.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 251);
  // A picture is written whole into the player's buffer, so one of another size is refused.
  VideoPlayer::OnFrame(&player, VideoPictureBytes(picture.data(), picture.size() - width * 4));
  EXPECT_FALSE(player.HasNewFrame()) << "a picture a row short was taken";
  VideoPlayer::OnFrame(&player, VideoPictureBytes(picture.data(), picture.size()));
  ASSERT_TRUE(player.HasNewFrame());
  player.UploadFrame(narrow.get());
  player.UploadFrame(short_one.get());
  EXPECT_TRUE(player.HasNewFrame()) << "a texture smaller than the video received the picture";

  player.UploadFrame(large.get());
  EXPECT_FALSE(player.HasNewFrame());
  std::vector<uint8_t> texels = Texels(*large);
  for (int row = 0; row < height; ++row) {
    // Source rows lie 696 bytes apart and texture rows 1024, so row 2 is compared from byte 1392
    // against byte 2048.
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
  // With the texture zeroed, a second copy would put the picture's value 4 back at byte 4. Byte 0
  // could not tell, since the picture holds 0 there too.
  std::fill(bits, bits + pitch * 128, 0);
  large->Unlock();
  player.UploadFrame(large.get());
  texels = Texels(*large);
  EXPECT_EQ(texels[4], 0);
}

// Pictures are sent to the device from the player's one buffer while the decoder thread keeps
// delivering: every picture the texture shows must be one whole picture.
TEST_F(VideoPlayerGl, PicturesDeliveredDuringUploadsAreNeverTorn) {
  ASSERT_TRUE(CreateVideoPlayer());
  VideoPlayer& player = *GetVideoPlayer();
  ASSERT_TRUE(player.Open(TestVideo("av.ogv")));
  const int width = player.Width(), height = player.Height();
  // Exactly the video's size, so every texel read back belongs to the picture and can be compared
  // with the first.
  auto texture = Graphics::Texture2D::CreateLockable(nullptr, width, height);
  ASSERT_TRUE(texture);
  std::atomic<bool> stop{false};
  std::thread decoder([&] {
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
    // Shades run from 1 to 250 and back to 1, never 0, so a zero byte means that no picture
    // arrived.
    for (uint8_t shade = 1; !stop.load(); shade = static_cast<uint8_t>(shade % 250 + 1)) {
      std::fill(picture.begin(), picture.end(), shade);
      VideoPlayer::OnFrame(&player, VideoPictureBytes(picture.data(), picture.size()));
    }
  });
  int whole = 0;
  for (int upload = 0; upload < 60; ++upload) {
    while (!player.HasNewFrame()) std::this_thread::yield();
    player.UploadFrame(texture.get());
    const std::vector<uint8_t> texels = Texels(*texture);
    ASSERT_EQ(texels.size(), static_cast<size_t>(width) * height * 4);
    const bool one_picture =
        std::all_of(texels.begin(), texels.end(), [&](uint8_t v) { return v == texels[0]; });
    EXPECT_TRUE(one_picture) << "upload " << upload << " mixes two pictures";
    EXPECT_NE(texels[0], 0) << "upload " << upload << " shows no picture";
    whole += one_picture ? 1 : 0;
  }
  stop.store(true);
  // The thread uses the player and these locals by reference, so it must end before they do and
  // before TearDown destroys the player.
  decoder.join();
  EXPECT_EQ(whole, 60);
}

// The texture's write: straight to the device once it has its texture, into the copy before;
// the region beyond the rows keeps its texels; what does not fit is refused and changes nothing.
TEST_F(VideoPlayerGl, ATextureWriteShowsTheRowsAndRefusesWhatDoesNotFit) {
  constexpr int kWidth = 8, kHeight = 4;
  for (const bool made_first : {false, true}) {
    SCOPED_TRACE(made_first ? "device texture made before the write" : "written before");
    auto texture = Graphics::Texture2D::CreateLockable(nullptr, kWidth, kHeight);
    ASSERT_TRUE(texture);
    // The read is for its side effect: it makes the device texture, so this round takes the direct
    // path.
    if (made_first) Texels(*texture);
    const uint64_t stamp = texture->GetD3DTexture()->ContentStamp();
    // 5 x 3 texels, rows 7 texels apart.
    std::vector<uint8_t> rows(7 * 4 * 3);
    // The values run from 1 to 84, so a 0 read back can only be a texel the write left alone.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(texture->Write(rows.data(), 5, 3, 7 * 4));
    EXPECT_NE(texture->GetD3DTexture()->ContentStamp(), stamp) << "kept layers would miss it";
    std::vector<uint8_t> texels = Texels(*texture);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Texel (4, 2) must hold rows[72], which is 73. Texel (5, 0) must stay 0 although the
        // source has bytes there, because they are padding between rows.
        const uint8_t expected = x < 5 && y < 3 ? rows[static_cast<size_t>(y * 7 + x) * 4] : 0;
        EXPECT_EQ(texels[static_cast<size_t>(y * kWidth + x) * 4], expected) << x << "," << y;
      }
    }

    struct Refused {
      const char* what;
      const uint8_t* rows;
      int width, height;
      size_t pitch;
    };
    // Each entry breaks one condition and keeps the others valid: a row of 5 texels needs 20
    // bytes, so a pitch of 16 is too short.
    for (const Refused& r : {Refused{"no rows", nullptr, 5, 3, 28},
                             Refused{"too wide", rows.data(), kWidth + 1, 1, 64},
                             Refused{"too high", rows.data(), 1, kHeight + 1, 4},
                             Refused{"pitch shorter than a row", rows.data(), 5, 3, 16},
                             Refused{"no texels", rows.data(), 0, 3, 28}}) {
      EXPECT_FALSE(texture->Write(r.rows, r.width, r.height, r.pitch)) << r.what;
    }
    EXPECT_EQ(Texels(*texture), texels);
    // Written in GL straight, the texture keeps no CPU copy until a lock wants one.
    platform::gpu::Texture& device_texture = *texture->GetD3DTexture();
    EXPECT_EQ(platform::gpu::TextureTestAccess::HeldCopyBytes(device_texture), 0u);
    size_t pitch = 0;
    ASSERT_NE(texture->Lock(&pitch), nullptr);
    EXPECT_FALSE(texture->Write(rows.data(), 5, 3, 28)) << "while locked";
    texture->Unlock();
    EXPECT_EQ(platform::gpu::TextureTestAccess::HeldCopyBytes(device_texture), pitch * kHeight);
  }
}

TEST_F(VideoPlayerGl, TheIntroRecordPlaysIntoItsTextureAndAMissingFileEndsAtOnce) {
  IntroVideo record;
  IntroVideo::Init(record);
  ASSERT_NE(GetVideoPlayer(), nullptr);
  // A failed open leaves the player in place but without a decoder, so the same record can be
  // opened again below.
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
  // The deadline keeps a decoder that never delivers from hanging the test.
  while (!GetVideoPlayer()->HasNewFrame() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  IntroVideo::Upload(record);
  const std::vector<uint8_t> texels = Texels(*record.texture);
  // The texture may be wider than the video, so its own width is passed to step from row to row.
  // The mean therefore takes in any columns beyond the picture as well.
  const Mean shown =
      MeanOf(texels.data(), static_cast<int>(record.texture->Width()), 20, record.height);
  // Below the band, the body of an early picture: red rather than blue.
  EXPECT_GT(shown.r, shown.b + 60.0);

  // Releasing the record also destroys the global player, not just the texture.
  IntroVideo::Release(record);
  EXPECT_EQ(GetVideoPlayer(), nullptr);
  EXPECT_FALSE(record.texture);
}

}  // namespace
