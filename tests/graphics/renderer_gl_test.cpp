// The renderer on a real GL device: images, rectangles and text of the 2D layer read back from
// the back buffer, flat and on a plane in 3D; the scene pass with multisampling on exactly while
// the models draw; the device objects around a lost and a reset device; the display changes'
// command sequence.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/game_interface.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "gl_fixture.h"
#include "graphics/draw2d.h"
#include "graphics/draw2d_gl.h"
#include "graphics/graphics_device.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "platform/gpu.h"
#include "platform/gpu/kept_layers.h"
#include "platform/gpu_resources.h"
#include "platform/window.h"
#include "renderer_gl_fixture.h"
#include "scene/scene.h"
#include "support/gpu_test_access.h"

namespace {

using Graphics::Color;
using graphics_testing::InternalFormat;
using platform::gpu::RenderState;
using renderer_testing::kHeight;
using renderer_testing::kWidth;
using renderer_testing::RendererGl;

// A camera looking straight down at the plane at height 0 that exactly fills its view: UI
// (0, 0) at the screen's top left, (1024, 768) at its bottom right.
struct PlaneView {
  std::shared_ptr<sg::Camera> camera = std::make_shared<sg::Camera>();
  Math::Vec3 top_left;
  Math::Vec3 bottom_right;

