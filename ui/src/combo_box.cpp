/*
 * Builds a drop-down from a label showing the choice, a toggle button and a scrollable list. A
 * press on the label, the button or a list row leads to SetOpen, which keeps isOpen, the button's
 * tick and the visibility of the attached elements in step. Select changes the chosen index and
 * the label's text together. The attached elements are held as plain pointers, so they must stay
 * alive while the combo box can open or close.
 */
#include "ui/combo_box.h"

#include <algorithm>
#include <utility>

#include "graphics/draw2d.h"
#include "ui/ui_planes.h"
#include "ui/window_view.h"
#include "ui_support.h"

namespace UI {

namespace {

bool Contains(const UIElement& element, float x, float y) {
  return element.pos.x <= x && x <= element.pos.x + element.size.x && element.pos.y <= y &&
         y <= element.pos.y + element.size.y;
}

}  // namespace

// --- Button -----------------------------------------------------------------------------------

UIComboBoxButton::~UIComboBoxButton() = default;

bool UIComboBoxButton::HandleTouch(bool hit, float x, float y, const PointerEvent& event) {
  // The base class decides whether a press flips ticked, so comparing before and after finds a
  // toggle without repeating its rules. SetOpen then writes the same value back to the button.
  const bool was_ticked = ticked;
  const bool result = UIButton::HandleTouch(hit, x, y, event);
  if (ticked != was_ticked && comboBox != nullptr) comboBox->SetOpen(ticked);
  return result;
}

// --- List -------------------------------------------------------------------------------------

UIComboBoxList::UIComboBoxList(UIComboBox* owner) : comboBox(owner) {
  // One line per item keeps the row from RowAt equal to the item index passed to Select; a wrapped
  // item would shift the rows after it.
  wrapText = false;
}

UIComboBoxList::~UIComboBoxList() = default;

float UIComboBoxList::RowTop(int32_t row) const {
  return pos.y - scrollY + ValignShift() + static_cast<float>(row) * static_cast<float>(lineH);
}

int32_t UIComboBoxList::RowAt(float, float y) const {
  const float line_h = static_cast<float>(lineH);
  const int32_t count = static_cast<int32_t>(lines.size());
  for (int32_t row = 0; row < count; ++row) {
    const float top = RowTop(row);
    const float bottom = top + line_h;
    const bool inside_list = bottom > pos.y && top < pos.y + size.y;
    // Both edges count, so a point on the border of two rows goes to the upper one, which the loop
    // meets first.
    if (inside_list && top <= y && y <= bottom) return row;
  }
  return -1;
}

// Works in content coordinates, where row 0 starts at 0. In a list 100 high with lines of 20 and
// scrollY 0, row 7 ends at 160, so scrollY becomes 60. A row already in full view moves nothing.
void UIComboBoxList::EnsureVisible(int32_t row) {
  if (row < 0 || row >= static_cast<int32_t>(lines.size()) || scrollRange <= 0) return;
  const float line_h = static_cast<float>(lineH);
  const float top = static_cast<float>(row) * line_h;
  const float bottom = static_cast<float>(row + 1) * line_h;
  if (scrollY > top) scrollY = top;
  if (bottom > size.y + scrollY) scrollY = bottom - size.y;
  ClampScroll();
}

bool UIComboBoxList::HandleTouch(bool hit, float x, float y, const PointerEvent& event) {
  // The view hands over screen positions; rows, thumb and track are laid out in UI space. A
  // point that cannot be mapped lands far outside everything.
  const UIPoint mapped = ScreenToUI(SaturatingInt32(x), SaturatingInt32(y), planeIndex);
  const float px = static_cast<float>(mapped.x);
  const float py = static_cast<float>(mapped.y);
  const bool began = event.phase == PointerPhase::kBegan;
  const bool has_bar = scrollRange > 0 && barTrack && barThumb;

  // The thumb is tested before the track it runs along, or grabbing it would page the list.
  // grabOffset keeps the grabbed point under the pointer during the drag.
  if (began && has_bar && Contains(*barThumb, px, py)) {
    thumbDragging = true;
    grabOffset = {px - barThumb->pos.x, py - barThumb->pos.y};
    return true;
  }
  if (began && has_bar && Contains(*barTrack, px, py)) {
    // One page is the list's height less one line, so the line at the edge stays in view.
    const float page = size.y - static_cast<float>(lineH);
    if (py < barThumb->pos.y) {
      scrollY = std::max(scrollY - page, 0.0f);
    } else {
      scrollY = std::min(scrollY + page, static_cast<float>(scrollRange));
    }
    return true;
  }
  if (began && hit) {
    // A press below the last row gives -1 and closes the list with the selection unchanged.
    const int32_t row = RowAt(px, py);
    if (comboBox != nullptr) {
      if (row >= 0) comboBox->Select(row);
      comboBox->SetOpen(false);
    }
    return true;
  }
  if (began) {
    // A list outside any combo box has nothing to close and leaves the press to the others.
    if (comboBox == nullptr) return false;
    comboBox->SetOpen(false);
    return true;
  }
  if (event.phase == PointerPhase::kMoved && thumbDragging && barTrack && barThumb &&
      barTrack->size.y > 0.0f) {
    // The track stands for the whole content, size.y + scrollRange. With a track 200 high, a list
    // 200 high and a range of 300, a thumb top 40 below the track's top gives 40 / 200 * 500 =
    // 100.
    scrollY = (py - grabOffset.y - barTrack->pos.y) / barTrack->size.y *
              (size.y + static_cast<float>(scrollRange));
    ClampScroll();
  }
  if (event.phase == PointerPhase::kEnded) thumbDragging = false;
  return hit;
}

void UIComboBoxList::Draw() {
  if (!visible) return;
  // Drawn before the base class so that the text lands on top. A row partly scrolled out is cut at
  // the list's upper and lower edges.
  if (comboBox != nullptr && comboBox->selected >= 0 && highlight) {
    const float top = RowTop(comboBox->selected);
    if (top + static_cast<float>(lineH) > pos.y && top < pos.y + size.y) {
      highlight->pos.y = top;
      const bool clip = useScissor && !Graphics::Is2DPassOnPlane();
      if (clip) {
        Graphics::SetScissorTest2D(true);
        Graphics::SetScissorRect2D(detail::ScissorRectFromUI(
            highlight->pos.x, pos.y, highlight->pos.x + highlight->size.x, pos.y + size.y));
      }
      highlight->Draw();
      if (clip) Graphics::SetScissorTest2D(false);
    }
  }
  UIScrollableTextArea::Draw();
}

// --- Combo box --------------------------------------------------------------------------------

UIComboBox::UIComboBox(UIWindowView* owner) : UILabel(owner) {
  // The base constructor runs UILabel's own RefreshText, which clears this flag.
  scrolled = true;
}

UIComboBox::~UIComboBox() = default;

void UIComboBox::RefreshText(bool resetCursor) {
  UILabel::RefreshText(resetCursor);
  // Keeps DrawText clipping the text to the box even when the label itself does not scroll.
  scrolled = true;
}

bool UIComboBox::HandleTouch(bool hit, float x, float y, const PointerEvent& event) {
  if (hit && event.phase == PointerPhase::kBegan) SetOpen(!isOpen);
  return UILabel::HandleTouch(hit, x, y, event);
}

void UIComboBox::AttachImage(UIElement* image) {
  if (image == nullptr) return;
  image->visible = false;
  attached.push_back(image);
}

void UIComboBox::AttachList(UIComboBoxList* newList) {
  if (newList == nullptr) return;
  newList->visible = false;
  list = newList;
  attached.push_back(newList);
}

void UIComboBox::SetOpen(bool open) {
  if (isOpen == open) return;
  isOpen = open;
  if (button != nullptr) {
    button->ticked = open;
    button->look = open ? kLookPressed : kLookNormal;
  }
  for (UIElement* element : attached) {
    element->visible = open;
    if (view != nullptr) view->BringToFront(element);
  }
  // Ends a gesture cut short by closing, so the next opening does not start in the middle of a
  // drag.
  if (!open && list != nullptr) {
    list->wasDragging = false;
    list->wasHit = false;
    list->thumbDragging = false;
  }
}

void UIComboBox::SetItems(std::vector<std::u16string> newItems) {
  items = std::move(newItems);
  if (list != nullptr) {
    std::u16string joined;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) joined += u'\n';
      joined += items[i];
    }
    list->SetText(joined);
  }
  // A selection past the new items would show and highlight an item that is gone.
  if (selected >= static_cast<int32_t>(items.size())) Select(kNoSelection);
  // With item 4 selected and three new items, the line above clears the selection and this one
  // picks item 0.
  if (selected == kNoSelection && !items.empty()) Select(0);
}

void UIComboBox::Select(int32_t index) {
  if (index < 0) index = kNoSelection;
  // Returning on an unchanged index also skips the scroll into view.
  if (index == selected || index >= static_cast<int32_t>(items.size())) return;
  selected = index;
  if (index == kNoSelection) {
    SetText(-1, u"");
    return;
  }
  SetText(-1, items[static_cast<size_t>(index)]);
  if (list != nullptr) list->EnsureVisible(index);
}

}  // namespace UI
