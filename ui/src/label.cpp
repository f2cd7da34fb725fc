/*
 * Holds a line of text that can be shown, aligned, shrunk to fit, masked or edited. The
 * zero-terminated editBuffer is the source; RefreshText derives the displayed text, its length,
 * the mask, the cursor position and the scroll from it, and must run after the buffer changes.
 * Keys reach each label through a listener, but just the one in the shared FocusedLabel acts on
 * them. Drawing reads the derived values, so text and cursor are as current as the last refresh.
 */
#include "ui/label.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/display_settings.h"
#include "core/language.h"
#include "core/strings.h"
#include "core/xml.h"
#include "graphics/draw2d.h"
#include "graphics/sprite_font.h"
#include "ui/ui_state.h"
#include "ui_support.h"

namespace UI {

namespace {

// Limits typing alone; SetText accepts other characters. Comparing plain ranges keeps the result
// independent of the locale.
bool IsAllowedCharacter(int c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case ' ':
    case '\'':
    case '-':
    case '.':
    case '/':
    case '@':
    case '_':
      return true;
    default:
      return false;
  }
}

// The keys the numeric keypad shares: with Num Lock on a keypad press gives a digit and one of
// these codes, and only the digit may reach the field.
bool IsKeypadSharedKey(int key_code) {
  switch (key_code) {
    case kKeyLeft:
    case kKeyRight:
    case kKeyEnd:
    case kKeyHome:
    case kKeyInsert:
    case kKeyDelete:
      return true;
    default:
      return false;
  }
}

bool NumLockIsOn() {
  bool (*query)() = UIState().NumLockOn;
  // With no query installed, Num Lock counts as off and the keypad's keys move the cursor.
  return query != nullptr && query();
}

// The alpha is a placeholder: DrawText replaces it with the blink value.
const Color kCursorColour{255, 80, 80, 0};

}  // namespace

UILabel::UILabel(UIWindowView* owner) : view(owner) {
  // The buffer must exist before RefreshText reads it up to its terminator. The extra slot holds
  // that terminator when the text is maxLen long.
  editBuffer.assign(static_cast<size_t>(maxLen) + 1, u'\0');
  RefreshText(true);
  charListener_ = AddCharListener(this, &UILabel::OnChar);
}

UILabel::~UILabel() {
  // The listener and the shared focus both hold a bare pointer to this label, so both must let go
  // before it is destroyed.
  CharListeners().Remove(charListener_);
  if (UIState().FocusedLabel == this) UIState().FocusedLabel = nullptr;
}

bool UILabel::FontReady() const {
  return font && font->IsLoaded();
}

int32_t UILabel::Measure(std::u16string_view text) const {
  if (!font) return 0;
  return font->MeasureWidth(text);
}

float UILabel::HalfFontHeight() const {
  if (!font) return 0.0f;
  return static_cast<float>(std::abs(static_cast<int32_t>(font->LineHeight()))) / 2.0f;
}

// Shrinks but never enlarges: text 200 wide in a field of 150 gives 0.75. Editable labels stay at
// full size because their scroll and cursor are measured unscaled.
float UILabel::FitScale() const {
  if (!fitWidth || editable || size.x <= 0.0f) return 1.0f;
  const auto width = static_cast<float>(Measure(ShownText()));
  return width > size.x ? size.x / width : 1.0f;
}

// What is drawn must also be what is measured, or a masked field would place its cursor by the
// widths of the hidden letters.
const std::u16string& UILabel::ShownText() const {
  return passChar != 0 ? maskedText : displayText;
}

// A newMaxLen of 0 or less keeps the present capacity. Longer text is cut without notice: with
// maxLen 4, "Hello" becomes "Hell". The buffer is cleared before the copy, so text must not view
// editBuffer itself. Returns the width of the unmasked text.
int32_t UILabel::SetText(int32_t newMaxLen, std::u16string_view text) {
  if (newMaxLen > 0) {
    maxLen = std::min(newMaxLen, kLabelMaxLenLimit);
    editBuffer.assign(static_cast<size_t>(maxLen) + 1, u'\0');
  } else {
    std::fill(editBuffer.begin(), editBuffer.end(), u'\0');
  }
  const size_t count = std::min(text.size(), static_cast<size_t>(maxLen));
  std::copy_n(text.begin(), count, editBuffer.begin());

  if (centered) {
    // Measured from the buffer because displayText still holds the old text. pos is set before
    // RefreshText, which takes the cursor's origin from it.
    const float width = static_cast<float>(Measure(std::u16string_view(editBuffer.data())));
    pos.x = layoutPos.x - width / 2.0f;
    pos.y = layoutPos.y - HalfFontHeight();
  }
  RefreshText(true);
  const int32_t width = Measure(displayText);
  if (halign == kHalignCenter) {
    // With layoutPos.x 100, a field 200 wide and text 80 wide, centring starts the text at 160 and
    // right alignment at 220.
    pos.x = layoutPos.x + (size.x - static_cast<float>(width)) / 2.0f;
  } else if (halign == kHalignRight) {
    pos.x = layoutPos.x + size.x - static_cast<float>(width);
  }
  return width;
}