  PlaneView() {
    camera->LookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    camera->SetPerspective(90.0f, 4.0f / 3.0f);
    const float half_height = 10.0f * std::tan(90.0f * sg::Camera::kDegreesToRadians / 2.0f);
    const float half_width = half_height * 4.0f / 3.0f;
    top_left = {half_width, 0.0f, half_height};
    bottom_right = {-half_width, 0.0f, -half_height};
  }
};

// Draws the same page flat and on the plane: the results must agree.
class Page2D : public RendererGl, public ::testing::WithParamInterface<bool> {};

TEST_P(Page2D, ImageRectangleAndTextLandWhereTheReferenceScreenPutsThem) {
  const bool on_plane = GetParam();
  auto font = PackFont("quorn_40.fnt");
  ASSERT_TRUE(font);
  ASSERT_TRUE(font->PageTexture());
  auto green = Solid(8, {0, 255, 0, 255});
  ASSERT_TRUE(green);
  PlaneView view;

  Clear(0xFF000000u);
  if (on_plane) {
    Graphics::Begin2DOnPlane(view.top_left, view.bottom_right, 0.0f, view.camera);
  } else {
    Graphics::Begin2D(1024, 768);
  }
  // Half scale on the 512 x 384 back buffer.
  Graphics::FillRect2D(Color{255, 0, 0, 255}, 100, 100, 200, 100);     // pixels 50..150, 50..100
  Graphics::DrawImage2DSized(Color{}, green, {600, 100}, {200, 200});  // 300..400, 50..150
  Graphics::DrawText2D(u"HHHH", font, 100, 500, Color{});              // from 50, 250
  Graphics::End2D();

  EXPECT_TRUE(Near(Pixel(100, 75), {255, 0, 0})) << "inside the rectangle";
  EXPECT_TRUE(Near(Pixel(53, 53), {255, 0, 0})) << "near its top-left corner";
  EXPECT_TRUE(Near(Pixel(46, 75), {0, 0, 0})) << "left of it";
  EXPECT_TRUE(Near(Pixel(100, 104), {0, 0, 0})) << "below it";
  // The image is tinted with 255/256.
  EXPECT_TRUE(Near(Pixel(350, 100), {0, 254, 0})) << "inside the image";
  EXPECT_TRUE(Near(Pixel(396, 146), {0, 254, 0})) << "near its bottom-right corner";
  EXPECT_TRUE(Near(Pixel(404, 100), {0, 0, 0})) << "right of it";
  // White strokes of the text below (50, 250), nothing elsewhere bright.
  EXPECT_GT(BrightPixels(45, 245, 250, 300), 60) << "the text";
  EXPECT_EQ(BrightPixels(0, 160, 45, kHeight), 0) << "nothing left of the text";
  EXPECT_EQ(BrightPixels(0, 310, kWidth, kHeight), 0) << "nothing below it";
}

INSTANTIATE_TEST_SUITE_P(FlatAndOnPlane, Page2D, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OnPlane" : "Flat"; });

// A reduced scene that starts from the layer the frame before kept is stretched again only where
// its draws changed it, so a draw on a plane (the menu's camera preview) names the pixels it
// reaches: a clear that claims to change nothing shows through only around the plane's draws.
TEST_F(RendererGl, DrawsOnAPlaneNameThePixelsTheyChangeInAReducedScene) {
  auto font = PackFont("quorn_40.fnt");
  ASSERT_TRUE(font);
  auto green = Solid(8, {0, 255, 0, 255});
  ASSERT_TRUE(green);
  PlaneView view;
  sg::Scene scene;
  scene.root = std::make_shared<sg::Group>();
  scene.clear_color = {0, 0, 0, 255};
  scene.SetCamera(view.camera);
  // One particle quad on the plane, over pixels 410..461, 38..77 of the 512 x 384 back buffer.
  struct Vertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
  };
  const auto on_plane = [&](float across, float down) {
    return Vertex{view.top_left.x + (view.bottom_right.x - view.top_left.x) * across,
                  0.0f,
                  view.top_left.z + (view.bottom_right.z - view.top_left.z) * down,
                  1.0f,
                  0xFFFFFFFFu,
                  0.0f,
                  0.0f};
  };
  const std::array<Vertex, 4> quad{on_plane(0.8f, 0.1f), on_plane(0.9f, 0.1f), on_plane(0.8f, 0.2f),
                                   on_plane(0.9f, 0.2f)};
  static_assert(sizeof(Vertex) == Graphics::kParticleVertexStride);
  device_->SetSceneScale(0.5f);
  ASSERT_TRUE(device_->BeginScaledScene());
  renderer_->RenderScene(&scene);
  ASSERT_EQ(renderer_->LastScene(), &scene);
  ASSERT_TRUE(device_->Layers().Store(7));
  device_->EndScaledScene();
  device_->Present();

  ASSERT_TRUE(device_->BeginScaledScene());
  ASSERT_TRUE(device_->Layers().Restore(7));
  device_->BeginChangedArea({});
  Clear(0xFF0000FFu);
  device_->EndChangedArea();
  Graphics::Begin2DOnPlane(view.top_left, view.bottom_right, 0.0f, view.camera);
  Graphics::FillRect2D(Color{255, 0, 0, 255}, 100, 100, 200, 100);     // pixels 50..150, 50..100
  Graphics::DrawImage2DSized(Color{}, green, {600, 100}, {200, 200});  // 300..400, 50..150
  Graphics::DrawText2D(u"HHHH", font, 100, 500, Color{});              // from 50, 250
  Graphics::End2DOnPlane();
  EXPECT_EQ(Graphics::DrawParticleQuadBatch(quad.data(), nullptr, 1, true), 1u);
  device_->EndScaledScene();

  EXPECT_TRUE(Near(Pixel(100, 75), {255, 0, 0})) << "inside the rectangle";
  EXPECT_TRUE(Near(Pixel(350, 100), {0, 254, 0})) << "inside the image";
  EXPECT_GT(BrightPixels(45, 245, 250, 300), 60) << "the text";
  EXPECT_TRUE(Near(Pixel(435, 57), {0, 0, 255})) << "where the particle is";
  for (const auto& [x, y] : {std::pair{490, 340}, std::pair{30, 200}, std::pair{200, 340}}) {
    EXPECT_TRUE(Near(Pixel(x, y), {0, 0, 0})) << "the kept stretch at " << x << ", " << y;
  }
  device_->Present();
  device_->SetSceneScale(1.0f);
}

// Font pages hold grey and alpha (the outlined font) or alpha under white (the plain one): held in
// fewer channels, their text must come out the same to the byte, shrunk (mip levels), at its own
// size and enlarged, in colour and over a background.
TEST_F(RendererGl, GreyFontPagesHeldInFewerChannelsDrawTheSameText) {
  struct Case {
    const char* font;
    GLint compact_format;
  };
  const Case kCases[] = {{"quorn_40.fnt", GL_RG8}, {"arial_15.fnt", GL_R8}};
  const float kScreens[] = {1024.0f, 700.0f, static_cast<float>(kWidth), 300.0f};
  for (const Case& c : kCases) {
    std::vector<uint8_t> frames[2];
    for (bool compact : {false, true}) {
      platform::gpu::TextureTestAccess::SetGreyCompact(compact);
      auto font = PackFont(c.font);
      ASSERT_TRUE(font && font->PageTexture()) << c.font;
      EXPECT_EQ(InternalFormat(*font->PageTexture()->GetD3DTexture()),
                compact ? c.compact_format : GL_RGBA8)
          << c.font;
      Clear(0xFF203040u);
      for (float screen : kScreens) {
        Graphics::Begin2D(screen, screen * 0.75f);
        Graphics::FillRect2D(Color{90, 160, 30, 255}, 0, 40, 200, 30);
        Graphics::DrawText2D(u"Agy Wq", font, 3.5f, 10.25f + screen / 20.0f, Color{});
        Graphics::DrawText2D(u"Mode 3", font, 120.0f, 30.0f + screen / 20.0f,
                             Color{255, 200, 80, 160});
        Graphics::End2D();
      }
      frames[compact ? 1 : 0] = Frame();
    }
    EXPECT_GT(BrightPixels(0, 0, kWidth, kHeight), 100) << c.font << ": no text drawn";
    EXPECT_TRUE(frames[0] == frames[1]) << c.font;
  }
  platform::gpu::TextureTestAccess::SetGreyCompact(true);
}

// A picture held from its second mip level (half size, the rest of the chain below it) must draw
// to the byte as the whole texture does wherever it is drawn at most half its texture's size,
// flat and on a plane, tinted and not, a power-of-two picture and one stretched to a power of
// two; drawn larger it would not, which the last sizes show.
TEST_F(RendererGl, APictureHeldFromItsSecondLevelDrawsTheSameWhereverItIsDrawnAtMostHalfSize) {
  struct Picture {
    const char* folder;
    const char* file;
    float width, height;  // its texture's, a power of two on each side
  };
  const Picture kPictures[] = {{"content-tutorialart", "tutorial_3_1.png", 512, 512},
                               {"content-uiart", "menu_panel.png", 1024, 512}};
  struct Draw {
    float x, y, width, height;  // back-buffer pixels
    Color tint;
  };
  // Exactly half, just under, a third (the mode screen's buttons), far smaller, odd offsets.
  const auto small_draws = [](const Picture& p) {
    return std::vector<Draw>{
        {0.0f, 0.0f, p.width / 2, p.height / 2, Color{}},
        {3.5f, 200.25f, p.width / 2 - 7, p.height / 2 - 3, Color{225, 225, 225, 255}},
        {300.0f, 10.0f, p.width * 160 / 512, p.height * 120 / 512, Color{190, 160, 100, 255}},
        {420.75f, 300.5f, p.width / 9, p.height / 17, Color{255, 255, 255, 128}},
    };
  };
  const auto DifferingPixels = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int count = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
      count += std::equal(&a[i], &a[i + 4], &b[i]) ? 0 : 1;
    return count;
  };
  PlaneView view;
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.file);
    std::shared_ptr<Graphics::Texture2D> whole, held;
    {
      renderer_testing::WorkingFolder built(std::filesystem::path(ZANTHELO_BINARY_DIR) /
                                            picture.folder);
      const std::string path = std::string("res-pc/uitextures/") + picture.file;
      whole = Graphics::Texture2D::FromFile(path);
      held = Graphics::Texture2D::FromFile(path, true);
    }
    ASSERT_TRUE(whole && held);
    // Laid out by the picture's size; a quarter of the texels held.
    EXPECT_EQ(held->Width(), picture.width);
    EXPECT_EQ(held->Height(), picture.height);
    const auto held_gl = held->GetD3DTexture();
    ASSERT_TRUE(held_gl && held_gl->Upload());
    EXPECT_EQ(held_gl->Width(), static_cast<uint32_t>(picture.width) / 2);
    EXPECT_EQ(held_gl->Height(), static_cast<uint32_t>(picture.height) / 2);

    const auto frame_of = [&](const std::shared_ptr<Graphics::Texture2D>& texture,
                              const std::vector<Draw>& draws, bool on_plane) {
      Clear(0xFF203040u);
      if (on_plane) {
        Graphics::Begin2DOnPlane(view.top_left, view.bottom_right, 0.0f, view.camera);
      } else {
        Graphics::Begin2D(static_cast<float>(kWidth), static_cast<float>(kHeight));
      }
      for (const Draw& d : draws) {
        // On the plane, UI units are twice the back buffer's pixels.
        const float unit = on_plane ? 2.0f : 1.0f;
        Graphics::DrawImage2DSized(d.tint, texture, {d.x * unit, d.y * unit},
                                   {d.width * unit, d.height * unit});
      }
      Graphics::End2D();
      return Frame();
    };
    for (bool on_plane : {false, true}) {
      SCOPED_TRACE(on_plane ? "on a plane" : "flat");
      const std::vector<Draw> draws = small_draws(picture);
      const std::vector<uint8_t> expected = frame_of(whole, draws, on_plane);
      EXPECT_GT(DifferingPixels(expected, frame_of(whole, {}, on_plane)), 20000)
          << "the pictures are drawn";
      EXPECT_TRUE(frame_of(held, draws, on_plane) == expected);
    }
    // A third larger than half: the top level would be sampled, and the held one shows less.
    const std::vector<Draw> larger = {
        {0.0f, 0.0f, picture.width * 2 / 3, picture.height * 2 / 3, Color{}}};
    EXPECT_FALSE(frame_of(held, larger, false) == frame_of(whole, larger, false));
  }
}

