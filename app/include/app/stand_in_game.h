#pragma once
// The game object the application runs until the real one exists: it creates the renderer and
// fills every frame with the backdrop colour and a line of text through the 2D layer, so the
// window, the device, the renderer and the frame loop can be seen working.

#include <cstdint>
#include <memory>

#include "core/game_interface.h"

namespace Graphics {
class Renderer;
class SpriteFont;
class Texture2D;
}  // namespace Graphics
namespace Content {
template <class Asset>
class ContentLoader;
}  // namespace Content

class StandInGame final : public Game::GameInterface {
 public:
  // 0xAARRGGBB, a dark blue.
  static constexpr uint32_t kBackdropColour = 0xFF101C30u;
  // Where the line of text sits on the 1024 x 768 reference screen.
  static constexpr float kTextX = 32.0f;
  static constexpr float kTextY = 32.0f;

  StandInGame();
  ~StandInGame() override;

  // Creates the renderer on the published device, the UI-texture loader and the font.
  void Initialize() override;
  void Shutdown() override;
  // Clears the back buffer while there is no renderer (the frame then opens no scene).
  void Update() override;
  // The backdrop and the line of text.
  void Draw() override;
  // The renderer's device-lost and device-reset sequences.
  void HandleCommand(int command) override;

 private:
  std::unique_ptr<Graphics::Renderer> renderer_;
  std::unique_ptr<Content::ContentLoader<Graphics::Texture2D>> ui_textures_;
  std::shared_ptr<Graphics::SpriteFont> font_;
};
