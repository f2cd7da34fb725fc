#pragma once
// The drop-down list of the layouts, three widgets the layout reader links together: the combo
// box (a label showing the selected item, owning the items), its opening button, and its pop-up
// list (a text area with one line per item and a highlight on the selected one). Images inside
// the combo box show only while it is open. The view owns all of them; they only refer to each
// other. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/button.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/text_area.h"

namespace UI {

class UIComboBox;

inline constexpr int32_t kNoSelection = -1;

// Opens and closes the drop-down: the layout makes it a check box, so each press toggles it.
class UIComboBoxButton : public UIButton {
 public:
  explicit UIComboBoxButton(UIComboBox* owner = nullptr) : comboBox(owner) {}
  ~UIComboBoxButton() override;

  // The button's own reaction; when that changed its tick, the drop-down follows it.
  bool HandleTouch(bool hit, float x, float y, const PointerEvent& event) override;

  // The enclosing combo box, or null for a button written outside one.
  UIComboBox* comboBox = nullptr;
};

// The pop-up list: picks an item on a press, pages and drags through its scroll bar, and closes
// the drop-down on a press outside it. Items are neither wrapped nor dropped when empty.
class UIComboBoxList : public UIScrollableTextArea {
 public:
  explicit UIComboBoxList(UIComboBox* owner = nullptr);
  ~UIComboBoxList() override;

  // While visible: the highlight on the selected row (clipped to the list), then the text area.
  void Draw() override;
  // Replaces the text area's input; see the source. The point is mapped onto the list's plane.
  bool HandleTouch(bool hit, float x, float y, const PointerEvent& event) override;

  // Scrolls the least that shows row 0..lines - 1 whole.
  void EnsureVisible(int32_t row);
  // The row under the UI point, -1 when none; only y is tested.
  int32_t RowAt(float x, float y) const;
  // Top y of a row as drawn now.
  float RowTop(int32_t row) const;

  // The enclosing combo box, or null for a list written outside one.
  UIComboBox* comboBox = nullptr;
  // The selection highlight ("image" with "type" 2 inside the list).
  std::unique_ptr<UIImage> highlight;
  bool thumbDragging = false;
  // Where the thumb was grabbed, relative to its top left.
  Vec2 grabOffset{0.0f, 0.0f};
};

class UIComboBox : public UILabel {
 public:
  explicit UIComboBox(UIWindowView* view);
  ~UIComboBox() override;

  // A press that hits the box toggles the drop-down; the keyboard focus follows the label rule.
  // Consumes the press only when the box is editable.
  bool HandleTouch(bool hit, float x, float y, const PointerEvent& event) override;
  // The label's refresh; the text is always drawn clipped to the box.
  void RefreshText(bool resetCursor) override;

  // Hidden until the drop-down opens.
  void AttachImage(UIElement* image);
  void AttachList(UIComboBoxList* newList);
  // Shows or hides the attached elements (moving them to the end of the view's list, on top)
  // and ticks the button to match; nothing when already so.
  void SetOpen(bool open);
  // New items, one line each in the list. A selection that no longer names an item is dropped;
  // with nothing selected the first item is.
  void SetItems(std::vector<std::u16string> newItems);
  // Shows the item (scrolled into the list's view); -1 or any negative index clears the box.
  // Nothing for the selected index or one past the items.
  void Select(int32_t index);
  bool IsOpen() const { return isOpen; }
  int32_t GetSelectedIndex() const { return selected; }

  UIComboBoxButton* button = nullptr;
  UIComboBoxList* list = nullptr;
  // The list and the images shown only while open.
  std::vector<UIElement*> attached;
  bool isOpen = false;
  std::vector<std::u16string> items;
  int32_t selected = kNoSelection;
};

}  // namespace UI
