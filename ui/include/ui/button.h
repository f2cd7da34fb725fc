#pragma once
// The clickable image of the layouts: a normal, pressed and pointer-over look, optional state
// images and caption, and optional radio-group or check-box behaviour. Screens bind their actions
// through the element callbacks; the button itself only keeps its look. Main thread only.

#include <array>
#include <memory>

#include "ui/element.h"
#include "ui/image.h"
#include "ui/label.h"

namespace UI {

class UIWindowView;

inline constexpr int32_t kLookNormal = 0;
inline constexpr int32_t kLookPressed = 1;  // also "selected" (radio) and "set" (check box)
inline constexpr int32_t kLookOver = 2;

inline constexpr int32_t kNoRadioGroup = -1;
inline constexpr int32_t kRadioUnselected = 0;
inline constexpr int32_t kRadioSelected = 1;
inline constexpr int32_t kRadioPressed = 2;  // pressed in the current input pass

class UIButton : public UIElement {
 public:
  ~UIButton() override;

  void Draw() override;
  // Returns hit: a button consumes every event that hits it.
  bool HandleTouch(bool hit, float x, float y, const PointerEvent& event) override;
  // The common attributes, the three tints, the caption (when "text" or "texttr" is given) and
  // the radio group or check box.
  virtual void ReadButtonAttributes(XmlReader& reader, UIWindowView* view);

  // Index 0 normal, 1 pressed, 2 pointer over.
  std::array<Color, 3> tints{Color{}, Color{}, Color{}};
  int32_t look = kLookNormal;
  std::unique_ptr<UIImage> pressImage;
  std::unique_ptr<UIImage> hoverImage;
  std::unique_ptr<UILabel> caption;
  int32_t radioGroup = kNoRadioGroup;
  int32_t radioState = kRadioUnselected;
  bool isCheckBox = false;
  bool ticked = false;
};

}  // namespace UI
