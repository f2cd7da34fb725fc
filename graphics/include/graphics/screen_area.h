#pragma once
// Where on the target a draw can put pixels: the screen bound of the points it draws, projected,
// and that bound as a viewport's pixels. The kept layers keep models apart by it and a reduced
// scene is stretched again only within it.

#include <optional>

#include "core/math3d.h"
#include "platform/gpu.h"
#include "platform/gpu_resources.h"
#include "scene/model_interface.h"

namespace Graphics {

// The bound of points given in clip space, in normalised device coordinates.
class ProjectedBound {
 public:
  // False, and the bound unknown from now on, for a point at or behind the eye: it projects
  // nowhere useful.
  bool Add(const Math::Vec4& clip);
  // The bound with a margin for the rasteriser's rounding and the GPU's own arithmetic; none
  // when a point was behind the eye. Without points it meets nothing.
  std::optional<sg::ScreenRect> Rect() const;
  // The viewport's pixels of Rect (empty off the viewport); none when a point was behind the eye.
  std::optional<platform::gpu::ScissorRect> Pixels(const platform::gpu::Viewport& viewport) const;

 private:
  sg::ScreenRect rect_{2.0f, 2.0f, -2.0f, -2.0f};
  bool known_ = true;
};

// The pixels of the viewport a screen bound covers, widened by two each side for what the
// rounding onto a scaled target may take; nothing when it lies off the viewport.
std::optional<platform::gpu::ScissorRect> PixelsOf(const sg::ScreenRect& bound,
                                                   const platform::gpu::Viewport& viewport);

// Names a draw's area to the device for the draw's span (a reduced scene is stretched again only
// there); none: the draw may change any pixel.
class NamedArea {
 public:
  NamedArea(platform::gpu::Device& gpu, const std::optional<platform::gpu::ScissorRect>& area)
      : gpu_(area ? &gpu : nullptr) {
    if (gpu_ != nullptr) gpu_->BeginChangedArea(*area);
  }
  ~NamedArea() {
    if (gpu_ != nullptr) gpu_->EndChangedArea();
  }
  NamedArea(const NamedArea&) = delete;
  NamedArea& operator=(const NamedArea&) = delete;

 private:
  platform::gpu::Device* gpu_;
};

}  // namespace Graphics
