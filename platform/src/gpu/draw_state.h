#pragma once
// The device's render and sampler states, viewport and scissor, kept as Direct3D keeps them and
// applied to GL when they change, and the target they are mapped onto: viewports and scissors
// are given in back-buffer pixels, rows from the top, whatever the size and way up of the
// framebuffer drawn into. Main thread, with the device's context current.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gpu.h"

namespace platform::gpu {

inline constexpr size_t kRenderStateCount = static_cast<size_t>(RenderState::kCount);
inline constexpr size_t kSamplerStateCount = static_cast<size_t>(SamplerState::kCount);

using RenderStates = std::array<uint32_t, kRenderStateCount>;
using SamplerStates = std::array<std::array<uint32_t, kSamplerStateCount>, kSamplerCount>;

class DrawState {
 public:
  // Makes a sampler object for each unit and applies every default for a back buffer of the
  // parameters.
  explicit DrawState(const PresentParameters& parameters);
  ~DrawState();
  DrawState(const DrawState&) = delete;
  DrawState& operator=(const DrawState&) = delete;

  // Every state to its default for a back buffer of these parameters, which is the target again.
  void ResetToDefaults(const PresentParameters& parameters);

  // As Device::SetRenderState and the rest: kInvalidCall, and the state keeps its value, for a
  // value it does not take or a rectangle outside the back buffer.
  Result SetRenderState(RenderState state, uint32_t value);
  uint32_t GetRenderState(RenderState state) const;
  Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value);
  uint32_t GetSamplerState(uint32_t sampler, SamplerState state) const;
  Result SetViewport(const Viewport& viewport);
  const Viewport& GetViewport() const { return viewport_; }
  Result SetScissorRect(const ScissorRect& rect);
  const ScissorRect& GetScissorRect() const { return scissor_; }
  const RenderStates& Render() const { return render_; }
  const SamplerStates& Samplers() const { return samplers_; }

  // The framebuffer drawn into is of that size (the scaled scene's), or the back buffer's.
  void SetTargetSize(uint32_t width, uint32_t height);
  void SetFullSizeTarget() { SetTargetSize(back_buffer_width_, back_buffer_height_); }
  uint32_t TargetWidth() const { return target_width_; }
  uint32_t TargetHeight() const { return target_height_; }
  // Drawing upside down into a layer kept as the window's memory holds it: viewports and
  // scissors count their rows from the top. Turning it off answers whether it was on.
  void SetRowsFromTop() { rows_from_top_ = true; }
  bool TakeRowsFromTop();
  // A rectangle given in back-buffer pixels on the target, as GL counts: x, y (from the
  // bottom), width, height.
  std::array<int32_t, 4> TargetBox(const ScissorRect& rect) const;
  void ApplyViewport() const;
  void ApplyScissor() const;
  // Puts back the scissor test and the colour and depth writes, which copies between targets
  // change behind the state's back.
  void ApplyMasks() const;

 private:
  void ApplyRenderState(RenderState state) const;
  void ApplySamplerState(uint32_t sampler) const;

  RenderStates render_{};
  SamplerStates samplers_{};
  std::array<uint32_t, kSamplerCount> sampler_objects_{};
  bool anisotropy_ = false;
  uint64_t generation_ = 0;
  Viewport viewport_;
  ScissorRect scissor_;
  uint32_t back_buffer_width_ = 0;
  uint32_t back_buffer_height_ = 0;
  uint32_t target_width_ = 0;
  uint32_t target_height_ = 0;
  bool rows_from_top_ = false;
};

}  // namespace platform::gpu
