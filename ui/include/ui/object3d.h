#pragma once
// An invisible element that carries the transform of a menu 3D object; the screens read it to
// place the object they draw. Main thread only.

#include "ui/element.h"

namespace UI {

class UIObject3D : public UIElement {
 public:
  // Draws nothing: the object itself belongs to the 3D scene.
  void Draw() override;
  // The common attributes; then "useCoords" and, when it is not 0, the nine transform floats
  // "trx" "try" "trz" "rotx" "roty" "rotz" "sx" "sy" "sz" (0 when absent).
  void ReadAttributes(XmlReader& reader) override;

  bool useCoords = false;
  Math::Vec3 translation;
  Math::Vec3 rotation;
  Math::Vec3 scale;
};

}  // namespace UI
