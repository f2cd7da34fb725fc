#include "ui/text_area.h"

#include <algorithm>
#include <cstring>

#include "core/clocks.h"
#include "core/language.h"
#include "core/strings.h"
#include "core/xml.h"
#include "graphics/draw2d.h"
#include "graphics/sprite_font.h"
#include "ui_support.h"

namespace UI {

namespace {

constexpr char16_t kBreakMark = u'|';

int32_t Width(const std::shared_ptr<Graphics::SpriteFont>& font, std::u16string_view text) {
  return Graphics::SpriteFont::MeasureWidth(font, text);
}

// CR LF, a lone LF and a lone CR each become one break mark, and every mark (those written in
// the text as well) becomes LF CR: the LF ends a word, the CR tells the joining that a paragraph
// begins.
std::u16string NormaliseBreaks(std::u16string_view text) {
  std::u16string marked;
  marked.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      marked += kBreakMark;
      ++i;
    } else if (c == u'\n' || c == u'\r') {
      marked += kBreakMark;
    } else {
      marked += c;
    }
  }
  std::u16string normalised;
  normalised.reserve(marked.size() + marked.size() / 8);
  for (char16_t c : marked) {
    if (c == kBreakMark) {
      normalised += u"\n\r";
    } else {
      normalised += c;
    }
  }
  return normalised;
}

// Words split at every blank and every LF; empty words count.
std::vector<std::u16string_view> SplitWords(std::u16string_view text) {
  std::vector<std::u16string_view> words;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u' ' || text[i] == u'\n') {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

std::u16string Wrap(std::u16string_view text, const std::shared_ptr<Graphics::SpriteFont>& font,
                    float width) {
  const std::u16string normalised = NormaliseBreaks(text);
  const std::vector<std::u16string_view> words = SplitWords(normalised);
  const float blank = static_cast<float>(Width(font, u" "));
  std::u16string wrapped;
  wrapped.reserve(normalised.size() + words.size());
  float line = 0.0f;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::u16string_view word = words[k];
    const float w = static_cast<float>(Width(font, word));
    if (w + line + blank > width) {
      wrapped += u'\n';
      line = 0.0f;
    } else if (k > 0) {
      wrapped += u' ';
      line += blank;
    }
    wrapped += word;
    line += w;
    // A word that carries the CR begins a new paragraph.
    if (word.find(u'\r') != std::u16string_view::npos) line = w;
  }
  return wrapped;
}

float FrameStep() {
  return std::clamp(FrameDelta(), kMinScrollStep, kMaxScrollStep);
}

}  // namespace

UIScrollableTextArea::UIScrollableTextArea() {
  takesMovedEvents_ = true;
}

UIScrollableTextArea::~UIScrollableTextArea() = default;

void UIScrollableTextArea::SetText(std::u16string_view text) {
  const std::u16string wrapped = wrapText ? Wrap(text, font, size.x) : std::u16string(text);
  lines.clear();
  lineWidths.clear();
  size_t start = 0;
  for (size_t i = 0; i <= wrapped.size(); ++i) {
    if (i < wrapped.size() && wrapped[i] != u'\n' && wrapped[i] != u'\r') continue;
    std::u16string_view piece = std::u16string_view(wrapped).substr(start, i - start);
    start = i + 1;
    // Wrapping leaves empty pieces around its breaks; they are no lines of the text.
    if (wrapText && piece.empty()) continue;
    lines.emplace_back(piece);
    lineWidths.push_back(Width(font, piece));
  }
  ResetDrag();
  scrollY = 0.0f;
  scrollRange =
      SaturatingInt32(static_cast<float>(lines.size()) * static_cast<float>(lineH) - size.y);
}

void UIScrollableTextArea::SetTextNarrow(std::string_view text) {
  SetText(WidenString(text));
}

void UIScrollableTextArea::ResetDrag() {
  dragStart = {0.0f, 0.0f};
  dragStartScroll = {0.0f, 0.0f};
  dragging = false;
  wasDragging = false;
  wasHit = false;
  velocity = 0.0f;
  lastY = 0.0f;
  scrollX = 0.0f;
}

void UIScrollableTextArea::ClampScroll() {
  scrollY = std::clamp(scrollY, 0.0f, std::max(0.0f, static_cast<float>(scrollRange)));
}

float UIScrollableTextArea::ValignShift() const {
  if (scrollRange >= 0) return 0.0f;
  const float content = static_cast<float>(lines.size()) * static_cast<float>(lineH);
  if (valign == kValignCenter) return (size.y - content) / 2.0f;
  if (valign == kValignBottom) return size.y - content;
  return 0.0f;
}

void UIScrollableTextArea::ReadAttributes(XmlReader& reader) {
  using detail::HasAttribute;
  UIElement::ReadAttributes(reader);

  if (const char* font_name = reader.AttributeValue("font")) {
    font = detail::LoadFontOrWarn(font_name);
    lineH = HasAttribute(reader, "lineH") ? reader.AttributeAsInt("lineH")
                                          : (font ? static_cast<int32_t>(font->LineHeight()) : 0);
    if (const char* text = reader.AttributeValue("text")) {
      SetTextNarrow(text);
    } else {
      SetText(u"");
    }
    if (const char* key = reader.AttributeValue("texttr")) SetText(GetText(key));
    valign = kValignTop;
    if (const char* value = reader.AttributeValue("valign")) {
      if (std::strcmp(value, "center") == 0) {
        valign = kValignCenter;
      } else if (std::strcmp(value, "bottom") == 0) {
        valign = kValignBottom;
      }
    }
  }

  if (texture) {
    contentSize = hasSourceRect ? sourceSize : Graphics::TextureSize(texture);
    ResetDrag();
    // An image taller than the area scrolls.
    scrollRange = SaturatingInt32(contentSize.y - size.y);
  }

  if (HasAttribute(reader, "usescissor")) useScissor = reader.AttributeAsInt("usescissor") != 0;
}

