#pragma once
// A texture of one colour for the drawing tests.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/texture.h"

namespace test_support {

// A square texture of one colour (bytes B, G, R, A) on the device; null when it cannot be made.
inline std::shared_ptr<Graphics::Texture2D> SolidTexture(Graphics::GraphicsDevice* device, int size,
                                                         std::array<uint8_t, 4> bgra) {
  auto texture = Graphics::Texture2D::CreateLockable(device, size, size);
  size_t pitch = 0;
  uint8_t* bits = nullptr;
  if (!texture || !texture->LockDiscard(&pitch, &bits)) return nullptr;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) std::copy(bgra.begin(), bgra.end(), bits + y * pitch + x * 4);
  }
  texture->Unlock();
  return texture;
}

}  // namespace test_support
