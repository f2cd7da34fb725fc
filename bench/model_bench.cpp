// Models of the pack: the load of each (POD reading, buffers, bounds file, its textures decoded
// into fresh caches), the load of all with the textures already cached, and one frame of the game
// scene's models at 1024x768: a lightmapped board with 64 skinned jewels, drawn directly through
// the uber effect. The frame needs a display: run under xvfb-run for Mesa's software driver.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/content_loader.h"
#include "core/services.h"
#include "graphics/animation_clips.h"
#include "graphics/effect.h"
#include "graphics/model.h"
#include "graphics/services.h"
#include "graphics/texture.h"
#include "platform/gpu.h"
#include "platform/main_thread.h"
#include "platform/window.h"
#include "scene/camera.h"
#include "scene/material.h"

namespace {

namespace fs = std::filesystem;

// These strings are initialised in the order they are written, and the two below are built from
// kPack, so it has to stay first.
const std::string kPack = std::string(ZANTHELO_BINARY_DIR) + "/content-models/";
const std::string kMeshes = kPack + "res-pc/meshes/";
const std::string kTextures = kPack + "res-pc/textures/";

std::vector<std::string> PackModels() {
  std::vector<std::string> names;
  // directory_iterator throws on a folder that does not exist. An empty list instead lets main
  // register no model loads and lets the cached load benchmark skip itself.
  if (!fs::exists(kMeshes)) return names;
  for (const auto& entry : fs::directory_iterator(kMeshes)) {
    if (entry.path().extension() == ".pod") names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting keeps the benchmarks in the same order from run to
  // run.
  std::sort(names.begin(), names.end());
  return names;
}

// The texture loaders a model load goes through, registered for the scope.
struct Loaders {
  // The slots are given the addresses of this object's own members, so it must outlive every load
  // that goes through them. The destructor body empties the slots before the two loaders are
  // destroyed.
  Loaders() {
    Services::TextureLoaderSlot.Register(&textures);
    Services::CubeTextureLoaderSlot.Register(&cubes);
  }
  ~Loaders() {
    Services::TextureLoaderSlot.Reset();
    Services::CubeTextureLoaderSlot.Reset();
  }
  Content::ContentLoader<Graphics::Texture2D> textures{kTextures};
  Content::ContentLoader<Graphics::TextureCUBE> cubes{kTextures};
};

// The model is declared after the loaders, so it is released before the caches its textures came
// through. Building and destroying both is part of the measured time. SkipWithError does not leave
// the function by itself, hence the return.
void LoadOne(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
    Loaders loaders;  // fresh caches: the model's textures are decoded again
    auto model = Graphics::Model::FromFile(kMeshes + name);
    if (!model) {
      state.SkipWithError("the model does not load");
      return;
    }
    benchmark::DoNotOptimize(model.get());
  }
}

void BM_LoadEveryModelWithCachedTextures(benchmark::State& state) {
  const std::vector<std::string> names = PackModels();
  if (names.empty()) {
    state.SkipWithError("no generated models beside the build");
    return;
  }
  Loaders loaders;
  // An untimed pass that fills the caches; the models themselves are dropped at once. The loaders
  // stay alive through the timed loop, which therefore measures geometry, buffers and bounds
  // without texture decoding.
  for (const std::string& name : names) Graphics::Model::FromFile(kMeshes + name);
  for (auto _ : state) {
    for (const std::string& name : names) {
      auto model = Graphics::Model::FromFile(kMeshes + name);
      benchmark::DoNotOptimize(model.get());
    }
  }
  state.counters["models"] = static_cast<double>(names.size());
}
BENCHMARK(BM_LoadEveryModelWithCachedTextures)->Unit(benchmark::kMillisecond);

// --- One frame of 64 jewels on a board -------------------------------------------------------

class Frame {
 public:
  static constexpr uint32_t kWidth = 1024;
  static constexpr uint32_t kHeight = 768;

  // Each step needs the one before it: video, window with a GL context, adapter, device, effect,
  // models. A failure returns early, and since ready_ is set on the last line, Ready() stays false
  // for a frame that is only partly built.
  Frame() {
    if (!platform::StartVideo()) return;
    window_ = platform::Window::Create(
        platform::WindowPlacement{0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight), false},
        "bench");
    if (!window_ || !window_->HasGlContext()) return;
    adapter_ = platform::gpu::Direct3D::Create(*window_);
    if (!adapter_) return;
    platform::gpu::PresentParameters parameters;
    parameters.back_buffer_width = kWidth;
    parameters.back_buffer_height = kHeight;
    platform::gpu::Result result;
    device_ = adapter_->CreateDevice(parameters, &result);
    if (!device_) return;
    // The working directory belongs to the whole process, so it is switched to the content folder
    // just while the effect is built and then put back.
    const fs::path previous = fs::current_path();
    fs::current_path(ZANTHELO_CONTENT_DIR);
    effect_ = std::make_shared<Graphics::GDEffect>(device_.get(), Graphics::kUberEffectFile);
    fs::current_path(previous);
    if (!effect_->Compiled()) return;

