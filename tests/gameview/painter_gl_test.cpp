// The board painter over the real content pack on a GL device (Xvfb, Mesa): the parallel load,
// the menu scene as the player sees it, lightmaps, and a paused game standing still.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/clocks.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "game/board_actions.h"
#include "game/board_rules.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/labels.h"
#include "game/mode_states.h"
#include "game/modes.h"
#include "game/side_boards.h"
#include "gameview/board_view.h"
#include "gameview/floating_label.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/menu_scene.h"
#include "gameview/services.h"
#include "graphics/draw2d.h"
#include "graphics/graphics_device.h"
#include "graphics/model.h"
#include "graphics/services.h"
#include "graphics/texture.h"
#include "painter_gl_fixture.h"
#include "platform/gpu/draw_counter.h"
#include "platform/gpu/kept_layers.h"
#include "platform/image.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "scene/model_node.h"
#include "scene/scene.h"
#include "support/model_test_access.h"
#include "support/recorders.h"
#include "support/solid_texture.h"
#include "ui/object3d.h"
#include "ui/ui_planes.h"
#include "ui/window_view.h"

namespace VeltraQuorn {
namespace {

using painter_gl::kHeight;
using painter_gl::kWidth;

struct Region {
  int left, top, right, bottom;  // pixels, right and bottom exclusive
};

class PainterGl : public ::testing::Test {
 protected:
  void SetUp() override {
    services_ = std::make_unique<painter_gl::GameServices>();
    ASSERT_TRUE(services_->Ready());
    context_.definitions = &services_->Definitions();
  }
  void TearDown() override {
    menu_scene_.reset();
    painter_.reset();
    services_.reset();
  }

  void Build() {
    menu_scene_.reset();
    painter_ = std::make_unique<detail::JewelPainter3D>();
  }
  // The menu scene over the painter, entered as the game object does once it has built both.
  void EnterMenuScene() {
    menu_scene_ = std::make_unique<MenuScene>(*painter_);
    menu_scene_->Enter();
  }

  // A new painter and a mode 1 game in it, run on until its board is full and waits for the
  // player.
  void StartModeOneGame(JewelGameWindow& window) { StartGame(window, 0, state_names::kM1Wait); }

  // Starts a game of the mode (0 to 5) and plays its frames until it waits for the player.
  void StartGame(JewelGameWindow& window, int32_t mode, const char* waiting) {
    Build();
    EnterMenuScene();
    SelectedMode() = mode;
    painter_->ShowBoardModel(mode);
    painter_->Assets().LoadModeLightmaps(mode);
    window.SetPainter(painter_.get());
    window.StartGame(mode, 0);
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
    // The frames of the game object: the game's update, then the scene drawn.
    for (int frame = 0; frame < 300 && window.game->CurrentStateName() != waiting; ++frame) {
      window.Update();
      painter_->Draw();
    }
    ASSERT_EQ(window.game->CurrentStateName(), waiting);
  }

  // A game of every mode in turn, started as StartGame does, with check run while it waits.
  void InEveryModesGame(const std::function<void(JewelGameWindow&)>& check) {
    const auto modes = static_cast<int32_t>(services_->Definitions().modes.size());
    ASSERT_GT(modes, 0);
    for (int32_t mode = 0; mode < modes; ++mode) {
      SCOPED_TRACE(testing::Message() << "mode " << mode + 1);
      JewelGameWindow window(context_);
      const std::string waiting = "m" + std::to_string(mode + 1) + "_wait";
      ASSERT_NO_FATAL_FAILURE(StartGame(window, mode, waiting.c_str()));
      check(window);
      window.EndGame();
    }
  }

  // How a frame drawn through the kept layers came out.
  struct LayeredFrame {
    size_t put_back = 0;   // models put back from a layer
    bool rebuilt = false;  // a layer drawn and kept again
    size_t differing = 0;  // bytes unlike those of a full draw of the same state (all, when the
                           // pictures' sizes differ)
    platform::gpu::DrawCounts counts;       // of the frame with the layers
    platform::gpu::DrawCounts full_counts;  // of the full draw
    size_t kept_bytes = 0;                  // the kept layers' memory after the frame
  };
  // One step of the game drawn with the kept layers, then the same state drawn in full (time
  // stands); the frame is presented and the layers are left off.
  LayeredFrame DrawLayeredAgainstFull() {
    return DrawLayeredAgainstFull([this] { painter_->Draw(); });
  }
  // The same for a frame that draw makes (stepped by the frame clock's delta).
  LayeredFrame DrawLayeredAgainstFull(const std::function<void()>& draw) {
    Graphics::Renderer& renderer = services_->Renderer();
    renderer.SetStaticLayers(true);
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
    platform::gpu::Device& device = services_->Device();
    device.Counter().Start();
    draw();
    const platform::gpu::DrawCounts counts = device.Counter().Stop();
    const bool read = services_->ReadBackBuffer(layered_);
    LayeredFrame result{renderer.LayerModels(), renderer.LayerRebuilt(), 0, counts, {},
                        device.Layers().Bytes()};
    renderer.SetStaticLayers(false);
    FrameClock::Instance().SetDelta(0.0f);
    device.Counter().Start();
    draw();
    result.full_counts = device.Counter().Stop();
    if (!services_->ReadBackBuffer(full_) || !read) {
      result.differing = SIZE_MAX;
    } else {
      result.differing = DifferingBytes(layered_, full_);
    }
    services_->Device().Present();
    return result;
  }

  // The bytes at which two frames of one size differ. Nearly every pair compared is equal, and
  // one memcmp settles those: under the sanitizers a loop checks each byte's access apart.
  static size_t DifferingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (std::memcmp(a.data(), b.data(), b.size()) == 0) return 0;
    size_t differing = 0;
    for (size_t i = 0; i < b.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
    return differing;
  }

  // Frames drawn through the layers until every model at rest has joined them, each the very
  // frame of a full draw.
  void SettleInLayers() {
    for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinLayer; ++i) {
      EXPECT_EQ(DrawLayeredAgainstFull().differing, 0u) << "settling frame " << i;
    }
  }

  // Lit pixels (any channel above 24) of the region in the last frame.
  int LitPixels(const std::vector<uint8_t>& frame, Region r) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
        if (std::max({p[0], p[1], p[2]}) > 24) ++count;
      }
    }
    return count;
  }

  // The pixels that differ between two frames: how many, and the rectangle around them.
  struct Box {
    int left = static_cast<int>(kWidth), top = static_cast<int>(kHeight), right = -1, bottom = -1;
    int pixels = 0;
    bool Apart(float x0, float y0, float x1, float y1) const {
      return x0 > static_cast<float>(right) || x1 < static_cast<float>(left) ||
             y0 > static_cast<float>(bottom) || y1 < static_cast<float>(top);
    }
    bool Inside(float x0, float y0, float x1, float y1) const {
      return static_cast<float>(left) > x0 &&
             static_cast<float>(right)<x1&& static_cast<float>(top)> y0 &&
             static_cast<float>(bottom) < y1;
    }
  };
  static Box ChangedBox(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Box box;
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
        const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference += std::abs(a[at + c] - b[at + c]);
        if (difference <= 30) continue;
        ++box.pixels;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
    return box;
  }

  void SaveWhenAsked(const std::vector<uint8_t>& frame, const char* name) {
    const char* folder = std::getenv("ZANTHELO_PAINTER_FRAMES");
    if (folder == nullptr) return;
    platform::BgraRows rows{frame.data(), kWidth, kHeight, size_t{kWidth} * 4, false};
    std::vector<uint8_t> png = platform::EncodePng(rows);
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  testing_support::BoxRecorder boxes_;
  std::vector<uint8_t> layered_, full_;  // the frames DrawLayeredAgainstFull compares
  std::unique_ptr<painter_gl::GameServices> services_;
  std::unique_ptr<detail::JewelPainter3D> painter_;
  std::unique_ptr<MenuScene> menu_scene_;
  GameContext context_{FrameClock::Instance()};
};

TEST_F(PainterGl, TheParallelLoadFillsEveryList) {
  Build();
  const GameDefinitions& definitions = services_->Definitions();
  ASSERT_GT(definitions.jewels.size(), 0u);
  EXPECT_EQ(painter_->Assets().KindCount(), static_cast<int32_t>(definitions.jewels.size()));
  for (int32_t kind = 0; kind < painter_->Assets().KindCount(); ++kind) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(painter_->Assets().GetJewelModel(kind));
    EXPECT_TRUE(painter_->Assets().GetJewelModel(kind)->Clips());
    EXPECT_TRUE(painter_->Assets().GetJewelMaterial(kind));
  }
  EXPECT_TRUE(painter_->Assets().GetJewelClips());
  for (int32_t mode = 0; mode < static_cast<int32_t>(definitions.modes.size()); ++mode) {
    SCOPED_TRACE(mode);
    EXPECT_TRUE(painter_->Assets().GetBoardModel(mode));
    EXPECT_TRUE(painter_->Assets().GetPreviewModel(mode));
  }
  EXPECT_EQ(painter_->LightmapCount(), static_cast<int32_t>(definitions.modes[0].lightmaps.size()));
  for (int32_t i = 0; i < painter_->LightmapCount(); ++i)
    EXPECT_TRUE(painter_->Assets().GetLightmap(i));
  EXPECT_TRUE(painter_->Assets().DefaultLightmap());
  EXPECT_TRUE(painter_->Assets().GetGridModel());
  ASSERT_TRUE(painter_->LogoNode());
  ASSERT_TRUE(painter_->InterfaceNode());
  ASSERT_TRUE(painter_->BoardNode());
  EXPECT_TRUE(painter_->LogoNode()->model);
  EXPECT_TRUE(painter_->InterfaceNode()->model);
  EXPECT_EQ(painter_->BoardNode()->model, painter_->Assets().GetBoardModel(0));
  // Interface and logo in either order, then the board.
  const auto& children = painter_->GetRoot()->Children();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[2], painter_->BoardNode());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(PainterGl, JewelsWithoutEntriesLoadNoLightmapsAtAll) {
  services_->Definitions().jewels.clear();
  Build();
  EXPECT_EQ(painter_->Assets().KindCount(), 0);
  EXPECT_FALSE(painter_->Assets().GetJewelModel(0));
  EXPECT_FALSE(painter_->Assets().GetJewelMaterial(0));
  EXPECT_EQ(painter_->LightmapCount(), 0);
  EXPECT_FALSE(painter_->Assets().DefaultLightmap());
  // The scenery still loads.
  EXPECT_TRUE(painter_->Assets().GetBoardModel(0));
  EXPECT_TRUE(painter_->LogoNode());
}

