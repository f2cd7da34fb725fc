// The particle effects in the game scene under Xvfb and Mesa at 1024 x 768: a frame of the board
// with all 64 jewels in place and 64 jewel bursts running at once (started again every 0.6 s),
// presented straight to the window, with the quads and draw calls the frame's flush made and the
// frame's counts (frame_counts.h); CPU is the whole process's. With ZANTHELO_EFFECT_GRABS=FOLDER it
// writes, instead, one grab per game effect (effect-NAME.png, NAME's frame at its brightest moment)
// and per mode's board (board-mode-N.png), and all of them on one contact sheet
// (contact-sheet.png), to look at (ZANTHELO_EFFECT_GRABS_ONLY=TEXT: only the effects whose names
// hold TEXT, and no boards). Run:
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

#include "contact_sheet.h"
#include "core/clocks.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "frame_counts.h"
#include "game/board_actions.h"
#include "game/game_context.h"
#include "gameview/board_view.h"
#include "gameview/jewel_painter.h"
#include "gameview/menu_scene.h"
#include "painter_gl_fixture.h"
#include "particles/quad_buckets.h"
#include "particles/quality.h"
#include "particles/scene_particle_layer.h"
#include "platform/image.h"
#include "scene/camera.h"
#include "scene/emitter_node.h"
#include "scene/model_node.h"
#include "ui/ui_planes.h"

