// Leaving a video while its decoder's thread is busy with a picture: the player lets the decoder go
// without waiting for the picture being decoded, and a picture being handed on breaks off. The
// decoder is held inside a picture by a latch, never by a timer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/media.h"
#include "video/video_decoder.h"
#include "video/video_player.h"
#include "video_test_support.h"

namespace {

using namespace video_testing;

// How long a test waits for what must come at once before it calls the wait a hang.
constexpr auto kHang = std::chrono::seconds(30);

template <class Done>
bool WaitFor(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + kHang;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A media reader whose second picture decodes only once the test opens the latch: the decoder's
// thread is then inside a picture for as long as the test likes.
class LatchedReader final : public platform::media::MediaReader {
 public:
  struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;  // the held picture is being decoded
    bool open = false;
    bool freed = false;
    bool freed_while_decoding = false;
  };
  static constexpr int kSide = 8;

  explicit LatchedReader(Latch& latch) : latch_(latch), picture_(kSide * kSide * 4, 0x80) {
    info_.has_video = true;
    info_.width = kSide;
    info_.height = kSide;
    info_.frames_per_second = 25.0;
  }
  ~LatchedReader() override {
    std::lock_guard lock(latch_.mutex);
    latch_.freed = true;
    latch_.freed_while_decoding = latch_.inside;
  }

  const platform::media::MediaInfo& Info() const override { return info_; }
  Item Next() override {
    ++pictures_;
    if (pictures_ == 2) {
      std::unique_lock lock(latch_.mutex);
      latch_.inside = true;
      latch_.changed.notify_all();
      latch_.changed.wait(lock, [this] { return latch_.open; });
      latch_.inside = false;
    }
    return Item::kPicture;
  }
  double Time() const override { return (pictures_ - 1) / info_.frames_per_second; }
  const uint8_t* Picture() const override { return picture_.data(); }
  std::span<const int16_t> Sound() const override { return {}; }
  bool Rewind() override { return true; }

 private:
  Latch& latch_;
  platform::media::MediaInfo info_;
  std::vector<uint8_t> picture_;
  int pictures_ = 0;
};

LatchedReader::Latch* g_latch = nullptr;

platform::media::MediaReader* OpenLatchedReader(platform::media::ByteSource* source,
                                                std::string* /*error*/) {
  delete source;
  return new LatchedReader(*g_latch);
}

// The intro left while its decoder is inside a picture: the player's close returns with the
// picture still being decoded, and the decoder goes later, its thread joined before its reader.
TEST(VideoClose, ThePlayerNeverWaitsForAPictureBeingDecoded) {
  LatchedReader::Latch latch;
  g_latch = &latch;
  platform::media::UseLinkedReader(&OpenLatchedReader);
  auto open_latch = [&latch] {
    std::lock_guard lock(latch.mutex);
    latch.open = true;
    latch.changed.notify_all();
  };
  auto inside = [&latch] {
    std::lock_guard lock(latch.mutex);
    return latch.inside;
  };

  auto player = std::make_unique<VideoPlayer>();
  ASSERT_TRUE(player->Open(TestVideo("av.webm")));
  ASSERT_TRUE(player->Play());
  ASSERT_TRUE(WaitFor(inside)) << "the decoder never reached its second picture";

  std::atomic<bool> closed{false};
  std::thread leaving([&] {
    player->Close();
    closed.store(true);
  });
  const bool closed_in_the_picture = WaitFor([&] { return closed.load(); });
  EXPECT_TRUE(closed_in_the_picture) << "the close waited for the picture being decoded";
  EXPECT_TRUE(inside()) << "the picture finished before the close returned";
  open_latch();
  leaving.join();
  player.reset();
  FinishClosingVideos();

  platform::media::UseLinkedReader(&platform::media::OpenFfmpegReader);
  g_latch = nullptr;
  std::lock_guard lock(latch.mutex);
  EXPECT_TRUE(latch.freed) << "the decoder was never deleted";
  EXPECT_FALSE(latch.freed_while_decoding) << "the reader went before the thread was joined";
}

// A receiver that holds the first picture until the decoder stops delivering, then writes it.
struct HeldPicture {
  CSVideoDecoder* decoder = nullptr;
  std::atomic<int> calls{0};
  std::atomic<bool> whole{true};

  static void OnFrame(void* self, const VideoPicture& picture) {
    auto* held = static_cast<HeldPicture*>(self);
    held->calls.fetch_add(1);
    if (!WaitFor([held] { return held->decoder->DeliveriesStopped(); })) return;
    std::vector<uint8_t> frame(picture.Bytes());
    held->whole.store(picture.WriteTo(frame.data()));
  }
};

// Stopped while a picture is being written into the receiver's buffer (the conversion of a large
// Ogg picture, the copy of a decoded one), the picture breaks off and none comes after, though
// the decoder plays on.
TEST(VideoClose, StoppedDeliveriesBreakOffThePictureUnderWayAndNoneCome) {
  for (const std::string& name : {IntroVideoFile(), TestVideo("av.webm")}) {
    SCOPED_TRACE(name);
    HeldPicture held;
    std::unique_ptr<CSVideoDecoder> decoder =
        CreateVideoDecoder(&held, name, &HeldPicture::OnFrame);
    ASSERT_NE(decoder, nullptr);
    held.decoder = decoder.get();
    decoder->Play();
    ASSERT_TRUE(WaitFor([&held] { return held.calls.load() > 0; }));
    decoder->StopDelivering();
    EXPECT_FALSE(held.whole.load()) << "the picture under way was written whole";
    const uint64_t waits = decoder->TimeWaits();
    ASSERT_TRUE(WaitFor([&] { return decoder->TimeWaits() > waits + 50; }))
        << "the decoder stopped playing";
    EXPECT_EQ(held.calls.load(), 1);
  }
}

}  // namespace