TEST_F(PainterGl, LightmapsGoOnTheSelectedModesBoardWithinTheList) {
  Build();
  ASSERT_GE(painter_->LightmapCount(), 1);
  painter_->SetLightmap(0);
  EXPECT_EQ(painter_->ShownLightmap(), 0);
  painter_->SetLightmap(painter_->LightmapCount());
  painter_->SetLightmap(-2);
  EXPECT_EQ(painter_->ShownLightmap(), 0);
  painter_->SetLightmap(-1);
  EXPECT_EQ(painter_->ShownLightmap(), -1);
  // Another mode's lightmaps replace the list.
  painter_->Assets().LoadModeLightmaps(2);
  EXPECT_EQ(painter_->LightmapCount(),
            static_cast<int32_t>(services_->Definitions().modes[2].lightmaps.size()));
  painter_->Assets().LoadModeLightmaps(99);
  EXPECT_EQ(painter_->LightmapCount(), 0);
  EXPECT_FALSE(painter_->Assets().DefaultLightmap());
  // Asked for ahead, a lightmap is only drawn for the layers, never shown; with the shown one
  // gone from the list (another mode's loaded since) nothing is asked of the renderer.
  painter_->Assets().LoadModeLightmaps(0);
  const int32_t last = painter_->LightmapCount() - 1;
  painter_->SetLightmap(last);
  for (const int32_t mode : {0, 99}) {
    painter_->Assets().LoadModeLightmaps(mode);
    for (const int32_t index : {-1, 0, -2, last + 1}) {
      painter_->KeepLightmapAhead(index);
      painter_->Draw();
      EXPECT_EQ(painter_->ShownLightmap(), last) << "mode " << mode << ", index " << index;
    }
  }
}

TEST_F(PainterGl, APausedGameStandsStillButIsDrawn) {
  Build();
  EnterMenuScene();
  std::shared_ptr<Graphics::Model> jewel = painter_->Assets().GetJewelModel(0);
  ASSERT_TRUE(jewel);
  auto node = std::make_shared<sg::ModelNode>(jewel);
  node->play_mode = sg::ModelNode::kLoop;
  node->clip_first = 0;
  node->clip_end = 1000;
  node->speed = 1.0f;
  painter_->GetRoot()->AddChild(node);
  JewelGame game(context_, RulesOfMode(0), 1);
  // The game holds the scene through its view.
  BoardView view(*painter_, game);
  FrameClock::Instance().SetDelta(0.05f);

  game.TogglePause();
  const float before = node->frame;
  painter_->Draw();
  EXPECT_EQ(node->frame, before);
  game.ToggleSuspended();
  game.TogglePause();
  painter_->Draw();
  EXPECT_EQ(node->frame, before);
  game.ToggleSuspended();
  painter_->Draw();
  EXPECT_GT(node->frame, before);
  painter_->GetRoot()->RemoveChild(node);
}

TEST_F(PainterGl, TheMenuSceneShowsLogoAndLitBoardWhereTheCameraPutsThem) {
  Build();
  EnterMenuScene();
  FrameClock::Instance().SetDelta(1.0f / 60.0f);
  painter_->Draw();
  std::vector<uint8_t> frame = services_->ReadFrame();
  ASSERT_EQ(frame.size(), size_t{kWidth} * kHeight * 4);
  SaveWhenAsked(frame, "painter-menu.png");

  // Project where the camera puts the logo and the board's centre, and look there.
  std::shared_ptr<sg::Camera> camera = painter_->GetCamera();
  Math::Vec3 logo_screen;
  Math::Vec3 board_screen;
  ASSERT_TRUE(camera->Project(painter_->LogoNode()->world_position, logo_screen));
  ASSERT_TRUE(camera->Project({3.5f, 0.0f, 3.5f}, board_screen));
  auto around = [](const Math::Vec3& p, int half) {
    return Region{std::max(0, static_cast<int>(p.x) - half),
                  std::max(0, static_cast<int>(p.y) - half),
                  std::min(static_cast<int>(kWidth), static_cast<int>(p.x) + half),
                  std::min(static_cast<int>(kHeight), static_cast<int>(p.y) + half)};
  };
  const int total = LitPixels(frame, {0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)});
  EXPECT_GT(total, static_cast<int>(kWidth * kHeight / 4)) << "the scene fills much of the screen";
  EXPECT_GT(LitPixels(frame, around(board_screen, 40)), 40 * 40 * 3) << "the lit board";
  EXPECT_GT(LitPixels(frame, around(logo_screen, 30)), 30 * 30) << "the logo";
  EXPECT_LT(logo_screen.y, board_screen.y) << "the logo stands above the board's centre";
}

// Below full size the menu scene is drawn smaller and stretched, the 2D layer after it stays on
// the back buffer's own pixels, and full size afterwards draws the very frame it drew before.
TEST_F(PainterGl, AScaledSceneKeepsTheLayerOverItAtFullSize) {
  Build();
  EnterMenuScene();
  FrameClock::Instance().SetDelta(0.0f);  // every frame the same picture
  platform::gpu::Device& device = services_->Device();
  const Region panel{61, 421, 263, 587};  // over the background
  auto frame = [&](float scale, platform::gpu::DrawCounts* counts) {
    device.SetSceneScale(scale);
    device.Counter().Start();
    painter_->Draw();
    Graphics::Begin2D(static_cast<float>(kWidth), static_cast<float>(kHeight));
    Graphics::FillRect2D(
        sg::Color{255, 0, 255, 255}, static_cast<float>(panel.left), static_cast<float>(panel.top),
        static_cast<float>(panel.right - panel.left), static_cast<float>(panel.bottom - panel.top));
    Graphics::End2D();
    *counts = device.Counter().Stop();
    return services_->ReadFrame();
  };
  platform::gpu::DrawCounts full_counts;
  platform::gpu::DrawCounts scaled_counts;
  platform::gpu::DrawCounts again_counts;
  const std::vector<uint8_t> full = frame(1.0f, &full_counts);
  const std::vector<uint8_t> scaled = frame(0.5f, &scaled_counts);
  const std::vector<uint8_t> again = frame(1.0f, &again_counts);
  device.SetSceneScale(1.0f);
  ASSERT_EQ(full.size(), size_t{kWidth} * kHeight * 4);
  SaveWhenAsked(full, "painter-menu-full.png");
  SaveWhenAsked(scaled, "painter-menu-scaled.png");
  EXPECT_TRUE(full == again) << "full size draws as before";

  // The layer covers the very same pixels, with the same hard edges, at both sizes.
  auto layer = [](const std::vector<uint8_t>& f, int x, int y) {
    const uint8_t* p = &f[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
    return p[0] > 250 && p[1] < 5 && p[2] > 250;  // magenta, which the scene lacks
  };
  int layer_pixels = 0;
  int mismatched = 0;
  for (int y = panel.top - 4; y < panel.bottom + 4; ++y) {
    for (int x = panel.left - 4; x < panel.right + 4; ++x) {
      layer_pixels += layer(full, x, y) ? 1 : 0;
      mismatched += layer(full, x, y) != layer(scaled, x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(layer_pixels, (panel.right - panel.left - 2) * (panel.bottom - panel.top - 2));
  EXPECT_LT(layer_pixels, (panel.right - panel.left + 2) * (panel.bottom - panel.top + 2));
  EXPECT_EQ(mismatched, 0);
  // The scene is all there, softer: close to the full-size frame on average, not the same.
  const int all = LitPixels(full, {0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)});
  const int all_scaled =
      LitPixels(scaled, {0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)});
  EXPECT_NEAR(all_scaled, all, all / 50);
  double difference = 0;
  for (size_t i = 0; i < full.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) difference += std::abs(full[i + c] - scaled[i + c]);
  }
  difference /= static_cast<double>(kWidth) * kHeight * 3;
  EXPECT_GT(difference, 0.1);
  EXPECT_LT(difference, 8.0);
  if (full_counts.driver_statistics) {
    // A quarter of the scene's pixels, plus the light full-screen pass that stretches them.
    EXPECT_LT(scaled_counts.fragments, full_counts.fragments / 2 + uint64_t{kWidth} * kHeight)
        << full_counts.fragments << " at full size";
  }
  // The scene's stretch from the back buffer's corner into the stretch kept for the next frame
  // and that copied back.
  EXPECT_EQ(scaled_counts.copies, full_counts.copies + 2);
}

// A kept layer stands for the models that draw as in the frame before, so every frame must be
// the very frame a full draw of the same state gives: at rest, after a lightmap change (the
// passing layer) and while the camera moves, straight to the window, through the back buffer
// and scaled.
TEST_F(PainterGl, TheKeptLayerDrawsTheVeryFramesOfAFullDraw) {
  JewelGameWindow window(context_);
  ASSERT_NO_FATAL_FAILURE(StartModeOneGame(window));
  ASSERT_GT(painter_->LightmapCount(), 1);

  platform::gpu::Device& device = services_->Device();
  Graphics::Renderer& renderer = services_->Renderer();
  ASSERT_TRUE(renderer.StaticLayers()) << "on for a software renderer";
  struct Target {
    bool to_window;
    float scale;
  };
  for (const Target target : {Target{false, 1.0f}, Target{true, 1.0f}, Target{false, 0.5f}}) {
    SCOPED_TRACE(testing::Message()
                 << "to window " << target.to_window << ", scale " << target.scale);
    device.SetDrawToWindow(target.to_window);
    device.SetSceneScale(target.scale);
    device.Present();
    ASSERT_EQ(device.DrawsToWindow(), target.to_window);
    // One step of the game with the layer, then the same state drawn in full (time stands).
    size_t put_back = 0;
    bool rebuilt = false;
    auto step = [&](const char* what) {
      SCOPED_TRACE(what);
      const LayeredFrame frame = DrawLayeredAgainstFull();
      put_back = frame.put_back;
      rebuilt = frame.rebuilt;
      EXPECT_EQ(frame.differing, 0u);
    };
    // Models join the layer after drawing the same for a while.
    auto rest = [&](const char* what) {
      for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinLayer; ++i) step(what);
    };
    rest("coming to rest");
    step("at rest");
    EXPECT_EQ(put_back, 3u + 64u) << "background, board, logo and the 64 jewels";
    EXPECT_FALSE(rebuilt);
    // A spinning jewel is drawn every frame, and so are the blended jewels after it: what they
    // blend over changes.
    JewelView* spinning = window.View()->JewelAt(3, 4);
    ASSERT_NE(spinning, nullptr);
    spinning->Play(Motion::kRotate, true);
    rest("one jewel spinning");
    step("one jewel spinning");
    EXPECT_GT(put_back, 3u);
    EXPECT_LT(put_back, 3u + 64u);
    spinning->SetIdle();
    rest("the jewel at rest again");
    step("all at rest again");
    EXPECT_EQ(put_back, 3u + 64u);
    // Another lightmap, there and back and there again: the board is drawn again over the base
    // it leaves, the jewels over it, and the layer is kept at once (or put back whole, where
    // that look's layer is still kept).
    for (const int32_t lightmap : {1, -1, 1}) {
      painter_->SetLightmap(lightmap);
      step("lightmap changed");
      EXPECT_EQ(put_back, 3u + 64u) << "lightmap " << lightmap;
      for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinPassingLayer; ++i) {
        step("lightmap shown");
        EXPECT_EQ(put_back, 3u + 64u) << "lightmap " << lightmap;
        EXPECT_FALSE(rebuilt) << "lightmap " << lightmap;
      }
    }
    rest("lightmap shown");
    step("lightmap at rest");
    EXPECT_GE(put_back, 3u);
    painter_->SetLightmap(-1);
    for (int i = 0; i < 3; ++i) {
      painter_->SetEyeOffset(0.05f * static_cast<float>(i + 1), 0.0f, 0.0f);
      step("camera moving");
      EXPECT_EQ(put_back, 0u);
    }
    painter_->SetEyeOffset(0.0f, 0.0f, 0.0f);
    step("camera back");
  }
  device.SetDrawToWindow(false);
  device.SetSceneScale(1.0f);
  device.Present();
  SettleInLayers();
  // A look that changed again at once waits to join again: one that changed every frame would
  // cost two copies a frame.
  painter_->SetLightmap(2);
  EXPECT_EQ(DrawLayeredAgainstFull().put_back, 3u + 64u);
  painter_->SetLightmap(3);
  const LayeredFrame again = DrawLayeredAgainstFull();
  EXPECT_EQ(again.differing, 0u);
  EXPECT_LT(again.put_back, 3u) << "the board is drawn again";
  renderer.SetStaticLayers(true);
  window.EndGame();
}

