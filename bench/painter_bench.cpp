// The board painter over the content pack under Xvfb and Mesa: its construction (the parallel
// load) with the pool's workers on every processor and on one, one frame of the main menu at
// 1024 x 768 (its screen over the scene whose lightmaps take turns), and one frame of a game at
// rest with score labels: mode 1 (64 jewels) and every mode. Frames are presented as the game
// presents them, straight to the window (to_window:1) or through the off-screen back buffer
// (to_window:0), with the 3D scene at scale percent of the back buffer's size (scale:100 is full
// size), with or without the kept layers of unchanged models (layers:1 or 0); CPU is the whole
// process's (llvmpipe's threads included) and the counters are a frame's draws, copies,
// primitives and fragment-shader runs.
// Run: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_painter
//      (two cores: taskset -c 0,1 with LP_NUM_THREADS=2)

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/clocks.h"
#include "core/language.h"
#include "core/player_profile.h"
#include "core/services.h"
#include "core/threading.h"
#include "definitions/game_definitions.h"
#include "frame_counts.h"
#include "game/game_context.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/labels.h"
#include "game/mode_states.h"
#include "gameview/board_view.h"
#include "gameview/floating_label.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/menu_scene.h"
#include "gameview/services.h"
#include "headtracking/head_tracker.h"
#include "headtracking/services.h"
#include "painter_gl_fixture.h"
#include "platform/gpu/kept_layers.h"
#include "screens/game_machine.h"
#include "screens/interface_texture.h"
#include "screens/menu_screens.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"

namespace {

// A language whose file the pack holds, so the menu's texts are drawn as a player sees them.
constexpr int32_t kMenuLanguage = 3;

painter_gl::GameServices& Services() {
  static painter_gl::GameServices services;
  return services;
}

// Arg: pool workers (0: one per processor).
void BM_PainterConstruction(benchmark::State& state) {
  painter_gl::GameServices& services = Services();
  if (!services.Ready()) {
    state.SkipWithError("no GL device or pack");
    return;
  }
  const int workers = state.range(0) == 0 ? -1 : static_cast<int>(state.range(0));
  Threading::StopThreadPool();
  Threading::StartThreadPool(workers);
  for (auto _ : state) {
    state.PauseTiming();
    services.UnloadCaches();
    state.ResumeTiming();
    auto painter = std::make_unique<VeltraQuorn::detail::JewelPainter3D>();
    glFinish();
    state.PauseTiming();
    painter.reset();
    state.ResumeTiming();
  }
  state.counters["workers"] = Threading::GetThreadPool()->WorkerCount();
  Threading::StopThreadPool();
  Threading::StartThreadPool(-1);
  UI::ResetUIPlanes();
}
BENCHMARK(BM_PainterConstruction)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Arg to_window: 1 presents straight to the window, 0 through the off-screen back buffer; arg
// scale: the 3D scene's size in percent of the back buffer's; arg layers: 1 puts back the
// models that draw as in the frame before from the kept layer, 0 draws every model. Each runs
// for two seconds, or for PERF_FRAMES timed frames where that is set: counts a frame that do
// not depend on the machine's speed (valgrind --tool=callgrind) need the same frames in each run.
void ToWindowOrNot(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"to_window", "scale", "layers"})
      ->Args({0, 100, 0})
      ->Args({1, 100, 0})
      ->Args({1, 100, 1})
      ->Args({1, 70, 0})
      ->Args({1, 70, 1})
      ->Args({1, 50, 0})
      ->Args({1, 50, 1})
      ->Apply(TimedAsFrames);
  const char* frames = std::getenv("PERF_FRAMES");
  if (frames != nullptr && std::atoi(frames) > 0) {
    benchmark->Iterations(std::atoi(frames));
  } else {
    benchmark->MinTime(2.0);
  }
}

