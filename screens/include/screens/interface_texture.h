#pragma once
// The interface texture that the start-up screen loads and keeps loaded for the whole run.

#include <memory>

namespace Graphics {
class Renderer;
class Texture2D;
}  // namespace Graphics

struct InterfaceTextureHolder {
  std::shared_ptr<Graphics::Texture2D> texture;
  Graphics::Renderer* renderer = nullptr;
};

// Keeps the texture and the renderer; a texture held before is released. Main thread.
void SetInterfaceTexture(std::shared_ptr<Graphics::Texture2D> texture,
                         Graphics::Renderer* renderer);
// Releases the texture; called by the game object's shut-down.
void ClearInterfaceTexture();
const InterfaceTextureHolder& InterfaceTextureSlot();