// A jewel that starts or stops moving makes the layer be drawn and kept again. The background,
// board and logo under the jewels come back from their own copy then, so such a frame shades
// about the jewels' pixels only, and it is still the very frame of a full draw.
TEST_F(PainterGl, ALayerDrawnAgainStartsFromTheKeptBoardUnderTheJewels) {
  JewelGameWindow window(context_);
  ASSERT_NO_FATAL_FAILURE(StartModeOneGame(window));
  Graphics::Renderer& renderer = services_->Renderer();
  ASSERT_TRUE(renderer.StaticLayers());
  SettleInLayers();
  const LayeredFrame at_rest = DrawLayeredAgainstFull();
  ASSERT_EQ(at_rest.put_back, 3u + 64u) << "background, board, logo and the 64 jewels";
  if (!at_rest.counts.driver_statistics) GTEST_SKIP() << "the driver counts no fragments";
  struct Change {
    const char* what;
    int column, row;
    bool spin;
  };
  // Jewels early and late in the draw order, starting and stopping.
  for (const Change change :
       {Change{"a corner jewel starts", 0, 0, true}, Change{"it stops", 0, 0, false},
        Change{"a middle jewel starts", 3, 4, true}, Change{"it stops", 3, 4, false},
        Change{"the far corner starts", 7, 7, true}, Change{"it stops", 7, 7, false}}) {
    SCOPED_TRACE(change.what);
    JewelView* jewel = window.View()->JewelAt(change.column, change.row);
    ASSERT_NE(jewel, nullptr);
    if (change.spin) {
      jewel->Play(Motion::kRotate, true);
    } else {
      jewel->SetIdle();
    }
    // The frames after the change, those that keep a layer again included.
    for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinLayer; ++i) {
      const LayeredFrame frame = DrawLayeredAgainstFull();
      EXPECT_EQ(frame.differing, 0u) << "frame " << i;
      EXPECT_LT(frame.counts.fragments, frame.full_counts.fragments * 3 / 4)
          << "frame " << i << (frame.rebuilt ? " (kept again)" : "") << ": a full draw shades "
          << frame.full_counts.fragments;
    }
  }
  SettleInLayers();
  EXPECT_EQ(DrawLayeredAgainstFull().put_back, 3u + 64u);
  renderer.SetStaticLayers(true);
  window.EndGame();
}

// A match's lightmap flash: every frame is the very frame of a full draw, and only the frames
// the look changes in shade the board and the jewels over it. A swap that tells its match
// ahead has the flashed board kept beforehand, so its flash's first frame shades the jewels
// alone; the default look is kept during the flash, so its end does too. Keeping a look ahead
// shades the board once, in one earlier frame.
TEST_F(PainterGl, AMatchsLightmapFlashShadesTheBoardOnlyWhereItsLookChanges) {
  for (const bool told_ahead : {false, true}) {
    SCOPED_TRACE(told_ahead ? "the match told ahead" : "the match not told");
    JewelGameWindow window(context_);
    ASSERT_NO_FATAL_FAILURE(StartModeOneGame(window));
    LightmapFlash* flash = painter_->GetLightmapFlash();
    ASSERT_NE(flash, nullptr);
    SettleInLayers();
    const LayeredFrame at_rest = DrawLayeredAgainstFull();
    ASSERT_EQ(at_rest.put_back, 3u + 64u) << "background, board, logo and the 64 jewels";
    // A swap that makes a line; the waiting game judges it once both jewels rest.
    JewelBoard& board = window.game->Board();
    const BoardRules rules = board.Rules();
    Cell from, to;
    bool found = false;
    for (int32_t row = 0; row < kBoardSize && !found; ++row) {
      for (int32_t column = 0; column < kBoardSize && !found; ++column) {
        for (const Cell next : {Cell{row, column + 1}, Cell{row + 1, column}}) {
          BoardRules swapped = rules;
          if (found || !swapped.Swap({row, column}, next)) continue;
          found = !swapped.FindMatches(false).empty();
          from = {row, column};
          to = next;
        }
      }
    }
    ASSERT_TRUE(found) << "a full board with no line to make";
    ASSERT_TRUE(board.SwapJewels(from, to));
    if (told_ahead) {
      flash->ExpectMatch(
          BiggestMatchPlace(board, board.Rules().FindMatches(false), window.game->KindsInPlay()));
    }
    struct Seen {
      int frame;
      int32_t lightmap;
      LayeredFrame drawn;
    };
    std::vector<Seen> frames;
    int32_t shown = painter_->ShownLightmap();
    std::vector<int> changes;  // the frames the lightmap changed in
    const int most = 60 * 4;
    for (int frame = 0; frame < most; ++frame) {
      FrameClock::Instance().SetDelta(1.0f / 60.0f);
      window.Update();
      flash->Update();
      if (painter_->ShownLightmap() != shown) changes.push_back(frame);
      shown = painter_->ShownLightmap();
      frames.push_back({frame, shown, DrawLayeredAgainstFull()});
      EXPECT_EQ(frames.back().drawn.differing, 0u) << "frame " << frame << ", lightmap " << shown;
      // A while past the flash's end, with the board refilled and at rest.
      if (changes.size() == 2 && frame > changes[1] + 30) break;
    }
    ASSERT_EQ(changes.size(), 2u) << "the flash starts and ends";
    EXPECT_EQ(painter_->ShownLightmap(), -1);
    if (!at_rest.counts.driver_statistics) GTEST_SKIP() << "the driver counts no fragments";
    // The board is most of a full draw's fragments; the jewels over it about a quarter.
    size_t boards_kept_ahead = 0;
    for (const Seen& seen : frames) {
      const auto change = std::find(changes.begin(), changes.end(), seen.frame);
      const bool kept_ahead = change != changes.end() && (told_ahead || change != changes.begin());
      const platform::gpu::DrawCounts& counts = seen.drawn.counts;
      const platform::gpu::DrawCounts& full = seen.drawn.full_counts;
      const std::string what = "frame " + std::to_string(seen.frame) + ", lightmap " +
                               std::to_string(seen.lightmap) + ", puts back " +
                               std::to_string(seen.drawn.put_back) +
                               (seen.drawn.rebuilt ? " (kept again)" : "") +
                               ": a full draw shades " + std::to_string(full.fragments);
      if (change != changes.end()) {
        EXPECT_GE(seen.drawn.put_back, 3u) << what << ": the board is kept";
      }
      if (change != changes.end() && !kept_ahead) {
        EXPECT_LT(counts.fragments, full.fragments) << what;
      } else if (counts.fragments >= full.fragments / 2 && change == changes.end()) {
        // Where a look is kept ahead the board is shaded once, never the whole scene.
        ++boards_kept_ahead;
        EXPECT_LT(counts.fragments, full.fragments) << what;
      } else {
        EXPECT_LT(counts.fragments, full.fragments / 2) << what;
      }
    }
    EXPECT_LE(boards_kept_ahead, told_ahead ? 2u : 1u);
    // Looks of the base share the base's depth: a colour and a depth for each layer would make
    // an even count of planes.
    constexpr size_t kPlane = size_t{kWidth} * kHeight * 4;
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Seen& seen) {
      return seen.drawn.kept_bytes % kPlane == 0 && (seen.drawn.kept_bytes / kPlane) % 2 == 1;
    })) << "no depth kept once for two layers";
    window.EndGame();
  }
}