TEST_F(RendererGl, AnOutlineShowsItsEdgesAndLeavesTheFillModeSolid) {
  Clear(0xFF000000u);
  Graphics::Begin2D(1024, 768);
  Graphics::DrawRect2D(Color{255, 255, 255, 255}, 200, 200, 400, 200, false);
  EXPECT_EQ(device_->GetRenderState(RenderState::kFillMode), platform::gpu::kFillSolid);
  Graphics::End2D();
  EXPECT_GT(BrightPixels(95, 95, 105, 205), 50) << "the left edge";
  EXPECT_EQ(BrightPixels(110, 105, 140, 120), 0) << "the inside stays empty";
}

TEST_F(RendererGl, ScissorCutsTheDrawWithATopLeftRectangle) {
  Clear(0xFF000000u);
  Graphics::Begin2D(1024, 768);
  Graphics::SetScissorRect2D({0, 0, static_cast<int32_t>(kWidth), 100});
  Graphics::SetScissorTest2D(true);
  Graphics::FillRect2D(Color{255, 255, 255, 255}, 0, 0, 1024, 768);
  Graphics::SetScissorTest2D(false);
  Graphics::End2D();
  // The edge rows belong to the rasteriser's tie rule; the inside counts.
  EXPECT_EQ(BrightPixels(0, 1, kWidth, 99), static_cast<int>(kWidth) * 98);
  EXPECT_EQ(BrightPixels(0, 100, kWidth, kHeight), 0);
}