void UILabel::SetTextNarrow(std::string_view text) {
  SetText(-1, WidenString(text));
}

std::string UILabel::GetTextNarrow() const {
  // Returns the real text even when the label shows a mask.
  return NarrowString(displayText);
}

void UILabel::RefreshText(bool resetCursor) {
  displayText.assign(editBuffer.data());
  textLength = static_cast<int32_t>(displayText.size());
  if (resetCursor) cursor = textLength;
  cursor = std::clamp(cursor, 0, textLength);
  // One mask character per real one, so cursor counts the same in both strings.
  if (passChar != 0) maskedText.assign(static_cast<size_t>(textLength), passChar);
  const std::u16string& shown = ShownText();

  cursorAt = pos;
  scrolled = false;
  scrollX = 0;
  // Widths need a loaded font; without one the cursor sits at pos and nothing scrolls.
  if (!FontReady()) return;

  const int32_t before_cursor =
      Measure(std::u16string_view(shown).substr(0, static_cast<size_t>(cursor)));
  cursorAt.x += static_cast<float>(before_cursor);
  const int32_t total = Measure(shown);
  const int32_t underscore = Measure(u"_");
  // Leaves room for the offset, a margin of 5 and two underscores: size.x 100, offset 5 and an
  // underscore of 10 give 70. The minimum of 2 makes each jump below at least one pixel, so its
  // loop ends.
  const int32_t visible_width = std::max(
      2, SaturatingInt32(size.x - textOffset.x - 5.0f - 2.0f * static_cast<float>(underscore)));
  if (total > visible_width && editable) {
    scrolled = true;
    // Starts by showing the end of the text. With 300 of text, 100 visible and the cursor at 60,
    // scrollX goes 200, 150, 100, 50 and stops, as the cursor then lies 10 inside the field.
    scrollX = total - visible_width;
    // Jump left by half a field until the cursor shows; anything at or below 0 ends as 0.
    while (before_cursor - scrollX < 0 && scrollX > 0) {
      scrollX =
          SaturatingInt32(static_cast<float>(scrollX) - static_cast<float>(visible_width) / 2.0f);
    }
    if (scrollX < 0) scrollX = 0;
  }
}

void UILabel::OnChar(void* context, int character, int keyCode) {
  // context is the label that the constructor registered along with this function.
  static_cast<UILabel*>(context)->EditWithKey(character, keyCode);
}

