// One screenshot at the game's usual sizes: each capture whole (read back, TGA file written),
// and the GL read-back alone. Needs a display (run under xvfb-run for Mesa's software driver).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/shell_link.h"
#include "graphics/screenshot.h"
#include "platform/gpu.h"
#include "platform/gpu/frame_reads.h"
#include "platform/window.h"

namespace {

// A window and device of one size, published as the shell publishes them.
class Screen {
 public:
  // Returns at the first step that fails and leaves the rest unset. The temporary folder is made
  // last, so it exists only when all the steps before it worked.
  Screen(int width, int height) {
    if (!platform::StartVideo()) return;
    window_ = platform::Window::Create(platform::WindowPlacement{0, 0, width, height, false},
                                       "screenshot bench");
    if (!window_ || !window_->HasGlContext()) return;
    window_->Show();
    adapter_ = platform::gpu::Direct3D::Create(*window_);
    if (!adapter_) return;
    platform::gpu::PresentParameters parameters;
    parameters.back_buffer_width = static_cast<uint32_t>(width);
    parameters.back_buffer_height = static_cast<uint32_t>(height);
    parameters.presentation_interval = platform::gpu::PresentInterval::kImmediate;
    platform::gpu::Result result;
    device_ = adapter_->CreateDevice(parameters, &result);
    if (!device_) return;
    // Draws and presents one plain frame, so that the captures have a finished picture to read.
    device_->Clear(platform::gpu::kClearTarget, 0xFF336699u, 1.0f, 0);
    device_->Present();
    // The capture functions take only a file name, so the device is passed to them through this
    // link. The pointers don't own anything, which is why the destructor resets the link before it
    // frees the device.
    Shell::Link().d3d_object = adapter_.get();
    Shell::Link().d3d_device = device_.get();
    std::string pattern = (std::filesystem::temp_directory_path() / "shot-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer. On failure folder_ stays empty and Ready() returns false.
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  // The link goes first, then device, adapter and window, and video stops only when all of them
  // are gone. The test on folder_ skips the deletion when no folder was made.
  ~Screen() {
    Shell::ResetLink();
    device_.reset();
    adapter_.reset();
    window_.reset();
    platform::StopVideo();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  bool Ready() const { return device_ != nullptr && !folder_.empty(); }
  platform::gpu::Device& Device() { return *device_; }
  // Every capture gets the same name, so at most one picture is on the disk however many passes
  // run.
  std::string File() const { return folder_ + "/shot.tga"; }

 private:
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::gpu::Direct3D> adapter_;
  std::unique_ptr<platform::gpu::Device> device_;
  std::string folder_;
};

// The capture function is a template argument, so both captures share this body and each is its
// own benchmark.
template <bool (*Save)(const std::string&)>
void BM_Capture(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!screen.Ready()) {
    state.SkipWithError("no display or GL device");
    return;
  }
  for (auto _ : state) {
    if (!Save(screen.File())) {
      state.SkipWithError("capture failed");
      // SkipWithError doesn't leave the loop by itself; the break stops further captures after a
      // failure.
      break;
    }
  }
}

void BM_ReadBackBufferOnly(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!screen.Ready()) {
    state.SkipWithError("no display or GL device");
    return;
  }
  // Four bytes a pixel: 3,145,728 at 1024 x 768 and 8,294,400 at 1920 x 1080. The buffer is
  // allocated once, so only the read-back is timed.
  std::vector<uint8_t> pixels(static_cast<size_t>(state.range(0) * state.range(1) * 4));
  for (auto _ : state) {
    benchmark::DoNotOptimize(screen.Device().Reads().BackBuffer(pixels.data()));
  }
}

// Gives the three benchmarks the same sizes and unit. Real time is used because waiting for the
// GPU or the disk hardly shows in CPU time.
void Sizes(benchmark::internal::Benchmark* bench) {
  bench->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Capture<Graphics::ScreenCapture::SaveBackBuffer>)
    ->Name("BackBufferCapture")
    ->Apply(Sizes);
BENCHMARK(BM_Capture<Graphics::ScreenCapture::SaveFrontBuffer>)
    ->Name("FrontBufferCapture")
    ->Apply(Sizes);
// Set beside BackBufferCapture at the same size, this shows how much of a whole capture is the
// read-back.
BENCHMARK(BM_ReadBackBufferOnly)->Name("BackBufferReadOnly")->Apply(Sizes);

}  // namespace