// Every mode's board under another lightmap and back: drawn again over the base it leaves, at
// the depths it had there, it gives the very frame of a full draw, and stays in the layers.
TEST_F(PainterGl, EveryModesBoardUnderAnotherLightmapGivesTheVeryFrameOfAFullDraw) {
  InEveryModesGame([&](JewelGameWindow&) {
    ASSERT_GT(painter_->LightmapCount(), 0);
    SettleInLayers();
    const size_t at_rest = DrawLayeredAgainstFull().put_back;
    ASSERT_GE(at_rest, 3u) << "background, board and logo";
    for (const int32_t lightmap : {0, -1}) {
      painter_->SetLightmap(lightmap);
      for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinPassingLayer; ++i) {
        const LayeredFrame frame = DrawLayeredAgainstFull();
        EXPECT_EQ(frame.differing, 0u) << "lightmap " << lightmap << ", frame " << i;
        EXPECT_EQ(frame.put_back, at_rest) << "lightmap " << lightmap << ", frame " << i;
      }
    }
  });
}

// Jewels whose models are closed solids draw with their back faces culled, and every mode's
// frames are the very frames drawn with no face culled: while jewels turn, in every mode, into
// the back buffer and straight into the window.
TEST_F(PainterGl, EveryModesJewelsDrawTheSameWithTheirBackFacesCulled) {
  InEveryModesGame([&](JewelGameWindow& window) {
    services_->Renderer().SetStaticLayers(false);
    // Every kind's model with its flags, to draw it as if it were not closed.
    std::vector<std::pair<std::shared_ptr<Graphics::Model>, uint32_t>> models;
    for (int32_t kind = 0; kind < painter_->Assets().KindCount(); ++kind) {
      if (auto model = painter_->Assets().GetJewelModel(kind)) models.emplace_back(model, 0);
    }
    ASSERT_FALSE(models.empty());
    for (int32_t row = 0; row < 8; row += 2) {
      if (JewelView* jewel = window.View()->JewelAt(row, row)) jewel->Play(Motion::kRotate, true);
    }
    platform::gpu::Device& device = services_->Device();
    for (int frame = 0; frame < 12; ++frame) {
      device.SetDrawToWindow(frame % 2 == 1);
      device.Present();
      ASSERT_EQ(device.DrawsToWindow(), frame % 2 == 1);
      FrameClock::Instance().SetDelta(frame == 0 ? 0.0f : 0.1f);
      painter_->Draw();
      const std::vector<uint8_t> culled = services_->ReadFrame();
      FrameClock::Instance().SetDelta(0.0f);
      for (auto& [model, flags] : models) {
        flags = Graphics::ModelTestAccess::SetMaterialFlags(*model, 0);
      }
      painter_->Draw();
      const std::vector<uint8_t> whole = services_->ReadFrame();
      for (auto& [model, flags] : models)
        Graphics::ModelTestAccess::SetMaterialFlags(*model, flags);
      ASSERT_EQ(culled.size(), whole.size());
      EXPECT_TRUE(culled == whole) << "frame " << frame;
    }
    device.SetDrawToWindow(false);
  });
}

// A part that mirrors nothing is drawn without the environment cube, which llvmpipe would sample
// at every pixel under the uniform test. Its pixels are those of the mirroring path with a cube
// that adds nothing (a slot past the texture table binds none): through the flight from the
// menu's view to the game's, where the whole scene is drawn in every frame.
TEST_F(PainterGl, PartsThatMirrorNothingDrawAsTheMirroringPathWithAnEmptyCube) {
  Build();
  EnterMenuScene();
  services_->Renderer().SetStaticLayers(false);
  const BackgroundDefinition* menu = services_->Definitions().FindBackground("menu");
  const BackgroundDefinition* game = services_->Definitions().FindBackground("game");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(game, nullptr);
  FrameClock::Instance().SetDelta(0.0f);
  std::vector<std::shared_ptr<Graphics::Model>> models;
  for (const auto* node : {painter_->InterfaceNode().get(), painter_->LogoNode().get()}) {
    ASSERT_NE(node, nullptr);
    models.push_back(std::static_pointer_cast<Graphics::Model>(node->model));
  }
  std::vector<std::vector<int32_t>> loaded;
  for (const auto& model : models) {
    loaded.push_back(Graphics::ModelTestAccess::SetRefractionTextures(*model, {}));
  }
  // A frame drawn with each material's cube entry mapped from the loaded one.
  auto frame_with_cubes = [&](const std::function<int32_t(int32_t)>& entry) {
    for (size_t m = 0; m < models.size(); ++m) {
      std::vector<int32_t> entries;
      for (const int32_t had : loaded[m]) entries.push_back(entry(had));
      Graphics::ModelTestAccess::SetRefractionTextures(*models[m], entries);
    }
    painter_->Draw();
    std::vector<uint8_t> frame = services_->ReadFrame();
    for (size_t m = 0; m < models.size(); ++m) {
      Graphics::ModelTestAccess::SetRefractionTextures(*models[m], loaded[m]);
    }
    return frame;
  };
  constexpr int32_t kPastTheTable = 1000;
  for (const float t : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "flight at " << t);
    const SceneCamera& a = menu->scene.camera;
    const SceneCamera& b = game->scene.camera;
    painter_->eye_base = a.eye + (b.eye - a.eye) * t;
    painter_->target = a.target + (b.target - a.target) * t;
    painter_->AimCamera();
    const std::vector<uint8_t> plain = frame_with_cubes([](int32_t had) { return had; });
    const std::vector<uint8_t> mirrored =
        frame_with_cubes([](int32_t had) { return had == -1 ? kPastTheTable : had; });
    ASSERT_EQ(plain.size(), mirrored.size());
    EXPECT_TRUE(plain == mirrored);
    // The parts that do mirror (the frame's and the logo's metal) still show the cube.
    EXPECT_FALSE(frame_with_cubes([](int32_t) { return -1; }) == plain);
  }
  services_->Renderer().SetStaticLayers(true);
}

// A jewel held at the end of a move one way and then at the end of the mirrored move: the two
// poses differ only in signs, and the layer kept for the first must not come back for the second.
TEST_F(PainterGl, AJewelMovedOneWayAndThenTheOtherIsNotShownFromTheFirstMovesLayer) {
  JewelGameWindow window(context_);
  ASSERT_NO_FATAL_FAILURE(StartModeOneGame(window));
  JewelView* jewel = window.View()->JewelAt(3, 4);
  ASSERT_NE(jewel, nullptr);
  const uint32_t frames = 2 * Graphics::LayerCache::kFramesToJoinLayer + 8;
  for (uint32_t i = 0; i < frames; ++i) EXPECT_EQ(DrawLayeredAgainstFull().differing, 0u);
  jewel->Play(Motion::kMoveRight, false);
  for (uint32_t i = 0; i < frames; ++i) {
    EXPECT_EQ(DrawLayeredAgainstFull().differing, 0u) << "right, frame " << i;
  }
  jewel->Play(Motion::kMoveLeft, false);
  for (uint32_t i = 0; i < frames; ++i) {
    EXPECT_EQ(DrawLayeredAgainstFull().differing, 0u) << "left, frame " << i;
  }
  EXPECT_EQ(DrawLayeredAgainstFull().put_back, 3u + 64u) << "both poses were kept";
  services_->Renderer().SetStaticLayers(true);
  window.EndGame();
}