// One event may carry both a character and a key code; the character is inserted first, then the
// key acts on the result.
void UILabel::EditWithKey(int character, int keyCode) {
  if (UIState().FocusedLabel != this) return;
  textLength = static_cast<int32_t>(std::u16string_view(editBuffer.data()).size());
  cursor = std::clamp(cursor, 0, textLength);
  char16_t* buffer = editBuffer.data();
  bool changed = false;

  if (character != 0 && IsAllowedCharacter(character)) {
    const char16_t c = static_cast<char16_t>(character);
    // Overwriting keeps the length, so it works in a full field too. At the end of the text there
    // is nothing to replace and the character is added if there is room.
    if (insertMode == kOverwriteMode && cursor < textLength) {
      buffer[cursor] = c;
      ++cursor;
      changed = true;
    } else if (textLength < maxLen) {
      // Copies from the back because the ranges overlap. With the cursor at 2, typing c into "abd"
      // moves d one slot right and gives "abcd". The old terminator is overwritten, so the slot
      // after it must already be zero.
      std::copy_backward(buffer + cursor, buffer + textLength, buffer + textLength + 1);
      buffer[cursor] = c;
      ++cursor;
      ++textLength;
      changed = true;
    }
  }

  // Only the keypad's own keys give way to Num Lock; the arrow and editing block always acts.
  if (!(IsKeypadSharedKey(keyCode) && LastKeyDownFromKeypad() && NumLockIsOn())) {
    switch (keyCode) {
      case kKeyLeft:
        cursor = std::max(cursor - 1, 0);
        break;
      case kKeyRight:
        cursor = std::min(cursor + 1, textLength);
        break;
      case kKeyEnd:
        cursor = textLength;
        break;
      case kKeyHome:
        cursor = 0;
        break;
      case kKeyBackspace:
        if (cursor == 0 || textLength == 0) return;
        // The range includes the terminator, which closes the gap and ends the shorter text in one
        // step: "abcd" with the cursor at 2 becomes "acd" with the cursor at 1.
        std::copy(buffer + cursor, buffer + textLength + 1, buffer + cursor - 1);
        --cursor;
        --textLength;
        break;
      case kKeyInsert:
        insertMode = insertMode == kInsertMode ? kOverwriteMode : kInsertMode;
        break;
      case kKeyDelete:
        if (cursor < textLength) {
          // The same shift from one place further right, with the cursor staying put: "abcd" with
          // the cursor at 1 becomes "acd".
          std::copy(buffer + cursor + 1, buffer + textLength + 1, buffer + cursor);
          --textLength;
          changed = true;
        }
        break;
      default:
        break;
    }
  }

  // Needed after plain cursor moves too, as the scroll follows the cursor. Callbacks come after it
  // so that they read the new displayText.
  RefreshText(false);
  if (changed) OnTextChanged(*this);
}

bool UILabel::HandleTouch(bool hit, float, float, const PointerEvent& event) {
  if (event.phase == PointerPhase::kBegan) {
    // Any press a label receives sets the shared focus, to itself or to none, whichever label held
    // it before. Moves and releases leave it alone.
    UIState().FocusedLabel = hit && editable ? this : nullptr;
  }
  return hit && editable;
}

void UILabel::Draw() {
  if (!visible || !FontReady()) return;
  const Color colour = GetPulsedColor();
  DrawElementTexture(*this, colour);
  DrawText(colour);
}

// For a label used as a caption: the owner supplies the colour, and neither the label's texture
// nor its pulse is drawn.
void UILabel::DrawWithColor(Color colour) {
  if (!visible || !FontReady()) return;
  DrawText(colour);
}

void UILabel::DrawText(Color colour) {
  // This path needs no clipping or cursor, since FitScale returns 1 for editable labels.
  if (const float scale = FitScale(); scale < 1.0f) {
    // Smaller, the text keeps its anchor (its centre, start or end) and its middle line.
    const float width = static_cast<float>(Measure(ShownText())) * scale;
    float x = pos.x;
    if (centered) {
      x = layoutPos.x - width / 2.0f;
    } else if (halign == kHalignCenter) {
      x = layoutPos.x + (size.x - width) / 2.0f;
    } else if (halign == kHalignRight) {
      x = layoutPos.x + size.x - width;
    }
    // With a half height of 10 and scale 0.5, the text moves down 5, and its middle stays 10 below
    // pos.y.
    const float y = pos.y + HalfFontHeight() * (1.0f - scale);
    Graphics::DrawText2DScaled(ShownText(), font, x + textOffset.x, y + textOffset.y, colour,
                               scale);
    return;
  }
  // The scissor rectangle is in pixels; on a plane it would clip the wrong area.
  const bool clip = scrolled && !Graphics::Is2DPassOnPlane();
  if (clip) {
    const DisplayMode& mode = CurrentDisplayMode();
    const float sx = static_cast<float>(mode.width) / Graphics::kReferenceWidth;
    const float sy = static_cast<float>(mode.height) / Graphics::kReferenceHeight;
    Graphics::SetScissorTest2D(true);
    // The offset is taken off both sides, so scrolled text keeps the same margin left and right.
    Graphics::SetScissorRect2D({SaturatingInt32((pos.x + textOffset.x) * sx),
                                SaturatingInt32(pos.y * sy),
                                SaturatingInt32((pos.x + size.x - textOffset.x) * sx),
                                SaturatingInt32((pos.y + size.y) * sy)});
  }
  Graphics::DrawText2D(ShownText(), font, pos.x + textOffset.x - static_cast<float>(scrollX),
                       pos.y + textOffset.y, colour);
  if (clip) Graphics::SetScissorTest2D(false);

  if (editable && UIState().FocusedLabel == this) {
    // Rises by 3 per draw and wraps past 255 to the start, so the cursor brightens over about 85
    // draws and then vanishes at once. The pace follows the frame rate.
    cursorBlink = static_cast<uint8_t>(cursorBlink + 3);
    Color cursor_colour = kCursorColour;
    cursor_colour.a = cursorBlink;
    Graphics::DrawText2DNarrow(
        {cursorAt.x + textOffset.x - static_cast<float>(scrollX), cursorAt.y + textOffset.y}, font,
        insertMode == kInsertMode ? "|" : "_", cursor_colour);
  }
}