    board_ = Graphics::Model::FromFile(kMeshes + "board_zizidi.pod");
    auto clips = Graphics::AnimationClips::FromFile(kPack + "res-common/anims/jewel_clips.xml");
    // The load order matters: gem then orb for each kind gives 14 models in which neighbours 2k
    // and 2k + 1 share kind k. The tints below depend on it.
    for (const char* kind : {"red", "green", "blue", "yellow", "purple", "orange", "white"}) {
      for (const char* shape : {"gem_", "orb_"}) {
        auto jewel = Graphics::Model::FromFile(kMeshes + shape + kind + ".pod");
        if (!jewel) return;
        jewel->SetClips(clips);
        jewels_.push_back(jewel);
      }
    }
    if (!board_ || !clips) return;
    // The game tints each jewel with its kind's colour, in the order the models were loaded.
    const sg::Color kKinds[] = {{230, 40, 50, 255},  {60, 200, 80, 255},  {50, 110, 240, 255},
                                {250, 220, 60, 255}, {170, 70, 220, 255}, {250, 140, 40, 255},
                                {235, 235, 240, 255}};
    for (int i = 0; i < 64; ++i) {
      auto material = std::make_shared<sg::Material>();
      // For i = 17, 17 % 14 = 3 picks the green orb in Draw, and 3 / 2 = 1 picks the green tint
      // here. A new kind or shape means changing 14, the divisor and kKinds together.
      material->tint = kKinds[(i % 14) / 2];
      materials_.push_back(material);
    }
    camera_.SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    camera_.SetPerspective(45.0f, static_cast<float>(kWidth) / kHeight);
    camera_.LookAt({0.0f, 9.5f, -6.5f}, {0.0f, 0.0f, -0.3f});
    camera_.Refresh();
    const Math::Vec3 eye = camera_.WorldEye();
    const float eye_floats[3] = {eye.x, eye.y, eye.z};
    // The camera does not move between frames, so its position is handed to the effect once here
    // and not in Draw.
    effect_->Compiled()->SetFloats(effect_->cam_pos, eye_floats, 3);
    ready_ = true;
  }
  bool Ready() const { return ready_; }

  // Call only when Ready() is true: the device and models are used unchecked, and an empty jewels_
  // would make the modulo divide by zero. The animation position wraps into 0 to 60, so at frame
  // 0.5 jewel 63 is drawn at 63.5 - 60 = 3.5.
  void Draw(float frame) {
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF101018, 1.0f, 0);
    device_->SetRenderState(platform::gpu::RenderState::kCullMode, platform::gpu::kCullNone);
    board_->SetEffect(effect_.get());
    board_->Draw(camera_, Math::Matrix4::Identity(), 0.0f, nullptr);
    for (int i = 0; i < 64; ++i) {
      // 64 jewels share 14 models, so what differs between two drawings of one model, its place,
      // animation position and material, is passed to Draw.
      Graphics::Model& jewel = *jewels_[static_cast<size_t>(i) % jewels_.size()];
      // An 8 x 8 grid with unit spacing, centred on the origin: i = 17 is column 1, row 2, so x =
      // -2.5 and z = -1.5.
      const Math::Matrix4 world =
          Math::RotationY(0.6457718f) * Math::Translation(static_cast<float>(i % 8) - 3.5f, 0.0f,
                                                          static_cast<float>(i / 8) - 3.5f);
      jewel.SetEffect(effect_.get());
      // The resting spin, each jewel at its own point of it.
      jewel.Draw(camera_, world, std::fmod(frame + static_cast<float>(i), 60.0f),
                 materials_[static_cast<size_t>(i)]);
    }
    device_->Present();
    // Waits until GL has finished the frame; without it the time could cover little more than
    // queuing the commands.
    glFinish();
  }

 private:
  // Members are destroyed in reverse order, so the device must stay above what is created on it
  // and below the window. loaders_ registers itself before the constructor body runs, in time for
  // the model loads there.
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::gpu::Direct3D> adapter_;
  std::unique_ptr<platform::gpu::Device> device_;
  std::shared_ptr<Graphics::GDEffect> effect_;
  Loaders loaders_;
  std::shared_ptr<Graphics::Model> board_;
  std::vector<std::shared_ptr<Graphics::Model>> jewels_;
  std::vector<std::shared_ptr<sg::Material>> materials_;
  sg::Camera camera_;
  bool ready_ = false;
};

void BM_FrameOf64JewelsOnABoard(benchmark::State& state) {
  // Built on the first call and kept for later ones, so window and model set-up is not repeated.
  // It is never deleted, which leaves no GL teardown to run during static destruction.
  static Frame* frame = new Frame();
  if (!frame->Ready()) {
    state.SkipWithError("no GL context or no generated models (run under xvfb-run)");
    return;
  }
  frame->Draw(0.0f);  // first use makes the GL objects
  float at = 0.0f;
  for (auto _ : state) {
    frame->Draw(at);
    // Half a frame per iteration, so the 60-frame cycle repeats every 120 iterations.
    at += 0.5f;
  }
}
BENCHMARK(BM_FrameOf64JewelsOnABoard)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The model names are known only at run time, so these benchmarks are registered here, before
// RunSpecifiedBenchmarks, instead of by macro. Initialize takes out the flags it knows; anything
// left over ends the program with 1.
int main(int argc, char** argv) {
  for (const std::string& name : PackModels()) {
    benchmark::RegisterBenchmark(("BM_LoadModel/" + name).c_str(), LoadOne, name)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
