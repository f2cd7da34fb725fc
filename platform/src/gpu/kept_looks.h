#pragma once
// The kept looks (KeptLayers::KeepLook): the colour of one box of a kept layer, each in a target
// of the box's own size, and the copies between a look and a layer. Main thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gpu.h"
#include "render_targets.h"

namespace platform::gpu {

class KeptLooks {
 public:
  KeptLooks(Window& window, RenderTargets& targets) : window_(window), targets_(targets) {}
  KeptLooks(const KeptLooks&) = delete;
  KeptLooks& operator=(const KeptLooks&) = delete;

  // A box (x0, y0, x1, y1, as the layer's memory holds it) of a kept layer.
  struct Place {
    uint32_t framebuffer = 0;  // the layer's
    uint32_t width = 0;        // the layer's size and kind
    uint32_t height = 0;
    bool like_window = false;
    std::array<int32_t, 4> box{};
  };

  // Keeps the box's colour under the key (over any look kept under it); false, nothing kept,
  // for a box over half the layer or when the copy fails.
  [[nodiscard]] bool Keep(uint64_t key, const Place& from);
  // Whether a look of the key was kept from a layer of that size and kind over the whole box.
  bool Holds(uint64_t key, const Place& place) const;
  // Copies the look Holds found onto the layer, where it was kept from; false when GL refuses.
  [[nodiscard]] bool Turn(uint64_t key, const Place& to);
  size_t Bytes() const;
  void DropAll();
  // A frame of the 3D scene was presented: lets them all go once none has been kept or turned
  // to for long.
  void EndFrame();

 private:
  struct Look {
    PlainTarget target;  // the box's colour alone, in its lower left corner
    uint64_t key = 0;
    Place place;  // where it was kept from (its framebuffer not kept)
    uint64_t used = 0;
  };

  // The look of the key, else a free place, else the one used longest ago.
  Look& PlaceFor(uint64_t key);
  const Look* Find(uint64_t key, const Place& place) const;
  // The box of the look's own target.
  static std::array<int32_t, 4> OwnBox(const Place& place);
  void Drop(Look& look);

  Window& window_;
  RenderTargets& targets_;
  std::array<Look, Device::kKeptLooks> looks_;
  uint64_t uses_ = 0;
  uint64_t frames_ = 0;     // presented
  uint64_t last_used_ = 0;  // the frame a look was last kept or turned to in
};

}  // namespace platform::gpu
