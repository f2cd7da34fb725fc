#pragma once
// The 3D scene drawn at a lower resolution than the back buffer (Device::SetSceneScale): the
// target it goes to, its stretch over the back buffer, the part of it that changed since the
// frame before, and the frames whose cost says nothing about the scale. Main thread.

#include <cstdint>
#include <optional>
#include <utility>

#include "corner_stretch.h"
#include "render_targets.h"
#include "scene_changes.h"

namespace platform::gpu {

class DrawCounter;
class DrawState;

class ScaledScene {
 public:
  ScaledScene(Window& window, RenderTargets& targets, DrawState& state, DrawCounter& counter);
  ScaledScene(const ScaledScene&) = delete;
  ScaledScene& operator=(const ScaledScene&) = delete;

  // As Device::SetSceneScale, SceneScale, MarkFrameUnsteady, TakeFrameUnsteady, TakeNewScene,
  // BeginScaledScene, EndScaledScene, BeginChangedArea and EndChangedArea.
  void SetScale(float scale);
  float Scale() const { return scale_; }
  void MarkFrameUnsteady(bool new_scene) {
    frame_unsteady_ = true;
    new_scene_ = new_scene_ || new_scene;
    if (new_scene) scale_ = 1.0f;
  }
  bool TakeFrameUnsteady() { return std::exchange(frame_unsteady_, false); }
  bool TakeNewScene() { return std::exchange(new_scene_, false); }
  [[nodiscard]] bool Begin();
  void End();
  void BeginChangedArea(const ScissorRect& area) { changed_area_ = area; }
  void EndChangedArea() { changed_area_.reset(); }
  // Whether a scaled scene is open.
  bool Scaled() const { return scaled_; }

  // What a draw, clear or put-back of the open scene changed (none: anywhere); without an
  // argument, the changed area's span.
  void Drawn(const std::optional<ScissorRect>& area) {
    if (scaled_) changes_.Drawn(area);
  }
  void Drawn() { Drawn(changed_area_); }
  // The open scene's target kept as the layer of that key, or that layer put back whole.
  void Stored(uint64_t key) {
    if (scaled_) changes_.Stored(key);
  }
  void Restored(uint64_t key) {
    if (scaled_) changes_.Restored(key);
  }

  // A present is due: the open scene ends, and a frame drawn at full size breaks the chain of
  // stretches.
  void EndFrame();
  // Whether the frame just presented drew the 3D scene (Begin was called in it); forgets it.
  bool TakeBegun() { return std::exchange(begun_, false); }
  // A frame was presented: the reduced scene's target and stretch go once the scene has been at
  // full size for Device::kFramesUnused frames.
  void Presented();
  // Lets go of the targets (the back buffer they draw over is going); an open scene ends.
  void Destroy();
  // Whether the reduced scene's target or its kept stretch is held.
  bool HoldsTargets() const { return target_.framebuffer != 0 || stretch_.Held(); }

 private:
  // The target a scaled scene of that size needs, kept from the frames before where it fits;
  // false when it cannot be made.
  [[nodiscard]] bool MakeTarget(uint32_t width, uint32_t height);
  [[nodiscard]] bool MakeStretch();
  // Stretches the scene's own target over the back buffer.
  void StretchTarget();
  // Draws go to the back buffer's size again, the viewport and scissor mapped onto it.
  void BackToFullSize();

  Window& window_;
  RenderTargets& targets_;
  DrawState& state_;
  DrawCounter& counter_;
  float scale_ = 1.0f;
  bool scaled_ = false;     // a scaled scene is open
  bool in_corner_ = false;  // in the back buffer's corner, stretched from there
  uint32_t width_ = 0;      // the open scaled scene's size
  uint32_t height_ = 0;
  bool frame_unsteady_ = false;
  bool new_scene_ = false;
  PlainTarget target_;
  CornerStretch stretch_;
  uint64_t frames_at_full_size_ = 0;  // presented since the last scaled scene
  bool begun_ = false;                // Begin since the last present
  SceneChanges changes_;
  std::optional<ScissorRect> changed_area_;  // set between BeginChangedArea and EndChangedArea
};

}  // namespace platform::gpu