// A moving jewel takes out of the kept layer only itself and the jewels after it in the draw
// order whose pixels it may touch; the others are put back. Every frame is the very one a full
// draw gives, whether the mover stays in its cell or passes over its still neighbours, and the
// frames between shade the movers, not the jewels after them. Back at rest, a jewel joins the
// layers again drawn over them, not with the whole layer drawn again.
TEST_F(PainterGl, AMovingJewelLeavesTheJewelsItDoesNotTouchInTheKeptLayer) {
  Graphics::Renderer& renderer = services_->Renderer();
  ASSERT_TRUE(renderer.StaticLayers());
  struct Case {
    const char* what;
    std::function<void(BoardView&)> change, undo;  // undo may be empty: the case ends moved
    size_t fewest_put_back;  // of the 67 models, in the frames that keep no layer again
    // The frame it leaves the layer in shades under this share of a full draw: drawing the
    // layer again over the board costs about a quarter.
    size_t leaving_share = 10;
  };
  // Jewels are found by (column, row); (3, 4) is in the middle, (0, 0) first in the draw order.
  const Case cases[] = {
      {"a middle jewel spins in its cell",
       [](BoardView& b) { b.JewelAt(3, 4)->Play(Motion::kRotate, true); },
       [](BoardView& b) { b.JewelAt(3, 4)->SetIdle(); }, 66},
      {"the first jewel drawn spins in its cell",
       [](BoardView& b) { b.JewelAt(0, 0)->Play(Motion::kRotate, true); },
       [](BoardView& b) { b.JewelAt(0, 0)->SetIdle(); }, 60},
      {"a spinning jewel grown over its neighbours",
       [](BoardView& b) {
         b.JewelAt(3, 4)->SetScale(2.5f, 2.5f, 2.5f);
         b.JewelAt(3, 4)->Play(Motion::kRotate, true);
       },
       [](BoardView& b) {
         b.JewelAt(3, 4)->SetScale(1.0f, 1.0f, 1.0f);
         b.JewelAt(3, 4)->SetIdle();
       },
       55, 5},
      {"a jewel slides over its still neighbour",
       [](BoardView& b) { b.JewelAt(3, 4)->Play(Motion::kMoveRight, false); }, nullptr, 60},
      {"two jewels swap",
       [](BoardView& b) {
         b.JewelAt(3, 4)->Play(Motion::kMoveRight, false);
         b.JewelAt(4, 4)->Play(Motion::kMoveLeft, false);
       },
       nullptr, 60},
  };
  const auto frames = 4 * Graphics::LayerCache::kFramesToJoinLayer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JewelGameWindow window(context_);
    ASSERT_NO_FATAL_FAILURE(StartModeOneGame(window));
    SettleInLayers();
    ASSERT_EQ(DrawLayeredAgainstFull().put_back, 3u + 64u) << "background, board, logo, jewels";
    c.change(*window.View());
    size_t fewest_put_back = SIZE_MAX;
    for (uint32_t i = 0; i < frames; ++i) {
      const LayeredFrame frame = DrawLayeredAgainstFull();
      EXPECT_EQ(frame.differing, 0u) << "frame " << i;
      if (!frame.counts.driver_statistics) continue;
      // The frame a jewel leaves the layer in too: the layer is drawn again only where it was.
      EXPECT_LT(frame.counts.fragments,
                frame.full_counts.fragments / (i == 0 ? c.leaving_share : 10))
          << "frame " << i << " puts back " << frame.put_back
          << (frame.rebuilt ? " (kept again)" : "");
      if (!frame.rebuilt) fewest_put_back = std::min(fewest_put_back, frame.put_back);
    }
    EXPECT_GE(fewest_put_back, c.fewest_put_back);
    if (c.undo) {
      c.undo(*window.View());
      // Back at rest it joins again: drawn over the layer it left, the others not drawn again.
      for (uint32_t i = 0; i < frames; ++i) {
        const LayeredFrame frame = DrawLayeredAgainstFull();
        EXPECT_EQ(frame.differing, 0u) << "frame " << i << " undone";
        if (!frame.counts.driver_statistics) continue;
        EXPECT_LT(frame.counts.fragments, frame.full_counts.fragments / 10)
            << "frame " << i << " undone" << (frame.rebuilt ? " (kept again)" : "");
      }
      EXPECT_EQ(DrawLayeredAgainstFull().put_back, 3u + 64u);
    }
    renderer.SetStaticLayers(true);
    window.EndGame();
  }
}

// Where a model's pixels can be, as the renderer bounds them, holds every pixel the model
// changes on the screen: jewels at rest and through their clips, and a model without clips.
TEST_F(PainterGl, AModelsScreenBoundHoldsEveryPixelItDraws) {
  JewelGameWindow window(context_);
  ASSERT_NO_FATAL_FAILURE(StartModeOneGame(window));
  BoardView& board = *window.View();
  services_->Renderer().SetStaticLayers(false);
  struct Case {
    const char* what;
    int column, row;  // the jewel's cell; -1: the logo
    std::function<void(JewelView&)> start;
    int frames;  // frames played before the look
  };
  const Case cases[] = {
      {"a corner jewel at rest", 0, 0, [](JewelView&) {}, 0},
      {"the far corner at rest", 7, 7, [](JewelView&) {}, 0},
      {"a jewel spinning, early", 3, 4, [](JewelView& j) { j.Play(Motion::kRotate, true); }, 5},
      {"a jewel spinning, later", 3, 4, [](JewelView& j) { j.Play(Motion::kRotate, true); }, 23},
      {"a jewel halfway through a move right", 5, 2,
       [](JewelView& j) { j.Play(Motion::kMoveRight, false); }, 6},
      {"a jewel at the end of a move down", 2, 6,
       [](JewelView& j) { j.Play(Motion::kMoveDown, false); }, 60},
      {"a jewel disappearing", 6, 1, [](JewelView& j) { j.Play(Motion::kDisappear, false); }, 8},
      {"a jewel appearing", 1, 5, [](JewelView& j) { j.Play(Motion::kAppear, false); }, 4},
      {"a grown jewel", 4, 3, [](JewelView& j) { j.SetScale(2.0f, 2.0f, 2.0f); }, 0},
      {"the logo, a model without clips", -1, -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JewelView* jewel = c.column >= 0 ? board.JewelAt(c.column, c.row) : nullptr;
    sg::ModelNode* node = jewel ? jewel->GetModelNode().get() : painter_->LogoNode().get();
    ASSERT_NE(node, nullptr);
    if (jewel) c.start(*jewel);
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
    for (int i = 0; i < c.frames; ++i) painter_->Draw();
    FrameClock::Instance().SetDelta(0.0f);
    painter_->Draw();
    const std::vector<uint8_t> with_jewel = services_->ReadFrame();
    sg::ScreenRect bound;
    ASSERT_TRUE(node->ScreenBound(*painter_->GetCamera(), bound));
    // The model alone: a jewel's effects are not its pixels.
    node->enabled = false;
    painter_->Draw();
    const std::vector<uint8_t> without = services_->ReadFrame();
    node->enabled = true;
    ASSERT_EQ(with_jewel.size(), without.size());
    // Every byte the jewel changes, however little.
    Box drawn;
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
        const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        if (std::equal(&with_jewel[at], &with_jewel[at] + 4, &without[at])) continue;
        ++drawn.pixels;
        drawn.left = std::min(drawn.left, x);
        drawn.right = std::max(drawn.right, x);
        drawn.top = std::min(drawn.top, y);
        drawn.bottom = std::max(drawn.bottom, y);
      }
    }
    ASSERT_GT(drawn.pixels, 100) << "the model shows";
    // Rows of the frame run top down; the bound's y runs up.
    const float left = (bound.left + 1.0f) * 0.5f * kWidth;
    const float right = (bound.right + 1.0f) * 0.5f * kWidth;
    const float top = (1.0f - bound.top) * 0.5f * kHeight;
    const float bottom = (1.0f - bound.bottom) * 0.5f * kHeight;
    EXPECT_TRUE(drawn.Inside(left, top, right, bottom))
        << "drawn " << drawn.left << "," << drawn.top << " to " << drawn.right << ","
        << drawn.bottom << "; bound " << left << "," << top << " to " << right << "," << bottom;
    if (jewel) {
      // Tight enough to tell neighbouring jewels apart: a few pixels past what is drawn.
      EXPECT_LT(right - left, static_cast<float>(drawn.right - drawn.left) * 1.5f + 16.0f);
      EXPECT_LT(bottom - top, static_cast<float>(drawn.bottom - drawn.top) * 1.5f + 16.0f);
    }
    if (jewel) jewel->SetScale(1.0f, 1.0f, 1.0f);
  }
  services_->Renderer().SetStaticLayers(true);
  window.EndGame();
}

// A change of scene scale leaves the models at rest what they were: the first frame at the new
// size draws them and keeps them again, the next puts them back, and each frame is the very one
// a full draw at that size gives (a layer kept at another size is never put back).
// A reduced scene drawn through the kept layers frame after frame is stretched again only where
// each frame changed, the board's new looks included: every frame is the very frame of the same
// state drawn in full and stretched whole.
TEST_F(PainterGl, AReducedSceneStretchedAgainWhereItChangedDrawsTheFramesOfWholeStretches) {
  // The board without jewels, as the menu shows it: its base is the whole layer.
  Build();
  EnterMenuScene();
  SelectedMode() = 0;
  painter_->ShowBoardModel(0);
  painter_->Assets().LoadModeLightmaps(0);
  ASSERT_GT(painter_->LightmapCount(), 1);
  platform::gpu::Device& device = services_->Device();
  Graphics::Renderer& renderer = services_->Renderer();
  device.SetDrawToWindow(true);
  FrameClock::Instance().SetDelta(0.0f);
  // The same states in turn: at rest in the layers, then lightmaps changing.
  auto frames = [&](bool layers) {
    renderer.SetStaticLayers(layers);
    std::vector<std::vector<uint8_t>> seen;
    auto frame = [&] {
      painter_->Draw();
      seen.push_back(services_->ReadFrame());
      device.Present();
    };
    painter_->SetLightmap(-1);
    for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinLayer + 1; ++i) frame();
    for (const int32_t lightmap : {1, -1, 1, -1}) {
      painter_->SetLightmap(lightmap);
      for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinPassingLayer; ++i) frame();
    }
    return seen;
  };
  for (const float scale : {0.7f, 0.5f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    device.SetSceneScale(scale);
    const std::vector<std::vector<uint8_t>> layered = frames(true);
    const std::vector<std::vector<uint8_t>> whole = frames(false);
    ASSERT_EQ(layered.size(), whole.size());
    for (size_t i = 0; i < layered.size(); ++i) {
      EXPECT_TRUE(layered[i] == whole[i]) << "frame " << i;
    }
  }
  renderer.SetStaticLayers(true);
  device.SetDrawToWindow(false);
  device.SetSceneScale(1.0f);
}

