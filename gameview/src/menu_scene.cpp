/*
 * Shows, hides and places the menu's scene nodes, asking the painter for them on each call, except
 * for the shine effect, which is kept here from the first Enter until destruction.
 */
#include "gameview/menu_scene.h"

#include "gameview/jewel_painter.h"
#include "scene/emitter_node.h"
#include "scene/model_node.h"

namespace VeltraQuorn {

MenuScene::~MenuScene() {
  painter_.RemoveFromScene(shine_);
}

void MenuScene::Enter() {
  painter_.SelectBackground("menu");
  // Entering the menu again reuses the shine, so a second copy never plays over the first.
  if (!shine_) shine_ = painter_.NewBackgroundEffect("shine");
  LightmapFlash* flash = painter_.GetLightmapFlash();
  if (flash != nullptr && flash->enabled != 0) flash->StartMenuCycle();
}

void MenuScene::SetLogoVisible(bool visible) {
  if (const auto& logo = painter_.LogoNode()) logo->enabled = visible;
}

void MenuScene::SetLogoTransform(const Math::Vec3& scale, const Math::Vec3& position,
                                 const Math::Vec3& rotation) {
  if (const auto& logo = painter_.LogoNode()) PlaceNode(*logo, scale, position, rotation);
}

// Switches the board and the interface scenery together, while SetInterfaceVisible changes the
// scenery alone.
void MenuScene::SetBackgroundVisible(bool visible) {
  if (const auto& board = painter_.BoardNode()) board->enabled = visible;
  SetInterfaceVisible(visible);
}

void MenuScene::SetInterfaceVisible(bool visible) {
  if (const auto& scenery = painter_.InterfaceNode()) scenery->enabled = visible;
}

void MenuScene::SetShineVisible(bool visible) {
  if (shine_) shine_->enabled = visible;
}

}  // namespace VeltraQuorn
