#pragma once
// The textured rectangle of the layouts: fades in and out with its visibility and pulses its
// alpha. Main thread only.

#include "ui/element.h"

namespace UI {

class UIImage : public UIElement {
 public:
  // Without fading: drawn with the pulsed tint while visible. With a fade speed: drawn while
  // visible or not yet faded out, at the fade opacity, which then moves one capped frame step
  // toward shown or hidden.
  void Draw() override;
};

}  // namespace UI
