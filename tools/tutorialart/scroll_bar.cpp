/*
 * Paints the two scroll bar pictures, each from its own body style on a fresh canvas, with no
 * state shared between them.
 */
#include "scroll_bar.h"

namespace tutorialart {

uiart::Canvas ScrollTrack() {
  uiart::Canvas canvas(kScrollBarWidth, kScrollTrackHeight);
  uiart::BodyStyle style;
  // Half the width, 12 * 0.5 = 6, rounds the ends into half circles.
  style.radius = static_cast<float>(kScrollBarWidth) * 0.5f;
  style.rim = 1.0f;
  // Sunk into the panel: darker at the top, like the value fields.
  style.top = {0.02f, 0.02f, 0.06f, 0.9f};
  style.bottom = {0.10f, 0.08f, 0.20f, 0.9f};
  style.rimColour = {0.45f, 0.36f, 0.18f, 1.0f};
  style.gloss = 0.0f;
  uiart::DrawBody(canvas, style);
  return canvas;
}

uiart::Canvas ScrollThumb() {
  uiart::Canvas canvas(kScrollBarWidth, kScrollThumbHeight);
  uiart::BodyStyle style;
  style.radius = static_cast<float>(kScrollBarWidth) * 0.5f;
  style.rim = 1.0f;
  // These colours and the gloss equal those of uiart's slider_fill.png; change both together to
  // keep the controls matching.
  style.top = {1.0f, 0.86f, 0.50f, 1.0f};
  style.bottom = {0.72f, 0.48f, 0.14f, 1.0f};
  style.rimColour = {0.45f, 0.30f, 0.08f, 1.0f};
  style.gloss = 0.25f;
  uiart::DrawBody(canvas, style);
  return canvas;
}

}  // namespace tutorialart
