// Making a texture from a file held in memory: decoding, then the GL upload (with the mip chain
// a single-level image gets), for a 1024x1024 DXT1 DDS with its mip chain and PNGs of the same
// size. Needs a display: run under xvfb-run for Mesa's software driver.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_images.h"
#include "graphics/effect.h"
#include "graphics/texture.h"
#include "platform/gpu.h"
#include "platform/image.h"
#include "platform/window.h"
#include "support/gpu_test_access.h"

namespace {

using bench_images::Dxt1File;
using bench_images::kEdge;
using bench_images::SourceTexels;

// The window and device whose context the uploads go to, made once for the program.
class GlContext {
 public:
  GlContext() {
    if (!platform::StartVideo()) return;
    window_ = platform::Window::Create(platform::WindowPlacement{0, 0, 64, 64, false}, "bench");
    if (!window_ || !window_->HasGlContext()) return;
    adapter_ = platform::gpu::Direct3D::Create(*window_);
    if (!adapter_) return;
    platform::gpu::PresentParameters parameters;
    parameters.back_buffer_width = parameters.back_buffer_height = 64;
    platform::gpu::Result result;
    device_ = adapter_->CreateDevice(parameters, &result);
  }
  bool Ready() const { return device_ != nullptr; }

 private:
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::gpu::Direct3D> adapter_;
  std::unique_ptr<platform::gpu::Device> device_;
};

GlContext& Context() {
  static GlContext* context = new GlContext();
  return *context;
}

void DecodeAndUpload(benchmark::State& state, const std::vector<uint8_t>& file) {
  if (!Context().Ready()) {
    state.SkipWithError("no GL context (run under xvfb-run)");
    return;
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
  for (auto _ : state) {
    auto texture = Graphics::Texture2D::FromMemory(file.data(), file.size());
    // The upload is done once the driver has the texels.
    glFinish();
    benchmark::DoNotOptimize(texture.get());
  }
}

void BM_DecodeAndUploadDxt1(benchmark::State& state) {
  DecodeAndUpload(state, Dxt1File());
}
BENCHMARK(BM_DecodeAndUploadDxt1)->Unit(benchmark::kMillisecond);

void BM_DecodeAndUploadPng(benchmark::State& state) {
  DecodeAndUpload(state, platform::EncodePng(platform::RowsOf(SourceTexels().levels[0])));
}
BENCHMARK(BM_DecodeAndUploadPng)->Unit(benchmark::kMillisecond);

// A font page's kind of PNG (grey and alpha, 1024x1024) held whole (0) or in two channels (1).
void BM_DecodeAndUploadGreyPng(benchmark::State& state) {
  platform::Image grey = SourceTexels();
  std::vector<uint8_t>& bytes = grey.levels[0].bytes;
  for (size_t i = 0; i < bytes.size(); i += 4) bytes[i] = bytes[i + 2] = bytes[i + 1];
  platform::gpu::TextureTestAccess::SetGreyCompact(state.range(0) != 0);
  DecodeAndUpload(state, platform::EncodePng(platform::RowsOf(grey.levels[0])));
  platform::gpu::TextureTestAccess::SetGreyCompact(true);
}
BENCHMARK(BM_DecodeAndUploadGreyPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The GL part alone: a decoded 1024x1024 image to a texture (BGRA with its mip chain).
void BM_UploadDecodedBgra(benchmark::State& state) {
  if (!Context().Ready()) {
    state.SkipWithError("no GL context (run under xvfb-run)");
    return;
  }
  const platform::Image image = SourceTexels();
  for (auto _ : state) {
    auto texture = platform::gpu::Texture::FromImage(image, platform::gpu::TextureType::k2D, true);
    glFinish();
    benchmark::DoNotOptimize(texture.get());
  }
}
BENCHMARK(BM_UploadDecodedBgra)->Unit(benchmark::kMillisecond);

// The start-up cost of the uber effect: reading the file and building every pass's program.
void BM_CompileUberEffect(benchmark::State& state) {
  if (!Context().Ready()) {
    state.SkipWithError("no GL context (run under xvfb-run)");
    return;
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(ZANTHELO_CONTENT_DIR);
  for (auto _ : state) {
    Graphics::GDEffect effect(nullptr, Graphics::kUberEffectFile);
    glFinish();
    benchmark::DoNotOptimize(effect.Compiled());
  }
  std::filesystem::current_path(previous);
}
BENCHMARK(BM_CompileUberEffect)->Unit(benchmark::kMillisecond);

}  // namespace