// Sets the arguments' layers for a frame benchmark and, at its end, reports how many models the
// last frame put back, in how many frames the layer was drawn again and the most memory the kept
// layers took.
class LayerCounts {
 public:
  explicit LayerCounts(benchmark::State& state) : state_(state) {
    Services().Renderer().SetStaticLayers(state.range(2) != 0);
  }
  ~LayerCounts() {
    Graphics::Renderer& renderer = Services().Renderer();
    renderer.SetStaticLayers(renderer.GpuDevice()->SoftwareRenderer());
  }
  LayerCounts(const LayerCounts&) = delete;
  LayerCounts& operator=(const LayerCounts&) = delete;
  void AfterFrame() {
    Graphics::Renderer& renderer = Services().Renderer();
    if (renderer.LayerRebuilt()) ++rebuilt_;
    most_bytes_ = std::max(most_bytes_, renderer.GpuDevice()->Layers().Bytes());
  }
  void Report() {
    const double frames = state_.iterations() > 0 ? static_cast<double>(state_.iterations()) : 1.0;
    state_.counters["layer_models"] = static_cast<double>(Services().Renderer().LayerModels());
    state_.counters["layer_rebuilt"] = static_cast<double>(rebuilt_) / frames;
    state_.counters["layer_mb"] = static_cast<double>(most_bytes_) / 1e6;
  }

 private:
  benchmark::State& state_;
  int64_t rebuilt_ = 0;
  size_t most_bytes_ = 0;
};

// Presents each frame as the game does and counts it; the first frames (not timed) make the
// glyphs and the driver's shader variants.
constexpr int kWarmUpFrames = 10;
template <class DrawFrame>
void TimeFrames(benchmark::State& state, platform::gpu::Device& device, LayerCounts& layers,
                DrawFrame draw) {
  auto frame = [&] {
    draw();
    device.Present();
    glFinish();
    layers.AfterFrame();
  };
  for (int i = 0; i < kWarmUpFrames; ++i) frame();
  StartFrameCounts(device);
  for (auto _ : state) frame();
  FinishFrameCounts(state, device);
  layers.Report();
}

// The main menu's frame as the game object draws it: the head tracker, the screen's update and
// the lightmaps' turn, then the 3D scene (its camera preview of grey noise, as without a camera),
// the menu screen's 2D layer over it and the logo's shine.
void BM_MenuSceneFrame(benchmark::State& state) {
  painter_gl::GameServices& services = Services();
  if (!services.Ready()) {
    state.SkipWithError("no GL device or pack");
    return;
  }
  platform::gpu::Device& device = services.Device();
  device.SetDrawToWindow(state.range(0) != 0);
  device.SetSceneScale(static_cast<float>(state.range(1)) / 100.0f);
  PlayerProfile profile(nullptr);
  profile.SetHeadTrackingCamera();
  Services::PlayerProfileSlot.Register(&profile);
  const int32_t language = CurrentLanguage();
  VeltraQuorn::RunContext& context = services.Context();
  context.profile = &profile;
  {
    VeltraQuorn::JewelPainter3D painter;
    Services::JewelPainter3DSlot.Register(&painter);
    context.painter = &painter;
    context.head_tracker = painter.GetHeadTracker();
    VeltraQuorn::MenuScene menu(painter);
    context.menu_scene = &menu;
    menu.Enter();
    // PERF_MENU_FPS: the frame rate the menu's clocks advance at (60 unless set), to see what
    // late frames cost.
    const char* fps = std::getenv("PERF_MENU_FPS");
    const float rate = fps != nullptr && std::atof(fps) > 0.0 ? std::strtof(fps, nullptr) : 60.0f;
    FrameClock::Instance().SetDelta(1.0f / rate);
    GameMachine machine(context);
    if (!LoadLanguage(kMenuLanguage)) {
      state.SkipWithError("no language file");
    } else {
      SetCurrentLanguage(kMenuLanguage);
      machine.initiate();
      // The intro is passed over as a click on it does.
      for (int frame = 0; frame < 3 && machine.CurrentScreenId() != ScreenId::kPlay; ++frame) {
        if (machine.CurrentScreenId() == ScreenId::kIntro) machine.process_event(EvBackPressed());
        machine.process_event(EvUpdate());
      }
      if (machine.CurrentScreenId() != ScreenId::kPlay) state.SkipWithError("no main menu");
    }
    if (machine.CurrentScreenId() == ScreenId::kPlay) {
      LayerCounts layers(state);
      VeltraQuorn::LightmapFlash* flash = painter.GetLightmapFlash();
      auto frame = [&] {
        if (HeadTracker* tracker = context.head_tracker) {
          tracker->Update();
          tracker->ApplyToCamera();
        }
        machine.process_event(EvUpdate());
        if (flash != nullptr) flash->Update();
        painter.Draw();
        machine.process_event(EvDraw());
      };
      TimeFrames(state, device, layers, frame);
    }
    machine.terminate();
    ClearInterfaceTexture();
    Services::JewelPainter3DSlot.Reset();
    context.painter = nullptr;
    context.menu_scene = nullptr;
    context.head_tracker = nullptr;
  }
  context.profile = nullptr;
  Services::PlayerProfileSlot.Reset();
  SetCurrentLanguage(language);
  device.SetDrawToWindow(false);
  device.SetSceneScale(1.0f);
  UI::ResetUIState();
  UI::ResetUIPlanes();
}
BENCHMARK(BM_MenuSceneFrame)->Apply(ToWindowOrNot);

