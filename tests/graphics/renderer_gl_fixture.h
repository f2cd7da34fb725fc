#pragma once
// A window, a GL device and the renderer on it for the drawing tests (Xvfb with Mesa under the
// test runner), with read-back of the back buffer, solid textures and the pack's fonts. Needs
// ZANTHELO_CONTENT_DIR (the effects) and ZANTHELO_BINARY_DIR (the built fonts).

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "support/gl_device.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/services.h"
#include "graphics/draw2d.h"
#include "graphics/graphics_device.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "support/solid_texture.h"

namespace renderer_testing {

namespace fs = std::filesystem;

class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~WorkingFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

inline constexpr uint32_t kWidth = 512;
inline constexpr uint32_t kHeight = 384;

class RendererGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OpenGlTestDevice(kWidth, kHeight, "renderer", gl_), "") << SDL_GetError();
    CurrentDisplayMode() = {kWidth, kHeight};
    {
      WorkingFolder content(ZANTHELO_CONTENT_DIR);
      renderer_ = std::make_unique<Graphics::Renderer>(device_.get());
    }
    ASSERT_TRUE(renderer_->UberEffect());
  }

  void TearDown() override {
    renderer_.reset();
    device_.reset();
    adapter_.reset();
    window_.reset();
    platform::StopVideo();
  }

  void Clear(uint32_t argb) {
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, argb, 1.0f, 0);
  }

  // The back buffer's pixel (x, y) from the top left: R, G, B, A.
  std::array<uint8_t, 4> Pixel(int x, int y) {
    std::array<uint8_t, 4> rgba{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->BackBufferFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, static_cast<GLint>(kHeight) - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    return rgba;
  }

  // The whole back buffer, R, G, B, A, rows bottom first.
  std::vector<uint8_t> Frame() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->BackBufferFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

  // Pixels in [x0, x1) x [y0, y1) whose red, green and blue are all above 128.
  int BrightPixels(int x0, int y0, int x1, int y1) {
    const std::vector<uint8_t> rgba = Frame();
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &rgba[((kHeight - 1 - y) * kWidth + x) * 4];
        if (p[0] > 128 && p[1] > 128 && p[2] > 128) ++count;
      }
    }
    return count;
  }

  // A square texture of one colour (bytes B, G, R, A).
  std::shared_ptr<Graphics::Texture2D> Solid(int size, std::array<uint8_t, 4> bgra) {
    return test_support::SolidTexture(renderer_.get(), size, bgra);
  }

  // A font of the pack, with its page through a UI-texture loader of the built fonts.
  std::shared_ptr<Graphics::SpriteFont> PackFont(const char* name) {
    WorkingFolder fonts(fs::path(ZANTHELO_BINARY_DIR) / "content-fonts");
    ui_textures_ =
        std::make_unique<Content::ContentLoader<Graphics::Texture2D>>("res-pc/uitextures/");
    Services::UiTextureLoaderSlot.Register(ui_textures_.get());
    auto font = Graphics::SpriteFont::FromFile(std::string("res-pc/fonts/") + name);
    Services::UiTextureLoaderSlot.Clear(ui_textures_.get());
    return font;
  }

  static bool Near(std::array<uint8_t, 4> pixel, std::array<int, 3> rgb) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(pixel[i] - rgb[i]) > 6) return false;
    }
    return true;
  }

  GlTestDevice gl_;
  std::unique_ptr<platform::Window>& window_ = gl_.window;
  std::unique_ptr<platform::gpu::Direct3D>& adapter_ = gl_.adapter;
  std::unique_ptr<platform::gpu::Device>& device_ = gl_.device;
  std::unique_ptr<Graphics::Renderer> renderer_;
  std::unique_ptr<Content::ContentLoader<Graphics::Texture2D>> ui_textures_;
};

}  // namespace renderer_testing
