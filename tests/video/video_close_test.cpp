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

// Where the held picture of LatchedReader stands.
class Latch {
 public:
  // Lets the held picture finish decoding.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // The held picture is being decoded.
  bool Inside() {
    std::lock_guard lock(mutex_);
    return inside_;
  }
  void Hold() {
    std::unique_lock lock(mutex_);
    inside_ = true;
    changed_.wait(lock, [this] { return open_; });
    inside_ = false;
  }
  void NoteFreed() {
    std::lock_guard lock(mutex_);
    freed_ = true;
    freed_while_decoding_ = inside_;
  }
  bool Freed() {
    std::lock_guard lock(mutex_);
    return freed_;
  }
  bool FreedWhileDecoding() {
    std::lock_guard lock(mutex_);
    return freed_while_decoding_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool open_ = false;
  bool freed_ = false;
  bool freed_while_decoding_ = false;
};

// A media reader whose second picture decodes only once the latch opens: the decoder's thread is
// then inside a picture for as long as the test likes.
class LatchedReader final : public platform::media::MediaReader {
 public:
  static constexpr int kSide = 8;

  explicit LatchedReader(Latch& latch) : latch_(latch), picture_(kSide * kSide * 4, 0x80) {
    info_.has_video = true;
    info_.width = kSide;
    info_.height = kSide;
    info_.frames_per_second = 25.0;
  }
  ~LatchedReader() override { latch_.NoteFreed(); }

  const platform::media::MediaInfo& Info() const override { return info_; }
  Item Next() override {
    if (++pictures_ == 2) latch_.Hold();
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

// While it lives, every file the general decoder opens is read by a LatchedReader on its latch;
// at its end the latch opens, what closed videos left is freed and FFmpeg reads files again.
class LatchedReaders {
 public:
  LatchedReaders() {
    current_ = &latch_;
    platform::media::UseLinkedReader(&Open);
  }
  ~LatchedReaders() {
    latch_.Open();
    FinishClosingVideos();
    platform::media::UseLinkedReader(&platform::media::OpenFfmpegReader);
    current_ = nullptr;
  }
  LatchedReaders(const LatchedReaders&) = delete;
  LatchedReaders& operator=(const LatchedReaders&) = delete;

  Latch& latch() { return latch_; }

 private:
  static platform::media::MediaReader* Open(platform::media::ByteSource* source,
                                            std::string* /*error*/) {
    delete source;
    return new LatchedReader(*current_);
  }

  static inline Latch* current_ = nullptr;
  Latch latch_;
};

// The intro left while its decoder is inside a picture: the player's close returns with the
// picture still being decoded, and the decoder goes later, its thread joined before its reader.
TEST(VideoClose, ThePlayerNeverWaitsForAPictureBeingDecoded) {
  LatchedReaders readers;
  Latch& latch = readers.latch();
  auto player = std::make_unique<VideoPlayer>();
  ASSERT_TRUE(player->Open(TestVideo("av.webm")));
  ASSERT_TRUE(player->Play());
  ASSERT_TRUE(WaitFor([&latch] { return latch.Inside(); }))
      << "the decoder never reached its second picture";

  std::atomic<bool> closed{false};
  std::thread leaving([&] {
    player->Close();
    closed.store(true);
  });
  const bool closed_in_the_picture = WaitFor([&] { return closed.load(); });
  EXPECT_TRUE(closed_in_the_picture) << "the close waited for the picture being decoded";
  EXPECT_TRUE(latch.Inside()) << "the picture finished before the close returned";
  latch.Open();
  leaving.join();
  player.reset();
  FinishClosingVideos();
  EXPECT_TRUE(latch.Freed()) << "the decoder was never deleted";
  EXPECT_FALSE(latch.FreedWhileDecoding()) << "the reader went before the thread was joined";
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