// The frames drawn after a lightmap change in each iteration of a flashing game: enough for the
// board to settle in the layers between two changes, as between a match's flash and its end.
constexpr int kFramesAfterAChange = 9;

// How a game's frames meet lightmap changes: none; a change and the frames after it timed in
// each iteration; or the frame a change is shown in timed alone, after untimed frames.
enum class Flashing { kNo, kChangeAndAfter, kChangeFrameAlone };

// The game object's frame of a game at rest (mode: 0 to 5): the game's update, the scene drawn,
// the labels' text over it. Six score labels stay on the board (new ones replace those that
// expire). kChangeAndAfter: each iteration shows another lightmap (the first kind's, then the
// default again, as a match's flash does) and draws the frame it changes in and the few after
// it. kChangeFrameAlone: the kinds' lightmaps in turn with the default between (as flashes of
// different kinds), each iteration's change frame timed after the frames before it; with ahead,
// each coming look is asked for five frames before it, as a swap's match and a flash's middle
// ask for it.
void GameFrames(benchmark::State& state, int32_t mode, bool to_window, int64_t scale,
                Flashing flashing = Flashing::kNo, bool ahead = false) {
  painter_gl::GameServices& services = Services();
  if (!services.Ready()) {
    state.SkipWithError("no GL device or pack");
    return;
  }
  VeltraQuorn::detail::JewelPainter3D painter;
  VeltraQuorn::MenuScene menu(painter);
  menu.Enter();
  SelectedMode() = mode;
  painter.ShowBoardModel(mode);
  painter.Assets().LoadModeLightmaps(mode);
  VeltraQuorn::GameContext context{FrameClock::Instance()};
  context.definitions = &services.Definitions();
  VeltraQuorn::JewelGameWindow window(context);
  window.SetPainter(&painter);
  window.StartGame(mode, 0);
  FrameClock::Instance().SetDelta(1.0f / 60.0f);
  // Every mode's waiting state is "m<mode>_wait": the board is filled and waits for the player.
  const std::string waiting = "m" + std::to_string(mode + 1) + "_wait";
  for (int frame = 0; frame < 600 && window.game->CurrentStateName() != waiting; ++frame) {
    window.Update();
    painter.Draw();
  }
  VeltraQuorn::JewelBoard& board = window.game->Board();
  constexpr size_t kLabels = 6;
  platform::gpu::Device& device = services.Device();
  device.SetDrawToWindow(to_window);
  device.SetSceneScale(static_cast<float>(scale) / 100.0f);
  LayerCounts layers(state);
  auto game_frame = [&] {
    for (size_t i = window.View()->Effects().Labels().Labels().size(); i < kLabels; ++i) {
      const auto at = static_cast<float>(i);
      VeltraQuorn::ShowPointsLabel(board, 1250 * static_cast<int32_t>(i + 1), {at, 0.0f, at});
    }
    window.Update();
    painter.Draw();
    window.Draw();
  };
  int32_t lightmap = -1;
  int32_t last_kind = -1;
  int calls = 0;
  auto frame = [&] {
    const bool timed = ++calls > kWarmUpFrames;
    if (flashing == Flashing::kChangeAndAfter) {
      lightmap = lightmap == -1 ? 0 : -1;
      painter.SetLightmap(lightmap);
      for (int i = 0; i < kFramesAfterAChange; ++i) {
        game_frame();
        device.Present();
      }
    } else if (flashing == Flashing::kChangeFrameAlone) {
      const int32_t count = std::max(painter.LightmapCount(), 1);
      const int32_t next = lightmap != -1 ? -1 : (last_kind = (last_kind + 1) % count);
      if (timed) state.PauseTiming();
      for (int i = 0; i < kFramesAfterAChange; ++i) {
        if (ahead && i == kFramesAfterAChange - 5) painter.KeepLightmapAhead(next);
        game_frame();
        device.Present();
        glFinish();
      }
      if (timed) state.ResumeTiming();
      lightmap = next;
      painter.SetLightmap(lightmap);
    }
    game_frame();
  };
  TimeFrames(state, device, layers, frame);
  device.SetDrawToWindow(false);
  device.SetSceneScale(1.0f);
  state.counters["jewels"] = board.Rules().CountJewels();
  state.counters["labels"] = static_cast<double>(window.View()->Effects().Labels().Labels().size());
  state.counters["waiting"] = window.game->CurrentStateName() == waiting ? 1 : 0;
  window.EndGame();
  UI::ResetUIPlanes();
}