void UILabel::ReadAttributes(XmlReader& reader) {
  using detail::HasAttribute;
  UIElement::ReadAttributes(reader);
  // The font comes before any SetText, which measures with it; without a font the widths are 0 and
  // aligned text is misplaced.
  if (const char* name = reader.AttributeValue("font")) font = detail::LoadFontOrWarn(name);

  const int32_t maximum =
      HasAttribute(reader, "maxLen") ? reader.AttributeAsInt("maxLen") : kDefaultLabelMaxLen;
  passChar = 0;
  if (const char* mask = reader.AttributeValue("passChar"); mask != nullptr && mask[0] != '\0') {
    // Just the first byte of the attribute is used as the mask.
    passChar = WidenString(std::string_view(mask, 1))[0];
  }
  const char* text = reader.AttributeValue("text");
  SetText(maximum, text != nullptr ? WidenString(text) : std::u16string());
  if (const char* key = reader.AttributeValue("texttr")) {
    const std::u16string translated = GetText(key);
    // A translation replaces text and sets the capacity to its own length, so maxLen does not cut
    // it; the label limit still does. An empty one passes 0, which keeps the capacity and clears
    // the text.
    SetText(static_cast<int32_t>(std::min<size_t>(translated.size(), kLabelMaxLenLimit)),
            translated);
  }

  textOffset = {static_cast<float>(reader.AttributeAsInt("ofsx")),
                static_cast<float>(reader.AttributeAsInt("ofsy"))};

  const float width = static_cast<float>(Measure(displayText));
  if (centered) pos = {layoutPos.x - width / 2.0f, layoutPos.y - HalfFontHeight()};
  if (halign == kHalignCenter) {
    pos.x = layoutPos.x + (size.x - width) / 2.0f;
  } else if (halign == kHalignRight) {
    pos.x = layoutPos.x + size.x - width;
  }
  editable = HasAttribute(reader, "editable") ? reader.AttributeAsInt("editable") > 0 : false;
  fitWidth = HasAttribute(reader, "fitwidth") && reader.AttributeAsInt("fitwidth") > 0;
  // The text was laid out before its offset, final position and editability were known; a
  // prefilled field would show unscrolled and its cursor misplaced until the first key.
  RefreshText(false);
}

// Lays out a caption inside its owner's rectangle, reading the same XML node as the owner. The
// rectangle is used for textcentered alone; otherwise the position from the node's attributes and
// alignment stands.
void UILabel::ReadAttributesInRect(XmlReader& reader, float x, float y, float width, float height) {
  using detail::HasAttribute;
  UIElement::ReadAttributes(reader);
  if (const char* name = reader.AttributeValue("font")) font = detail::LoadFontOrWarn(name);
  if (const char* text = reader.AttributeValue("text")) SetTextNarrow(text);
  if (const char* key = reader.AttributeValue("texttr")) {
    const std::u16string translated = GetText(key);
    SetText(static_cast<int32_t>(std::min<size_t>(translated.size(), kLabelMaxLenLimit)),
            translated);
  }
  textOffset = {static_cast<float>(reader.AttributeAsInt("ofsx")),
                static_cast<float>(reader.AttributeAsInt("ofsy"))};
  if (HasAttribute(reader, "textcentered") && reader.AttributeAsInt("textcentered") != 0) {
    const float text_width = static_cast<float>(Measure(displayText));
    // Text wider than the rectangle starts at its left edge instead of sticking out on both sides:
    // 60 in 100 is moved in by 20, 140 in 100 by 0. The height works the same way.
    pos.x = x + std::max(width - text_width, 0.0f) / 2.0f;
    pos.y = y + std::max(height - 2.0f * HalfFontHeight(), 0.0f) / 2.0f;
  }
  editable = false;
}

}  // namespace UI
