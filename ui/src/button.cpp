/*
 * Turns XML attributes and pointer events into a look, which picks the tint and image to draw. A
 * press toggles a check box, briefly marks a plain button, or selects a radio button and posts its
 * group to the shared UI state for the view to settle. The caption is a label placed in the
 * button's rectangle and drawn in the button's colour.
 */
#include "ui/button.h"

#include <algorithm>

#include "core/colors.h"
#include "core/xml.h"
#include "ui/ui_state.h"
#include "ui_support.h"

namespace UI {

UIButton::~UIButton() = default;

void UIButton::ReadButtonAttributes(XmlReader& reader, UIWindowView* view) {
  using detail::HasAttribute;
  UIElement::ReadAttributes(reader);
  tints[kLookNormal] = tint;
  ParseTint(reader.AttributeValue("tintPress"), &tints[kLookPressed]);
  ParseTint(reader.AttributeValue("tintOver"), &tints[kLookOver]);

  if (HasAttribute(reader, "text") || HasAttribute(reader, "texttr")) {
    caption = std::make_unique<UILabel>(view);
    caption->ReadAttributesInRect(reader, pos.x, pos.y, size.x, size.y);
  }

  // A radio group wins over chkBox, which is not read when radioGrp is present.
  if (HasAttribute(reader, "radioGrp")) {
    radioGroup = reader.AttributeAsInt("radioGrp");
  } else {
    radioGroup = kNoRadioGroup;
    isCheckBox = HasAttribute(reader, "chkBox") ? reader.AttributeAsInt("chkBox") > 0 : false;
  }
}

bool UIButton::HandleTouch(bool hit, float, float, const PointerEvent& event) {
  const bool began = event.phase == PointerPhase::kBegan;
  if (isCheckBox) {
    if (hit && began) {
      ticked = !ticked;
      look = ticked ? kLookPressed : kLookNormal;
    }
  } else if (radioGroup == kNoRadioGroup) {
    // Just the press itself shows as pressed; the next event, even a move on the button, restores
    // normal.
    look = hit && began ? kLookPressed : kLookNormal;
  } else if (hit && began) {
    look = kLookPressed;
    radioState = kRadioPressed;
    // The view selects it and unselects the rest of its group at the end of this pass.
    UIState().PressedRadioGroup = radioGroup;
  } else if (!hit && !began) {
    look = radioState > kRadioUnselected ? kLookPressed : kLookNormal;
  }
  return hit;
}

void UIButton::Draw() {
  int32_t effective = look;
  if (hovered && look != kLookPressed) effective = kLookOver;
  if (!visible) return;
  // Screens may write look directly; the tint table has three entries.
  const Color colour = tints[static_cast<size_t>(std::clamp(effective, 0, 2))];
  // The hover and press images replace the texture and get no tint from here; without them the
  // tint alone shows the state.
  if (texture) {
    if (effective == kLookOver && hoverImage) {
      hoverImage->Draw();
    } else if (effective == kLookPressed && pressImage) {
      pressImage->Draw();
    } else {
      DrawElementTexture(*this, colour);
    }
  }
  if (caption) caption->DrawWithColor(colour);
}

}  // namespace UI
