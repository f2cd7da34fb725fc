// The device's drawing state and draw calls on a real GL device (Xvfb with Mesa).

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "gpu_draw_fixture.h"
#include "platform/gpu/draw_counter.h"
#include "platform/gpu/draw_recorder.h"
#include "platform/gpu/frame_reads.h"
#include "platform/gpu/kept_layers.h"
#include "support/gpu_test_access.h"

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

// Reads give rows bottom first, whichever way they go: the back buffer at its own size is read
// as it is, a multisampled one or a frame of another size through a copy. The top left is red
// over blue, with the alpha as cleared.
TEST_F(GpuDraw, ReadsOfTheBackBufferAgreeStraightAndThroughACopy) {
  // A reset unbinds the program and the declaration.
  auto draw = [this] {
    const platform::gpu::VertexElement position[] = {
        {0, 0, platform::gpu::DeclType::kFloat3, platform::gpu::DeclUsage::kPosition, 0}};
    device_->SetVertexDeclaration(platform::gpu::VertexDeclaration::Create(position));
    device_->SetProgram(program_);
    device_->SetRenderState(RenderState::kZEnable, 0);
    Colour(1, 0, 0);
    device_->Clear(platform::gpu::kClearTarget, 0x800000FFu, 1.0f, 0);
    device_->SetViewport({0, 0, 16, 8, 0.0f, 1.0f});
    FillScreen();
    device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
  };
  auto pixel = [](const std::vector<uint8_t>& bgra, int size, int x, int y) {
    const size_t at =
        (static_cast<size_t>(size - 1 - y) * static_cast<size_t>(size) + static_cast<size_t>(x)) *
        4;
    return std::array<uint8_t, 4>{bgra[at], bgra[at + 1], bgra[at + 2], bgra[at + 3]};
  };
  const std::array<uint8_t, 4> red{0, 0, 255, 255};
  const std::array<uint8_t, 4> blue{255, 0, 0, 0x80};
  draw();
  std::vector<uint8_t> straight(size_t{kSize} * kSize * 4);
  ASSERT_TRUE(device_->Reads().BackBuffer(straight.data()));
  EXPECT_EQ(pixel(straight, kSize, 2, 2), red);
  EXPECT_EQ(pixel(straight, kSize, 15, 7), red);
  EXPECT_EQ(pixel(straight, kSize, 2, 9), blue);
  EXPECT_EQ(pixel(straight, kSize, 17, 2), blue);
  device_->Present();
  std::vector<uint8_t> presented(straight.size());
  ASSERT_TRUE(device_->Reads().FrameBgra(kSize, kSize, presented.data()));
  EXPECT_EQ(presented, straight);
  std::vector<uint8_t> doubled(straight.size() * 4);
  ASSERT_TRUE(device_->Reads().FrameBgra(kSize * 2, kSize * 2, doubled.data()));
  EXPECT_EQ(pixel(doubled, kSize * 2, 4, 4), red) << "stretched";
  EXPECT_EQ(pixel(doubled, kSize * 2, 4, 40), blue) << "stretched";

  std::optional<uint32_t> samples;
  for (uint32_t count = 2; count <= 16 && !samples; ++count) {
    if (adapter_->CheckDeviceMultiSampleType(count)) samples = count;
  }
  if (!samples) return;
  platform::gpu::PresentParameters multisampled = parameters_;
  multisampled.multisample_type = *samples;
  ASSERT_EQ(device_->Reset(multisampled), Result::kOk);
  draw();
  std::vector<uint8_t> resolved(straight.size());
  ASSERT_TRUE(device_->Reads().BackBuffer(resolved.data()));
  EXPECT_EQ(resolved, straight) << "multisampled";
}

// Draws in a scaled scene land on the scaled target, where viewports and scissors given in
// back-buffer pixels cover the same part of the picture; the state they leave stays in force. A
// step further down draws in the target made for the step above.
TEST_F(GpuDraw, DrawsInAScaledSceneKeepTheirPlaceOnTheScreen) {
  Colour(1, 0, 0);
  for (const float scale : {0.75f, 0.5f}) {
    SCOPED_TRACE(scale);
    device_->SetRenderState(RenderState::kScissorTestEnable, 0);
    device_->SetSceneScale(scale);
    ASSERT_TRUE(device_->BeginScaledScene());
    device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device_->SetViewport({0, 0, 16, 8, 0.0f, 1.0f}), Result::kOk);
    FillScreen();
    device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    device_->SetRenderState(RenderState::kScissorTestEnable, 1);
    device_->SetScissorRect({24, 24, 32, 32});
    FillScreen();
    EXPECT_FALSE(Lit(2, 2)) << "the scene is not at full size before it ends";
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
  platform::gpu::DeviceTestAccess::SimulateDeviceLoss(*device_, 1);
  EXPECT_EQ(FillScreen(), Result::kOk);
  EXPECT_FALSE(Lit(16, 16));
}

