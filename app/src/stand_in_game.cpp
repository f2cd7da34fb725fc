#include "app/stand_in_game.h"

#include "core/shell_link.h"
#include "platform/gpu.h"

void StandInGame::Update() {
  platform::gpu::Device* device = Shell::D3DDevice();
  if (device == nullptr) return;
  device->Clear(
      platform::gpu::kClearTarget | platform::gpu::kClearZBuffer | platform::gpu::kClearStencil,
      kBackdropColour, 1.0f, 0);
}
