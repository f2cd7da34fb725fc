// The cost of the intro's pictures at its size: Theora decoding alone, the conversion to the
// frame format alone, and both, per picture; and the main thread's part, one picture copied into
// the video texture and sent to the GPU (needs a display: xvfb-run). It reads the intro the build
// made.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "graphics/texture.h"
#include "platform/media.h"
#include "platform/window.h"
#include "support/gl_device.h"
#include "video/ogg_video_stream.h"
#include "video/video_player.h"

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

void BM_UploadPicture(benchmark::State& state) {
  GlTestDevice gl;
  const std::string failed = OpenGlTestDevice(64, 64, "bench", gl);
  if (!failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  {
    VideoPlayer player;
    // Stopped: the only pictures are those handed in below, as the decoder's thread would.
    if (!player.Open(std::string(ZANTHELO_BINARY_DIR) + "/content-video/res-pc/videos/intro.ogv")) {
      state.SkipWithError("the intro does not open");
      return;
    }
    auto texture = Graphics::Texture2D::CreateLockable(nullptr, player.Width(), player.Height());
    std::vector<uint8_t> picture(static_cast<size_t>(player.Width()) * player.Height() * 4, 90);
    // The intro draws its texture, so the device holds it and every picture goes to the device.
    if (texture == nullptr || texture->GetD3DTexture()->Name() == 0) {
      state.SkipWithError("the texture has no device texture");
      return;
    }
    for (auto _ : state) {
      VideoPlayer::OnFrame(&player, VideoPictureBytes(picture.data(), picture.size()));
      player.UploadFrame(texture.get());
      glFinish();  // the software driver's own copy belongs to the cost
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("per item: one 1280x720 picture into the texture");
  }
  gl.device.reset();
  gl.adapter.reset();
  gl.window.reset();
  platform::StopVideo();
}
BENCHMARK(BM_UploadPicture)->Unit(benchmark::kMillisecond);

}  // namespace