// While recording nothing is drawn; the fingerprint is the same for the same draw and changes
// with anything that would change its pixels.
TEST_F(GpuDraw, ARecordingDrawsNothingAndItsFingerprintFollowsWhatWouldBeDrawn) {
  Colour(1, 0, 0);
  device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
  auto record = [&](float uniform) {
    device_->Recorder().Begin();
    device_->Recorder().SetValues(&uniform, sizeof uniform);
    EXPECT_EQ(FillScreen(), Result::kOk);
    return device_->Recorder().End();
  };
  device_->Counter().Start();
  const uint64_t base = record(1.0f);
  EXPECT_EQ(device_->Counter().Stop().draws, 0u);
  EXPECT_FALSE(Lit(16, 16));
  EXPECT_FALSE(device_->Recorder().Recording());
  EXPECT_EQ(record(1.0f), base) << "the same draw again";
  EXPECT_NE(record(2.0f), base) << "a uniform value";
  // Only the values in force at the draw count: a pass begun with another model's values and
  // then given its own draws what a pass given its own at once draws.
  auto record_over = [&](float before, float at_draw) {
    device_->Recorder().Begin();
    device_->Recorder().SetValues(&before, sizeof before);
    device_->Recorder().SetValues(&at_draw, sizeof at_draw);
    EXPECT_EQ(FillScreen(), Result::kOk);
    return device_->Recorder().End();
  };
  // Values that differ only in their signs: a jewel's move one way and its mirror the other, a
  // turn left and right. Flipped together in neighbouring words, the sign bits once cancelled.
  struct Mirrored {
    const char* what;
    std::array<float, 6> one, other;
  };
  const Mirrored mirrored[] = {
      {"signs flipped across two words", {1, 2, 3, 4, 5, 6}, {1, -2, -3, -4, 5, 6}},
      {"a translation and its mirror", {1, 0, 0, 0.5f, 0, 1}, {1, 0, 0, -0.5f, 0, 1}},
      {"a turn and the turn back",
       {0.8f, -0.6f, 0.6f, 0.8f, 0, 1},
       {0.8f, 0.6f, -0.6f, 0.8f, 0, 1}},
      {"every sign", {1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -6}},
  };
  auto record_all = [&](const std::array<float, 6>& values) {
    device_->Recorder().Begin();
    device_->Recorder().SetValues(values.data(), sizeof values);
    EXPECT_EQ(FillScreen(), Result::kOk);
    return device_->Recorder().End();
  };
  for (const Mirrored& m : mirrored) {
    EXPECT_NE(record_all(m.one), record_all(m.other)) << m.what;
  }
  EXPECT_EQ(record_over(7.0f, 1.0f), base) << "a value written over before the draw";
  EXPECT_NE(record_over(1.0f, 7.0f), base) << "the value written last";

  auto texture = platform::gpu::Texture::CreateLockable(platform::gpu::TextureType::k2D, 4, 4, 1,
                                                        platform::gpu::Format::kA8R8G8B8);
  ASSERT_TRUE(texture);
  const platform::gpu::Viewport full{0, 0, kSize, kSize, 0.0f, 1.0f};
  const uint32_t cull = device_->GetRenderState(RenderState::kCullMode);
  struct Change {
    const char* what;
    std::function<void()> apply;
    std::function<void()> undo;
  };
  const Change changes[] = {
      {"a render state",
       [&] { device_->SetRenderState(RenderState::kCullMode, platform::gpu::kCullNone); },
       [&] { device_->SetRenderState(RenderState::kCullMode, cull); }},
      {"the viewport",
       [&] {
         device_->SetViewport({0, 0, 16, 16, 0.0f, 1.0f});
       },
       [&] { device_->SetViewport(full); }},
      {"a bound texture", [&] { device_->SetTexture(0, texture); },
       [&] { device_->SetTexture(0, nullptr); }},
      {"a sampler state",
       [&] {
         device_->SetSamplerState(0, platform::gpu::SamplerState::kAddressU,
                                  platform::gpu::kAddressClamp);
       },
       [&] {
         device_->SetSamplerState(0, platform::gpu::SamplerState::kAddressU,
                                  platform::gpu::kAddressWrap);
       }},
  };
  for (const Change& change : changes) {
    change.apply();
    EXPECT_NE(record(1.0f), base) << change.what;
    change.undo();
    EXPECT_EQ(record(1.0f), base) << change.what << " undone";
  }

  // A state that cannot change a pixel while its switch is off (what the last draw of a frame
  // left behind) leaves the fingerprint alone, and counts once the switch is on.
  const platform::gpu::ScissorRect scissor = device_->GetScissorRect();
  struct Switched {
    const char* what;
    RenderState on_switch;
    std::function<void()> apply;
    std::function<void()> undo;
  };
  const Switched switched[] = {
      {"a blend factor", RenderState::kAlphaBlendEnable,
       [&] { device_->SetRenderState(RenderState::kDestBlend, platform::gpu::kBlendOne); },
       [&] {
         device_->SetRenderState(RenderState::kDestBlend,
                                 platform::gpu::DefaultRenderState(RenderState::kDestBlend));
       }},
      {"the blend operation", RenderState::kAlphaBlendEnable,
       [&] { device_->SetRenderState(RenderState::kBlendOp, platform::gpu::kBlendOpMax); },
       [&] {
         device_->SetRenderState(RenderState::kBlendOp,
                                 platform::gpu::DefaultRenderState(RenderState::kBlendOp));
       }},
      {"the scissor rectangle", RenderState::kScissorTestEnable,
       [&] {
         device_->SetScissorRect({0, 0, 8, 8});
       },
       [&] { device_->SetScissorRect(scissor); }},
  };
  for (const Switched& change : switched) {
    ASSERT_EQ(device_->GetRenderState(change.on_switch), 0u) << change.what;
    change.apply();
    EXPECT_EQ(record(1.0f), base) << change.what << " with its switch off";
    change.undo();
    device_->SetRenderState(change.on_switch, 1);
    const uint64_t switched_on = record(1.0f);
    EXPECT_NE(switched_on, base) << change.what << "'s switch";
    change.apply();
    EXPECT_NE(record(1.0f), switched_on) << change.what << " with its switch on";
    change.undo();
    device_->SetRenderState(change.on_switch, 0);
  }
  EXPECT_EQ(record(1.0f), base) << "all undone";

  // A texture's or a buffer's new contents count even when the bytes are the same.
  device_->SetTexture(0, texture);
  const uint64_t with_texture = record(1.0f);
  size_t pitch = 0;
  ASSERT_NE(texture->Lock(&pitch, false), nullptr);
  texture->Unlock();
  EXPECT_NE(record(1.0f), with_texture) << "the texture's contents";
  device_->SetTexture(0, nullptr);
  const float quad[] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
  auto vertices = platform::gpu::VertexBuffer::Create(sizeof quad, false);
  ASSERT_TRUE(vertices->Write(0, {reinterpret_cast<const uint8_t*>(quad), sizeof quad}));
  device_->SetStreamSource(0, vertices, 0, 12);
  auto record_buffer = [&] {
    device_->Recorder().Begin();
    EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleStrip, 0, 2), Result::kOk);
    return device_->Recorder().End();
  };
  const uint64_t from_buffer = record_buffer();
  EXPECT_EQ(record_buffer(), from_buffer);
  ASSERT_TRUE(vertices->Write(0, {reinterpret_cast<const uint8_t*>(quad), sizeof quad}));
  EXPECT_NE(record_buffer(), from_buffer) << "the buffer's contents";
  EXPECT_FALSE(Lit(16, 16));
}

// What an earlier draw left behind and this one does not use leaves its fingerprint alone, so a
// model drawn after a blended batch in one frame and after an opaque draw in the next still
// comes back from its kept layer; what it does use still counts.
TEST_F(GpuDraw, AFingerprintLeavesOutWhatTheDrawDoesNotUse) {
  auto record = [&](float left_behind, float uniform, const std::function<void()>& before_draw) {
    device_->Recorder().Begin();
    device_->Recorder().SetValues(&left_behind, sizeof left_behind);
    device_->Recorder().SetValues(&uniform, sizeof uniform);
    before_draw();
    EXPECT_EQ(FillScreen(), Result::kOk);
    return device_->Recorder().End();
  };
  auto set = [&](RenderState state, uint32_t value) { device_->SetRenderState(state, value); };
  auto blend = [&](uint32_t enabled, uint32_t source, uint32_t destination, uint32_t op) {
    return [=] {
      set(RenderState::kAlphaBlendEnable, enabled);
      set(RenderState::kSrcBlend, source);
      set(RenderState::kDestBlend, destination);
      set(RenderState::kBlendOp, op);
    };
  };
  using namespace platform::gpu;
  const auto opaque = blend(0, kBlendOne, kBlendZero, kBlendOpAdd);
  const auto blended = blend(1, kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd);
  const uint64_t base = record(0.0f, 1.0f, opaque);
  const uint64_t base_blended = record(0.0f, 1.0f, blended);
  EXPECT_NE(base_blended, base) << "blending on";
  struct Case {
    const char* what;
    float left_behind;
    float uniform;
    std::function<void()> before_draw;
    uint64_t expected;
    bool same;
  };
  const Case cases[] = {
      {"blend factors left by an additive batch, blending off", 0.0f, 1.0f,
       blend(0, kBlendOne, kBlendOne, kBlendOpAdd), base, true},
      {"another blend operation, blending off", 0.0f, 1.0f,
       blend(0, kBlendOne, kBlendZero, kBlendOpMax), base, true},
      {"a value written over before the draw", 5.0f, 1.0f, opaque, base, true},
      {"other blend factors, blending on", 0.0f, 1.0f, blend(1, kBlendOne, kBlendOne, kBlendOpAdd),
       base_blended, false},
      {"another blend operation, blending on", 0.0f, 1.0f,
       blend(1, kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpMax), base_blended, false},
      {"another value in force at the draw", 0.0f, 2.0f, opaque, base, false},
  };
  for (const Case& c : cases) {
    if (c.same) {
      EXPECT_EQ(record(c.left_behind, c.uniform, c.before_draw), c.expected) << c.what;
    } else {
      EXPECT_NE(record(c.left_behind, c.uniform, c.before_draw), c.expected) << c.what;
    }
  }
  opaque();
}

