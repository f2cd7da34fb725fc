#pragma once
// The text widget of the layouts: one line of text in a bitmap font, optionally an editable field
// with a cursor, insert and overwrite modes and a password mask. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"
#include "ui/element.h"

namespace Graphics {
class SpriteFont;
}  // namespace Graphics

namespace UI {

class UIWindowView;

inline constexpr int32_t kDefaultLabelMaxLen = 50;
// One text draw lays out at most this many glyphs, so no label holds more characters.
inline constexpr int32_t kLabelMaxLenLimit = Graphics::kMaxTextGlyphs;
inline constexpr int32_t kInsertMode = 1;
inline constexpr int32_t kOverwriteMode = 0;

class UILabel : public UIElement {
 public:
  // Registers the label's character listener (every label, editable or not); the destructor
  // removes exactly that one again.
  explicit UILabel(UIWindowView* view);
  ~UILabel() override;

  // Nothing while invisible or without a loaded font: the background texture, then the text
  // (clipped by the scissor test while scrolled in a flat pass), then the blinking cursor of the
  // focused field.
  void Draw() override;
  // A press moves the focus to this label when it hits and the label is editable, else away from
  // every field. Consumes the presses that hit an editable label.
  bool HandleTouch(bool hit, float x, float y, const PointerEvent& event) override;
  // "text" and "combobox" elements: the common attributes, "font", "maxLen", "passChar", "text",
  // "texttr", "ofsx", "ofsy", the text's centering and alignment, "editable", "fitwidth".
  void ReadAttributes(XmlReader& reader) override;
  // A button's caption reading the button's element; (x, y, width, height) is the button's
  // rectangle, in which "textcentered" centres the text.
  virtual void ReadAttributesInRect(XmlReader& reader, float x, float y, float width, float height);
  // Draw without the background texture, in the given colour (button captions).
  virtual void DrawWithColor(Color colour);
  // Rebuilds the shown texts, the cursor position and the scroll from the edit buffer.
  virtual void RefreshText(bool resetCursor);

  // A new text (cut to the maximum length); maxLen above 0 also sets a new maximum (at most
  // kLabelMaxLenLimit). The cursor goes to the end and the centering or alignment is applied
  // again. Returns the width of the text in UI units.
  int32_t SetText(int32_t newMaxLen, std::u16string_view text);
  // Each byte widened to one character, keeping the maximum.
  void SetTextNarrow(std::string_view text);
  // Each character of the text cut to its low 8 bits; a string of the caller's own.
  std::string GetTextNarrow() const;
  // The character listener: (character, 0) per typed character, (0, key code) per key press.
  // Only the focused label reacts.
  static void OnChar(void* context, int character, int keyCode);

  // maskedText when the label has a mask character, else displayText.
  const std::u16string& ShownText() const;

  std::shared_ptr<Graphics::SpriteFont> font;
  // After a typed character or Delete changed the text.
  Callback<UILabel> OnTextChanged;
  std::u16string displayText;
  std::u16string maskedText;
  // maxLen + 1 characters, zero after the text.
  std::vector<char16_t> editBuffer;
  int32_t textLength = 0;
  int32_t maxLen = kDefaultLabelMaxLen;
  char16_t passChar = 0;
  int32_t cursor = 0;
  bool editable = false;
  // A text wider than the element is drawn smaller, to the element's width (not while editable).
  bool fitWidth = false;
  int32_t insertMode = kInsertMode;
  UIWindowView* view = nullptr;
  uint8_t cursorBlink = 120;
  bool scrolled = false;
  // UI position of the cursor's left edge.
  Vec2 cursorAt{0.0f, 0.0f};
  // Where the text starts inside the element ("ofsx", "ofsy").
  Vec2 textOffset{0.0f, 0.0f};
  // Horizontal scroll of the text in UI units.
  int32_t scrollX = 0;

 private:
  // Width of text in the label's font (0 without one).
  int32_t Measure(std::u16string_view text) const;
  // Half the font metric used to centre text vertically.
  float HalfFontHeight() const;
  // The size the shown text is drawn at: below 1 only when it must shrink to fit.
  float FitScale() const;
  bool FontReady() const;
  void DrawText(Color colour);
  void EditWithKey(int character, int keyCode);

  ListenerId charListener_ = 0;
};

}  // namespace UI