// Mode 1.
void BM_GameSceneFrame(benchmark::State& state) {
  GameFrames(state, VeltraQuorn::kModeZizidiVazi, state.range(0) != 0, state.range(1));
}
BENCHMARK(BM_GameSceneFrame)->Apply(ToWindowOrNot);

// Mode 1 through lightmap changes: the time and counters are of a change, the frame it is
// shown in and the nine after (ten frames).
void BM_GameLightmapChange(benchmark::State& state) {
  GameFrames(state, VeltraQuorn::kModeZizidiVazi, state.range(0) != 0, state.range(1),
             Flashing::kChangeAndAfter);
}
// A set, even length: as many changes to the first kind's lightmap as back to the default.
BENCHMARK(BM_GameLightmapChange)
    ->ArgNames({"to_window", "scale", "layers"})
    ->Args({1, 100, 0})
    ->Args({1, 100, 1})
    ->Apply(TimedAsFrames)
    ->Iterations(40);

// Mode 1's frame of a lightmap change alone, the coming look asked for ahead (ahead:1) or not;
// the time is the change frame's, the counters are of it and the nine frames before it.
void BM_GameLightmapChangeFrame(benchmark::State& state) {
  GameFrames(state, VeltraQuorn::kModeZizidiVazi, state.range(0) != 0, state.range(1),
             Flashing::kChangeFrameAlone, state.range(3) != 0);
}
BENCHMARK(BM_GameLightmapChangeFrame)
    ->ArgNames({"to_window", "scale", "layers", "ahead"})
    ->Args({1, 100, 1, 0})
    ->Args({1, 100, 1, 1})
    ->Apply(TimedAsFrames)
    ->Iterations(40);

// Every mode, straight to the window; arg mode counts from 1.
void BM_ModeGameFrame(benchmark::State& state) {
  GameFrames(state, static_cast<int32_t>(state.range(0)) - 1, true, state.range(1));
}
BENCHMARK(BM_ModeGameFrame)
    ->ArgNames({"mode", "scale", "layers"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {100, 70, 50}, {0, 1}})
    ->Apply(TimedAsFrames)
    ->MinTime(1.0);

}  // namespace
