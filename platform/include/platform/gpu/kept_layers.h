#pragma once
// Kept layers (Device::Layers): copies of the target as drawn so far (colour, depth and stencil)
// that a later frame puts back instead of drawing the same again; a key names what a layer
// holds. Up to Device::kKeptLayers - 1 are kept, Device::kKeptLayers while one is kept ahead of
// its use: storing a kept key copies over that layer, another key takes a free place or that of
// the layer put back longest ago. Storing is refused (false) for a multisampled target, while
// the device cannot draw, or when the copy fails; restoring answers false, and changes nothing,
// unless a layer of that key was stored from a target of the same kind and size. A reset or new
// targets drop every layer. A layer neither stored nor put back over the last
// Device::kFramesUnused presented frames of the scene is let go: the layers of a scene gone (a
// moving camera, another screen) or of a look that did not last hold memory a later frame needs.
// Main thread.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gpu_resources.h"

namespace platform {
class Window;
}

namespace platform::gpu {

class Device;
class DrawState;
class KeptLooks;
class LayerPlaces;
class RenderTargets;
class ScaledScene;

class KeptLayers {
 public:
  // clip_control: the clip space's y may point down, so a layer of the window can be drawn into
  // upside down (BeginDrawing).
  KeptLayers(Window& window, RenderTargets& targets, DrawState& state, ScaledScene& scene,
             bool clip_control);
  ~KeptLayers();
  KeptLayers(const KeptLayers&) = delete;
  KeptLayers& operator=(const KeptLayers&) = delete;

  // The target is the kept layer `layer` put back whole and drawn over only within the area
  // (back-buffer pixels, as a scissor).
  struct DrawnOver {
    uint64_t layer = 0;
    ScissorRect area;
  };
  // Keeps the target under the key. `spare` names a layer a new key never takes the place of,
  // `ahead` one kept ahead (the key stored, or one stored before), which is spared too (0: none);
  // the latest store's spare and ahead are kept while any layer is in use. `depth` names what
  // the target's depth and stencil hold (0: unnamed): layers stored under the same name from
  // targets of the same kind and size keep one copy of them. With `over`, the new layer starts
  // from that layer's copy and takes only the area from the target (the whole target where that
  // layer is gone or another depth is kept).
  [[nodiscard]] bool Store(uint64_t key, uint64_t spare = 0, uint64_t ahead = 0, uint64_t depth = 0,
                           const DrawnOver* over = nullptr);
  // Puts the layer of the key back; with an area (back-buffer pixels, as a scissor), only that
  // part of it.
  [[nodiscard]] bool Restore(uint64_t key, const ScissorRect* area = nullptr);
  // From here to EndDrawing draws go into a new kept layer of `key` instead of the target: the
  // layer starts as the kept layer `from`, shares its depth and stencil (the same `depth` name)
  // and is kept as Store keeps one. Drawn over where it is kept, it spares the copy of the
  // target's colour, which has no alpha and so goes a pixel at a time. False, the target still
  // drawn into, where it cannot be: no such layer or another depth, a scaled scene, a layer of
  // the window and no means to draw it upside down as the window's memory holds it.
  [[nodiscard]] bool BeginDrawing(uint64_t key, uint64_t from, uint64_t spare, uint64_t ahead,
                                  uint64_t depth);
  void EndDrawing();
  // Whether Restore would find the key, without copying.
  bool Keeps(uint64_t key) const;
  bool Any() const;
  void DropAll();
  // Lets go of the layer of that key, of whatever target it was kept from.
  void Drop(uint64_t key);

  // Kept looks: the colour of one area of a kept layer (back-buffer pixels, as a scissor), kept
  // under the layer's key apart from it, so that a layer that differs from that one only within
  // the area (the board under another lightmap) turns into it with one copy of the area instead
  // of being drawn again. A look is refused (false) for an area over half the layer or off it,
  // or where no layer of the key is kept from a target like the current one; up to
  // Device::kKeptLooks are kept, a new one taking the place of the one used longest ago. Turn
  // copies the look of `to` into the kept layer `from`, which from then on is the layer of `to`
  // (`from` is no longer kept): false, nothing changed, unless a look of `to` was kept from a
  // layer of the same size and kind over the whole area, and no layer of `to` is kept (put that
  // back instead). Looks neither kept nor turned to over the last Device::kFramesUnused presented
  // frames of the scene are let go, as are all of them at DropLooks or new targets.
  [[nodiscard]] bool KeepLook(uint64_t key, const ScissorRect& area);
  [[nodiscard]] bool Turn(uint64_t from, uint64_t to, const ScissorRect& area);
  void DropLooks();

  // The memory the kept layers' colour, depth and stencil and the kept looks take.
  size_t Bytes() const;

 private:
  friend class Device;
  // A frame of the 3D scene was presented: the layers and looks left unused too long go.
  void EndFrame();
  // Whether the target may be kept as a layer now: the device can draw into it and it has no
  // samples.
  bool CanKeep() const;

  RenderTargets& targets_;
  DrawState& state_;
  ScaledScene& scene_;
  bool clip_control_ = false;
  std::unique_ptr<LayerPlaces> places_;
  std::unique_ptr<KeptLooks> looks_;
};

}  // namespace platform::gpu
