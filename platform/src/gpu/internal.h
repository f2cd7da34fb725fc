#pragma once
// The device's drawing state, shared by the device (device.cpp) and its draw calls (draws.cpp).

#include <array>
#include <cstdint>
#include <memory>

#include <optional>

#include "platform/gpu.h"
#include "platform/machine.h"

struct SDL_Window;

namespace platform::gpu {

// The PCI ids of the renderer behind the window's current GL context, as GLX_MESA_query_renderer
// tells them (0 for a renderer that is no PCI device); none when the driver cannot say.
std::optional<PciIds> RendererPciIds(SDL_Window* window);
// Whether that renderer is a hardware one, as GLX_MESA_query_renderer tells; none when the driver
// cannot say.
std::optional<bool> RendererAccelerated(SDL_Window* window);

// A single-level colour texture of that size to draw into, its bytes blue first as the window's
// own buffer holds them: the driver copies between such targets and the window (like_window) or
// the off-screen back buffer as plain memory instead of converting every pixel. 0 when it cannot
// be made. Main thread.
uint32_t MakeColourTargetTexture(uint32_t width, uint32_t height, bool like_window);

inline constexpr size_t kRenderStateCount = static_cast<size_t>(RenderState::kCount);
inline constexpr size_t kSamplerStateCount = static_cast<size_t>(SamplerState::kCount);
inline constexpr uint32_t kStreamCount = 4;

struct Device::DrawState {
  struct Stream {
    std::shared_ptr<VertexBuffer> buffer;
    uint32_t offset = 0;
    uint32_t stride = 0;
  };

  // Makes the GL objects the state needs (vertex array, samplers, the buffer of drawn-from-memory
  // vertices) and applies every default. Render thread.
  explicit DrawState(const PresentParameters& parameters);
  ~DrawState();
  DrawState(const DrawState&) = delete;
  DrawState& operator=(const DrawState&) = delete;

  // Every state to its default for a back buffer of these parameters; nothing bound.
  void ResetToDefaults(const PresentParameters& parameters);
  void ApplyRenderState(RenderState state) const;
  void ApplySamplerState(uint32_t sampler) const;
  void ApplyViewport() const;
  void ApplyScissor() const;
  // A rectangle given in back-buffer pixels on the target, as GL counts: x, y (from the
  // bottom), width, height.
  std::array<int32_t, 4> TargetBox(const ScissorRect& rect) const;

  std::array<uint32_t, kRenderStateCount> render{};
  std::array<std::array<uint32_t, kSamplerStateCount>, kSamplerCount> samplers{};
  std::array<std::shared_ptr<Texture>, kSamplerCount> textures;
  std::array<uint32_t, kSamplerCount> sampler_objects{};
  std::shared_ptr<VertexDeclaration> declaration;
  std::array<Stream, kStreamCount> streams;
  std::shared_ptr<IndexBuffer> indices;
  std::shared_ptr<Program> program;
  Viewport viewport;
  ScissorRect scissor;
  uint32_t back_buffer_width = 0;
  uint32_t back_buffer_height = 0;
  // The size of the framebuffer drawn into: the back buffer's, or the scaled scene's, onto
  // which viewports and scissors given in back-buffer pixels are mapped.
  uint32_t target_width = 0;
  uint32_t target_height = 0;
  // Drawing upside down into a layer kept as the window's memory holds it: viewports and
  // scissors count their rows from the top.
  bool rows_from_top = false;
  uint32_t vertex_array = 0;
  uint32_t memory_buffer = 0;  // vertices of DrawPrimitiveUP
  uint32_t enabled_attributes = 0;
  bool anisotropy = false;
  uint64_t generation = 0;
};

}  // namespace platform::gpu
