// Leaving a video while its decoder's thread is busy with a picture: a picture being handed on
// breaks off, held there by the receiver rather than by a timer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "video/video_decoder.h"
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