// Each edge of an image drawn at another size shows that edge's own texels: the far edge never
// bleeds in, as a white bottom row would show as a light line along the top.
TEST_F(RendererGl, AnImageDrawnAtAnySizeShowsNoTexelOfItsOppositeEdgeAlongAnEdge) {
  constexpr int kSize = 8;
  auto texture = Graphics::Texture2D::CreateLockable(renderer_.get(), kSize, kSize);
  size_t pitch = 0;
  uint8_t* bits = nullptr;
  ASSERT_TRUE(texture && texture->LockDiscard(&pitch, &bits));
  // Black, with a white bottom row and a white right column.
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const uint8_t v = (y == kSize - 1 || x == kSize - 1) ? 255 : 0;
      std::fill_n(bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4, 3, v);
      bits[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4 + 3] = 255;
    }
  }
  texture->Unlock();
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{64, 64}, Size{37, 29}, Size{160, 120}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    Clear(0xFF000000u);
    Graphics::Begin2D(static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight));
    Graphics::DrawImage2DSized(Color{255, 255, 255, 255}, texture, {100, 100},
                               {static_cast<float>(size.width), static_cast<float>(size.height)});
    Graphics::End2D();
    // The top row and the left column, short of the white ones they meet.
    int lit = 0;
    for (int x = 100; x < 100 + size.width / 2; ++x) lit += Pixel(x, 100)[0] > 24 ? 1 : 0;
    for (int y = 100; y < 100 + size.height / 2; ++y) lit += Pixel(100, y)[0] > 24 ? 1 : 0;
    EXPECT_EQ(lit, 0);
    // The image's own white edges are there.
    EXPECT_GT(Pixel(100 + size.width / 4, 100 + size.height - 1)[0], 128) << "bottom row";
    EXPECT_GT(Pixel(100 + size.width - 1, 100 + size.height / 4)[0], 128) << "right column";
  }
}

