/*
 * Puts up a plain screen, a cleared backdrop with one line of text, and owns the renderer, UI
 * texture loader and font behind it. Initialize publishes the first two through the Services slots
 * and Shutdown withdraws them. Whether renderer_ is set decides what Update and HandleCommand do.
 */
#include "app/stand_in_game.h"

#include "core/content_loader.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "graphics/draw2d.h"
#include "graphics/graphics_device.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "platform/gpu.h"

namespace {

void ClearBackdrop() {
  platform::gpu::Device* device = Shell::D3DDevice();
  if (device == nullptr) return;
  device->Clear(
      platform::gpu::kClearTarget | platform::gpu::kClearZBuffer | platform::gpu::kClearStencil,
      StandInGame::kBackdropColour, 1.0f, 0);
}

}  // namespace

StandInGame::StandInGame() = default;

StandInGame::~StandInGame() {
  Shutdown();
}

void StandInGame::Initialize() {
  // Without a device nothing is created, so a later call can still succeed; once renderer_ exists,
  // further calls change nothing.
  if (Shell::D3DDevice() == nullptr || renderer_) return;
  renderer_ = std::make_unique<Graphics::Renderer>();
  Services::RendererSlot.Register(renderer_.get());
  ui_textures_ =
      std::make_unique<Content::ContentLoader<Graphics::Texture2D>>("res-pc/uitextures/");
  Services::UiTextureLoaderSlot.Register(ui_textures_.get());
  font_ = Graphics::SpriteFont::FromFile("res-pc/fonts/arial_15.fnt");
}

void StandInGame::Shutdown() {
  font_.reset();
  if (ui_textures_) {
    // The slot got a raw pointer, so it is cleared before reset destroys the loader.
    Services::UiTextureLoaderSlot.Clear(ui_textures_.get());
    ui_textures_.reset();
  }
  if (renderer_) {
    Services::RendererSlot.Clear(renderer_.get());
    renderer_.reset();
  }
}

void StandInGame::Update() {
  // With a renderer, clearing is left to Draw.
  if (!renderer_) ClearBackdrop();
}

void StandInGame::Draw() {
  ClearBackdrop();
  Graphics::Begin2D(Graphics::kReferenceWidth, Graphics::kReferenceHeight);
  Graphics::DrawText2D(u"Zanthelo", font_, kTextX, kTextY, Graphics::Color{230, 230, 240, 255});
  Graphics::End2D();
}

void StandInGame::HandleCommand(int command) {
  if (!renderer_) return;
  if (command == kCommandDeviceLost) renderer_->OnDeviceLost();
  if (command == kCommandDeviceReset) renderer_->OnDeviceReset();
}
