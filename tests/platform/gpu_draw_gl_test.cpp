// The device's drawing state and draw calls on a real GL device (Xvfb with Mesa).

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>

#include "gpu_draw_fixture.h"

namespace {

TEST_F(GpuDraw, StatesStartAtDirect3DsDefaultsAndAResetReturnsThem) {
  device_->SetRenderState(RenderState::kZEnable, 1);
  EXPECT_EQ(device_->GetRenderState(RenderState::kCullMode), platform::gpu::kCullCCW);
  EXPECT_EQ(device_->GetRenderState(RenderState::kZFunc), platform::gpu::kCmpLessEqual);
  EXPECT_EQ(device_->GetSamplerState(3, platform::gpu::SamplerState::kMinFilter),
            platform::gpu::kFilterPoint);
  EXPECT_EQ(device_->SetRenderState(RenderState::kSrcBlend, 99), Result::kInvalidCall);
  EXPECT_EQ(device_->GetRenderState(RenderState::kSrcBlend), platform::gpu::kBlendOne)
      << "a refused value leaves the state";
  EXPECT_EQ(device_->SetSamplerState(16, platform::gpu::SamplerState::kMinFilter, 1),
            Result::kInvalidCall);

  device_->SetRenderState(RenderState::kZEnable, 0);
  device_->SetRenderState(RenderState::kAlphaBlendEnable, 1);
  device_->SetSamplerState(3, platform::gpu::SamplerState::kAddressU, platform::gpu::kAddressClamp);
  ASSERT_EQ(device_->Reset(parameters_), Result::kOk);
  EXPECT_EQ(device_->GetRenderState(RenderState::kZEnable), 1u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kAlphaBlendEnable), 0u);
  EXPECT_EQ(device_->GetSamplerState(3, platform::gpu::SamplerState::kAddressU),
            platform::gpu::kAddressWrap);
  EXPECT_EQ(device_->GetProgram(), nullptr) << "a reset unbinds";
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 1), Result::kInvalidCall);
}

// Culling names the winding as seen on the screen: the quad is clockwise there.
TEST_F(GpuDraw, CullModesNameTheWindingOnTheScreen) {
  Colour(1, 0, 0);
  struct Case {
    uint32_t cull;
    bool drawn;
  };
  for (Case c : {Case{platform::gpu::kCullCCW, true}, Case{platform::gpu::kCullCW, false},
                 Case{platform::gpu::kCullNone, true}}) {
    device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(RenderState::kCullMode, c.cull);
    ASSERT_EQ(FillScreen(), Result::kOk);
    EXPECT_EQ(Lit(16, 16), c.drawn) << c.cull;
  }
}

