// The particle effects in the game scene under Xvfb and Mesa at 1024 x 768: a frame of the board
// with all 64 jewels in place and 64 jewel bursts running at once (started again every 0.6 s),
// presented straight to the window, with the quads and draw calls the frame's flush made and the
// frame's counts (frame_counts.h); CPU is the whole process's. With ZANTHELO_EFFECT_GRABS=FOLDER it
// writes, instead, one grab per game effect (effect-NAME.png, NAME's frame at its brightest moment)
// to look at (ZANTHELO_EFFECT_GRABS_ONLY=TEXT: only the effects whose names hold TEXT). Run:
// xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_particles_scene
//      (two cores: taskset -c 0,1 with LP_NUM_THREADS=2)

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/clocks.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "frame_counts.h"
#include "game/jewel_painter.h"
#include "painter_gl_fixture.h"
#include "particles/quad_buckets.h"
#include "particles/quality.h"
#include "particles/scene_particle_layer.h"
#include "platform/image.h"
#include "scene/emitter_node.h"
#include "scene/model_node.h"
#include "ui/ui_planes.h"

namespace {

using VeltraQuorn::detail::JewelPainter3D;

painter_gl::GameServices& Services() {
  static painter_gl::GameServices services;
  // As the game object does before it builds the painter.
  static const bool installed = (Particles::InstallSceneParticleLayer(), true);
  (void)installed;
  return services;
}

const char* const kColours[] = {"green", "blue", "yellow", "purple", "red", "orange", "white"};

std::string EffectPath(const std::string& name) {
  std::string folder;
  if (const ResourcePaths* paths = Services::ResourcePathsSlot.Get()) {
    folder = (*paths)[ResourceFolder::Particles];
  }
  return folder + name + ".part";
}

std::shared_ptr<sg::EmitterNode> Place(JewelPainter3D& painter, const std::string& name, float x,
                                       float y, float z) {
  auto node = std::make_shared<sg::EmitterNode>(EffectPath(name));
  node->local = Math::Translation(x, y, z);
  node->position = {x, y, z};
  node->changed = true;
  painter.GetRoot()->AddChild(node);
  return node;
}

// The game scene with a full board of jewel models.
std::vector<std::shared_ptr<sg::ModelNode>> GameBoard(JewelPainter3D& painter) {
  painter.EnterMenuScene();
  painter.SelectBackground("game");
  painter.ShowBoardModel(0);
  std::vector<std::shared_ptr<sg::ModelNode>> jewels;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const int32_t kind = (row * 3 + column * 5) % std::max(1, painter.KindCount());
      auto model = painter.GetJewelModel(kind);
      if (!model) continue;
      auto node = std::make_shared<sg::ModelNode>(model);
      node->material = painter.GetJewelMaterial(kind);
      node->local = Math::Translation(static_cast<float>(column), 0.0f, static_cast<float>(row));
      node->changed = true;
      painter.GetRoot()->AddChild(node);
      jewels.push_back(node);
    }
  }
  return jewels;
}

void Remove(JewelPainter3D& painter, std::vector<std::shared_ptr<sg::EmitterNode>>& nodes) {
  for (auto& node : nodes) painter.GetRoot()->RemoveChild(node);
  nodes.clear();
}

