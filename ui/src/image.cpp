#include "ui/image.h"

#include <algorithm>

#include "core/clocks.h"
#include "ui_support.h"

namespace UI {

void UIImage::Draw() {
  if (!texture) return;
  if (fadeSpeed == 0.0f) {
    if (visible) DrawElementTexture(*this, GetPulsedColor());
    return;
  }
  if (!visible && fadeAlpha == 0.0f) return;
  Color colour = tint;
  colour.a = static_cast<uint8_t>(std::clamp(SaturatingInt32(fadeAlpha * 255.0f), 0, 255));
  DrawElementTexture(*this, colour);
  // The step follows the draw, so a newly shown image is drawn once at its old opacity.
  const float step = std::min(FrameDelta(), FrameClock::kMaxDelta) * fadeSpeed;
  fadeAlpha += visible ? step : -step;
  fadeAlpha = std::clamp(fadeAlpha, 0.0f, 1.0f);
}

}  // namespace UI