// Viewports and scissor rectangles count rows from the top, as Direct3D does.
TEST_F(GpuDraw, ViewportAndScissorCountFromTheTopLeft) {
  Colour(1, 0, 0);
  device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(device_->SetViewport({0, 0, 16, 8, 0.0f, 1.0f}), Result::kOk);
  FillScreen();
  EXPECT_TRUE(Lit(2, 2));
  EXPECT_TRUE(Lit(15, 7));
  EXPECT_FALSE(Lit(2, 9));
  EXPECT_FALSE(Lit(17, 2));
  EXPECT_EQ(device_->SetViewport({20, 0, 16, 8, 0.0f, 1.0f}), Result::kInvalidCall);

  device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
  device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
  device_->SetRenderState(RenderState::kScissorTestEnable, 1);
  ASSERT_EQ(device_->SetScissorRect({24, 0, 32, 4}), Result::kOk);
  FillScreen();
  EXPECT_TRUE(Lit(30, 1));
  EXPECT_FALSE(Lit(30, 5));
  EXPECT_FALSE(Lit(10, 1));
  // Presenting blits without the scissor; the state survives it.
  device_->Present();
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

// Draws in a scaled scene land on the scaled target, where viewports and scissors given in
// back-buffer pixels cover the same part of the picture; the state they leave stays in force.
TEST_F(GpuDraw, DrawsInAScaledSceneKeepTheirPlaceOnTheScreen) {
  Colour(1, 0, 0);
  device_->SetSceneScale(0.5f);
  ASSERT_TRUE(device_->BeginScaledScene());
  device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(device_->SetViewport({0, 0, 16, 8, 0.0f, 1.0f}), Result::kOk);
  FillScreen();
  device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
  device_->SetRenderState(RenderState::kScissorTestEnable, 1);
  device_->SetScissorRect({24, 24, 32, 32});
  FillScreen();
  EXPECT_FALSE(Lit(2, 2)) << "nothing reaches the back buffer before the scene ends";
  device_->EndScaledScene();
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(device_->GetViewport().width, kSize);
  EXPECT_TRUE(Lit(2, 2));
  EXPECT_TRUE(Lit(13, 5));
  EXPECT_FALSE(Lit(2, 11));
  EXPECT_FALSE(Lit(19, 2));
  EXPECT_TRUE(Lit(29, 29));
  EXPECT_FALSE(Lit(20, 29));
}

TEST_F(GpuDraw, IndexedDrawsReadOnlyWhatTheBuffersHold) {
  // Four corners of the screen in a buffer, drawn through indices with a base vertex.
  const float corners[] = {9, 9, 9, -1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
  auto vertices = platform::gpu::VertexBuffer::Create(sizeof(corners), false);
  ASSERT_TRUE(vertices->Write(0, {reinterpret_cast<const uint8_t*>(corners), sizeof(corners)}));
  const uint16_t indices[] = {0, 1, 2, 1, 3, 2, 7};
  auto index_buffer =
      platform::gpu::IndexBuffer::Create(sizeof(indices), platform::gpu::IndexFormat::k16, false);
  ASSERT_TRUE(index_buffer->Write(0, {reinterpret_cast<const uint8_t*>(indices), sizeof(indices)}));
  device_->SetStreamSource(0, vertices, 0, 12);
  device_->SetIndices(index_buffer);
  Colour(1, 0, 0);
  device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 1, 0, 4, 0, 2),
            Result::kOk);
  EXPECT_TRUE(Lit(1, 1));
  EXPECT_TRUE(Lit(30, 30));

  // Index 7 points past the vertices; six indices from the fourth run past the buffer; a base
  // vertex of 2 takes index 3 past the end.
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 4, 1),
            Result::kInvalidCall);
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 3, 2),
            Result::kInvalidCall);
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 2, 0, 4, 0, 2),
            Result::kInvalidCall);
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleStrip, 2, 2), Result::kInvalidCall);
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleStrip, 1, 2), Result::kOk);
}

TEST_F(GpuDraw, ALockedRangeReachesTheDeviceAtUnlock) {
  auto vertices = platform::gpu::VertexBuffer::Create(12 * 4, true);
  device_->SetStreamSource(0, vertices, 0, 12);
  Colour(1, 0, 0);
  // First a quad over the left half, then rewritten with discard over the right half.
  auto fill = [&](float left, float right, uint32_t flags) {
    float* v = reinterpret_cast<float*>(vertices->Lock(0, 0, flags));
    ASSERT_NE(v, nullptr);
    const float quad[] = {left, 1, 0.5f, right, 1, 0.5f, left, -1, 0.5f, right, -1, 0.5f};
    std::copy(std::begin(quad), std::end(quad), v);
    EXPECT_EQ(vertices->Lock(0, 0, 0), nullptr) << "one lock at a time";
    vertices->Unlock();
  };
  fill(-1, 0, 0);
  device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
  device_->DrawPrimitive(PrimitiveType::kTriangleStrip, 0, 2);
  EXPECT_TRUE(Lit(4, 16));
  EXPECT_FALSE(Lit(28, 16));
  fill(0, 1, platform::gpu::kLockDiscard);
  device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
  device_->DrawPrimitive(PrimitiveType::kTriangleStrip, 0, 2);
  EXPECT_FALSE(Lit(4, 16));
  EXPECT_TRUE(Lit(28, 16));
  EXPECT_EQ(vertices->Lock(40, 16, 0), nullptr) << "past the end";
}

TEST_F(GpuDraw, ALostDeviceDrawsNothing) {
  Colour(1, 0, 0);
  device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
  device_->SimulateDeviceLoss(1);
  EXPECT_EQ(FillScreen(), Result::kOk);
  EXPECT_FALSE(Lit(16, 16));
}

}  // namespace