TEST_F(PainterGl, AChangeOfSceneScaleKeepsTheLayerAgainInItsFirstFrame) {
  JewelGameWindow window(context_);
  ASSERT_NO_FATAL_FAILURE(StartModeOneGame(window));
  platform::gpu::Device& device = services_->Device();
  Graphics::Renderer& renderer = services_->Renderer();
  ASSERT_TRUE(renderer.StaticLayers());
  device.SetDrawToWindow(true);
  FrameClock::Instance().SetDelta(0.0f);
  struct Frame {
    size_t put_back;
    bool rebuilt;
    size_t differing;  // bytes unlike a full draw of the same state
  };
  auto frame = [&] {
    renderer.SetStaticLayers(true);
    painter_->Draw();
    const std::vector<uint8_t> layered = services_->ReadFrame();
    const Frame seen{renderer.LayerModels(), renderer.LayerRebuilt(), 0};
    renderer.SetStaticLayers(false);
    painter_->Draw();
    const std::vector<uint8_t> full = services_->ReadFrame();
    renderer.SetStaticLayers(true);
    device.Present();
    size_t differing = layered.size() == full.size() ? 0 : layered.size() + full.size();
    for (size_t i = 0; i < std::min(layered.size(), full.size()); ++i) {
      differing += layered[i] != full[i] ? 1 : 0;
    }
    return Frame{seen.put_back, seen.rebuilt, differing};
  };
  for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinLayer + 1; ++i) frame();
  const size_t at_rest = frame().put_back;
  EXPECT_EQ(at_rest, 3u + 64u) << "background, board, logo and the 64 jewels";
  for (const float scale : {0.85f, 0.7f, 1.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    device.SetSceneScale(scale);
    const Frame first = frame();
    const Frame second = frame();
    EXPECT_EQ(first.put_back, at_rest);
    EXPECT_TRUE(first.rebuilt) << "kept again at the new size";
    EXPECT_EQ(first.differing, 0u);
    EXPECT_EQ(second.put_back, at_rest);
    EXPECT_FALSE(second.rebuilt) << "put back";
    EXPECT_EQ(second.differing, 0u);
  }
  device.SetDrawToWindow(false);
  device.SetSceneScale(1.0f);
  window.EndGame();
}

TEST_F(PainterGl, EveryModesBoardShowsFromTheGameCamera) {
  Build();
  EnterMenuScene();
  painter_->SelectBackground("game");
  FrameClock::Instance().SetDelta(1.0f / 60.0f);
  const int32_t modes = static_cast<int32_t>(services_->Definitions().modes.size());
  for (int32_t mode = 0; mode < modes; ++mode) {
    SCOPED_TRACE(mode);
    SelectedMode() = mode;
    painter_->ShowBoardModel(mode);
    painter_->Assets().LoadModeLightmaps(mode);
    painter_->SetLightmap(-1);
    painter_->Draw();
    std::vector<uint8_t> frame = services_->ReadFrame();
    ASSERT_EQ(frame.size(), size_t{kWidth} * kHeight * 4);
    SaveWhenAsked(frame, ("painter-game-" + std::to_string(mode) + ".png").c_str());
    Math::Vec3 centre;
    ASSERT_TRUE(painter_->GetCamera()->Project(painter_->BoardNode()->world_position, centre));
    const int x = static_cast<int>(centre.x);
    const int y = static_cast<int>(centre.y);
    ASSERT_TRUE(x > 100 && x < static_cast<int>(kWidth) - 100 && y > 100 &&
                y < static_cast<int>(kHeight) - 100);
    EXPECT_GT(LitPixels(frame, {x - 100, y - 100, x + 100, y + 100}), 200 * 200 * 3 / 4);
  }
}

// Each mode's badge stands whole in the game scene where a 5:4 display shows it (the middle 960
// of the 1024 UI units; the game scene and the UI widen alike on wider displays) and clear of the
// in-game screen's panels and buttons. The sound panel is left out: it suspends the game, which
// hides the badge.
TEST_F(PainterGl, EachModesBadgeStandsWholeWhereNoPanelOfTheGameCoversIt) {
  // Where a node is drawn: the pixels that change when it is hidden.
  auto drawn = [&](sg::Node& node) {
    painter_->Draw();
    const std::vector<uint8_t> with = services_->ReadFrame();
    node.enabled = false;
    painter_->Draw();
    const std::vector<uint8_t> without = services_->ReadFrame();
    node.enabled = true;
    return ChangedBox(with, without);
  };
  Build();
  EnterMenuScene();
  painter_->SelectBackground("game");
  painter_->ShowBoardModel(0);
  FrameClock::Instance().SetDelta(0.0f);
  UI::UIWindowView hud;
  hud.LoadLayout((*Services::ResourcePathsSlot.Get())[ResourceFolder::Ui] + "ingamewindow.xml");
  ASSERT_FALSE(hud.elements.empty());
  // This display is 1024 x 768: UI units are pixels.
  static_assert(kWidth == 1024 && kHeight == 768);
  const Box board = drawn(*painter_->BoardNode());
  ASSERT_GT(board.pixels, 300 * 300);
  const int32_t modes = static_cast<int32_t>(services_->Definitions().modes.size());
  for (int32_t mode = 0; mode < modes; ++mode) {
    SCOPED_TRACE(mode);
    SelectedMode() = mode;
    painter_->ShowModePreviewModel();
    ASSERT_TRUE(painter_->PreviewNode());
    const Box badge = drawn(*painter_->PreviewNode());
    ASSERT_GT(badge.pixels, 60 * 60) << "the badge is drawn";
    EXPECT_GT(badge.left, 32) << "a 5:4 display shows it whole";
    EXPECT_LT(badge.right, 992);
    EXPECT_GT(badge.top, 0);
    EXPECT_LT(badge.bottom, static_cast<int>(kHeight) - 1);
    EXPECT_TRUE(badge.Apart(static_cast<float>(board.left), static_cast<float>(board.top),
                            static_cast<float>(board.right), static_cast<float>(board.bottom)))
        << "off the board";
    for (const auto& element : hud.elements) {
      if (dynamic_cast<const UI::UIObject3D*>(element.get()) != nullptr ||
          element->name.rfind("SOUNDPOPUP_", 0) == 0)
        continue;
      const float x0 =
          element->centered ? element->layoutPos.x - element->size.x / 2.0f : element->pos.x;
      const float y0 =
          element->centered ? element->layoutPos.y - element->size.y / 2.0f : element->pos.y;
      EXPECT_TRUE(badge.Apart(x0, y0, x0 + element->size.x, y0 + element->size.y))
          << element->name << " covers the badge at " << badge.left << ".." << badge.right << ", "
          << badge.top << ".." << badge.bottom;
    }
  }
  SelectedMode() = 0;
}

// The renderer keeps the last scene it drew for the particle drawing's camera; a painter that goes
// leaves no scene behind for the next one's first frame to read.
TEST_F(PainterGl, AGonePainterLeavesTheRendererNoScene) {
  Build();
  EnterMenuScene();
  painter_->Draw();
  ASSERT_EQ(Services::GetRenderer()->LastScene(), painter_->GetScene().get());
  menu_scene_.reset();
  painter_.reset();
  EXPECT_EQ(Services::GetRenderer()->LastScene(), nullptr);
}

// Storage model nodes are made in one after another, so that each takes the address of the one
// before it, as a new scene's nodes may take those of a scene that went.
class NodeSlot {
 public:
  NodeSlot() = default;
  NodeSlot(const NodeSlot&) = delete;
  NodeSlot& operator=(const NodeSlot&) = delete;
  // The slot's last node must be gone.
  std::shared_ptr<sg::ModelNode> Make(std::shared_ptr<sg::ModelInterface> model) {
    return {new (bytes_) sg::ModelNode(std::move(model)),
            [](sg::ModelNode* node) { node->~ModelNode(); }};
  }

 private:
  alignas(sg::ModelNode) unsigned char bytes_[sizeof(sg::ModelNode)];
};