// Whether (x, y) lies inside the area, and whether within `edge` pixels of its border, where a
// filtered stretch blends the two sides.
bool InArea(const platform::gpu::ScissorRect& area, int x, int y) {
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

bool NearAreaEdge(const platform::gpu::ScissorRect& area, int x, int y, int edge) {
  const platform::gpu::ScissorRect outer{area.left - edge, area.top - edge, area.right + edge,
                                         area.bottom + edge};
  const platform::gpu::ScissorRect inner{area.left + edge, area.top + edge, area.right - edge,
                                         area.bottom - edge};
  return InArea(outer, x, y) && !InArea(inner, x, y);
}

// The back buffer's pixel at (x, y), counted from the top left, as RGBA.
std::array<uint8_t, 4> BackBufferPixel(platform::gpu::Device& device, int x, int y) {
  std::array<uint8_t, 4> rgba{};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, device.BackBufferFramebuffer());
  glReadPixels(x, static_cast<GLint>(kSize) - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

// Checks every back-buffer pixel against what is expected there (none: left out).
void ExpectEveryPixel(
    platform::gpu::Device& device,
    const std::function<std::optional<std::array<uint8_t, 4>>(int x, int y)>& expected) {
  for (int y = 0; y < static_cast<int>(kSize); ++y) {
    for (int x = 0; x < static_cast<int>(kSize); ++x) {
      const std::optional<std::array<uint8_t, 4>> wanted = expected(x, y);
      if (wanted) {
        ASSERT_EQ(BackBufferPixel(device, x, y), *wanted) << "at " << x << ", " << y;
      }
    }
  }
}

// What the scene is drawn into: the back buffer, a half-size scene target, or the window.
enum class Target { kBackBuffer, kScaled, kWindow };
void DrawSceneInto(platform::gpu::Device& device, Target target) {
  device.SetDrawToWindow(target == Target::kWindow);
  device.SetSceneScale(target == Target::kScaled ? 0.5f : 1.0f);
  device.Present();
}

// A kept layer puts back colour and depth: a quad drawn behind the kept one after the restore
// stays hidden where the kept one is. On every kind of target the scene is drawn into, the
// window included (whose layers are kept as its memory holds them), with two layers at once.
TEST_F(GpuDraw, AKeptLayerPutsBackColourAndDepthOnEveryTarget) {
  auto pixel = [&](int x, int y) { return BackBufferPixel(*device_, x, y); };
  auto behind = [&] {
    const float quad[] = {-1, 1, 0.75f, 1, 1, 0.75f, -1, -1, 0.75f, 1, -1, 0.75f};
    return device_->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, quad, 12);
  };
  for (Target target : {Target::kBackBuffer, Target::kScaled, Target::kWindow}) {
    SCOPED_TRACE(static_cast<int>(target));
    // Each target from no place taken: which layer a new key replaces follows from them.
    device_->Layers().DropAll();
    DrawSceneInto(*device_, target);
    ASSERT_EQ(device_->DrawsToWindow(), target == Target::kWindow);
    ASSERT_EQ(device_->BeginScaledScene(), target == Target::kScaled);
    device_->SetRenderState(RenderState::kZEnable, 1);
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
    // Red over the left half, kept; then everything cleared.
    device_->SetViewport({0, 0, kSize / 2, kSize, 0.0f, 1.0f});
    Colour(1, 0, 0);
    FillScreen();
    device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    ASSERT_TRUE(device_->Layers().Store(7));
    EXPECT_TRUE(device_->Layers().Any());
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
    EXPECT_FALSE(device_->Layers().Restore(8)) << "another key";
    device_->Counter().Start();
    ASSERT_TRUE(device_->Layers().Restore(7));
    const platform::gpu::DrawCounts put_back = device_->Counter().Stop();
    // Laid out as the target holds its pixels, the layer comes back as a plain copy.
    if (put_back.driver_statistics) {
      EXPECT_EQ(put_back.fragments, 0u) << "no pixel shaded";
    }
    // Green behind the red: it shows only where nothing was kept.
    Colour(0, 1, 0);
    behind();
    if (target == Target::kScaled) device_->EndScaledScene();
    EXPECT_EQ(pixel(4, 16), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "kept colour and depth";
    EXPECT_EQ(pixel(28, 16), (std::array<uint8_t, 4>{0, 255, 0, 255}));

    // A second layer over the first: blue on the right half, kept beside it. Both come back,
    // each as it was kept; once every place is taken, a new key takes that of the one put back
    // longest ago.
    if (target == Target::kScaled) {
      ASSERT_TRUE(device_->BeginScaledScene());
    }
    ASSERT_TRUE(device_->Layers().Restore(7));
    device_->SetViewport({kSize / 2, 0, kSize / 2, kSize, 0.0f, 1.0f});
    Colour(0, 0, 1);
    FillScreen();
    device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    ASSERT_TRUE(device_->Layers().Store(9));
    if (target == Target::kScaled) device_->EndScaledScene();
    // The key's layer put back over a cleared target, green drawn behind, the result shown.
    auto kept = [&](uint64_t key) {
      if (target == Target::kScaled) {
        EXPECT_TRUE(device_->BeginScaledScene());
      }
      device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                     0);
      const bool restored = device_->Layers().Restore(key);
      Colour(0, 1, 0);
      behind();
      if (target == Target::kScaled) device_->EndScaledScene();
      return restored;
    };
    ASSERT_TRUE(kept(7));
    EXPECT_EQ(pixel(28, 16), (std::array<uint8_t, 4>{0, 255, 0, 255})) << "the first layer";
    ASSERT_TRUE(kept(9));
    EXPECT_EQ(pixel(4, 16), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "the second layer";
    EXPECT_EQ(pixel(28, 16), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    if (target == Target::kScaled) {
      ASSERT_TRUE(device_->BeginScaledScene());
    }
    // Keys 11 on fill the free places and one more; the last place waits for a layer kept ahead.
    const uint64_t last = 11 + platform::gpu::Device::kKeptLayers - 3;
    for (uint64_t key = 11; key <= last; ++key) ASSERT_TRUE(device_->Layers().Store(key));
    EXPECT_FALSE(device_->Layers().Restore(7)) << "put back longest ago, so replaced";
    EXPECT_TRUE(device_->Layers().Restore(9));
    for (uint64_t key = 11; key <= last; ++key) EXPECT_TRUE(device_->Layers().Restore(key));
    // Key 9, put back longest ago now, is spared: the next one goes instead.
    ASSERT_TRUE(device_->Layers().Store(20, 9));
    EXPECT_TRUE(device_->Layers().Restore(9));
    EXPECT_FALSE(device_->Layers().Restore(11));
    EXPECT_TRUE(device_->Layers().Restore(20));
    // One kept ahead takes the last place, and is spared as the one put back longest ago goes.
    ASSERT_TRUE(device_->Layers().Store(21, 0, 21));
    ASSERT_TRUE(device_->Layers().Store(22, 9, 21));
    // Asking which are kept copies nothing.
    device_->Counter().Start();
    for (const uint64_t key : {9, 20, 21, 22}) EXPECT_TRUE(device_->Layers().Keeps(key)) << key;
    EXPECT_FALSE(device_->Layers().Keeps(last)) << "put back longest ago";
    EXPECT_EQ(device_->Counter().Stop().copies, 0u);
    if (target == Target::kScaled) device_->EndScaledScene();
    // Kept at another size, a layer is not there for the whole back buffer.
    EXPECT_EQ(device_->Layers().Keeps(21), target != Target::kScaled);
    device_->SetRenderState(RenderState::kZEnable, 0);
  }
  device_->SetDrawToWindow(false);
  device_->SetSceneScale(1.0f);

  // A reset drops the layer; a multisampled back buffer keeps none.
  ASSERT_EQ(device_->Reset(parameters_), Result::kOk);
  EXPECT_FALSE(device_->Layers().Any());
  EXPECT_FALSE(device_->Layers().Restore(7));
  platform::gpu::PresentParameters multisampled = parameters_;
  multisampled.multisample_type = 4;
  ASSERT_EQ(device_->Reset(multisampled), Result::kOk);
  EXPECT_FALSE(device_->Layers().Store(7));
  EXPECT_FALSE(device_->Layers().Any());
}

// Layers stored under the same depth name keep one copy of depth and stencil; a layer stored
// again under another name takes a copy of its own and leaves the others' depth as it was.
TEST_F(GpuDraw, LayersOfTheSameDepthKeepOneCopyOfIt) {
  auto pixel = [&](int x, int y) { return BackBufferPixel(*device_, x, y); };
  const float behind[] = {-1, 1, 0.75f, 1, 1, 0.75f, -1, -1, 0.75f, 1, -1, 0.75f};
  const size_t plane = size_t{kSize} * kSize * 4;
  const auto clear = [&] {
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
  };
  // The layer put back over a cleared target and white drawn behind what it holds.
  const auto put_back = [&](uint64_t key) {
    clear();
    const bool restored = device_->Layers().Restore(key);
    Colour(1, 1, 1);
    EXPECT_EQ(device_->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, behind, 12), Result::kOk);
    return restored;
  };
  for (Target target : {Target::kBackBuffer, Target::kWindow}) {
    SCOPED_TRACE(static_cast<int>(target));
    device_->Layers().DropAll();
    DrawSceneInto(*device_, target);
    ASSERT_EQ(device_->DrawsToWindow(), target == Target::kWindow);
    device_->SetRenderState(RenderState::kZEnable, 1);
    clear();
    // Red, then blue at the same depth over the whole screen: two looks of one depth.
    Colour(1, 0, 0);
    FillScreen();
    ASSERT_TRUE(device_->Layers().Store(7, 0, 0, 100));
    Colour(0, 0, 1);
    FillScreen();
    ASSERT_TRUE(device_->Layers().Store(9, 0, 0, 100));
    EXPECT_EQ(device_->Layers().Bytes(), 3 * plane) << "two colours, one depth";
    // Layer 7 again, of another depth: green nearer over the left half alone.
    clear();
    device_->SetViewport({0, 0, kSize / 2, kSize, 0.0f, 1.0f});
    Colour(0, 1, 0);
    FillScreen();
    device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    ASSERT_TRUE(device_->Layers().Store(7, 0, 0, 200));
    EXPECT_EQ(device_->Layers().Bytes(), 4 * plane);
    ASSERT_TRUE(put_back(9));
    EXPECT_EQ(pixel(4, 16), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(28, 16), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "its depth kept";
    ASSERT_TRUE(put_back(7));
    EXPECT_EQ(pixel(4, 16), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(28, 16), (std::array<uint8_t, 4>{255, 255, 255, 255})) << "its own depth";
    // One let go by its key takes its colour and depth along; the other stays whole.
    device_->Layers().Drop(9);
    EXPECT_EQ(device_->Layers().Bytes(), 2 * plane);
    EXPECT_FALSE(device_->Layers().Keeps(9));
    ASSERT_TRUE(put_back(7));
    EXPECT_EQ(pixel(4, 16), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(28, 16), (std::array<uint8_t, 4>{255, 255, 255, 255})) << "its depth stays";
    device_->SetRenderState(RenderState::kZEnable, 0);
  }
  device_->SetDrawToWindow(false);
  device_->Layers().DropAll();
  EXPECT_EQ(device_->Layers().Bytes(), 0u);
}

// A frame that draws the 3D scene, which begins it (at any scale), presented.
void PresentSceneFrame(platform::gpu::Device& device) {
  static_cast<void>(device.BeginScaledScene());
  device.EndScaledScene();
  ASSERT_EQ(device.Present(), Result::kOk);
}

// A layer neither stored nor put back for kFramesUnused presented frames of the scene is let go
// with its depth; the base named as spare and the layer kept ahead stay while other layers are
// in use, and go once none is.
TEST_F(GpuDraw, KeptLayersLeftUnusedAreLetGo) {
  constexpr uint64_t kUnused = platform::gpu::Device::kFramesUnused;
  const size_t plane = size_t{kSize} * kSize * 4;
  const uint64_t base = 7, old_look = 9, look = 11, ahead = 13;
  // Frames of the scene presented, the key put back in each (0: none).
  const auto frames = [&](uint64_t count, uint64_t put_back) {
    for (uint64_t i = 0; i < count; ++i) {
      if (put_back != 0) {
        EXPECT_TRUE(device_->Layers().Restore(put_back)) << i;
      }
      PresentSceneFrame(*device_);
    }
  };
  DrawSceneInto(*device_, Target::kBackBuffer);
  device_->Layers().DropAll();
  ASSERT_TRUE(device_->Layers().Store(base, 0, 0, 100));
  ASSERT_TRUE(device_->Layers().Store(old_look, base, 0, 200));
  ASSERT_TRUE(device_->Layers().Store(ahead, base, ahead, 100));
  ASSERT_TRUE(device_->Layers().Store(look, base, ahead, 300));
  EXPECT_EQ(device_->Layers().Bytes(), 4 * plane + 3 * plane);
  // The old look goes once unused a frame too long; the base and the one kept ahead stay beside
  // the look put back in every frame.
  frames(kUnused, look);
  EXPECT_TRUE(device_->Layers().Keeps(old_look)) << "unused for no longer than allowed";
  frames(1, look);
  EXPECT_FALSE(device_->Layers().Keeps(old_look));
  frames(2 * kUnused, look);
  for (const uint64_t key : {base, ahead, look}) EXPECT_TRUE(device_->Layers().Keeps(key)) << key;
  EXPECT_EQ(device_->Layers().Bytes(), 3 * plane + 2 * plane) << "the shared depth stays";
  EXPECT_TRUE(device_->Layers().Restore(base));
  // Nothing in use: every layer goes, spared or not.
  frames(kUnused + 1, 0);
  EXPECT_FALSE(device_->Layers().Any());
  EXPECT_EQ(device_->Layers().Bytes(), 0u);
  // A layer let go is made again as any new one.
  ASSERT_TRUE(device_->Layers().Store(look, base, 0, 300));
  EXPECT_TRUE(device_->Layers().Restore(look));
  device_->Layers().DropAll();
}

// Frames presented without the 3D scene (a screen that hides it) neither use nor age the kept
// layers and looks: the scene drawn again after any number of them finds them, and they go only
// after kFramesUnused frames of the scene without them.
TEST_F(GpuDraw, KeptLayersAndLooksWaitThroughFramesWithoutTheScene) {
  constexpr uint64_t kUnused = platform::gpu::Device::kFramesUnused;
  const uint64_t base = 7, look = 9;
  const platform::gpu::ScissorRect area{4, 4, 12, 12};
  DrawSceneInto(*device_, Target::kBackBuffer);
  device_->Layers().DropAll();
  device_->Layers().DropLooks();
  ASSERT_TRUE(device_->Layers().Store(base, 0, 0, 100));
  ASSERT_TRUE(device_->Layers().Store(look, base, 0, 100));
  ASSERT_TRUE(device_->Layers().KeepLook(look, area));
  const size_t kept = device_->Layers().Bytes();
  for (uint64_t i = 0; i < 3 * kUnused; ++i) {
    device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device_->Present(), Result::kOk);
  }
  EXPECT_EQ(device_->Layers().Bytes(), kept);
  for (const uint64_t key : {base, look}) EXPECT_TRUE(device_->Layers().Keeps(key)) << key;
  for (uint64_t i = 0; i < kUnused; ++i) PresentSceneFrame(*device_);
  EXPECT_TRUE(device_->Layers().Keeps(base)) << "unused for no longer than allowed";
  PresentSceneFrame(*device_);
  EXPECT_FALSE(device_->Layers().Any());
  EXPECT_EQ(device_->Layers().Bytes(), 0u);
}

// The reduced scene's target and stretch are let go after kFramesUnused frames at full size,
// through the back buffer and straight to the window, and made again for the next reduced one.
TEST_F(GpuDraw, AReducedScenesTargetsAreLetGoAtFullSize) {
  using platform::gpu::DeviceTestAccess;
  const auto reduced_frame = [&] {
    ASSERT_TRUE(device_->BeginScaledScene());
    Colour(1, 0, 0);
    FillScreen();
    device_->EndScaledScene();
    EXPECT_TRUE(Lit(0, 0));
    ASSERT_EQ(device_->Present(), Result::kOk);
  };
  for (const bool to_window : {false, true}) {
    SCOPED_TRACE(to_window);
    device_->SetDrawToWindow(to_window);
    device_->SetSceneScale(0.5f);
    ASSERT_EQ(device_->Present(), Result::kOk);
    reduced_frame();
    EXPECT_TRUE(DeviceTestAccess::HoldsReducedScene(*device_));
    device_->SetSceneScale(1.0f);
    for (uint64_t i = 0; i < platform::gpu::Device::kFramesUnused; ++i) {
      ASSERT_EQ(device_->Present(), Result::kOk);
    }
    EXPECT_TRUE(DeviceTestAccess::HoldsReducedScene(*device_));
    ASSERT_EQ(device_->Present(), Result::kOk);
    EXPECT_FALSE(DeviceTestAccess::HoldsReducedScene(*device_));
    device_->SetSceneScale(0.5f);
    reduced_frame();
  }
  device_->SetDrawToWindow(false);
  device_->SetSceneScale(1.0f);
}

// An area of a kept layer comes back alone, colour and depth, where it lies on the screen, and
// the rest of the target keeps what it holds: on every kind of target, the window's upside-down
// layer and the half-size scene included.
TEST_F(GpuDraw, AnAreaOfAKeptLayerComesBackAloneOnEveryTarget) {
  const std::array<uint8_t, 4> red{255, 0, 0, 255};
  const std::array<uint8_t, 4> green{0, 255, 0, 255};
  // Back-buffer pixels, top left; off the middle both ways, so that a flip would show.
  const platform::gpu::ScissorRect area{4, 6, 20, 24};
  const int half = static_cast<int>(kSize) / 2;
  for (Target target : {Target::kBackBuffer, Target::kScaled, Target::kWindow}) {
    SCOPED_TRACE(static_cast<int>(target));
    DrawSceneInto(*device_, target);
    ASSERT_EQ(device_->BeginScaledScene(), target == Target::kScaled);
    device_->SetRenderState(RenderState::kZEnable, 1);
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
    // Red at depth 0.5 over the top half, kept.
    device_->SetViewport({0, 0, kSize, kSize / 2, 0.0f, 1.0f});
    Colour(1, 0, 0);
    FillScreen();
    device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    ASSERT_TRUE(device_->Layers().Store(7));
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
    EXPECT_FALSE(device_->Layers().Restore(8, &area)) << "another key";
    ASSERT_TRUE(device_->Layers().Restore(7, &area));
    // Green behind the red: it shows wherever the area did not bring the red and its depth back.
    Colour(0, 1, 0);
    ASSERT_EQ(FillBehind(), Result::kOk);
    if (target == Target::kScaled) device_->EndScaledScene();
    device_->SetRenderState(RenderState::kZEnable, 0);
    // The half-size scene is stretched with filtering: its edges are left out of the look.
    const int edge = target == Target::kScaled ? 2 : 0;
    ExpectEveryPixel(*device_, [&](int x, int y) -> std::optional<std::array<uint8_t, 4>> {
      if (NearAreaEdge(area, x, y, edge) || (edge != 0 && std::abs(y - half) <= edge)) return {};
      return InArea(area, x, y) && y < half ? red : green;
    });
  }
  device_->SetDrawToWindow(false);
  device_->SetSceneScale(1.0f);
}

// A layer kept over another kept layer of the same depth takes from the target only the area
// named as drawn over, and the rest from that layer; of another depth, or with that layer gone,
// the whole target. On every kind of target, the window's upside-down layers included; from the
// window, whose colour has no alpha, only the area's pixels are shaded.
TEST_F(GpuDraw, ALayerKeptOverAnotherTakesOnlyTheAreaDrawnFromTheTarget) {
  auto pixel = [&](int x, int y) { return BackBufferPixel(*device_, x, y); };
  const std::array<uint8_t, 4> red{255, 0, 0, 255};
  const std::array<uint8_t, 4> blue{0, 0, 255, 255};
  // Back-buffer pixels, top left; off the middle both ways, so that a flip would show.
  const platform::gpu::ScissorRect area{4, 6, 20, 24};
  const platform::gpu::KeptLayers::DrawnOver over{7, area};
  const auto clear = [&] {
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
  };
  struct Case {
    const char* what;
    bool under_kept;
    uint64_t depth;  // the under layer's is 100
    bool area_only;
  };
  for (Target target : {Target::kBackBuffer, Target::kScaled, Target::kWindow}) {
    for (const Case c :
         {Case{"over a kept layer", true, 100, true}, Case{"of another depth", true, 200, false},
          Case{"that layer not kept", false, 100, false}}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(target) << ", " << c.what);
      device_->Layers().DropAll();
      DrawSceneInto(*device_, target);
      ASSERT_EQ(device_->BeginScaledScene(), target == Target::kScaled);
      device_->SetRenderState(RenderState::kZEnable, 1);
      clear();
      Colour(1, 0, 0);
      FillScreen();
      if (c.under_kept) {
        ASSERT_TRUE(device_->Layers().Store(7, 0, 0, 100));
      }
      // Blue over all of it, though only the area is named: what the new layer takes shows.
      Colour(0, 0, 1);
      FillScreen();
      device_->Counter().Start();
      ASSERT_TRUE(device_->Layers().Store(9, 0, 0, c.depth, &over));
      const platform::gpu::DrawCounts stored = device_->Counter().Stop();
      clear();
      ASSERT_TRUE(device_->Layers().Restore(9));
      if (target == Target::kScaled) device_->EndScaledScene();
      device_->SetRenderState(RenderState::kZEnable, 0);
      // The half-size scene is stretched with filtering: the area's edges are left out.
      const int edge = target == Target::kScaled ? 2 : 0;
      for (int y = 0; y < static_cast<int>(kSize); ++y) {
        for (int x = 0; x < static_cast<int>(kSize); ++x) {
          if (NearAreaEdge(area, x, y, edge)) continue;
          ASSERT_EQ(pixel(x, y), InArea(area, x, y) || !c.area_only ? blue : red)
              << "at " << x << ", " << y;
        }
      }
      if (target == Target::kWindow && c.area_only && stored.driver_statistics) {
        EXPECT_LT(stored.fragments, uint64_t{kSize} * kSize / 2) << "the area's pixels alone";
      }
    }
  }
  device_->SetDrawToWindow(false);
  device_->SetSceneScale(1.0f);
  device_->Layers().DropAll();
}

// Drawn straight into a new layer over a kept one (sharing its depth), the draws give the very
// pixels they give drawn into the target over the same layer, through an off-centre viewport and
// scissor and at slanted edges: the window's layers are drawn upside down, as its memory holds
// them. The target is left as it was, and its draws after are its own again. Refused where it
// cannot be: another depth, no such layer, a scaled scene.
TEST_F(GpuDraw, ALayerDrawnIntoStraightHoldsTheVeryPixelsOfTheTargetDrawnTheSame) {
  using Frame = std::array<std::array<uint8_t, 4>, size_t{kSize} * kSize>;
  const auto read = [&] {
    Frame frame{};
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
      for (int x = 0; x < static_cast<int>(kSize); ++x) {
        frame[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] =
            BackBufferPixel(*device_, x, y);
      }
    }
    return frame;
  };
  const auto clear = [&] {
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
  };
  const platform::gpu::Viewport whole{0, 0, kSize, kSize, 0.0f, 1.0f};
  // Green behind the base's red, blue level with it; edges across pixels at odd slopes.
  const auto draw_over = [&] {
    device_->SetViewport({3, 5, 26, 21, 0.0f, 1.0f});
    device_->SetScissorRect({2, 4, 27, 23});
    device_->SetRenderState(RenderState::kScissorTestEnable, 1);
    const float behind[] = {-0.9f, 0.8f, 0.75f, 0.95f, 0.3f, 0.75f, -0.2f, -0.95f, 0.75f};
    Colour(0, 1, 0);
    device_->DrawPrimitiveUP(PrimitiveType::kTriangleList, 1, behind, 12);
    const float level[] = {-0.7f, -0.1f, 0.5f, 0.37f, 0.93f, 0.5f, 0.81f, -0.66f, 0.5f};
    Colour(0, 0, 1);
    device_->DrawPrimitiveUP(PrimitiveType::kTriangleList, 1, level, 12);
    device_->SetRenderState(RenderState::kScissorTestEnable, 0);
    device_->SetViewport(whole);
  };
  for (Target target : {Target::kBackBuffer, Target::kWindow, Target::kScaled}) {
    SCOPED_TRACE(static_cast<int>(target));
    device_->Layers().DropAll();
    DrawSceneInto(*device_, target);
    ASSERT_EQ(device_->BeginScaledScene(), target == Target::kScaled);
    device_->SetRenderState(RenderState::kZEnable, 1);
    clear();
    // The base: red over the left half, depth only there.
    device_->SetViewport({0, 0, kSize / 2, kSize, 0.0f, 1.0f});
    Colour(1, 0, 0);
    FillScreen();
    device_->SetViewport(whole);
    ASSERT_TRUE(device_->Layers().Store(7, 0, 0, 100));
    EXPECT_FALSE(device_->Layers().BeginDrawing(9, 7, 7, 0, 200)) << "another depth";
    EXPECT_FALSE(device_->Layers().BeginDrawing(9, 8, 7, 0, 100)) << "no such layer";
    if (target == Target::kScaled) {
      EXPECT_FALSE(device_->Layers().BeginDrawing(9, 7, 7, 0, 100));
      device_->EndScaledScene();
      continue;
    }
    const Frame base = read();
    ASSERT_TRUE(device_->Layers().BeginDrawing(9, 7, 7, 0, 100));
    draw_over();
    device_->Layers().EndDrawing();
    EXPECT_EQ(read(), base) << "the target untouched";
    draw_over();
    const Frame drawn = read();
    for (const std::array<uint8_t, 4> colour :
         {std::array<uint8_t, 4>{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}) {
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), colour), drawn.end());
    }
    clear();
    ASSERT_TRUE(device_->Layers().Restore(9));
    EXPECT_EQ(read(), drawn);
    ASSERT_TRUE(device_->Layers().Restore(7));
    EXPECT_EQ(read(), base) << "the layer drawn over kept";
  }
  device_->SetRenderState(RenderState::kZEnable, 0);
  device_->SetDrawToWindow(false);
  device_->SetSceneScale(1.0f);
  device_->Layers().DropAll();
}

