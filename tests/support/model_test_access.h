#pragma once
// What a test changes of a loaded model, reached as the model's friend: its materials' flags, to
// draw it as content saying otherwise would have it drawn.

#include <cstdint>

#include "graphics/model.h"

namespace Graphics {

class ModelTestAccess {
 public:
  // Every material's flags, and what they were (those of the first material).
  static uint32_t SetMaterialFlags(Model& model, uint32_t flags) {
    const uint32_t had = model.scene_.materials.empty() ? 0 : model.scene_.materials[0].flags;
    for (platform::pod::Material& material : model.scene_.materials) material.flags = flags;
    return had;
  }
};

}  // namespace Graphics
