#pragma once
// The 3D scene behind the menus, within the board painter's one scene: the menu background's
// camera and scenery, the shine over the logo, the lightmap cycle, and the controls the menus'
// shared elements set. The game object builds it over its painter and hands it to the screens.
// Main thread.

#include <memory>

#include "core/math3d.h"

namespace sg {
class EmitterNode;
}  // namespace sg

namespace VeltraQuorn {

namespace detail {
class JewelPainter3D;
}  // namespace detail

// What the menus' shared elements set in the scene behind them.
class MenuSceneControls {
 public:
  virtual ~MenuSceneControls() = default;
  virtual void SetLogoVisible(bool visible) = 0;
  // Scale, position, rotation in degrees.
  virtual void SetLogoTransform(const Math::Vec3& scale, const Math::Vec3& position,
                                const Math::Vec3& rotation) = 0;
  // The board and the interface.
  virtual void SetBackgroundVisible(bool visible) = 0;
  virtual void SetInterfaceVisible(bool visible) = 0;
  virtual void SetShineVisible(bool visible) = 0;
};

// Each control does nothing while its node does not exist. The painter outlives it.
class MenuScene final : public MenuSceneControls {
 public:
  explicit MenuScene(detail::JewelPainter3D& painter) : painter_(painter) {}
  ~MenuScene() override;
  MenuScene(const MenuScene&) = delete;
  MenuScene& operator=(const MenuScene&) = delete;

  // The menu background, its shine (made once) and the lightmap cycle.
  void Enter();

  void SetLogoVisible(bool visible) override;
  void SetLogoTransform(const Math::Vec3& scale, const Math::Vec3& position,
                        const Math::Vec3& rotation) override;
  void SetBackgroundVisible(bool visible) override;
  void SetInterfaceVisible(bool visible) override;
  void SetShineVisible(bool visible) override;

  // Null before the first Enter, or when the definitions have no shine.
  const std::shared_ptr<sg::EmitterNode>& ShineEmitter() const { return shine_; }

 private:
  detail::JewelPainter3D& painter_;
  std::shared_ptr<sg::EmitterNode> shine_;
};

}  // namespace VeltraQuorn
