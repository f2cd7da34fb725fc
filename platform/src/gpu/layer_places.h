#pragma once
// The places the kept layers (platform/gpu/kept_layers.h) are kept in: copies of the target as
// drawn so far, colour, depth and stencil, each colour in a place of its own made at the back
// buffer's size; layers of the same depth share one depth-stencil plane. Which place a key takes,
// and the copies between a place and the target. Main thread.

#include <array>
#include <cstdint>
#include <optional>

#include "kept_looks.h"
#include "platform/gpu.h"
#include "render_targets.h"

namespace platform::gpu {

class DrawState;

class LayerPlaces {
 public:
  LayerPlaces(Window& window, RenderTargets& targets, const DrawState& state);
  LayerPlaces(const LayerPlaces&) = delete;
  LayerPlaces& operator=(const LayerPlaces&) = delete;

  // As KeptLayers::Store, Restore, Keeps, Any, DropAll and Drop, once the target may be kept. A
  // store over another layer names that layer and the area drawn over it (over_area null: over
  // none).
  [[nodiscard]] bool Store(uint64_t key, uint64_t spare, uint64_t ahead, uint64_t depth,
                           uint64_t over_layer, const ScissorRect* over_area);
  [[nodiscard]] bool Restore(uint64_t key, const ScissorRect* area);
  // As KeptLayers::BeginDrawing: the framebuffer of the layer made, or 0.
  [[nodiscard]] uint32_t StartOver(uint64_t key, uint64_t from, uint64_t spare, uint64_t ahead,
                                   uint64_t depth);
  bool Keeps(uint64_t key) const;
  // Where the area (back-buffer pixels) lies on the layer of that key, for a look of it; none
  // without such a layer or off it.
  std::optional<KeptLooks::Place> LookPlace(uint64_t key, const ScissorRect& area) const;
  // As KeptLayers::Turn, the look taken from those kept.
  [[nodiscard]] bool Turn(uint64_t from, uint64_t to, const ScissorRect& area, KeptLooks& looks);
  bool Any() const;
  size_t Bytes() const;
  void DropAll();
  void Drop(uint64_t key);
  // A frame of the 3D scene was presented: lets go of the layers left unused too long (see
  // KeptLayers::Store).
  void EndFrame();

 private:
  static constexpr size_t kNoPlane = Device::kKeptLayers;
  struct Layer {
    PlainTarget target;  // its colour, made at the back buffer's size, keeps every
    uint32_t width = 0;  // scale's of what it keeps, in its lower left corner
    uint32_t height = 0;
    uint64_t key = 0;
    uint64_t used = 0;        // when last stored or put back, in layer uses
    uint64_t frame = 0;       // and in presented frames
    bool flipped = false;     // kept from the window, upside down as its memory holds it
    size_t plane = kNoPlane;  // its depth-stencil, attached to its framebuffer
  };
  // A depth-stencil renderbuffer the size of the layers' colour, and what it holds: the
  // depth key it was stored under (0: its own layer's alone) and the layer geometry.
  struct Plane {
    uint32_t renderbuffer = 0;
    size_t bytes = 0;
    uint64_t depth = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool flipped = false;
  };

  // The place a new key takes: its own, else a free one, else the one put back longest ago but
  // the spared.
  Layer& PlaceFor(uint64_t key, uint64_t spare, uint64_t ahead);
  // Whether the place's colour serves the target; Fit makes it so (false when it cannot be
  // made) and sizes the layer as the target.
  bool Fits(const Layer& layer) const;
  [[nodiscard]] bool Fit(Layer& layer);
  // The layer holds the key from now.
  void Keep(Layer& layer, uint64_t key, uint64_t spare, uint64_t ahead);
  // The layer was stored, put back or turned now.
  void Use(Layer& layer);
  // Copies the whole target between the current one and the layer (which must match its size),
  // or puts back only the area given.
  [[nodiscard]] bool Copy(Layer& layer, bool store, bool depth, const ScissorRect* area = nullptr);
  // Stores the target into the layer as the other layer (of the same size) with the target's
  // area over it: that layer's colour copied whole, the target's only in the area.
  [[nodiscard]] bool CopyOver(Layer& layer, const Layer& under, const ScissorRect& area);
  // The plane already holding that depth (shared: nothing to copy), else the layer's own when no
  // other uses it, else a free one.
  size_t PlaneFor(const Layer& layer, size_t had, uint64_t depth, bool& shared) const;
  // Attaches that plane to the layer, made when it is free; false when it cannot be made.
  [[nodiscard]] bool TakePlane(Layer& layer, uint64_t depth, bool& shared);
  // Deletes the planes no layer uses.
  void DeleteUnused();
  // The layer of that key kept from a target like the current one, or null.
  const Layer* Find(uint64_t key) const;
  Layer* Find(uint64_t key);
  void Drop(Layer& layer);

  Window& window_;
  RenderTargets& targets_;
  const DrawState& state_;
  std::array<Layer, Device::kKeptLayers> layers_;
  std::array<Plane, Device::kKeptLayers> planes_;
  uint64_t uses_ = 0;
  uint64_t frames_ = 0;    // presented
  uint64_t last_use_ = 0;  // the frame any layer was last stored or put back in
  uint64_t spare_ = 0;     // the latest store's spared keys
  uint64_t ahead_ = 0;
};

}  // namespace platform::gpu
