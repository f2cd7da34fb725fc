// The cost of the intro's pictures at its size: Theora decoding alone, the conversion to the
// frame format alone, and both, per picture. Run from the build folder (it reads the intro the
// build made).

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media.h"
#include "video/ogg_video_stream.h"

namespace {

const std::vector<uint8_t>& Intro() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(std::string(ZANTHELO_BINARY_DIR) + "/content-video/res-pc/videos/intro.ogv",
                     std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// Decodes every picture of the intro; converts each when asked. Pictures decoded.
int DecodeIntro(bool convert, std::vector<uint8_t>& frame) {
  platform::media::MemoryByteSource source(Intro().data(), Intro().size());
  OggVideoStream stream;
  if (!stream.Open(source)) return 0;
  frame.resize(static_cast<size_t>(stream.Width()) * stream.Height() * 4);
  int pictures = 0;
  for (;;) {
    double time = 0.0;
    while (stream.DecodeVideoPacket(&time)) {
      if (convert) stream.ConvertPicture(frame.data());
      ++pictures;
    }
    // The sound is left undecoded: it is not the pictures' cost.
    if (stream.AtEnd()) break;
    stream.Feed(source);
    stream.QueuePages();
  }
  return pictures;
}

void BM_IntroDecode(benchmark::State& state) {
  std::vector<uint8_t> frame;
  int64_t pictures = 0;
  for (auto _ : state) pictures += DecodeIntro(false, frame);
  state.SetItemsProcessed(pictures);
  state.SetLabel("per item: one 1280x720 picture decoded");
}
BENCHMARK(BM_IntroDecode)->Unit(benchmark::kMillisecond);

void BM_IntroDecodeAndConvert(benchmark::State& state) {
  std::vector<uint8_t> frame;
  int64_t pictures = 0;
  for (auto _ : state) pictures += DecodeIntro(true, frame);
  state.SetItemsProcessed(pictures);
  state.SetLabel("per item: one 1280x720 picture decoded and converted");
}
BENCHMARK(BM_IntroDecodeAndConvert)->Unit(benchmark::kMillisecond);

void BM_ConvertPicture(benchmark::State& state) {
  constexpr int kWidth = 1280, kHeight = 720;
  std::vector<uint8_t> luma(kWidth * kHeight, 120), cb(kWidth * kHeight / 4, 90),
      cr(kWidth * kHeight / 4, 170);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 7);
  yuv_buffer yuv{kWidth,     kHeight,     kWidth,    kWidth / 2, kHeight / 2,
                 kWidth / 2, luma.data(), cb.data(), cr.data()};
  std::vector<uint8_t> frame(kWidth * kHeight * 4);
  for (auto _ : state) {
    ConvertYuv420ToBgra(yuv, 0, 0, kWidth, kHeight, frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertPicture)->Unit(benchmark::kMillisecond);

}  // namespace