namespace {

using VeltraQuorn::MenuScene;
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

// The game scene, entered from the menus, with a full board of jewel models.
std::vector<std::shared_ptr<sg::ModelNode>> GameBoard(JewelPainter3D& painter, MenuScene& menu) {
  menu.Enter();
  painter.SelectBackground("game");
  painter.ShowBoardModel(0);
  std::vector<std::shared_ptr<sg::ModelNode>> jewels;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const int32_t kind = (row * 3 + column * 5) % std::max(1, painter.Assets().KindCount());
      auto model = painter.Assets().GetJewelModel(kind);
      if (!model) continue;
      auto node = std::make_shared<sg::ModelNode>(model);
      node->material = painter.Assets().GetJewelMaterial(kind);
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

std::vector<uint8_t> WriteGrab(const std::filesystem::path& file) {
  std::vector<uint8_t> frame = Services().ReadFrame();
  platform::BgraRows rows{frame.data(), painter_gl::kWidth, painter_gl::kHeight,
                          size_t{painter_gl::kWidth} * 4, false};
  const std::vector<uint8_t> png = platform::EncodePng(rows);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return frame;
}

void AddWhole(ContactSheet& sheet, const std::vector<uint8_t>& frame, const std::string& name) {
  sheet.AddWhole(frame, painter_gl::kWidth, painter_gl::kHeight, name);
}

// A window of the frame round where the camera draws the point.
void AddAround(ContactSheet& sheet, JewelPainter3D& painter, const std::vector<uint8_t>& frame,
               const Math::Vec3& point, const std::string& name) {
  Math::Vec3 screen;
  painter.GetCamera()->Project(point, screen);
  sheet.AddCrop(frame, painter_gl::kWidth, painter_gl::kHeight, static_cast<int>(screen.x),
                static_cast<int>(screen.y), name);
}

// Every mode's board as a game shows it, full of jewels of the mode's kinds, and mode 1's also
// with the scene drawn at 70 and 50 per cent.
void GrabBoards(JewelPainter3D& painter, const std::filesystem::path& folder, ContactSheet& sheet) {
  const GameDefinitions& definitions = Services().Definitions();
  for (size_t mode = 0; mode < definitions.modes.size(); ++mode) {
    const std::vector<int32_t>& kinds = definitions.modes[mode].jewel_kinds;
    if (kinds.empty()) continue;
    SelectedMode() = static_cast<int32_t>(mode);
    painter.ShowBoardModel(static_cast<int32_t>(mode));
    painter.Assets().LoadModeLightmaps(static_cast<int32_t>(mode));
    painter.SetLightmap(-1);
    std::vector<std::unique_ptr<VeltraQuorn::JewelView>> jewels;
    for (int32_t row = 0; row < 8; ++row) {
      for (int32_t column = 0; column < 8; ++column) {
        const int32_t kind = kinds[static_cast<size_t>(row * 3 + column * 5) % kinds.size()];
        jewels.push_back(
            std::make_unique<VeltraQuorn::JewelView>(painter, &definitions, kind, false));
        jewels.back()->Place({static_cast<float>(column), 0.0f, static_cast<float>(row)}, row,
                             column);
      }
    }
    for (const int scale : mode == 0 ? std::vector<int>{100, 70, 50} : std::vector<int>{100}) {
      Services().Device().SetSceneScale(static_cast<float>(scale) / 100.0f);
      painter.Draw();
      painter.Draw();
      const std::string name = "board-mode-" + std::to_string(mode + 1) +
                               (scale == 100 ? "" : "-" + std::to_string(scale) + "%");
      const std::vector<uint8_t> frame = WriteGrab(folder / (name + ".png"));
      AddWhole(sheet, frame, name);
      if (mode == 0) AddAround(sheet, painter, frame, {3.5f, 0.0f, 3.5f}, name + "-close");
    }
    Services().Device().SetSceneScale(1.0f);
  }
  SelectedMode() = 0;
}

// One grab per effect where the game puts it (effect-NAME.png) and the boards of every mode
// (board-mode-N.png), all of them also in contact-sheet.png; frames counts 1/30 s steps before
// the grab.
void WriteGrabs(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  ContactSheet sheet(8, 320, 240);
  JewelPainter3D painter;
  MenuScene menu(painter);
  std::vector<std::shared_ptr<sg::ModelNode>> board = GameBoard(painter, menu);
  FrameClock::Instance().SetDelta(1.0f / 30.0f);
  struct Shot {
    std::string name;
    std::vector<Math::Vec3> places;  // one node of the effect at each
    int frames;
    bool whole = false;   // the whole frame on the sheet rather than a window round the first place
    bool turned = false;  // turned with the jewels, as the game turns a special's effect
  };
  // Effects on the board stand on the cell at the board's height, as the game starts them.
  const Math::Vec3 cell{3, 0, 3};
  std::vector<Shot> shots;
  for (const char* colour : kColours)
    shots.push_back({std::string("jewel_burst_") + colour, {cell}, 4});
  shots.push_back({"jewel_glint", {cell}, 8});
  shots.push_back({"jewel_hint", {cell}, 20});
  shots.push_back({"jewel_selected", {cell}, 10});
  for (const char* kind : {"bomb", "line", "diagonal", "multiplier", "star", "clock", "cash"}) {
    shots.push_back({std::string("special_") + kind, {cell}, 20, false, true});
  }
  // A bomb sets off every cell within its reach.
  std::vector<Math::Vec3> reach;
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dx = -1; dx <= 1; ++dx) reach.push_back({cell.x + dx, 0, cell.z + dz});
  }
  shots.push_back({"blast_bomb", reach, 5});
  for (const char* kind : {"row", "column", "diagonal", "star", "multiplier", "clock", "cash"}) {
    shots.push_back({std::string("blast_") + kind, {cell}, 5});
  }
  for (int k = 0; k < 7; ++k)
    shots.push_back({"combo_" + std::to_string(k), {{3.5f, 1, -1.8f}}, 5});
  for (const char* side : {"bottom", "top", "left", "right"}) {
    const float x = side[0] == 'l' ? 8.3f : side[0] == 'r' ? -1.3f : 3.5f;
    const float z = side[0] == 'b' ? -1.3f : side[0] == 't' ? 8.3f : 3.5f;
    shots.push_back({std::string("gravity_") + side + "_on", {{x, 0, z}}, 20, true});
    shots.push_back({std::string("gravity_") + side + "_off", {{x, 0, z}}, 20, true});
  }
  shots.push_back({"grid", {{3.5f, 0, 3.5f}}, 5, true});
  shots.push_back({"screen_flash", {{3.5f, 12, 3.5f}}, 2, true});
  shots.push_back({"timebar", {{3.5f, 0, -1.8f}}, 20});
  for (const char* style : {"start", "loopstart", "loop"}) {
    for (const char* sign : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "dot", "x"}) {
      shots.push_back({std::string("sign_") + style + "_" + sign, {{3, 1, 3}}, 12});
    }
  }
  const char* only = std::getenv("ZANTHELO_EFFECT_GRABS_ONLY");
  // Whether a grab whose names hold ZANTHELO_EFFECT_GRABS_ONLY is asked for.
  auto wanted = [only](const char* names) {
    return !only || std::string(names).find(only) != std::string::npos;
  };
  if (wanted("logo_shine menu")) {
    // The logo's shine is the menu scene's own; it first sweeps a second after the scene starts.
    menu.Enter();
    for (int i = 0; i < 50; ++i) painter.Draw();
    const std::vector<uint8_t> frame = WriteGrab(folder / "effect-logo_shine.png");
    AddAround(sheet, painter, frame, {3.5f, 1.5f, 12.5f}, "logo_shine");
    AddWhole(sheet, frame, "menu");
    painter.SelectBackground("game");
  }
  for (const Shot& shot : shots) {
    if (!wanted(shot.name.c_str())) continue;
    std::vector<std::shared_ptr<sg::EmitterNode>> nodes;
    for (const Math::Vec3& at : shot.places)
      nodes.push_back(Place(painter, shot.name, at.x, at.y, at.z));
    for (int i = 0; i < shot.frames; ++i) painter.Draw();
    const std::vector<uint8_t> frame = WriteGrab(folder / ("effect-" + shot.name + ".png"));
    if (shot.whole) {
      AddWhole(sheet, frame, shot.name);
    } else {
      AddAround(sheet, painter, frame, shot.places.front(), shot.name);
    }
    Remove(painter, nodes);
  }
  if (wanted("label")) {
    // The label as the game lays it out: digits 0.45 apart.
    std::vector<std::shared_ptr<sg::EmitterNode>> label;
    const char* const text[] = {"x", "1", "2", "5", "0"};
    for (int i = 0; i < 5; ++i) {
      label.push_back(Place(painter, std::string("sign_start_") + text[i], 4.0f - 0.45f * i, 1, 3));
    }
    for (int i = 0; i < 10; ++i) painter.Draw();
    AddAround(sheet, painter, WriteGrab(folder / "effect-label.png"), {3.1f, 1, 3}, "label");
    Remove(painter, label);
    // A label over a burst, where it must still read.
    label.push_back(Place(painter, "jewel_burst_yellow", 3, 0, 3));
    for (int i = 0; i < 5; ++i) {
      label.push_back(Place(painter, std::string("sign_start_") + text[i], 4.0f - 0.45f * i, 1, 3));
    }
    for (int i = 0; i < 4; ++i) painter.Draw();
    AddAround(sheet, painter, WriteGrab(folder / "effect-label-over-burst.png"), {3.1f, 1, 3},
              "label over burst");
    Remove(painter, label);
  }
  if (!only) {
    // A screen of bursts.
    std::vector<std::shared_ptr<sg::EmitterNode>> bursts;
    for (int i = 0; i < 64; ++i) {
      bursts.push_back(Place(painter, std::string("jewel_burst_") + kColours[i % 7],
                             static_cast<float>(i % 8), 0, static_cast<float>(i / 8)));
    }
    for (int i = 0; i < 4; ++i) painter.Draw();
    AddWhole(sheet, WriteGrab(folder / "effect-64-bursts.png"), "64 bursts");
    Remove(painter, bursts);
    for (auto& node : board) painter.GetRoot()->RemoveChild(node);
    GrabBoards(painter, folder, sheet);
  }
  const std::vector<uint8_t> png = sheet.Png();
  std::ofstream(folder / "contact-sheet.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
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
    // Once, not for every argument.
    static const bool written = (WriteGrabs(folder), true);
    (void)written;
    state.SkipWithError("effect grabs written instead");
    return;
  }
  JewelPainter3D painter;
  MenuScene menu(painter);
  GameBoard(painter, menu);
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