bool UIScrollableTextArea::HandleTouch(bool hit, float x, float y, const PointerEvent& event) {
  const PointerPhase phase = event.phase;
  if (hit && !dragging && (phase == PointerPhase::kBegan || phase == PointerPhase::kMoved)) {
    dragStart = {x, y};
    dragStartScroll = {scrollX, scrollY};
    dragging = true;
  }
  // The drag ends with the release wherever it happens.
  if (phase == PointerPhase::kEnded) dragging = false;

  if (scrollRange > 0) {
    if (dragging) velocity = 0.0f;
    if ((wasDragging && !dragging) || (wasHit && !hit)) {
      velocity = std::clamp((lastY - y) / FrameStep() * kReleaseVelocityScale, -kMaxScrollVelocity,
                            kMaxScrollVelocity);
    }
  }
  lastY = y;
  wasDragging = dragging;
  wasHit = hit;

  if (hit && phase == PointerPhase::kMoved && scrollRange > 0) {
    // The content follows the pointer.
    scrollY = dragStartScroll.y + dragStart.y - y;
    ClampScroll();
  }
  return false;
}

void UIScrollableTextArea::HandleWheel(float delta) {
  if (scrollRange <= 0) return;
  scrollY += static_cast<float>(lineH) * delta * kWheelLinesPerNotch;
  ClampScroll();
}

void UIScrollableTextArea::StepInertia() {
  if (scrollRange <= 0 || !(std::abs(velocity) >= kRestVelocity)) return;
  const float dt = FrameStep();
  scrollY += velocity * dt;
  velocity -= kInertiaDamping * dt * velocity;
  if (velocity > -kRestVelocity && velocity < kRestVelocity) velocity = 0.0f;
  ClampScroll();
}

void UIScrollableTextArea::Draw() {
  if (!visible) return;
  StepInertia();
  if (texture) {
    const Vec2 origin = hasSourceRect ? Vec2{sourceRect.x0 + scrollX, sourceRect.y0 + scrollY}
                                      : Vec2{scrollX, scrollY};
    Graphics::DrawImage2DRect(tint, texture, pos, size, origin, size);
  }
  DrawLines();
  if (scrollRange > 0) {
    if (barTrack) barTrack->Draw();
    if (barThumb) barThumb->Draw();
    PlaceThumb();
  }
}

void UIScrollableTextArea::DrawLines() {
  if (!font || !font->IsLoaded() || lines.empty()) return;
  // The scissor rectangle is in pixels; on a plane it would clip the wrong area.
  const bool clip = useScissor && !Graphics::Is2DPassOnPlane();
  if (clip) {
    Graphics::SetScissorTest2D(true);
    Graphics::SetScissorRect2D(
        detail::ScissorRectFromUI(pos.x, pos.y, pos.x + size.x, pos.y + size.y));
  }

  // The visible lines go out as one text, each ended by a CR, the 2D layer stepping lineH down
  // per CR and shifting each line by its offset. One text draw holds at most kMaxTextGlyphs
  // characters, so a longer run of lines goes out in several draws, each from its own first line.
  const float line_h = static_cast<float>(lineH);
  const size_t limit = static_cast<size_t>(Graphics::kMaxTextGlyphs);
  std::u16string text;
  std::vector<int32_t> offsets;
  float first_y = 0.0f;
  auto flush = [&] {
    if (text.empty()) return;
    Graphics::TextLineOffsets() = offsets;
    Graphics::TextLineAdvance() = lineH;
    Graphics::DrawText2D(text, font, pos.x, first_y, tint);
    text.clear();
    offsets.clear();
  };

  float y = pos.y - scrollY + ValignShift();
  for (size_t i = 0; i < lines.size(); ++i, y += line_h) {
    if (!(y + line_h > pos.y && y < pos.y + size.y)) continue;
    // A single line past the limit shows its beginning; the rest lies outside the area anyway.
    const std::u16string_view line = std::u16string_view(lines[i]).substr(0, limit - 1);
    if (text.size() + line.size() + 1 > limit) flush();
    if (text.empty()) first_y = y;
    text += line;
    text += u'\r';
    const float spare = size.x - static_cast<float>(lineWidths[i]);
    if (halign == kHalignCenter) {
      offsets.push_back(SaturatingInt32(spare / 2.0f));
    } else if (halign == kHalignRight) {
      offsets.push_back(SaturatingInt32(spare));
    }
  }
  flush();

  if (clip) Graphics::SetScissorTest2D(false);
}

void UIScrollableTextArea::PlaceThumb() {
  if (!barTrack || !barThumb) return;
  // The whole content's height; the thumb shows the visible share of it.
  const float content = static_cast<float>(scrollRange) + size.y;
  if (!(content > 0.0f)) return;
  const float f = 1.0f / content;
  barThumb->pos.y = barTrack->pos.y + scrollY * f * barTrack->size.y;
  barThumb->size.y = barTrack->size.y * f * size.y;
}

}  // namespace UI