TEST_F(RendererGl, AnOpaqueImageShowsItsTexelsExactlyOverAnythingAndBlendingStaysOnAfter) {
  struct Case {
    std::array<uint8_t, 4> bgra;  // the texture
    uint32_t under;               // the clear under it (ARGB)
  };
  const Case cases[] = {
      {{255, 255, 255, 255}, 0xFF000000u},  // full white over black: not 253 or 254
      {{0, 0, 0, 255}, 0xFFFFFFFFu},        // black over white: nothing shows through
      {{10, 200, 254, 255}, 0xFF808080u},
      {{40, 90, 250, 128}, 0xFF00FF00u},  // the texture's alpha counts for nothing
      {{255, 128, 1, 0}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "texel " << int(c.bgra[2]) << "," << int(c.bgra[1]) << ","
                                    << int(c.bgra[0]) << " alpha " << int(c.bgra[3]));
    const auto texture = Solid(16, c.bgra);
    ASSERT_NE(texture, nullptr);
    Clear(c.under);
    Graphics::Begin2D(static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight));
    Graphics::DrawOpaqueImage2D(texture, 100, 100, 200, 100, 0, 0, 16, 16);
    EXPECT_EQ(device_->GetRenderState(RenderState::kAlphaBlendEnable), 1u);
    Graphics::End2D();
    for (const auto& [x, y] : {std::pair{101, 101}, std::pair{200, 150}, std::pair{298, 198}}) {
      const auto rgba = Pixel(x, y);
      EXPECT_EQ(rgba[0], c.bgra[2]) << x << "," << y;
      EXPECT_EQ(rgba[1], c.bgra[1]) << x << "," << y;
      EXPECT_EQ(rgba[2], c.bgra[0]) << x << "," << y;
    }
    // Outside the rectangle the clear is untouched.
    EXPECT_EQ(Pixel(50, 50)[1], static_cast<uint8_t>(c.under >> 8));
  }

  // A half-transparent draw afterwards still blends.
  Clear(0xFF000000u);
  Graphics::Begin2D(static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight));
  Graphics::DrawOpaqueImage2D(Solid(16, {0, 0, 0, 255}), 0, 0, 10, 10, 0, 0, 16, 16);
  Graphics::FillRect2D(Color{255, 255, 255, 128}, 100, 100, 100, 100);
  Graphics::End2D();
  const auto grey = Pixel(150, 150);
  EXPECT_GT(grey[0], 100);
  EXPECT_LT(grey[0], 155);
}

