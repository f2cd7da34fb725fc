/*
 * Keeps one process-wide slot for the interface texture and its renderer: setting replaces both,
 * clearing releases the slot's share, and readers get a const reference.
 */
#include "screens/interface_texture.h"

#include <utility>

#include "platform/process_state.h"

namespace {
InterfaceTextureHolder& Holder() {
  return platform::ProcessState<InterfaceTextureHolder>();
}
}  // namespace

void SetInterfaceTexture(std::shared_ptr<Graphics::Texture2D> texture,
                         Graphics::Renderer* renderer) {
  Holder().texture = std::move(texture);
  Holder().renderer = renderer;
}

void ClearInterfaceTexture() {
  Holder() = {};
}

const InterfaceTextureHolder& InterfaceTextureSlot() {
  return Holder();
}
