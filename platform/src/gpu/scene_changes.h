#pragma once
// Which part of a reduced scene changed since the frame before, so that only that part is
// stretched again over the copy of the last stretch. A frame that begins by putting back the
// layer the frame before kept (or began with) holds the very pixels of that frame but where
// that frame drew after it; the frame's own draws add their areas. Anything else (a draw of
// unknown extent, a layer of another key, nothing put back first) changed the whole scene.
// Areas are back-buffer pixels, as a scissor. Main thread.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/gpu_resources.h"

namespace platform::gpu {

class SceneChanges {
 public:
  void BeginFrame() {
    whole_ = true;
    first_ = true;
    changed_ = {};
    key_ = 0;
    since_key_ = {};
    whole_since_key_ = false;
  }
  // A layer put back whole.
  void Restored(uint64_t key) {
    const bool same = first_ && key != 0 && key == last_key_;
    first_ = false;
    whole_ = !same;
    if (same) changed_ = last_since_key_;
    // From here the target holds that layer, whatever came before.
    Stored(key);
  }
  // The target kept as a layer: a later frame that puts it back first differs only where this
  // one draws after it.
  void Stored(uint64_t key) {
    key_ = key;
    since_key_ = {};
    whole_since_key_ = false;
  }
  // A draw, clear or partial put-back within the area; none: anywhere.
  void Drawn(const std::optional<ScissorRect>& area) {
    first_ = false;
    if (!area) {
      whole_ = true;
      whole_since_key_ = true;
      return;
    }
    Join(changed_, *area);
    Join(since_key_, *area);
  }
  // The area to stretch again; none: the whole scene. Remembers the frame for the next.
  std::optional<ScissorRect> EndFrame() {
    last_key_ = whole_since_key_ ? 0 : key_;
    last_since_key_ = since_key_;
    if (whole_) return std::nullopt;
    return changed_;
  }
  // The next frame cannot follow this one (another size, no stretch kept).
  void Forget() { last_key_ = 0; }

 private:
  static void Join(ScissorRect& into, const ScissorRect& area) {
    if (area.right <= area.left || area.bottom <= area.top) return;
    if (into.right <= into.left || into.bottom <= into.top) {
      into = area;
      return;
    }
    into = {std::min(into.left, area.left), std::min(into.top, area.top),
            std::max(into.right, area.right), std::max(into.bottom, area.bottom)};
  }

  bool whole_ = true;
  bool first_ = true;
  ScissorRect changed_;  // empty: nothing
  uint64_t key_ = 0;     // the layer the target last matched
  ScissorRect since_key_;
  bool whole_since_key_ = false;
  uint64_t last_key_ = 0;
  ScissorRect last_since_key_;
};

}  // namespace platform::gpu