// A model that records what the device looked like while it drew.
class RecordingModel : public sg::ModelInterface {
 public:
  const sg::ModelBounds& Bounds() const override { return bounds_; }
  std::optional<float> ClipFramesPerSecond() const override { return std::nullopt; }
  void SetEffect(sg::ModelEffect* effect) override { effect_ = effect; }
  void Draw(sg::Camera&, const Math::Matrix4&, float,
            const std::shared_ptr<sg::Material>&) override {
    ++draws;
    multisample_state = device->GetRenderState(RenderState::kMultisampleAntialias);
    multisample_flag = Graphics::MultisampleAntialiasOn();
    had_effect = effect_ != nullptr;
  }

  platform::gpu::Device* device = nullptr;
  int draws = 0;
  uint32_t multisample_state = 0;
  bool multisample_flag = false;
  bool had_effect = false;

 private:
  sg::ModelBounds bounds_;
  sg::ModelEffect* effect_ = nullptr;
};

TEST_F(RendererGl, TheScenePassDrawsModelsWithMultisamplingOnAndClears) {
  // Every draw of the model is counted; a kept layer would add the draws that only fingerprint.
  renderer_->SetStaticLayers(false);
  auto model = std::make_shared<RecordingModel>();
  model->device = device_.get();
  auto node = std::make_shared<sg::ModelNode>(model);
  node->cull_tested = false;
  sg::Scene scene;
  scene.root = std::make_shared<sg::Group>();
  scene.root->AddChild(node);
  scene.clear_color = {0, 0, 255, 255};

  // Without a camera nothing is drawn and the target keeps its colour.
  Clear(0xFF00FF00u);
  renderer_->RenderScene(&scene);
  EXPECT_TRUE(Near(Pixel(10, 10), {0, 255, 0}));
  EXPECT_EQ(renderer_->LastScene(), nullptr);

  PlaneView view;
  scene.SetCamera(view.camera);
  scene.Update(0.0f);
  scene.Cull();
  ASSERT_EQ(scene.GetRenderLists().models.size(), 1u);
  renderer_->RenderScene(&scene);
  EXPECT_EQ(model->draws, 1);
  EXPECT_EQ(model->multisample_state, 1u) << "on while the models draw, sample count 0 or not";
  EXPECT_TRUE(model->multisample_flag);
  EXPECT_TRUE(model->had_effect);
  EXPECT_EQ(device_->GetRenderState(RenderState::kMultisampleAntialias), 0u) << "off for 2D";
  EXPECT_FALSE(Graphics::MultisampleAntialiasOn());
  EXPECT_TRUE(Near(Pixel(10, 10), {0, 0, 255})) << "cleared with the scene's colour";

  // Neither clear flag: drawn over the previous image.
  scene.clear_target = false;
  scene.clear_depth_stencil = false;
  Clear(0xFFFF0000u);
  renderer_->RenderScene(&scene);
  EXPECT_TRUE(Near(Pixel(10, 10), {255, 0, 0}));
  EXPECT_EQ(model->draws, 2);

  // Nor does a kept layer stand for a scene drawn over what the target holds.
  renderer_->SetStaticLayers(true);
  for (uint32_t colour : {0xFF00FF00u, 0xFFFF0000u}) {
    Clear(colour);
    renderer_->RenderScene(&scene);
    EXPECT_EQ(renderer_->LayerModels(), 0u);
  }
  EXPECT_TRUE(Near(Pixel(10, 10), {255, 0, 0}));
  // With both clears the unchanged model is put back once it has drawn the same for a few
  // frames (the passing layer). Once it has for longer it belongs to the lasting layer, which
  // then holds what the passing one holds: the same copy serves, drawn and kept only once.
  scene.clear_target = true;
  scene.clear_depth_stencil = true;
  constexpr uint32_t kPassing = Graphics::LayerCache::kFramesToJoinPassingLayer;
  constexpr uint32_t kJoin = Graphics::LayerCache::kFramesToJoinLayer;
  for (uint32_t frame = 0; frame < kJoin + 2; ++frame) {
    renderer_->RenderScene(&scene);
    EXPECT_EQ(renderer_->LayerModels(), frame < kPassing ? 0u : 1u) << frame;
    EXPECT_EQ(renderer_->LayerRebuilt(), frame == kPassing) << frame;
    EXPECT_TRUE(Near(Pixel(10, 10), {0, 0, 255}));
  }
}

