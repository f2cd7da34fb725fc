#pragma once
// A scaled scene drawn in the back buffer's lower left corner, stretched over the whole of it
// with linear filtering: through a kept stretch (a colour copy of the back buffer's size) that is
// copied back, into which only the part of the scene that changed since the last frame is
// stretched again. The corner is stretched straight from the back buffer: a copy of it out of the
// window, whose colour has no alpha, would be drawn a pixel at a time. Main thread.

#include <cstdint>
#include <optional>

#include "render_targets.h"

namespace platform::gpu {

class DrawCounter;

class CornerStretch {
 public:
  CornerStretch(RenderTargets& targets, DrawCounter& counter);
  CornerStretch(const CornerStretch&) = delete;
  CornerStretch& operator=(const CornerStretch&) = delete;

  // Whether the kept stretch is there for the back buffer as it is now.
  bool Fits() const;
  // Makes the kept stretch for the back buffer, of no scene yet; false when it cannot be made.
  [[nodiscard]] bool Make();
  // Stretches the corner's scene of that size, made at that scale, over the back buffer: only
  // the changed area (back-buffer pixels; none: all of it) when the stretch kept is of a scene
  // of the same size.
  void Stretch(const std::optional<ScissorRect>& changed, uint32_t scene_width,
               uint32_t scene_height, float scale);
  // Whether the frame being presented was stretched; forgets it.
  bool TakeStretched();
  bool Held() const { return target_.framebuffer != 0; }
  void Delete() { RenderTargets::DeletePlain(target_); }

 private:
  // Linear filtering reads one pixel past the corner's right and top edges: they are given the
  // edges' own pixels, as a target of the scene's size would clamp its reads to them.
  void ClampEdges(int32_t scene_width, int32_t scene_height);

  RenderTargets& targets_;
  DrawCounter& counter_;
  // The last stretch of the scene, as the back buffer held it, and the size of the scene it was
  // stretched from.
  PlainTarget target_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool this_frame_ = false;
};

}  // namespace platform::gpu