// A look kept of an area of one layer turns another kept layer into that one in place: the
// area's colour copied over it, the rest and the depth its own, the layer then kept under the
// look's key alone. On every kind of target, the window's upside-down layers and the half-size
// scene included. Refused: without the look, for an area it does not hold, where a layer of
// its key is kept already, for a look of another kind of target, and for an area over half the
// layer. Left unused, looks are let go.
TEST_F(GpuDraw, AKeptLookTurnsALayerIntoItsOwnInPlace) {
  const std::array<uint8_t, 4> red{255, 0, 0, 255};
  const std::array<uint8_t, 4> green{0, 255, 0, 255};
  const std::array<uint8_t, 4> blue{0, 0, 255, 255};
  // Back-buffer pixels, top left; off the middle both ways, so that a flip would show.
  const platform::gpu::ScissorRect area{4, 6, 20, 24};
  const int half = static_cast<int>(kSize) / 2;
  const uint64_t ground = 7, look = 9;
  // Red over the left half, depth only there.
  const auto draw_ground = [&] {
    device_->SetRenderState(RenderState::kZEnable, 1);
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
    device_->SetViewport({0, 0, kSize / 2, kSize, 0.0f, 1.0f});
    Colour(1, 0, 0);
    FillScreen();
    device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    return device_->Layers().Store(ground, 0, 0, 100);
  };
  bool first = true;
  for (Target target : {Target::kBackBuffer, Target::kWindow, Target::kScaled}) {
    SCOPED_TRACE(static_cast<int>(target));
    device_->Layers().DropAll();
    DrawSceneInto(*device_, target);
    ASSERT_EQ(device_->BeginScaledScene(), target == Target::kScaled);
    ASSERT_TRUE(draw_ground());
    if (!std::exchange(first, false)) {
      EXPECT_FALSE(device_->Layers().Turn(ground, look, area))
          << "a look of another kind of target";
    }
    device_->Layers().DropLooks();
    // Blue over all of it, though only the area is kept: what the look holds shows.
    device_->SetRenderState(RenderState::kZEnable, 0);
    Colour(0, 0, 1);
    FillScreen();
    ASSERT_TRUE(device_->Layers().Store(look, ground, 0, 100));
    EXPECT_FALSE(device_->Layers().KeepLook(look, {0, 0, static_cast<int32_t>(kSize), half + 1}))
        << "over half the layer";
    EXPECT_FALSE(device_->Layers().KeepLook(look + 1, area)) << "no such layer";
    ASSERT_TRUE(device_->Layers().KeepLook(look, area));
    EXPECT_FALSE(device_->Layers().Turn(ground, look, area)) << "the look's layer kept";
    device_->Layers().DropAll();
    ASSERT_TRUE(draw_ground());
    EXPECT_FALSE(device_->Layers().Turn(ground, look + 2, area)) << "no such look";
    EXPECT_FALSE(device_->Layers().Turn(ground + 2, look, area)) << "no such layer";
    EXPECT_FALSE(device_->Layers().Turn(ground, look, {2, 6, 20, 24}))
        << "more than the look holds";
    ASSERT_TRUE(device_->Layers().Turn(ground, look, {6, 8, 18, 20}));
    EXPECT_FALSE(device_->Layers().Keeps(ground));
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
    ASSERT_TRUE(device_->Layers().Restore(look));
    // Green behind the red: it shows wherever the layer's depth is the clear's.
    device_->SetRenderState(RenderState::kZEnable, 1);
    Colour(0, 1, 0);
    ASSERT_EQ(FillBehind(), Result::kOk);
    if (target == Target::kScaled) device_->EndScaledScene();
    device_->SetRenderState(RenderState::kZEnable, 0);
    // The half-size scene is stretched with filtering: its edges are left out.
    const int edge = target == Target::kScaled ? 2 : 0;
    ExpectEveryPixel(*device_, [&](int x, int y) -> std::optional<std::array<uint8_t, 4>> {
      if (NearAreaEdge(area, x, y, edge) || (edge != 0 && std::abs(x - half) <= edge)) return {};
      return x >= half ? green : InArea(area, x, y) ? blue : red;
    });
  }
  DrawSceneInto(*device_, Target::kBackBuffer);
  device_->Layers().DropAll();
  device_->Layers().DropLooks();
  ASSERT_TRUE(draw_ground());
  const size_t layer_bytes = device_->Layers().Bytes();
  ASSERT_TRUE(device_->Layers().KeepLook(ground, area));
  EXPECT_GT(device_->Layers().Bytes(), layer_bytes);
  for (uint64_t i = 0; i <= platform::gpu::Device::kFramesUnused; ++i) {
    ASSERT_TRUE(device_->Layers().Restore(ground));
    PresentSceneFrame(*device_);
  }
  EXPECT_EQ(device_->Layers().Bytes(), layer_bytes) << "the look let go, the layer in use kept";
  device_->Layers().DropAll();
}