void WriteGrab(const std::filesystem::path& file) {
  std::vector<uint8_t> frame = Services().ReadFrame();
  platform::BgraRows rows{frame.data(), painter_gl::kWidth, painter_gl::kHeight,
                          size_t{painter_gl::kWidth} * 4, false};
  const std::vector<uint8_t> png = platform::EncodePng(rows);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// One grab per effect where the game puts it; frames counts 1/30 s steps before the grab.
void WriteGrabs(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  JewelPainter3D painter;
  GameBoard(painter);
  FrameClock::Instance().SetDelta(1.0f / 30.0f);
  struct Shot {
    std::string name;
    float x, y, z;
    int frames;
  };
  std::vector<Shot> shots;
  for (const char* colour : kColours)
    shots.push_back({std::string("jewel_burst_") + colour, 3, 0.5f, 3, 4});
  shots.push_back({"jewel_glint", 3, 0.5f, 3, 8});
  shots.push_back({"jewel_hint", 3, 0.5f, 3, 20});
  shots.push_back({"jewel_selected", 3, 0.5f, 3, 10});
  for (const char* kind : {"bomb", "line", "diagonal", "multiplier", "star", "clock", "cash"}) {
    shots.push_back({std::string("special_") + kind, 3, 0.5f, 3, 20});
  }
  for (const char* kind :
       {"bomb", "row", "column", "diagonal", "star", "multiplier", "clock", "cash"}) {
    shots.push_back({std::string("blast_") + kind, 3, 0.5f, 3, 5});
  }
  for (int k = 0; k < 7; ++k) shots.push_back({"combo_" + std::to_string(k), 3.5f, 1, -1.8f, 5});
  for (const char* side : {"bottom", "top", "left", "right"}) {
    const float x = side[0] == 'l' ? 8.3f : side[0] == 'r' ? -1.3f : 3.5f;
    const float z = side[0] == 'b' ? -1.3f : side[0] == 't' ? 8.3f : 3.5f;
    shots.push_back({std::string("gravity_") + side + "_on", x, 0, z, 20});
    shots.push_back({std::string("gravity_") + side + "_off", x, 0, z, 20});
  }
  shots.push_back({"grid", 3.5f, -0.4f, 3.5f, 5});
  shots.push_back({"logo_shine", 10.3f, 1, 8.8f, 45});
  shots.push_back({"screen_flash", 3.5f, 12, 3.5f, 2});
  shots.push_back({"timebar", 3.5f, 0, -1.8f, 20});
  for (const char* style : {"start", "loopstart", "loop"}) {
    for (const char* sign : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "dot", "x"}) {
      shots.push_back({std::string("sign_") + style + "_" + sign, 3, 1, 3, 12});
    }
  }
  const char* only = std::getenv("ZANTHELO_EFFECT_GRABS_ONLY");
  for (const Shot& shot : shots) {
    if (only && shot.name.find(only) == std::string::npos) continue;
    std::vector<std::shared_ptr<sg::EmitterNode>> nodes{
        Place(painter, shot.name, shot.x, shot.y, shot.z)};
    for (int i = 0; i < shot.frames; ++i) painter.Draw();
    WriteGrab(folder / ("effect-" + shot.name + ".png"));
    Remove(painter, nodes);
  }
  if (only) return;
  // The label as the game lays it out: digits 0.45 apart.
  std::vector<std::shared_ptr<sg::EmitterNode>> label;
  const char* const text[] = {"x", "1", "2", "5", "0"};
  for (int i = 0; i < 5; ++i) {
    label.push_back(Place(painter, std::string("sign_start_") + text[i], 4.0f - 0.45f * i, 1, 3));
  }
  for (int i = 0; i < 10; ++i) painter.Draw();
  WriteGrab(folder / "effect-label.png");
  Remove(painter, label);
  // A screen of bursts.
  std::vector<std::shared_ptr<sg::EmitterNode>> bursts;
  for (int i = 0; i < 64; ++i) {
    bursts.push_back(Place(painter, std::string("jewel_burst_") + kColours[i % 7],
                           static_cast<float>(i % 8), 0.5f, static_cast<float>(i / 8)));
  }
  for (int i = 0; i < 5; ++i) painter.Draw();
  WriteGrab(folder / "effect-64-bursts.png");
  Remove(painter, bursts);
}

// Arg bursts: 0 the board alone, 1 with 64 bursts; arg scale: the 3D scene's size in percent of
// the back buffer's.
void BM_GameSceneFrame(benchmark::State& state) {
  painter_gl::GameServices& services = Services();
  if (!services.Ready()) {
    state.SkipWithError("no GL device or pack");
    return;
  }
  if (const char* folder = std::getenv("ZANTHELO_EFFECT_GRABS")) {
    WriteGrabs(folder);
    state.SkipWithError("effect grabs written instead");
    return;
  }
  JewelPainter3D painter;
  GameBoard(painter);
  FrameClock::Instance().SetDelta(1.0f / 60.0f);
  std::vector<std::shared_ptr<sg::EmitterNode>> bursts;
  int frame = 0;
  double quads = 0, calls = 0, frames = 0;
  platform::gpu::Device& device = services.Device();
  device.SetDrawToWindow(true);
  device.SetSceneScale(static_cast<float>(state.range(1)) / 100.0f);
  StartFrameCounts(device);
  for (auto _ : state) {
    if (state.range(0) == 1 && frame % 36 == 0) {
      state.PauseTiming();
      Remove(painter, bursts);
      for (int i = 0; i < 64; ++i) {
        bursts.push_back(Place(painter, std::string("jewel_burst_") + kColours[i % 7],
                               static_cast<float>(i % 8), 0.5f, static_cast<float>(i / 8)));
      }
      state.ResumeTiming();
    }
    ++frame;
    painter.Draw();
    device.Present();
    glFinish();
    quads += Particles::LastFlushStats().quads;
    calls += Particles::LastFlushStats().drawCalls;
    frames += 1;
  }
  FinishFrameCounts(state, device);
  device.SetDrawToWindow(false);
  device.SetSceneScale(1.0f);
  Remove(painter, bursts);
  state.counters["quads"] = quads / frames;
  state.counters["draw_calls"] = calls / frames;
  state.counters["quality"] = Particles::GetParticleQualityLevel();
  UI::ResetUIPlanes();
}
BENCHMARK(BM_GameSceneFrame)
    ->ArgNames({"bursts", "scale"})
    ->ArgsProduct({{0, 1}, {100, 70, 50}})
    ->Apply(TimedAsFrames)
    ->MinTime(3.0);

}  // namespace
