#pragma once
// The kept layers of a device (Device::StoreLayer): copies of the target as drawn so far,
// colour, depth and stencil, each in a place of its own made at the back buffer's size; which
// place a key takes, and the copies between a place and the target. Main thread.

#include <array>
#include <cstdint>

#include "platform/gpu.h"

namespace platform::gpu {

class KeptLayers {
 public:
  explicit KeptLayers(Device& device) : device_(device) {}
  KeptLayers(const KeptLayers&) = delete;
  KeptLayers& operator=(const KeptLayers&) = delete;

  // As Device::StoreLayer, RestoreLayer, KeepsLayer, HasLayer and DropLayer.
  [[nodiscard]] bool Store(uint64_t key, uint64_t spare, uint64_t ahead);
  [[nodiscard]] bool Restore(uint64_t key, const ScissorRect* area);
  bool Keeps(uint64_t key) const;
  bool Any() const;
  void DropAll();

 private:
  struct Layer {
    Device::PlainTarget target;  // made at the back buffer's size, it keeps every scale's
    uint32_t width = 0;          // of what it keeps, in its lower left corner
    uint32_t height = 0;
    uint64_t key = 0;
    uint64_t used = 0;     // when last stored or put back, in layer uses
    bool flipped = false;  // kept from the window, upside down as its memory holds it
  };

  // The place a new key takes: its own, else a free one, else the one put back longest ago but
  // the spared.
  Layer& PlaceFor(uint64_t key, uint64_t spare, uint64_t ahead);
  // Copies the whole target between the current one and the layer (which must match its size),
  // or puts back only the area given.
  [[nodiscard]] bool Copy(Layer& layer, bool store, const ScissorRect* area = nullptr);
  // The layer of that key kept from a target like the current one, or null.
  const Layer* Find(uint64_t key) const;
  Layer* Find(uint64_t key);
  void Drop(Layer& layer);

  Device& device_;
  std::array<Layer, Device::kKeptLayers> layers_;
  uint64_t uses_ = 0;
};

}  // namespace platform::gpu