// With the kept layers most of a reduced scene is as it was in the frame before, so the stretch
// is kept and only where the scene changed is stretched again: a frame that starts from the
// layer the frame before kept and draws within the areas it names shows the very pixels of a
// whole stretch of the same scene. Straight to the window (its
// rows upside down) and through the back buffer, at two scales.
TEST_F(GpuDraw, AReducedSceneIsStretchedAgainOnlyWhereItChanged) {
  const platform::gpu::ScissorRect moved_from{20, 18, 26, 24};
  const platform::gpu::ScissorRect moved_to{4, 6, 10, 12};
  auto quad_in = [&](const platform::gpu::ScissorRect& area) {
    device_->SetViewport({static_cast<uint32_t>(area.left), static_cast<uint32_t>(area.top),
                          static_cast<uint32_t>(area.right - area.left),
                          static_cast<uint32_t>(area.bottom - area.top), 0.0f, 1.0f});
    FillScreen();
    device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
  };
  auto bounded = [&](const platform::gpu::ScissorRect& area) {
    device_->BeginChangedArea(area);
    quad_in(area);
    device_->EndChangedArea();
  };
  // The kept part: black with a red band, off the middle so that a flip would show.
  auto kept_part = [&] {
    device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
    Colour(1, 0, 0);
    quad_in({0, 3, 14, 29});
  };
  std::vector<uint8_t> layered(size_t{kSize} * kSize * 4);
  std::vector<uint8_t> whole(layered.size());
  for (const bool to_window : {false, true}) {
    for (const float scale : {0.5f, 0.7f}) {
      SCOPED_TRACE(testing::Message() << "to window " << to_window << ", scale " << scale);
      device_->SetDrawToWindow(to_window);
      device_->SetSceneScale(scale);
      device_->Present();
      ASSERT_EQ(device_->DrawsToWindow(), to_window);
      // A frame kept as a layer, with a blue square drawn over it.
      ASSERT_TRUE(device_->BeginScaledScene());
      kept_part();
      ASSERT_TRUE(device_->Layers().Store(7));
      Colour(0, 0, 1);
      bounded(moved_from);
      device_->EndScaledScene();
      device_->Present();
      // The next: the layer put back, the square elsewhere.
      ASSERT_TRUE(device_->BeginScaledScene());
      ASSERT_TRUE(device_->Layers().Restore(7));
      Colour(0, 0, 1);
      bounded(moved_to);
      device_->EndScaledScene();
      ASSERT_TRUE(device_->Reads().BackBuffer(layered.data()));
      device_->Present();
      // Only the areas named are stretched again: a draw that lies about its area leaves the
      // stretch kept from the frame before where it really drew.
      ASSERT_TRUE(device_->BeginScaledScene());
      ASSERT_TRUE(device_->Layers().Restore(7));
      Colour(0, 0, 1);
      bounded(moved_to);
      Colour(0, 1, 0);
      device_->BeginChangedArea(moved_to);
      quad_in({20, 6, 28, 14});
      device_->EndChangedArea();
      device_->EndScaledScene();
      EXPECT_EQ(BackBufferPixel(*device_, 24, 10), (std::array<uint8_t, 4>{0, 0, 0, 255}));
      device_->Present();
      // The same scene drawn and stretched whole.
      ASSERT_TRUE(device_->BeginScaledScene());
      kept_part();
      Colour(0, 0, 1);
      quad_in(moved_to);
      device_->EndScaledScene();
      ASSERT_TRUE(device_->Reads().BackBuffer(whole.data()));
      device_->Present();
      EXPECT_EQ(layered, whole);
    }
  }
  device_->SetDrawToWindow(false);
  device_->SetSceneScale(1.0f);
}

