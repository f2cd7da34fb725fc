/*
 * Turns a frame's input into callbacks on a list of elements, and draws that list, its tooltips
 * and a message box. Update folds the pointer events into one, then settles hover, wheel, touch,
 * radio groups and tooltips, in that order. Draw advances the UI clock, draws the elements and
 * then the tooltips whose flag the input walk raised. List order is both dispatch and drawing
 * order, so the last element lies on top. Wheel, press, focus and radio state live in UIState,
 * outside the single view.
 */
#include "ui/window_view.h"

#include <algorithm>
#include <optional>

#include "core/clocks.h"
#include "core/colors.h"
#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/xml.h"
#include "graphics/draw2d.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"
#include "ui_support.h"

namespace UI {

namespace {

// An index outside the array falls back to the nearest valid plane, so a bad planeIndex in a
// layout cannot read past the end.
const UIPlane& PlaneOf(const UIElement& element) {
  return UIPlanes()[static_cast<size_t>(ClampPlaneIndex(element.planeIndex))];
}

// The frame's pointer events folded into the one event the view dispatches.
struct ReducedEvent {
  PointerPhase phase = PointerPhase::kBegan;
  PointerButton button = PointerButton::kLeft;
  float x = 0.0f;  // UI space
  float y = 0.0f;
};

// The last began, moved or ended event decides the phase, while position and button come from the
// last event of any phase. Began, moved, ended in one frame thus reduces to a single ended, with
// began_seen still true.
std::optional<ReducedEvent> ReducePointerEvents(const std::vector<PointerEvent>& events,
                                                bool pointer_was_down, bool* began_seen) {
  std::optional<PointerPhase> phase;
  ReducedEvent reduced;
  *began_seen = false;
  for (const PointerEvent& event : events) {
    reduced.x = event.x * Graphics::kReferenceWidth;
    reduced.y = event.y * Graphics::kReferenceHeight;
    reduced.button = event.button;
    switch (event.phase) {
      case PointerPhase::kBegan:
        phase = PointerPhase::kBegan;
        *began_seen = true;
        break;
      case PointerPhase::kEnded:
        phase = PointerPhase::kEnded;
        break;
      case PointerPhase::kMoved:
        phase = PointerPhase::kMoved;
        break;
      case PointerPhase::kStationary:
      case PointerPhase::kCancelled:
        break;
    }
  }
  // With no events, or only stationary and cancelled ones, there is nothing to dispatch.
  if (!phase) return std::nullopt;
  // A button held still keeps producing a began in every frame; only the first one is a press.
  reduced.phase =
      *phase == PointerPhase::kBegan && pointer_was_down ? PointerPhase::kMoved : *phase;
  return reduced;
}

// The point must already be in the UI space of the element's own plane. All four edges count as
// inside.
bool ContainsFlat(const UIElement& element, UIPoint point) {
  const float x = static_cast<float>(point.x);
  const float y = static_cast<float>(point.y);
  return element.pos.x <= x && x <= element.pos.x + element.size.x && element.pos.y <= y &&
         y <= element.pos.y + element.size.y;
}

// The pass must be closed by EndPass with the same on_planes value, since flat and plane passes
// end through different calls.
void BeginPass(bool on_planes, int32_t plane_index) {
  if (!on_planes) {
    Graphics::Begin2D(Graphics::kReferenceWidth, Graphics::kReferenceHeight);
    return;
  }
  const UIPlane& plane = UIPlanes()[static_cast<size_t>(ClampPlaneIndex(plane_index))];
  Graphics::Begin2DOnPlane(plane.corner_a, plane.corner_b, plane.depth, plane.camera);
}

void EndPass(bool on_planes) {
  if (on_planes) {
    Graphics::End2DOnPlane();
  } else {
    Graphics::End2D();
  }
}

}  // namespace

// --- Tooltips ---------------------------------------------------------------------------------

bool ToolTipStyle::Read(const XmlReader* reader) {
  // A false return leaves the style untouched. Attributes that are absent keep their current
  // value, so reading a second node only overrides what it names.
  if (reader == nullptr || !IsToolTipNode(reader)) return false;
  using detail::HasAttribute;
  if (HasAttribute(*reader, "BackgroundColor")) {
    backgroundColor = ReadColorAttribute(reader, "BackgroundColor");
  }
  if (HasAttribute(*reader, "BorderColor")) {
    borderColor = ReadColorAttribute(reader, "BorderColor");
  }
  if (const char* name = reader->AttributeValue("Font")) font = LoadFont(name);
  if (HasAttribute(*reader, "FontColor")) fontColor = ReadColorAttribute(reader, "FontColor");
  if (HasAttribute(*reader, "BorderWidth")) {
    borderWidth = static_cast<uint32_t>(reader->AttributeAsInt("BorderWidth"));
  }
  if (HasAttribute(*reader, "WaitTime")) {
    waitTime = static_cast<uint32_t>(reader->AttributeAsInt("WaitTime"));
  }
  if (HasAttribute(*reader, "DepthPlaneID")) depthPlane = reader->AttributeAsInt("DepthPlaneID");
  return true;
}

void DrawToolTip(const ToolTipStyle& style, UIElement& element, int32_t x, int32_t y) {
  if (!style.font || !element.toolTipShown || element.toolTipText.empty()) return;
  const float w = static_cast<float>(style.font->MeasureWidth(element.toolTipText));
  const float h = static_cast<float>(style.font->LineHeight());
  const float cx = static_cast<float>(x);
  const float cy = static_cast<float>(y);

  // From x = 512 on, the text ends at the cursor instead of starting there. With w = 80, a cursor
  // at 600 gives tx = 520 and a box from 517 to 603; a cursor at 500 gives a box from 497 to 583.
  const float tx = x >= 512 ? cx - w : cx;
  const float shift = element.toolTipForceLeft != 0 ? -w : 0.0f;
  const float left = tx - 3.0f + shift;
  const float top = cy - h - 3.0f;
  const float width = w + 6.0f;
  const float height = h + 6.0f;
  const float right = left + width;
  const float bottom = top + height;

  if (style.backgroundColor.a > 0) {
    Graphics::DrawRect2D(style.backgroundColor, left, top, width, height, true);
  }
  if (style.borderColor.a > 0 && style.borderWidth > 0) {
    const Color c = style.borderColor;
    if (style.borderWidth == 1) {
      Graphics::DrawLine2DF(c, left, top, right, top);
      Graphics::DrawLine2DF(c, left, bottom, right, bottom);
      Graphics::DrawLine2DF(c, left, top, left, bottom);
      Graphics::DrawLine2DF(c, right, top, right, bottom);
    } else {
      // A thick border lies outside the background. The top and bottom bars include the corners
      // and the side bars span only the height, so no area is painted twice, which would show with
      // a translucent colour. For b = 3 and width = 86 the top bar is 92 wide.
      const float b = static_cast<float>(style.borderWidth);
      Graphics::FillRect2D(c, left - b, top - b, width + 2.0f * b, b);
      Graphics::FillRect2D(c, left - b, bottom, width + 2.0f * b, b);
      Graphics::FillRect2D(c, left - b, top, b, height);
      Graphics::FillRect2D(c, right, top, b, height);
    }
  }
  Graphics::DrawText2D(element.toolTipText, style.font, tx + 3.0f + shift, cy - h + 3.0f,
                       style.fontColor);
  // The flag lasts for one drawing; HandleInput has to raise it again for the tooltip to stay.
  element.toolTipShown = false;
}

// --- The view ---------------------------------------------------------------------------------

UIWindowView::UIWindowView() {
  Initialize();
}

UIWindowView::~UIWindowView() {
  Shutdown();
  toolTipStyle.font.reset();
}

void UIWindowView::Initialize() {
  // A non-zero id means the listener is registered, so a repeated call does not add a second one.
  if (keyListener_ != 0) return;
  keyListener_ = KeyDownListeners().Add(this, &UIWindowView::OnKeyDown);
}

// Can run more than once: the id is zeroed after removal. The listener was added with a raw
// pointer to this view, so it has to go before the view does.
void UIWindowView::Shutdown() {
  // The plain pointers are dropped before the elements, so neither is left pointing at a destroyed
  // one.
  defaultElement = nullptr;
  focusList.clear();
  if (keyListener_ != 0) {
    KeyDownListeners().Remove(keyListener_);
    keyListener_ = 0;
  }
  // Each label removes its own character listener and drops the focus when it holds it.
  elements.clear();
}

void UIWindowView::Update() {
  if (enabled != 0) HandleInput();
}

// Only records the direction; the focus moves in the next HandleInput that gets past its
// message-box check. Several Tabs before then count as one step, the last one winning.
void UIWindowView::OnKeyDown(void* context, int keyCode) {
  if (keyCode != kKeyTab) return;
  auto* view = static_cast<UIWindowView*>(context);
  view->focusStep = GetKeyState()[kKeyShift] != 0 ? -1 : 1;
}

void UIWindowView::CycleFocus() {
  const int32_t n = static_cast<int32_t>(focusList.size());
  if (n == 0) return;
  UILabel*& focused = UIState().FocusedLabel;
  int32_t i = -1;
  for (int32_t k = 0; k < n; ++k) {
    if (focusList[static_cast<size_t>(k)] == focused) i = k;
  }
  // With no focus, or focus on a label outside this list, the first label takes it in either
  // direction.
  if (focused == nullptr || i < 0) {
    i = 0;
  } else {
    i += focusStep;
  }
  // The double modulo wraps negative indexes, because % keeps the sign in C++. With n = 3,
  // stepping back from 0 gives -1, then -1 + 3 = 2, the last label.
  focused = focusList[static_cast<size_t>(((i % n) + n) % n)];
}

// Moves the element to the end of the list, where it is drawn last. The rotation keeps the order
// of the others: B in A, B, C, D gives A, C, D, B. An element not in the list is ignored.
void UIWindowView::BringToFront(UIElement* element) {
  auto it = std::find_if(elements.begin(), elements.end(),
                         [element](const auto& owned) { return owned.get() == element; });
  if (it == elements.end()) return;
  std::rotate(it, it + 1, elements.end());
}

void UIWindowView::HandleInput() {
  UIProcessState& ui = UIState();
  // While a message box is open only modal views react. A pending focusStep or activateDefault
  // survives this return and is served once input is handled again.
  if (ui.MessageBoxOpen && !modal) return;

  if (focusStep != 0) {
    CycleFocus();
    focusStep = 0;
  }

  if (activateDefault) {
    // Cleared before the callbacks run, so a request one of them makes is kept for the next
    // update.
    activateDefault = false;
    if (defaultElement != nullptr) {
      defaultElement->OnPress(*defaultElement);
      defaultElement->OnRelease(*defaultElement);
    }
  }

  // Every walk below goes by index over the live list: a callback may bring an element to the
  // front, which reorders the list under the walk.
  const InputState& input = Input();
  const bool on_planes = UIPlanesActive();
  const float cursor_x = input.cursor_ui_x;
  const float cursor_y = input.cursor_ui_y;
  const int32_t cursor_ix = SaturatingInt32(cursor_x);
  const int32_t cursor_iy = SaturatingInt32(cursor_y);

  for (size_t i = 0; i < elements.size(); ++i) {
    UIElement& element = *elements[i];
    if (!element.visible) continue;
    // Hidden elements are skipped and keep the hover state they last had.
    element.SetHover(
        HitTestRect(element.pos, element.size, PlaneOf(element), on_planes, cursor_x, cursor_y));
  }

  bool began_seen = false;
  // Has to read PointerWasDown before the end of the touch walk overwrites it with this frame's
  // value.
  const std::optional<ReducedEvent> reduced =
      ReducePointerEvents(input.pointer_events, ui.PointerWasDown, &began_seen);

  const float wheel = input.wheel_position;
  if (wheel != ui.LastWheelPosition) {
    // Old minus new: a position going from 2 to 3 gives a delta of -1.
    const float delta = ui.LastWheelPosition - wheel;
    for (size_t i = 0; i < elements.size(); ++i) {
      UIElement& element = *elements[i];
      if (!element.visible) continue;
      bool mapped = false;
      // Mapped anew for each element, because each may lie on another plane. When the plane cannot
      // be mapped the point is only an off-screen placeholder, hence the check of mapped.
      const UIPoint point = ScreenToUI(cursor_ix, cursor_iy, element.planeIndex, &mapped);
      if (mapped && ContainsFlat(element, point)) element.HandleWheel(delta);
    }
  }
  // The position is process state, so the first view to see a change consumes it, and a view
  // updated later with the same position gets no delta.
  ui.LastWheelPosition = wheel;

  if (reduced) {
    PointerEvent event;
    event.phase = reduced->phase;
    event.button = reduced->button;
    const bool press_or_release =
        reduced->phase == PointerPhase::kBegan || reduced->phase == PointerPhase::kEnded;
    for (size_t i = 0; i < elements.size(); ++i) {
      UIElement& element = *elements[i];
      if (!element.visible) continue;
      // Presses and releases go to each visible element the walk reaches; moves only to those that
      // ask for them, such as the scrolling text area.
      if (!press_or_release && !element.TakesMovedEvents()) continue;
      // A positive cutSize.x replaces the whole size for touches; hover and wheel keep using size.
      const Vec2 hit_size = element.cutSize.x > 0.0f ? element.cutSize : element.size;
      const bool hit =
          HitTestRect(element.pos, hit_size, PlaneOf(element), on_planes, reduced->x, reduced->y);
      // Callbacks run before the element's own reaction.
      if (hit && reduced->phase == PointerPhase::kBegan) {
        element.OnPress(element);
      } else if (hit && reduced->phase == PointerPhase::kEnded) {
        element.OnRelease(element);
        element.OnReleaseEvent(element, event);
      }
      // Called on a miss as well, which lets a text area end its drag when the release falls
      // outside it. A true result ends the walk, so elements later in the list do not see the
      // event.
      if (element.HandleTouch(hit, reduced->x, reduced->y, event)) break;
    }
  }

  // Remembers whether a began came in this frame. The next frame's began then counts as a move,
  // while a frame without one makes the following began a fresh press.
  ui.PointerWasDown = began_seen;

  // Settled after the touch walk: in the pressed group, the button in the pressed state becomes
  // the selected one and the other visible buttons fall back to the normal look. Clearing the
  // group afterwards makes this run once per press.
  if (ui.PressedRadioGroup != kNoRadioGroup) {
    const int32_t group = ui.PressedRadioGroup;
    for (size_t i = 0; i < elements.size(); ++i) {
      auto* button = dynamic_cast<UIButton*>(elements[i].get());
      if (button == nullptr || !button->visible || button->radioGroup != group) continue;
      if (button->radioState == kRadioPressed) {
        button->radioState = kRadioSelected;
        onRadioSelected(*button);
      } else {
        button->radioState = kRadioUnselected;
        button->look = kLookNormal;
      }
    }
    ui.PressedRadioGroup = kNoRadioGroup;
  }

  // Compared in 64 bits so that an unsigned waitTime beyond the int32 range stays a long wait and
  // does not turn negative.
  if (static_cast<int64_t>(input.hover_timer) >= static_cast<int64_t>(toolTipStyle.waitTime)) {
    for (size_t i = 0; i < elements.size(); ++i) {
      UIElement& element = *elements[i];
      if (!element.visible || element.toolTipText.empty()) continue;
      if (UIElement::HitTest(&element, cursor_ix, cursor_iy)) element.toolTipShown = true;
    }
  }
}

// Returns with the last pass still open, so that Draw can add tooltips to it; the caller has to
// call EndPass.
void UIWindowView::DrawElementsInPasses(bool on_planes) {
  BeginPass(on_planes, 0);
  bool on_message_box_plane = false;
  for (size_t i = 0; i < elements.size(); ++i) {
    UIElement& element = *elements[i];
    // Everything from the first element of another plane on goes on the message-box plane.
    if (!on_message_box_plane && element.planeIndex != 0) {
      // The switch happens once and is not undone: plane indexes 0, 0, 2, 0 are drawn on planes 0,
      // 0, 1, 1.
      on_message_box_plane = true;
      EndPass(on_planes);
      BeginPass(on_planes, 1);
    }
    element.Draw();
  }
  // In the elements' own pass, so fonts and images meet the state they will draw with.
  PrepareAheadInPass();
}

// Needs an open 2D pass. The queued fonts are all prepared in one go, the images one per call.
void UIWindowView::PrepareAheadInPass() {
  for (const std::shared_ptr<Graphics::SpriteFont>& font : fontsToPrepare_)
    Graphics::PrepareText2D(font);
  fontsToPrepare_.clear();
  // One image a draw: a new program costs the software renderer tens of milliseconds. A texture
  // the pool has not loaded yet waits for a later draw.
  const auto* loader = Services::UiTextureLoaderSlot.Get();
  // Without a loader no queued name can be looked up, so the queue is dropped.
  if (loader == nullptr) {
    imagesToPrepare_.clear();
    return;
  }
  for (auto name = imagesToPrepare_.begin(); name != imagesToPrepare_.end(); ++name) {
    if (std::shared_ptr<Graphics::Texture2D> texture = loader->Find(*name)) {
      // Erasing invalidates the iterator, so the loop must be left right after. Names passed over
      // before this one stay queued.
      imagesToPrepare_.erase(name);
      Graphics::PrepareImage2D(texture);
      return;
    }
  }
}

// Draws the elements once more without advancing the UI clock or drawing tooltips, so the extra
// drawing adds no UI time.
void UIWindowView::DrawElementsAgain() {
  if (visible == 0) return;
  const bool on_planes = UIPlanesActive();
  DrawElementsInPasses(on_planes);
  EndPass(on_planes);
}

void UIWindowView::AdvanceUIClock() {
  UIProcessState& ui = UIState();
  // A negative delta counts as no time and a long stall as at most kMaxDelta, so the clock neither
  // runs back nor leaps.
  const float step = std::clamp(FrameDelta(), 0.0f, FrameClock::kMaxDelta);
  ui.UIFrameStep = step;
  ui.UIClock += step;
}

void UIWindowView::Draw() {
  // Comes before the visibility check, so a hidden view still moves the UI clock on.
  AdvanceUIClock();
  if (visible == 0) return;

  const bool on_planes = UIPlanesActive();
  DrawElementsInPasses(on_planes);

  const InputState& input = Input();
  UIPoint cursor{SaturatingInt32(input.cursor_ui_x), SaturatingInt32(input.cursor_ui_y)};
  if (on_planes) {
    // Tooltips on a plane of their own need a new pass, and the cursor mapped into that same
    // plane. When the mapping fails the cursor becomes the off-screen point and the tooltip is
    // placed there.
    if (toolTipStyle.depthPlane != kToolTipSamePlane) {
      const int32_t plane = ClampPlaneIndex(toolTipStyle.depthPlane);
      EndPass(on_planes);
      BeginPass(on_planes, plane);
      cursor = ScreenToUI(cursor.x, cursor.y, plane);
    } else {
      cursor = ScreenToUI(cursor.x, cursor.y, 0);
    }
  }
  // Runs after all elements are drawn, so no element covers a tooltip.
  for (size_t i = 0; i < elements.size(); ++i) {
    DrawToolTip(toolTipStyle, *elements[i], cursor.x, cursor.y);
  }
  EndPass(on_planes);
}

// --- Message box ------------------------------------------------------------------------------

void UIMsgBox::Draw() {
  if (visible == 0) return;
  const DisplayMode& mode = CurrentDisplayMode();
  const bool clip = useScissor;
  if (clip) Graphics::SetScissorTest2D(true);
  // On a display wider than the reference width one unit is one pixel; otherwise the reference
  // space is stretched over the display.
  if (mode.width > static_cast<uint32_t>(Graphics::kReferenceWidth)) {
    Graphics::Begin2D(static_cast<float>(mode.width), static_cast<float>(mode.height));
  } else {
    Graphics::Begin2D(Graphics::kReferenceWidth, Graphics::kReferenceHeight);
  }
  if (clip && box != nullptr) {
    const float sx = static_cast<float>(mode.width) / Graphics::kReferenceWidth;
    const float sy = static_cast<float>(mode.height) / Graphics::kReferenceHeight;
    Graphics::SetScissorRect2D({SaturatingInt32(box->pos.x * sx), SaturatingInt32(box->pos.y * sy),
                                SaturatingInt32((box->pos.x + box->size.x) * sx),
                                SaturatingInt32((box->pos.y + box->size.y) * sy)});
  }
  for (size_t i = 0; i < elements.size(); ++i) elements[i]->Draw();
  Graphics::End2D();
  // Switched off again so that later 2D drawing is not clipped to the box.
  if (clip) Graphics::SetScissorTest2D(false);
}

// Clearing the shared flag lets the views that are not modal handle input again. The elements and
// visible are left as they are.
void UIMsgBox::Close() {
  open = false;
  UIState().MessageBoxOpen = false;
}

}  // namespace UI
