/*
 * Reads the attributes shared by UI elements from XML and supplies their common hover, hit-test,
 * tint and texture-drawing code. ReadAttributes settles position and size in stages, each stage
 * able to override the one before, and derived elements call it first and then add their own
 * attributes. The loading helpers can also report through per-thread lists: one replaces texture
 * loading by collecting names, the other notes fonts that failed to load.
 */
#include "ui/element.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/colors.h"
#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/language.h"
#include "core/services.h"
#include "core/strings.h"
#include "core/xml.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "ui/ui_state.h"
#include "ui_support.h"

namespace UI {

namespace detail {

namespace {
// Null means textures load normally. The vector belongs to the caller, who must pass null to
// CollectTextureNames before it goes away; the font list below follows the same rule.
thread_local std::vector<std::string>* t_collected_names = nullptr;
thread_local std::vector<std::string>* t_unloaded_fonts = nullptr;
}  // namespace

void CollectUnloadedFonts(std::vector<std::string>* names) {
  t_unloaded_fonts = names;
}

void CollectTextureNames(std::vector<std::string>* names) {
  t_collected_names = names;
}

std::shared_ptr<Graphics::Texture2D> LoadElementTexture(const std::string& name) {
  // While collecting, no loader is touched and repeated names are kept. The caller gets null, as
  // for a failed load, so an element's size then comes from its attributes alone.
  if (t_collected_names != nullptr) {
    t_collected_names->push_back(name);
    return nullptr;
  }
  Content::ContentLoader<Graphics::Texture2D>* loader = Services::UiTextureLoaderSlot.GetOrWarn();
  return Graphics::LoadUiTexture(loader, name);
}

std::shared_ptr<Graphics::SpriteFont> LoadFontOrWarn(const std::string& name) {
  Content::ContentLoader<Graphics::SpriteFont>* loader = Services::FontLoaderSlot.GetOrWarn();
  // Without a loader no font was tried, so the name is not reported as unloaded.
  if (loader == nullptr) return nullptr;
  std::shared_ptr<Graphics::SpriteFont> font = loader->Load(name);
  if (font) {
    font->SetState(0);
  } else if (t_unloaded_fonts != nullptr &&
             std::find(t_unloaded_fonts->begin(), t_unloaded_fonts->end(), name) ==
                 t_unloaded_fonts->end()) {
    t_unloaded_fonts->push_back(name);
  }
  return font;
}

// Decides whether the half-size version of a texture is enough. A source rectangle rules it out
// because its coordinates refer to the full image, and both sizes must be given because otherwise
// the element would take its size from the smaller texture.
bool DrawnSmall(const XmlReader& reader) {
  const char* small = reader.AttributeValue("drawnsmall");
  if (small == nullptr || std::strcmp(small, "1") != 0 || HasAttribute(reader, "x0") ||
      !HasAttribute(reader, "sizex") || !HasAttribute(reader, "sizey")) {
    return false;
  }
  // The largest a UI pixel gets on the window: flat, each axis scales on its own; on the 3D
  // planes, both by the height.
  const DisplayMode& mode = CurrentDisplayMode();
  const float scale = std::max(static_cast<float>(mode.width) / Graphics::kReferenceWidth,
                               static_cast<float>(mode.height) / Graphics::kReferenceHeight);
  // An element 64 wide at scale 1.5 covers 96 pixels, and that is the width the file is compared
  // with.
  const float width = static_cast<float>(reader.AttributeAsInt("sizex")) * scale;
  const float height = static_cast<float>(reader.AttributeAsInt("sizey")) * scale;
  const char* file = reader.AttributeValue("file");
  Content::ContentLoader<Graphics::Texture2D>* loader = Services::UiTextureLoaderSlot.Get();
  return file != nullptr && loader != nullptr && width > 0.0f && height > 0.0f &&
         Graphics::TextureAtLeastTwice(loader->Root() + Content::ContentKey(file), width, height);
}

// Each axis scales on its own: in a window twice the reference width and 1.5 times its height, the
// UI point 10, 10 becomes pixel 20, 15. The result holds edges, not a width and height.
Graphics::ScissorRect ScissorRectFromUI(float left, float top, float right, float bottom) {
  const DisplayMode& mode = CurrentDisplayMode();
  const float sx = static_cast<float>(mode.width) / Graphics::kReferenceWidth;
  const float sy = static_cast<float>(mode.height) / Graphics::kReferenceHeight;
  return {SaturatingInt32(left * sx), SaturatingInt32(top * sy), SaturatingInt32(right * sx),
          SaturatingInt32(bottom * sy)};
}

}  // namespace detail

UIElement::~UIElement() = default;

bool UIElement::HandleTouch(bool, float, float, const PointerEvent&) {
  return false;
}

void UIElement::HandleWheel(float) {}

void UIElement::OnHoverEnter() {
  hovered = true;
}

void UIElement::OnHoverLeave() {
  hovered = false;
}

// The order matters for size: the texture sets it, a source rectangle replaces it, sizex and sizey
// override either axis, and centring then uses the result.
void UIElement::ReadAttributes(XmlReader& reader) {
  using detail::HasAttribute;

  if (const char* value = reader.AttributeValue("name")) name = value;

  if (const char* file = reader.AttributeValue("file")) {
    texture = detail::LoadElementTexture(
        detail::DrawnSmall(reader) ? Graphics::SecondLevelName(file) : std::string(file));
    // A texture that cannot be loaded leaves the element its size; it draws nothing anyway.
    if (texture) size = Graphics::TextureSize(texture);
  }

  // layoutPos keeps the position as written while pos is shifted by centring or alignment. Labels
  // work out pos from it again whenever their text changes, so the shifts do not add up.
  layoutPos = {static_cast<float>(reader.AttributeAsInt("posx")),
               static_cast<float>(reader.AttributeAsInt("posy"))};
  pos = layoutPos;

  if (HasAttribute(reader, "x0")) {
    const float x1 = static_cast<float>(reader.AttributeAsInt("x1"));
    const float y1 = static_cast<float>(reader.AttributeAsInt("y1"));
    const float x0 = static_cast<float>(reader.AttributeAsInt("x0"));
    const float y0 = static_cast<float>(reader.AttributeAsInt("y0"));
    SetSourceRect({x0, y0}, {x1, y1});
  } else {
    hasSourceRect = false;
  }

  if (HasAttribute(reader, "sizex")) size.x = static_cast<float>(reader.AttributeAsInt("sizex"));
  if (HasAttribute(reader, "sizey")) size.y = static_cast<float>(reader.AttributeAsInt("sizey"));
  if (HasAttribute(reader, "cutsizex")) {
    cutSize.x = static_cast<float>(reader.AttributeAsInt("cutsizex"));
  }
  if (HasAttribute(reader, "cutsizey")) {
    cutSize.y = static_cast<float>(reader.AttributeAsInt("cutsizey"));
  }

  visible = HasAttribute(reader, "visible") ? reader.AttributeAsInt("visible") > 0 : true;
  centered = HasAttribute(reader, "centered") ? reader.AttributeAsInt("centered") > 0 : false;

  // Labels centre on their text instead, once their font is known.
  if (centered && !HasAttribute(reader, "font")) {
    // With equal sizes, posx and posy name the centre. Otherwise they name the corner of a box in
    // which the source is centred at its own size: a 60x20 source in a 100x40 box at 0, 0 moves to
    // 20, 10 and becomes 60x20.
    if (sourceSize.x == size.x && sourceSize.y == size.y) {
      pos.x -= size.x / 2.0f;
      pos.y -= size.y / 2.0f;
    } else {
      pos.x += (size.x - sourceSize.x) / 2.0f;
      pos.y += (size.y - sourceSize.y) / 2.0f;
      size = sourceSize;
    }
  }

  // Set first so that a missing or unknown value means left.
  halign = kHalignLeft;
  if (const char* value = reader.AttributeValue("halign")) {
    if (std::strcmp(value, "center") == 0) {
      halign = kHalignCenter;
    } else if (std::strcmp(value, "right") == 0) {
      halign = kHalignRight;
    }
  }

  ParseTint(reader.AttributeValue("tint"), &tint);

  // Starting at the final opacity keeps an element from fading in or out just because it was
  // loaded.
  fadeAlpha = visible ? 1.0f : 0.0f;
  fadeSpeed = reader.AttributeAsFloat("fadeSpeed");
  // Stored as half the swing, the amplitude GetPulsedColor needs; the default 0.5 lets alpha run
  // from 0 to full.
  alphaRange =
      HasAttribute(reader, "alphaRange") ? reader.AttributeAsFloat("alphaRange") * 0.5f : 0.5f;
  alphaSpeed = reader.AttributeAsFloat("alphaSpeed");

  // Only three planes exist; any other value would index past them.
  planeIndex = ClampPlaneIndex(reader.AttributeAsInt("msgbox"));

  if (const char* id = reader.AttributeValue("ToolTipID")) {
    toolTipIsId = true;
    toolTipId = id;
    // The id is kept even when no text exists for it, and toolTipText then stays as it was.
    if (HasText(toolTipId)) toolTipText = GetText(toolTipId);
  } else if (const char* text = reader.AttributeValue("ToolTip")) {
    toolTipText = WidenString(text);
    toolTipIsId = false;
    toolTipId = kInvalidToolTipId;
  }

  if (HasAttribute(reader, "ToolTipForceLeft")) {
    toolTipForceLeft = reader.AttributeAsInt("ToolTipForceLeft");
  }
}

// Also resets size to the rectangle's, so a different drawn size must be set afterwards. Corners
// 10, 10 and 42, 26 give 32x16.
void UIElement::SetSourceRect(Vec2 p0, Vec2 p1) {
  hasSourceRect = true;
  sourceRect = {p0.x, p0.y, p1.x, p1.y};
  sourceSize = {p1.x - p0.x, p1.y - p0.y};
  size = sourceSize;
}

Color UIElement::GetPulsedColor() const {
  // Written as a negated comparison so that a NaN speed also means no pulse.
  if (!(alphaSpeed > 0.0f)) return tint;
  // The peak is always full opacity and the low point is 1 - 2 * alphaRange. An attribute of 0.5
  // is stored as 0.25, so alpha moves between about half and full, replacing the tint's own alpha.
  const float swing =
      (std::sin(alphaSpeed * UIState().UIClock) * alphaRange + 1.0f - alphaRange) * 255.0f;
  // Ranges beyond 1 would swing past the byte; the alpha stays within it instead of wrapping.
  const int32_t alpha = std::clamp(SaturatingInt32(swing), 0, 255);
  Color colour = tint;
  colour.a = static_cast<uint8_t>(alpha);
  return colour;
}

// Compares with the previous call, so the enter and leave hooks run once per change however often
// this is called.
void UIElement::SetHover(bool over) {
  hoverNow = over;
  if (over && !hoverLast) {
    OnHoverEnter();
  } else if (!over && hoverLast) {
    OnHoverLeave();
  }
  hoverLast = hoverNow;
}

// Takes screen coordinates and maps them onto the element's plane first; a point that cannot be
// mapped is a miss. Edges count as inside, and visibility is not considered.
bool UIElement::HitTest(const UIElement* element, int32_t x, int32_t y) {
  if (element == nullptr) return false;
  bool mapped = false;
  UIPoint point = ScreenToUI(x, y, element->planeIndex, &mapped);
  if (!mapped) return false;
  const float ux = static_cast<float>(point.x);
  const float uy = static_cast<float>(point.y);
  return element->pos.x <= ux && ux <= element->pos.x + element->size.x && element->pos.y <= uy &&
         uy <= element->pos.y + element->size.y;
}

// Off a plane, the point must already be in the same space as pos. On a plane, the rectangle is
// tested through the plane's corners, depth and camera.
bool HitTestRect(Vec2 pos, Vec2 size, const UIPlane& plane, bool onPlane, float x, float y) {
  if (!onPlane) {
    return pos.x <= x && x <= pos.x + size.x && pos.y <= y && y <= pos.y + size.y;
  }
  return Graphics::HitTestPlaneRect(pos, plane.corner_a, plane.corner_b, plane.depth,
                                    {pos.x + size.x, pos.y + size.y}, SaturatingInt32(x),
                                    SaturatingInt32(y), plane.camera);
}

// Does not look at visible, so callers check it themselves.
void DrawElementTexture(const UIElement& element, Color colour) {
  if (!element.texture) return;
  if (element.hasSourceRect) {
    Graphics::DrawImage2DRect(colour, element.texture, element.pos, element.size,
                              {element.sourceRect.x0, element.sourceRect.y0}, element.sourceSize);
  } else {
    Graphics::DrawImage2DSized(colour, element.texture, element.pos, element.size);
  }
}

bool IsToolTipNode(const XmlReader* reader) {
  return reader != nullptr && std::strcmp(reader->NodeName(), "ToolTip") == 0;
}

// Unlike LoadFontOrWarn, this uses the plain Get, does not set the font's state and does not
// record a failed name.
std::shared_ptr<Graphics::SpriteFont> LoadFont(const std::string& name) {
  Content::ContentLoader<Graphics::SpriteFont>* loader = Services::FontLoaderSlot.Get();
  if (loader == nullptr) return nullptr;
  return loader->Load(name);
}

}  // namespace UI