TEST_F(RendererGl, ALostAndResetDeviceGetsEveryDeviceObjectBackAndParticlesDraw) {
  auto font = PackFont("arial_15.fnt");
  ASSERT_TRUE(font);
  Graphics::Begin2D(1024, 768);
  Graphics::DrawText2D(u"x", font, 0, 0, Color{});
  Graphics::End2D();
  ASSERT_TRUE(renderer_->Draw2D().TextBuffer());
  EXPECT_EQ(renderer_->Draw2D().TextBuffer()->Size(), 147456u);
  ASSERT_TRUE(Graphics::ParticleVertexBuffer());
  EXPECT_EQ(Graphics::ParticleVertexBuffer()->Size(), Graphics::kParticleVertexBufferBytes);
  ASSERT_TRUE(Graphics::ParticleQuadIndexBuffer());
  // Quad 1's six indices.
  const auto* indices =
      reinterpret_cast<const uint16_t*>(Graphics::ParticleQuadIndexBuffer()->Data());
  EXPECT_EQ((std::array{indices[6], indices[7], indices[8], indices[9], indices[10], indices[11]}),
            (std::array<uint16_t, 6>{4, 5, 6, 5, 7, 6}));

  renderer_->OnDeviceLost();
  EXPECT_FALSE(renderer_->Declaration2D());
  EXPECT_FALSE(renderer_->DeclarationSkinned());
  EXPECT_FALSE(renderer_->Draw2D().TextBuffer());
  EXPECT_FALSE(Graphics::ParticleVertexBuffer());
  EXPECT_TRUE(Graphics::ParticleQuadIndexBuffer()) << "the managed index buffer stays";
  EXPECT_EQ(renderer_->BackBufferTarget(), 0u);

  platform::gpu::PresentParameters parameters = device_->Parameters();
  ASSERT_EQ(device_->Reset(parameters), platform::gpu::Result::kOk);
  renderer_->OnDeviceReset();
  EXPECT_TRUE(renderer_->Declaration2D());
  EXPECT_TRUE(renderer_->DeclarationParticle());
  EXPECT_TRUE(renderer_->DeclarationStatic());
  EXPECT_TRUE(renderer_->DeclarationLightmapped());
  EXPECT_TRUE(renderer_->DeclarationSkinned());
  EXPECT_TRUE(renderer_->Draw2D().TextBuffer());
  EXPECT_TRUE(Graphics::ParticleVertexBuffer());
  EXPECT_EQ(renderer_->BackBufferTarget(), device_->BackBufferFramebuffer());

  // A particle batch draws at most 256 quads and leaves blending and depth writing off.
  std::vector<uint8_t> quads(300 * 4 * Graphics::kParticleVertexStride, 0);
  EXPECT_EQ(Graphics::DrawParticleQuadBatch(quads.data(), nullptr, 300, false), 256u);
  EXPECT_EQ(Graphics::DrawParticleQuadBatch(quads.data(), nullptr, 3, true), 3u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kAlphaBlendEnable), 0u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kZWriteEnable), 0u);
  EXPECT_EQ(Graphics::GetParticleRenderDevice().device, renderer_.get());

  // And it draws again.
  Clear(0xFF000000u);
  Graphics::Begin2D(1024, 768);
  Graphics::FillRect2D(Color{255, 255, 255, 255}, 0, 0, 100, 100);
  Graphics::End2D();
  EXPECT_TRUE(Near(Pixel(10, 10), {255, 255, 255}));
}

