#pragma once
// The base of every widget of the menu screens, the callbacks screens bind to widgets, and the
// hit tests. Positions and sizes are floats of the 1024 x 768 UI space (origin top left, y down).
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "core/input.h"
#include "graphics/draw2d.h"
#include "scene/material.h"
#include "ui/ui_planes.h"

class XmlReader;

namespace Graphics {
class Texture2D;
class SpriteFont;
}  // namespace Graphics

namespace UI {

using Vec2 = Graphics::Vec2;
using Color = sg::Color;

class UIElement;

// A context pointer and a plain function; an empty function means no callback. Screens bind
// these with their controller as the context.
template <class Target>
struct Callback {
  void* context = nullptr;
  void (*function)(void* context, Target& target) = nullptr;

  explicit operator bool() const { return function != nullptr; }
  // Calls the function when one is bound.
  void operator()(Target& target) const {
    if (function != nullptr) function(context, target);
  }
};

using ElementCallback = Callback<UIElement>;

// The release callback that also receives the frame's pointer event (only its phase and button
// are filled).
struct ElementEventCallback {
  void* context = nullptr;
  void (*function)(void* context, UIElement& element, const PointerEvent& event) = nullptr;

  explicit operator bool() const { return function != nullptr; }
  void operator()(UIElement& element, const PointerEvent& event) const {
    if (function != nullptr) function(context, element, event);
  }
};

// A sub-rectangle of a texture in texels.
struct SourceRect {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 100.0f;
  float y1 = 100.0f;
};

inline constexpr int32_t kHalignLeft = 0;
inline constexpr int32_t kHalignCenter = 1;
inline constexpr int32_t kHalignRight = 2;

// The tooltip id of a tooltip given as plain text.
inline constexpr const char* kInvalidToolTipId = "INVALID_ID";

class UIElement {
 public:
  UIElement() = default;
  // Releases the texture reference and the strings.
  virtual ~UIElement();
  UIElement(const UIElement&) = delete;
  UIElement& operator=(const UIElement&) = delete;

  // Every concrete widget draws itself; once per frame inside the view's 2D pass, visible or not.
  virtual void Draw() = 0;
  // A pointer event that reached the element in the view's walk; hit tells whether it hit the
  // element, (x, y) is the event position in UI space. True consumes it: the walk stops.
  virtual bool HandleTouch(bool hit, float x, float y, const PointerEvent& event);
  // Wheel notches since the last pass: one notch rolled away from the user gives -1.
  virtual void HandleWheel(float delta);
  // The common layout attributes; the reader stands on the element's start tag.
  virtual void ReadAttributes(XmlReader& reader);
  virtual void OnHoverEnter();
  virtual void OnHoverLeave();

  // The texture is drawn from (p0, p1) in texels; size becomes that rectangle's size.
  void SetSourceRect(Vec2 p0, Vec2 p1);
  // The tint, its alpha swung by sin(alphaSpeed x UIClock) while alphaSpeed > 0.
  Color GetPulsedColor() const;
  // Records whether the pointer is over the element, entering and leaving on a change.
  void SetHover(bool over);
  // Tooltip test: (x, y) of the 1024 x 768 screen space mapped onto the element's plane and
  // tested flat against pos and size. False for a null element and when the mapping fails.
  static bool HitTest(const UIElement* element, int32_t x, int32_t y);

  // Whether the view hands this element pointer moves (sliders and scrollable text areas).
  bool TakesMovedEvents() const { return takesMovedEvents_; }

  bool visible = true;
  bool centered = false;
  Vec2 layoutPos{0.0f, 0.0f};
  Vec2 pos{0.0f, 0.0f};
  Vec2 size{100.0f, 100.0f};
  // Hit size of the pointer dispatch when its width is above 0.
  Vec2 cutSize{-1.0f, -1.0f};
  Color tint{255, 255, 255, 255};
  std::shared_ptr<Graphics::Texture2D> texture;
  float fadeAlpha = 1.0f;
  float fadeSpeed = 0.0f;
  float alphaRange = 0.5f;
  float alphaSpeed = 0.0f;
  ElementCallback OnPress;
  ElementCallback OnRelease;
  ElementEventCallback OnReleaseEvent;
  std::string name = "none";
  bool hasSourceRect = false;
  SourceRect sourceRect;
  Vec2 sourceSize{100.0f, 100.0f};
  // UI plane of the element, 0..2 (the reader clamps the layout's value).
  int32_t planeIndex = 0;
  int32_t toolTipForceLeft = 0;
  int32_t halign = kHalignLeft;
  bool hovered = false;
  bool hoverNow = false;
  bool hoverLast = false;
  std::string toolTipId;
  std::u16string toolTipText;
  bool toolTipIsId = false;
  bool toolTipShown = false;

 protected:
  bool takesMovedEvents_ = false;
};

// Flat (onPlane false): whether (x, y) lies in [pos, pos + size], bounds included. On a plane:
// the plane hit test of the rectangle through the plane's camera, the point truncated.
bool HitTestRect(Vec2 pos, Vec2 size, const UIPlane& plane, bool onPlane, float x, float y);

// The element's texture over pos and size, from its source rectangle when it has one, else whole;
// nothing without a texture. How images, buttons and label backgrounds draw their texture.
void DrawElementTexture(const UIElement& element, Color colour);

// True when the reader stands on a node named exactly "ToolTip".
bool IsToolTipNode(const XmlReader* reader);

// The font of that name through the font loader; empty when there is no loader (silently) or the
// font cannot be loaded.
std::shared_ptr<Graphics::SpriteFont> LoadFont(const std::string& name);

}  // namespace UI