// The corner is stretched straight from the back buffer, which past its right and top edges
// holds the last frame: white over everything here. None of it may reach the stretch's edges,
// whole or stretched again only near them.
TEST_F(GpuDraw, AReducedSceneTakesNothingFromPastItsCorner) {
  const std::array<uint8_t, 4> blue{0, 0, 255, 255};
  const std::array<uint8_t, 4> green{0, 255, 0, 255};
  const platform::gpu::ScissorRect top_right{kSize * 3 / 4, 0, kSize, kSize / 4};
  std::vector<uint8_t> frame(size_t{kSize} * kSize * 4);
  auto white_over_all = [&] {
    device_->Clear(platform::gpu::kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
    device_->Present();
  };
  device_->SetRenderState(RenderState::kScissorTestEnable, 0);
  for (const bool to_window : {false, true}) {
    for (const float scale : {0.5f, 0.7f}) {
      SCOPED_TRACE(testing::Message() << "to window " << to_window << ", scale " << scale);
      device_->SetDrawToWindow(to_window);
      device_->SetSceneScale(scale);
      white_over_all();
      ASSERT_TRUE(device_->BeginScaledScene());
      Colour(0, 0, 1);
      FillScreen();
      ASSERT_TRUE(device_->Layers().Store(3));
      device_->EndScaledScene();
      ASSERT_TRUE(device_->Reads().BackBuffer(frame.data()));
      EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), std::ptrdiff_t{kSize * kSize * 2})
          << "blue everywhere";
      white_over_all();
      // The next frame puts the layer back and changes only its top right corner.
      ASSERT_TRUE(device_->BeginScaledScene());
      ASSERT_TRUE(device_->Layers().Restore(3));
      Colour(0, 1, 0);
      device_->BeginChangedArea(top_right);
      device_->SetViewport(
          {static_cast<uint32_t>(top_right.left), 0, kSize / 4, kSize / 4, 0.0f, 1.0f});
      FillScreen();
      device_->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
      device_->EndChangedArea();
      device_->EndScaledScene();
      EXPECT_EQ(BackBufferPixel(*device_, kSize - 1, 0), green);
      EXPECT_EQ(BackBufferPixel(*device_, kSize - 1, kSize / 2), blue);
      device_->Present();
    }
  }
  device_->SetDrawToWindow(false);
  device_->SetSceneScale(1.0f);
}

