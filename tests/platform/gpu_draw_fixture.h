#pragma once
// A small window and a 32 x 32 device with a program that fills with one colour, for the tests of
// the device's draws.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "platform/gpu.h"
#include "platform/window.h"

namespace {

using platform::gpu::PrimitiveType;
using platform::gpu::RenderState;
using platform::gpu::Result;

constexpr uint32_t kSize = 32;

// Positions arrive in clip space; every fragment is the colour uniform.
constexpr const char* kVertex = R"(#version 330 core
in vec4 inPosition;
void main() { gl_Position = vec4(inPosition.xyz, 1.0); })";
constexpr const char* kFragment = R"(#version 330 core
uniform vec4 colour;
out vec4 fragColor;
void main() { fragColor = colour; })";

class GpuDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartVideo()) << SDL_GetError();
    window_ = platform::Window::Create(platform::WindowPlacement{0, 0, 32, 32, false}, "draw");
    ASSERT_TRUE(window_ && window_->HasGlContext());
    adapter_ = platform::gpu::Direct3D::Create(*window_);
    ASSERT_TRUE(adapter_);
    parameters_.back_buffer_width = kSize;
    parameters_.back_buffer_height = kSize;
    Result result = Result::kInvalidCall;
    device_ = adapter_->CreateDevice(parameters_, &result);
    ASSERT_EQ(result, Result::kOk);
    std::string log;
    program_ = platform::gpu::Program::Build({kVertex, "", kFragment}, &log);
    ASSERT_TRUE(program_) << log;
    const platform::gpu::VertexElement position[] = {
        {0, 0, platform::gpu::DeclType::kFloat3, platform::gpu::DeclUsage::kPosition, 0}};
    ASSERT_EQ(device_->SetVertexDeclaration(platform::gpu::VertexDeclaration::Create(position)),
              Result::kOk);
    ASSERT_EQ(device_->SetProgram(program_), Result::kOk);
    device_->SetRenderState(RenderState::kZEnable, 0);
  }
  void TearDown() override {
    program_.reset();
    device_.reset();
    adapter_.reset();
    window_.reset();
    platform::StopVideo();
  }

  void Colour(float r, float g, float b) {
    const float rgba[4] = {r, g, b, 1.0f};
    program_->SetFloats(*program_->FindUniform("colour"), rgba, 4);
  }

  // Two triangles over the whole screen, wound clockwise on the screen.
  Result FillScreen() {
    const float quad[] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
    return device_->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, quad, 12);
  }

  // The same at depth 0.75, behind what FillScreen draws.
  Result FillBehind() {
    const float quad[] = {-1, 1, 0.75f, 1, 1, 0.75f, -1, -1, 0.75f, 1, -1, 0.75f};
    return device_->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, quad, 12);
  }

  // The pixel at (x, y) from the top left: true when it is lit (red above half).
  bool Lit(int x, int y) {
    std::array<uint8_t, 4> rgba{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->BackBufferFramebuffer());
    glReadPixels(x, static_cast<GLint>(kSize) - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    return rgba[0] > 128;
  }

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::gpu::Direct3D> adapter_;
  std::unique_ptr<platform::gpu::Device> device_;
  platform::gpu::PresentParameters parameters_;
  std::shared_ptr<platform::gpu::Program> program_;
};

}  // namespace
