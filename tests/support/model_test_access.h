#pragma once
// What a test changes of a loaded model, reached as the model's friend: its materials' flags, to
// draw it as content saying otherwise would have it drawn, and their cube textures.

#include <cstdint>
#include <vector>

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
  // Sets every material's refraction (cube) texture entry from `entries`, where it has one, and
  // returns what they all were.
  static std::vector<int32_t> SetRefractionTextures(Model& model,
                                                    const std::vector<int32_t>& entries) {
    std::vector<int32_t> had;
    for (size_t i = 0; i < model.scene_.materials.size(); ++i) {
      int32_t& entry = model.scene_.materials[i].refractionTexture;
      had.push_back(entry);
      if (i < entries.size()) entry = entries[i];
    }
    return had;
  }
};

}  // namespace Graphics
