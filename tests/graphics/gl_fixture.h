#pragma once
// A window with its GL device for the drawing tests (Xvfb with Mesa under the test runner).

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "support/gl_device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu.h"
#include "platform/gpu_resources.h"
#include "platform/window.h"

namespace graphics_testing {

// The GL object's internal format of a texture's top level.
inline GLint InternalFormat(platform::gpu::Texture& texture) {
  GLint format = 0;
  glActiveTexture(GL_TEXTURE0 + 40);
  glBindTexture(GL_TEXTURE_2D, texture.Name());
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  return format;
}

class GlDevice : public ::testing::Test {
 protected:
  static constexpr uint32_t kSize = 64;

  void SetUp() override {
    ASSERT_EQ(OpenGlTestDevice(kSize, kSize, "test", gl_), "") << SDL_GetError();
  }

  void TearDown() override {
    device_.reset();
    adapter_.reset();
    window_.reset();
    platform::StopVideo();
  }

  void Clear(uint32_t argb) {
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, argb, 1.0f, 0);
  }

  // The back buffer's pixel (x, y), counted from the top left as Direct3D counts: R, G, B, A.
  std::array<uint8_t, 4> Pixel(int x, int y) {
    std::array<uint8_t, 4> rgba{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->BackBufferFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, static_cast<GLint>(kSize) - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    return rgba;
  }

  GlTestDevice gl_;
  std::unique_ptr<platform::Window>& window_ = gl_.window;
  std::unique_ptr<platform::gpu::Direct3D>& adapter_ = gl_.adapter;
  std::unique_ptr<platform::gpu::Device>& device_ = gl_.device;
};

}  // namespace graphics_testing
