#pragma once
// The framebuffers the device draws into: its back buffer (off-screen, multisampled with a
// resolve target when the parameters ask for it, or the window's own), the single-sampled targets
// the scaled scene and the kept layers make beside it, and the copies between them. Which one the
// draws go to now. Main thread, with the window's context current.

#include <array>
#include <cstdint>

#include "platform/gpu.h"

namespace platform::gpu {

class DrawCounter;
class DrawState;

// A single-sampled colour target with the back buffer's depth-stencil, when it has one: the
// scaled scene's and the kept layers'.
struct PlainTarget {
  uint32_t framebuffer = 0;
  uint32_t colour = 0;  // a texture
  uint32_t depth = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool like_window = false;  // its colour laid out as the window's
};

class RenderTargets {
 public:
  RenderTargets(Window& window, const Direct3D& adapter, const DeviceStatus& status,
                DrawState& state, DrawCounter& counter);
  RenderTargets(const RenderTargets&) = delete;
  RenderTargets& operator=(const RenderTargets&) = delete;

  // The back buffer for the parameters, black, with its swap interval; false, with nothing made
  // and the old parameters in force, when it cannot be made.
  [[nodiscard]] bool Build(const PresentParameters& parameters);
  // Deletes the back buffer's framebuffers and renderbuffers.
  void Destroy();
  const PresentParameters& Parameters() const { return parameters_; }
  // Whether the driver took the wish for vertical sync at the last build.
  bool SwapIntervalSet() const { return swap_interval_set_; }

  // As Device::SetDrawToWindow; it takes effect at the next build.
  void SetDrawToWindow(bool on) { draw_to_window_ = on; }
  // Whether the next build would draw otherwise (straight to the window or not) than this one.
  bool WayChanged() const { return WantsDirect(parameters_) != direct_; }
  // Whether the back buffer is the window's own framebuffer.
  bool Direct() const { return direct_; }
  bool HasTargets() const { return direct_ || draw_framebuffer_ != 0; }
  // Whether draws go anywhere: the device can draw and has a back buffer.
  bool CanDraw() const { return status_.CanDraw() && HasTargets(); }
  bool HasDepth() const;
  bool Multisampled() const { return resolve_framebuffer_ != draw_framebuffer_; }
  // The back buffer's framebuffer (0: the window's), and the one it resolves into.
  uint32_t DrawFramebuffer() const { return draw_framebuffer_; }
  uint32_t ResolveFramebuffer() const { return resolve_framebuffer_; }

  // The framebuffer draws go to now: a kept layer's while one is drawn into, else the scaled
  // scene's own target while it has one, else the back buffer.
  uint32_t Current() const;
  // The kept layer drawn into, or 0.
  void SetLayerFramebuffer(uint32_t framebuffer) { layer_framebuffer_ = framebuffer; }
  uint32_t LayerFramebuffer() const { return layer_framebuffer_; }
  // The scaled scene's own target while it is drawn into, or 0.
  void SetSceneFramebuffer(uint32_t framebuffer) { scene_framebuffer_ = framebuffer; }

  // An off-screen back buffer resolved and copied to the window, scaled to its drawable.
  void Show();
  // Makes the target at that size, with a depth-stencil when asked and the back buffer has one
  // (Current stays bound); false, with nothing kept, when it cannot be made.
  [[nodiscard]] bool MakePlain(PlainTarget& target, uint32_t width, uint32_t height,
                               bool like_window, bool depth = true);
  static void DeletePlain(PlainTarget& target);
  // Copies the boxes (x0, y0, x1, y1) of one framebuffer to the other, unscaled; false when GL
  // refuses.
  [[nodiscard]] bool Blit(uint32_t from, uint32_t to, const std::array<int32_t, 4>& from_box,
                          const std::array<int32_t, 4>& to_box, uint32_t buffers);
  // Puts back the GL state a copy or read-back changed behind the draw state's back, Current
  // bound.
  void RestoreDrawState();

 private:
  // Whether a back buffer for the parameters can be the window's own (see SetDrawToWindow).
  bool WantsDirect(const PresentParameters& parameters) const;
  // The off-screen framebuffers for the parameters.
  [[nodiscard]] bool BuildOffScreen(const PresentParameters& parameters);
  void Resolve();
  void ApplySwapInterval(PresentInterval interval);

  Window& window_;
  const Direct3D& adapter_;
  const DeviceStatus& status_;
  DrawState& state_;
  DrawCounter& counter_;
  PresentParameters parameters_;
  bool swap_interval_set_ = false;
  uint32_t draw_framebuffer_ = 0;
  uint32_t resolve_framebuffer_ = 0;  // same as draw when not multisampled
  uint32_t colour_renderbuffer_ = 0;
  uint32_t depth_renderbuffer_ = 0;
  uint32_t resolve_renderbuffer_ = 0;
  bool draw_to_window_ = false;  // asked for
  bool direct_ = false;          // in force: draw_framebuffer_ is the window's (0)
  uint32_t layer_framebuffer_ = 0;
  uint32_t scene_framebuffer_ = 0;
};

}  // namespace platform::gpu
