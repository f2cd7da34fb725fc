#pragma once
// A block of text, word-wrapped to its width and split into lines, or a tall image, shown inside
// a fixed rectangle that the player scrolls by dragging (with inertia after the release), with
// the wheel, or through an optional scroll bar of two images. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/element.h"
#include "ui/image.h"

namespace Graphics {
class SpriteFont;
}  // namespace Graphics

namespace UI {

inline constexpr int32_t kValignTop = 0;
inline constexpr int32_t kValignCenter = 1;
inline constexpr int32_t kValignBottom = 2;

// Lines a wheel notch scrolls.
inline constexpr float kWheelLinesPerNotch = 4.0f;
// Release speed: the last pointer step per second, scaled by this, within the limit (UI units
// per second).
inline constexpr float kReleaseVelocityScale = 0.8f;
inline constexpr float kMaxScrollVelocity = 3000.0f;
// Inertia loses this share of its speed per second and stops below the rest speed.
inline constexpr float kInertiaDamping = 3.0f;
inline constexpr float kRestVelocity = 0.5f;
// The frame step the drag and the inertia use, whatever the clock says.
inline constexpr float kMinScrollStep = 0.001f;
inline constexpr float kMaxScrollStep = 0.1f;

class UIScrollableTextArea : public UIElement {
 public:
  UIScrollableTextArea();
  ~UIScrollableTextArea() override;

  // Only while visible: the inertia step, the image window, the visible lines clipped to the
  // area (in a flat pass), then the scroll bar.
  void Draw() override;
  // Presses, releases and moves: a drag scrolls the content with the pointer and its release
  // speed carries on as inertia. Never consumes an event.
  bool HandleTouch(bool hit, float x, float y, const PointerEvent& event) override;
  // Four lines per notch; rolling away from the player scrolls towards the top.
  void HandleWheel(float delta) override;
  // The common attributes; with "font": "lineH", "text" or "texttr", "valign"; with a texture,
  // the scroll range of the image; "usescissor".
  void ReadAttributes(XmlReader& reader) override;

  // Replaces the text: breaks normalised and words wrapped to the width (while wrapText), split
  // into lines, scrolled back to the top.
  void SetText(std::u16string_view text);
  // Each byte widened to one character.
  void SetTextNarrow(std::string_view text);

  // The vertical shift of a content shorter than the area under valign; 0 otherwise.
  float ValignShift() const;

  std::shared_ptr<Graphics::SpriteFont> font;
  std::vector<std::u16string> lines;
  // Width of each line, UI units.
  std::vector<int32_t> lineWidths;
  int32_t lineH = 0;
  // Content height minus area height; 0 or less: nothing to scroll.
  int32_t scrollRange = 0;
  int32_t valign = kValignTop;
  // Normalise breaks, wrap words and drop empty lines (combo lists keep items as they are).
  bool wrapText = true;
  // Horizontal offset of the image window; no input changes it.
  float scrollX = 0.0f;
  // Vertical scroll offset, 0..scrollRange.
  float scrollY = 0.0f;
  // Size of a scrolled image (its texture or source rectangle).
  Vec2 contentSize{100.0f, 100.0f};
  Vec2 dragStart{0.0f, 0.0f};
  Vec2 dragStartScroll{0.0f, 0.0f};
  bool dragging = false;
  bool wasDragging = false;
  bool wasHit = false;
  // Inertia speed, UI units per second; positive scrolls towards the end.
  float velocity = 0.0f;
  float lastY = 0.0f;
  // Clip the text to the area.
  bool useScissor = true;
  // The scroll bar's images ("image" with "type" 0 and 1 inside the area).
  std::unique_ptr<UIImage> barTrack;
  std::unique_ptr<UIImage> barThumb;

 protected:
  // scrollY kept within 0..scrollRange (0 when there is nothing to scroll).
  void ClampScroll();
  // Drag, inertia and horizontal offset back to rest.
  void ResetDrag();

 private:
  void StepInertia();
  void DrawLines();
  void PlaceThumb();
};

}  // namespace UI
