/*
 * Gathers clip-space points into a bounding rectangle in normalised device coordinates and turns
 * it into a pixel scissor rectangle within a viewport. Points go in through Add, and Rect or
 * Pixels read the result. One point that cannot be projected makes the whole bound unknown, which
 * is reported as no value.
 */
#include "graphics/screen_area.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Graphics {

bool ProjectedBound::Add(const Math::Vec4& clip) {
  // The negated test also catches a NaN w. A point at or behind the eye has no usable projection,
  // and later points cannot make the bound known again.
  if (!(clip.w > 1e-4f)) known_ = false;
  if (!known_) return false;
  const float x = clip.x / clip.w;
  const float y = clip.y / clip.w;
  rect_ = {std::min(rect_.left, x), std::min(rect_.bottom, y), std::max(rect_.right, x),
           std::max(rect_.top, y)};
  return true;
}

std::optional<sg::ScreenRect> ProjectedBound::Rect() const {
  if (!known_) return std::nullopt;
  constexpr float kMargin = 0.01f;
  return sg::ScreenRect{rect_.left - kMargin, rect_.bottom - kMargin, rect_.right + kMargin,
                        rect_.top + kMargin};
}

std::optional<platform::gpu::ScissorRect> ProjectedBound::Pixels(
    const platform::gpu::Viewport& viewport) const {
  const std::optional<sg::ScreenRect> rect = Rect();
  if (!rect) return std::nullopt;
  // No value is kept for an unknown bound; a known bound that covers no pixels gives a default
  // rectangle instead.
  return PixelsOf(*rect, viewport).value_or(platform::gpu::ScissorRect{});
}

std::optional<platform::gpu::ScissorRect> PixelsOf(const sg::ScreenRect& bound,
                                                   const platform::gpu::Viewport& viewport) {
  const auto across = [](float ndc, uint32_t start, uint32_t size) {
    return static_cast<float>(start) + (std::clamp(ndc, -1.0f, 1.0f) + 1.0f) * 0.5f * size;
  };
  // Pixel rows count downwards while device y points up, hence the flip.
  const auto down = [](float ndc, uint32_t start, uint32_t size) {
    return static_cast<float>(start) + (1.0f - std::clamp(ndc, -1.0f, 1.0f)) * 0.5f * size;
  };
  const auto left =
      static_cast<int32_t>(std::floor(across(bound.left, viewport.x, viewport.width)));
  const auto right =
      static_cast<int32_t>(std::ceil(across(bound.right, viewport.x, viewport.width)));
  const auto top = static_cast<int32_t>(std::floor(down(bound.top, viewport.y, viewport.height)));
  const auto bottom =
      static_cast<int32_t>(std::ceil(down(bound.bottom, viewport.y, viewport.height)));
  // Tested before widening: a bound wholly beyond one side clamps to a single edge and must not
  // gain pixels from the margin.
  if (right <= left || bottom <= top) return std::nullopt;
  constexpr int32_t kRounding = 2;
  const auto x0 = static_cast<int32_t>(viewport.x);
  const auto y0 = static_cast<int32_t>(viewport.y);
  const auto x1 = x0 + static_cast<int32_t>(viewport.width);
  const auto y1 = y0 + static_cast<int32_t>(viewport.height);
  // For x from -0.5 to 0.5 in a viewport 800 wide at 0, the edges 200 and 600 become 198 and 602,
  // kept inside the viewport.
  return platform::gpu::ScissorRect{std::max(x0, left - kRounding), std::max(y0, top - kRounding),
                                    std::min(x1, right + kRounding),
                                    std::min(y1, bottom + kRounding)};
}

}  // namespace Graphics