TEST_F(GpuDraw, BatchesHandedToTheRasterizerEarlyDrawTheFramesOfOneBatch) {
  // Blended quads that overlap one another at several depths: the order of the draws and the
  // depths of those before show in every pixel.
  const auto draw_frame = [&](uint64_t batch) {
    platform::gpu::DeviceTestAccess::SetRasterBatch(*device_, batch);
    device_->SetRenderState(RenderState::kZEnable, 1);
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000u, 1.0f,
                   0);
    device_->SetRenderState(RenderState::kAlphaBlendEnable, 1);
    device_->SetRenderState(RenderState::kSrcBlend, platform::gpu::kBlendSrcAlpha);
    device_->SetRenderState(RenderState::kDestBlend, platform::gpu::kBlendInvSrcAlpha);
    for (int i = 0; i < 24; ++i) {
      const float rgba[4] = {(i % 3) / 2.0f, (i % 4) / 3.0f, (i % 5) / 4.0f, 0.4f + (i % 2) * 0.3f};
      program_->SetFloats(*program_->FindUniform("colour"), rgba, 4);
      const float left = -1.0f + static_cast<float>(i) / 16.0f;
      const float bottom = -1.0f + static_cast<float>(i % 7) / 8.0f;
      const float z = 0.2f + static_cast<float>(i % 5) / 8.0f;
      const float quad[] = {left, bottom + 1, z, left + 1, bottom + 1, z,
                            left, bottom,     z, left + 1, bottom,     z};
      EXPECT_EQ(device_->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, quad, 12), Result::kOk);
    }
    device_->SetRenderState(RenderState::kAlphaBlendEnable, 0);
    std::vector<uint8_t> frame(size_t{kSize} * kSize * 4);
    EXPECT_TRUE(device_->Reads().BackBuffer(frame.data()));
    device_->Present();
    return frame;
  };
  for (Target target : {Target::kBackBuffer, Target::kWindow}) {
    SCOPED_TRACE(static_cast<int>(target));
    DrawSceneInto(*device_, target);
    ASSERT_EQ(device_->DrawsToWindow(), target == Target::kWindow);
    const std::vector<uint8_t> one_batch = draw_frame(UINT64_MAX);
    ASSERT_GT(std::set<uint8_t>(one_batch.begin(), one_batch.end()).size(), 8u)
        << "the quads blend into many colours";
    for (uint64_t batch : {1u, 2u, 5u}) {
      SCOPED_TRACE(batch);
      EXPECT_EQ(draw_frame(batch), one_batch);
    }
  }
  device_->SetDrawToWindow(false);
}

}  // namespace