// Through the front door and the GL backend: a text longer than the vertex buffer is cut, never
// written past it (the sanitizers watch the buffer's bytes), and the first line still shows.
TEST_F(RendererGl, ATextLongerThanTheBufferIsCut) {
  auto font = PackFont("quorn_40.fnt");
  ASSERT_TRUE(font);
  Clear(0xFF000000u);
  Graphics::Begin2D(1024, 768);
  for (size_t length : {size_t{1024}, size_t{1025}, size_t{4000}}) {
    Graphics::DrawText2D(std::u16string(length, u'H'), font, 0, 0, Color{});
  }
  Graphics::End2D();
  EXPECT_EQ(renderer_->Draw2D().TextBuffer()->Size(), Graphics::kTextVertexBufferBytes);
  EXPECT_GT(BrightPixels(0, 0, kWidth, 40), 500);
}

// --- Display changes ----------------------------------------------------------------------------

class RecordingGame : public Game::GameInterface {
 public:
  void Initialize() override {}
  void Shutdown() override {}
  void Update() override {}
  void Draw() override {}
  void HandleCommand(int command) override { commands.push_back(command); }
  std::vector<int> commands;
};

class FakeHost : public Shell::Host {
 public:
  void SetQuitFlag() override {}
  bool ResetMultisample(uint32_t samples) override {
    calls.push_back("multisample " + std::to_string(samples));
    return accept;
  }
  bool ResetDisplayMode(uint32_t width, uint32_t height, bool) override {
    calls.push_back("mode " + std::to_string(width) + "x" + std::to_string(height));
    if (accept) CurrentDisplayMode() = {width, height};
    return accept;
  }
  bool ResizeMainWindow(uint32_t width, uint32_t height, bool) override {
    calls.push_back("window " + std::to_string(width) + "x" + std::to_string(height));
    return true;
  }
  bool accept = true;
  std::vector<std::string> calls;
};

class DisplayChanges : public RendererGl {
 protected:
  void SetUp() override {
    RendererGl::SetUp();
    Shell::Link().instance = &host_;
    Shell::Link().current_game = &game_;
    Services::RendererSlot.Register(renderer_.get());
  }
  void TearDown() override {
    Services::RendererSlot.Clear(renderer_.get());
    RendererGl::TearDown();
  }
  FakeHost host_;
  RecordingGame game_;
};

TEST_F(DisplayChanges, ADisplayModeChangeRunsLostResetThenChangedAndTheRendererFollows) {
  EXPECT_TRUE(Graphics::ChangeDisplayMode(640, 400, false));
  EXPECT_EQ(game_.commands, (std::vector<int>{kCommandDeviceLost, kCommandDeviceReset,
                                              kCommandDisplayModeChanged}));
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"window 640x400", "mode 640x400"}));
  EXPECT_FLOAT_EQ(renderer_->Aspect(), 640.0f / 400.0f);
}

TEST_F(DisplayChanges, ARefusedChangeIsNotFollowedByTheSuccessCommands) {
  host_.accept = false;
  EXPECT_FALSE(Graphics::ChangeDisplayMode(640, 400, false));
  // The reset rebuilds what the lost command released; no display-changed command follows.
  EXPECT_EQ(game_.commands, (std::vector<int>{kCommandDeviceLost, kCommandDeviceReset}));
  EXPECT_EQ(host_.calls.back(), "window 512x384") << "the window goes back to the old mode";
  EXPECT_FLOAT_EQ(renderer_->Aspect(), 512.0f / 384.0f);

  game_.commands.clear();
  EXPECT_FALSE(Graphics::ChangeMultisample(4));
  EXPECT_EQ(game_.commands, (std::vector<int>{kCommandDeviceLost, kCommandDeviceReset}));
  host_.accept = true;
  EXPECT_TRUE(Graphics::ChangeMultisample(4));
  EXPECT_EQ(host_.calls.back(), "multisample 4");
}

TEST_F(DisplayChanges, NothingHappensBeforeTheShellAndItsGameExist) {
  Shell::Link().current_game = nullptr;
  EXPECT_FALSE(Graphics::ChangeDisplayMode(640, 400, false));
  EXPECT_FALSE(Graphics::ChangeMultisample(2));
  EXPECT_TRUE(host_.calls.empty());
}

}  // namespace