// A scene of a background and a lightmapped board goes, and a new one takes its nodes'
// addresses with a board of its own (a new game, a benchmark's second run). The new board is
// the renderer's to learn afresh: under another lightmap it is shaded in the frame its look
// changes only, the frames after come back from the kept layers, each the very frame of a full
// draw.
TEST_F(PainterGl, ANewBoardAtAGoneBoardsAddressStaysInTheKeptLayersThroughLightmapChanges) {
  Content::ContentLoader<Graphics::Model>* models = Services::ModelLoaderSlot.Get();
  ASSERT_NE(models, nullptr);
  const std::shared_ptr<Graphics::Model> back = models->Load("board_gravity.pod");
  const std::shared_ptr<Graphics::Model> first_board = models->Load("board_rorodoz.pod");
  const std::shared_ptr<Graphics::Model> board = models->Load("board_zizidi.pod");
  const std::shared_ptr<Graphics::Model> jewel = models->Load("gem_red.pod");
  ASSERT_TRUE(back && first_board && board && jewel);
  ASSERT_TRUE(board->Lightmapped());
  Graphics::Renderer& renderer = services_->Renderer();
  const std::shared_ptr<Graphics::Texture2D> lightmaps[2] = {
      test_support::SolidTexture(&renderer, 4, {255, 255, 255, 255}),
      test_support::SolidTexture(&renderer, 4, {40, 160, 255, 255})};
  ASSERT_TRUE(lightmaps[0] && lightmaps[1]);
  board->SetLightMapTexture(lightmaps[0]);
  auto camera = std::make_shared<sg::Camera>();
  camera->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  camera->LookAt({0.0f, 14.0f, 0.5f}, {0.0f, 0.0f, 0.0f});
  camera->SetPerspective(45.0f, 4.0f / 3.0f);
  NodeSlot back_slot, board_slot, jewel_slot;
  struct Shown {
    ~Shown() { Services::GetRenderer()->ForgetScene(&scene); }
    sg::Scene scene;
    std::shared_ptr<sg::ModelNode> back, board, jewel;
  };
  const auto show = [&](const std::shared_ptr<Graphics::Model>& board_model) {
    auto shown = std::make_unique<Shown>();
    shown->scene.root = std::make_shared<sg::Group>();
    shown->scene.SetCamera(camera);
    shown->back = back_slot.Make(back);
    shown->back->local = Math::Scaling(3.0f, 1.0f, 3.0f) * Math::Translation(0.0f, -1.0f, 0.0f);
    shown->board = board_slot.Make(board_model);
    shown->jewel = jewel_slot.Make(jewel);
    shown->jewel->local = Math::Translation(0.0f, 1.0f, 0.0f);
    shown->jewel->material = std::make_shared<sg::Material>();
    shown->jewel->material->flags = sg::Material::kAlphaBlend | sg::Material::kDepthTest;
    shown->jewel->material->source_blend = 5;       // the source's alpha
    shown->jewel->material->destination_blend = 6;  // one minus it
    for (const auto& node : {shown->back, shown->board, shown->jewel}) {
      node->cull_tested = false;
      shown->scene.root->AddChild(node);
    }
    return shown;
  };
  const auto frame = [&](Shown& shown) {
    return DrawLayeredAgainstFull([&] {
      shown.scene.Update(FrameClock::Instance().Delta());
      shown.scene.Cull();
      services_->Device().SetRenderState(platform::gpu::RenderState::kCullMode,
                                         platform::gpu::kCullNone);
      renderer.RenderScene(&shown.scene);
    });
  };
  std::unique_ptr<Shown> shown = show(first_board);
  for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinLayer; ++i) {
    EXPECT_EQ(frame(*shown).differing, 0u) << "first scene, frame " << i;
  }
  const sg::ModelNode* gone_board = shown->board.get();
  shown.reset();
  shown = show(board);
  ASSERT_EQ(shown->board.get(), gone_board);
  for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinLayer; ++i) {
    EXPECT_EQ(frame(*shown).differing, 0u) << "second scene, frame " << i;
  }
  const LayeredFrame at_rest = frame(*shown);
  ASSERT_EQ(at_rest.put_back, 3u) << "background, board and jewel";
  const std::vector<uint8_t> at_rest_frame = services_->ReadFrame();
  int board_pixels = 0;  // where the two lightmaps light the board unlike each other
  for (int change = 0; change < 4; ++change) {
    SCOPED_TRACE(testing::Message() << "lightmap change " << change);
    board->SetLightMapTexture(lightmaps[(change + 1) % 2]);
    for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinLayer; ++i) {
      const LayeredFrame drawn = frame(*shown);
      EXPECT_EQ(drawn.differing, 0u) << "frame " << i;
      EXPECT_EQ(drawn.put_back, at_rest.put_back) << "frame " << i;
      if (change == 0 && i == 0) {
        board_pixels = ChangedBox(at_rest_frame, services_->ReadFrame()).pixels;
        ASSERT_GT(board_pixels, static_cast<int>(kWidth * kHeight / 8)) << "the board shows";
      }
      // Only the frame the look changes in shades the board.
      if (i > 0 && drawn.counts.driver_statistics) {
        EXPECT_LT(drawn.counts.fragments, static_cast<uint64_t>(board_pixels / 2)) << "frame " << i;
      }
    }
  }
}

// A board whose lightmaps take turns (more of them than the layers keep whole) comes back under
// each from the second round on without being shaded again, its area turned to the look kept the
// first time. A kept look comes back only over the base it was kept over: once the background
// under the board takes another lightmap, the board's next look is shaded again, and every frame
// is the very frame of a full draw.
TEST_F(PainterGl, TheBoardsKeptLooksComeBackOnlyOverTheBaseTheyWereKeptOver) {
  Content::ContentLoader<Graphics::Model>* models = Services::ModelLoaderSlot.Get();
  ASSERT_NE(models, nullptr);
  const std::shared_ptr<Graphics::Model> back = models->Load("board_rorodoz.pod");
  const std::shared_ptr<Graphics::Model> board = models->Load("board_zizidi.pod");
  const std::shared_ptr<Graphics::Model> jewel = models->Load("gem_red.pod");
  ASSERT_TRUE(back && board && jewel);
  ASSERT_TRUE(back->Lightmapped() && board->Lightmapped());
  Graphics::Renderer& renderer = services_->Renderer();
  std::vector<std::shared_ptr<Graphics::Texture2D>> lightmaps;
  for (const std::array<uint8_t, 4> bgra : {std::array<uint8_t, 4>{255, 255, 255, 255},
                                            {40, 160, 255, 255},
                                            {255, 60, 20, 255},
                                            {20, 220, 60, 255}}) {
    lightmaps.push_back(test_support::SolidTexture(&renderer, 4, bgra));
    ASSERT_TRUE(lightmaps.back());
  }
  back->SetLightMapTexture(lightmaps[0]);
  board->SetLightMapTexture(lightmaps[0]);
  auto camera = std::make_shared<sg::Camera>();
  camera->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  camera->LookAt({0.0f, 30.0f, 0.5f}, {0.0f, 0.0f, 0.0f});
  camera->SetPerspective(45.0f, 4.0f / 3.0f);
  sg::Scene scene;
  scene.root = std::make_shared<sg::Group>();
  scene.SetCamera(camera);
  const auto back_node = std::make_shared<sg::ModelNode>(back);
  back_node->local = Math::Scaling(3.0f, 1.0f, 3.0f) * Math::Translation(0.0f, -1.0f, 0.0f);
  const auto board_node = std::make_shared<sg::ModelNode>(board);
  const auto jewel_node = std::make_shared<sg::ModelNode>(jewel);
  jewel_node->local = Math::Translation(0.0f, 1.0f, 0.0f);
  jewel_node->material = std::make_shared<sg::Material>();
  jewel_node->material->flags = sg::Material::kAlphaBlend | sg::Material::kDepthTest;
  jewel_node->material->source_blend = 5;       // the source's alpha
  jewel_node->material->destination_blend = 6;  // one minus it
  for (const auto& node : {back_node, board_node, jewel_node}) {
    node->cull_tested = false;
    scene.root->AddChild(node);
  }
  struct Forget {
    ~Forget() { Services::GetRenderer()->ForgetScene(scene); }
    sg::Scene* scene;
  } forget{&scene};
  const auto frame = [&] {
    return DrawLayeredAgainstFull([&] {
      scene.Update(FrameClock::Instance().Delta());
      scene.Cull();
      services_->Device().SetRenderState(platform::gpu::RenderState::kCullMode,
                                         platform::gpu::kCullNone);
      renderer.RenderScene(&scene);
    });
  };
  for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinLayer; ++i) {
    EXPECT_EQ(frame().differing, 0u) << "settling frame " << i;
  }
  const LayeredFrame settled = frame();
  const std::vector<uint8_t> at_rest = services_->ReadFrame();
  std::vector<uint8_t> first_change;
  // The board's lightmaps in turn, each shown long enough to stay in the layers; the fragments
  // of each change's frame.
  const auto round = [&](const char* what) {
    std::vector<uint64_t> fragments;
    for (size_t lightmap = 1; lightmap <= lightmaps.size(); ++lightmap) {
      board->SetLightMapTexture(lightmaps[lightmap % lightmaps.size()]);
      for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinPassingLayer; ++i) {
        const LayeredFrame drawn = frame();
        EXPECT_EQ(drawn.differing, 0u) << what << ", lightmap " << lightmap << ", frame " << i;
        if (i != 0) continue;
        fragments.push_back(drawn.counts.fragments);
        if (first_change.empty()) first_change = services_->ReadFrame();
      }
    }
    return fragments;
  };
  const std::vector<uint64_t> first = round("first round");
  const std::vector<uint64_t> second = round("second round");
  back->SetLightMapTexture(lightmaps[1]);
  for (uint32_t i = 0; i <= Graphics::LayerCache::kFramesToJoinPassingLayer; ++i) {
    EXPECT_EQ(frame().differing, 0u) << "the background under another lightmap, frame " << i;
  }
  const std::vector<uint64_t> over_another = round("over another background");
  const std::vector<uint64_t> again = round("over another background again");
  // The camera moves: the looks of the base it leaves are let go at once.
  const size_t with_looks = frame().kept_bytes;
  camera->LookAt({0.0f, 31.0f, 0.5f}, {0.0f, 0.0f, 0.0f});
  EXPECT_LT(frame().kept_bytes, with_looks);
  if (!settled.counts.driver_statistics) GTEST_SKIP() << "the driver counts no fragments";
  const int board_pixels = ChangedBox(at_rest, first_change).pixels;
  ASSERT_GT(board_pixels, static_cast<int>(kWidth * kHeight / 16)) << "the board shows";
  const auto shaded = [&](uint64_t fragments) {
    return fragments >= static_cast<uint64_t>(board_pixels / 2);
  };
  EXPECT_TRUE(shaded(first.front())) << "a look never kept is drawn";
  EXPECT_TRUE(std::none_of(second.begin(), second.end(), shaded)) << "the looks kept come back";
  EXPECT_TRUE(shaded(over_another.front())) << "no look kept over the other background";
  EXPECT_TRUE(std::none_of(again.begin(), again.end(), shaded))
      << "the looks kept over this background come back";
}

// In a game whose jewels keep arriving, the models that stay still (background, board, logo) are
// put back while the arriving ones move before them in the draw order, and every frame is the
// very frame of a full draw.
TEST_F(PainterGl, StillModelsArePutBackWhileArrivingJewelsMove) {
  JewelGameWindow window(context_);
  ASSERT_NO_FATAL_FAILURE(StartGame(window, 2, state_names::kM3Wait));
  Graphics::Renderer& renderer = services_->Renderer();
  ASSERT_TRUE(renderer.StaticLayers());
  size_t fewest_put_back = SIZE_MAX;
  for (uint32_t frame = 0; frame < 4 * Graphics::LayerCache::kFramesToJoinLayer; ++frame) {
    SCOPED_TRACE(frame);
    window.Update();
    const LayeredFrame drawn = DrawLayeredAgainstFull();
    if (frame >= 2 * Graphics::LayerCache::kFramesToJoinLayer) {
      fewest_put_back = std::min(fewest_put_back, drawn.put_back);
    }
    EXPECT_EQ(drawn.differing, 0u);
  }
  renderer.SetStaticLayers(true);
  EXPECT_GE(fewest_put_back, 3u) << "background, board and logo";
  window.EndGame();
}

TEST_F(PainterGl, AModeOneGameDrawsItsSixtyFourJewelsWhereTheCameraPutsTheCells) {
  JewelGameWindow window(context_);
  ASSERT_NO_FATAL_FAILURE(StartModeOneGame(window));
  JewelBoard& board = window.game->Board();
  ASSERT_EQ(board.Rules().CountJewels(), 64);
  painter_->Draw();
  const std::vector<uint8_t> with_jewels = services_->ReadFrame();
  SaveWhenAsked(with_jewels, "painter-game-jewels.png");
  // The same view with the jewels hidden, as a pause hides them.
  window.game->TogglePause();
  painter_->Draw();
  const std::vector<uint8_t> without = services_->ReadFrame();
  window.game->TogglePause();
  ASSERT_EQ(with_jewels.size(), without.size());

  auto changed = [&](int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, static_cast<int>(kHeight)); ++y) {
      for (int x = std::max(left, 0); x < std::min(right, static_cast<int>(kWidth)); ++x) {
        const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference += std::abs(with_jewels[at + c] - without[at + c]);
        if (difference > 30) ++count;
      }
    }
    return count;
  };
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      Math::Vec3 screen;
      ASSERT_TRUE(painter_->GetCamera()->Project(
          {static_cast<float>(column), 0.0f, static_cast<float>(row)}, screen));
      const int x = static_cast<int>(screen.x);
      const int y = static_cast<int>(screen.y);
      // A jewel covers the middle of its cell; a white one on a white square still shows its
      // facets.
      EXPECT_GT(changed(x - 12, y - 12, x + 13, y + 13), 25 * 25 / 10) << row << "," << column;
    }
  }
  // Away from the board nothing changes.
  EXPECT_EQ(changed(0, 0, 60, 60), 0);
  window.EndGame();
}

// The side boards stand beside the 8 x 8 board, in their frames of the in-game screen where a
// 5:4 display shows them, and a pause leaves them drawn.
TEST_F(PainterGl, TheSideBoardsAreDrawnBesideTheBoardAndStayThroughAPause) {
  UI::UIWindowView hud;
  hud.LoadLayout((*Services::ResourcePathsSlot.Get())[ResourceFolder::Ui] + "ingamewindow.xml");
  Build();
  EnterMenuScene();
  FrameClock::Instance().SetDelta(1.0f / 60.0f);
  for (const int32_t mode : {kModeZuzide, kModePathfinder, kModeGravitySwitch}) {
    SCOPED_TRACE(mode);
    SelectedMode() = mode;
    painter_->ShowBoardModel(mode);
    JewelGameWindow window(context_);
    window.SetPainter(painter_.get());
    window.StartGame(mode, 0);
    JewelGame& game = *window.game;
    const SideBoardView& sides = window.View()->SideBoards();
    window.Update();
    // The jewels each side board shows.
    std::vector<const JewelView*> shown;
    if (MiniBoard* mini = game.GetMiniBoard()) {
      mini->pattern_timer = 0.0f;
      mini->NewPattern();
      for (int32_t row = 0; row < MiniBoard::kSize; ++row) {
        for (int32_t column = 0; column < MiniBoard::kSize; ++column) {
          if (const JewelView* jewel = sides.MiniJewel(row, column)) shown.push_back(jewel);
        }
      }
    }
    if (IncomingBoard* queue = game.GetIncomingBoard()) {
      while (!queue->AddGroup(3, 0)) {
      }
      for (int32_t position = 0; position < IncomingBoard::kPositions; ++position) {
        for (int32_t member = 0; member < 3; ++member) {
          ASSERT_NE(sides.IncomingJewel(member, position), nullptr);
          shown.push_back(sides.IncomingJewel(member, position));
        }
      }
    }
    if (CounterBoard* counter = game.GetCounterBoard()) {
      game.Board().FillEmpty();
      ASSERT_TRUE(counter->Rebuild());
      for (int32_t slot = 0; slot < CounterBoard::kSlots; ++slot) {
        if (const JewelView* jewel = sides.CounterJewel(slot)) shown.push_back(jewel);
      }
    }
    ASSERT_FALSE(shown.empty());
    game.TogglePause();
    painter_->Draw();
    const std::vector<uint8_t> with = services_->ReadFrame();
    SaveWhenAsked(with, ("painter-side-boards-" + std::to_string(mode) + ".png").c_str());
    for (const JewelView* jewel : shown) jewel->GetModelNode()->enabled = false;
    painter_->Draw();
    const std::vector<uint8_t> without = services_->ReadFrame();
    ASSERT_EQ(with.size(), without.size());
    for (const JewelView* jewel : shown) {
      Math::Vec3 screen;
      ASSERT_TRUE(painter_->GetCamera()->Project(jewel->Position(), screen));
      const int x = static_cast<int>(screen.x);
      const int y = static_cast<int>(screen.y);
      ASSERT_TRUE(x >= 8 && x < static_cast<int>(kWidth) - 8 && y >= 8 &&
                  y < static_cast<int>(kHeight) - 8)
          << x << "," << y;
      int changed = 0;
      for (int py = y - 6; py <= y + 6; ++py) {
        for (int px = x - 6; px <= x + 6; ++px) {
          const size_t at = (static_cast<size_t>(py) * kWidth + static_cast<size_t>(px)) * 4;
          int difference = 0;
          for (int c = 0; c < 3; ++c) difference += std::abs(with[at + c] - without[at + c]);
          if (difference > 30) ++changed;
        }
      }
      EXPECT_GT(changed, 13 * 13 / 10) << "a side-board jewel shows at " << x << "," << y;
      // Off the 8 x 8 board.
      EXPECT_TRUE(jewel->Position().x < -0.5f || jewel->Position().x > 7.5f ||
                  jewel->Position().z < -0.5f || jewel->Position().z > 7.5f);
    }
    // Every changed pixel lies where a 5:4 display shows it (this display's UI units are its
    // pixels), and a board that has a frame on the in-game screen lies inside it.
    const UI::UIElement* frame = nullptr;
    for (const auto& element : hud.elements) {
      const ModeDefinition& record = services_->Definitions().modes[static_cast<size_t>(mode)];
      if ((element->name == "Grid3x3" && record.show_grid_3x3 != 0) ||
          (element->name == "Grid2x3" && record.show_grid_2x3 != 0))
        frame = element.get();
    }
    EXPECT_EQ(frame != nullptr, mode != kModeGravitySwitch);
    const Box board = ChangedBox(with, without);
    EXPECT_TRUE(board.Inside(32.0f, 0.0f, 992.0f, static_cast<float>(kHeight)))
        << board.left << ".." << board.right << " is cut on a 5:4 display";
    if (frame != nullptr) {
      EXPECT_TRUE(board.Inside(frame->pos.x, frame->pos.y, frame->pos.x + frame->size.x,
                               frame->pos.y + frame->size.y))
          << board.left << ".." << board.right << ", " << board.top << ".." << board.bottom
          << " outside " << frame->name;
    }
    window.EndGame();
  }
}

TEST_F(PainterGl, AScoreLabelIsWrittenOverItsCellWhileTheSignsAreNotDrawn) {
  JewelGameWindow window(context_);
  ASSERT_NO_FATAL_FAILURE(StartModeOneGame(window));
  painter_->Draw();
  window.Draw();
  const std::vector<uint8_t> plain = services_->ReadFrame();
  ShowPointsLabel(window.game->Board(), 1500, {3.0f, 0.0f, 5.0f});
  painter_->Draw();
  window.Draw();
  const std::vector<uint8_t> labelled = services_->ReadFrame();
  SaveWhenAsked(labelled, "painter-game-label.png");
  ASSERT_EQ(plain.size(), labelled.size());

  float x = 0.0f, y = 0.0f;
  ASSERT_TRUE(LabelScreenPosition(*painter_, context_.definitions,
                                  *window.View()->Effects().Labels().Labels().back(),
                                  *painter_->GetCamera(), x, y));
  int near = 0, far = 0;
  for (int row = 0; row < static_cast<int>(kHeight); ++row) {
    for (int column = 0; column < static_cast<int>(kWidth); ++column) {
      const size_t at = (static_cast<size_t>(row) * kWidth + static_cast<size_t>(column)) * 4;
      int difference = 0;
      for (int c = 0; c < 3; ++c) difference += std::abs(labelled[at + c] - plain[at + c]);
      if (difference <= 60) continue;
      const bool close = std::abs(static_cast<float>(column) - x) < 80.0f &&
                         std::abs(static_cast<float>(row) - y) < 40.0f;
      (close ? near : far) += 1;
    }
  }
  // The four digits show around the label's point and nowhere else.
  EXPECT_GT(near, 200);
  EXPECT_EQ(far, 0);
  window.EndGame();
}

}  // namespace
}  // namespace VeltraQuorn
