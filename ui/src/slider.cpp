/*
 * Turns a pointer position into a slider value and draws the bar and thumb at that value.
 * ReadAttributes runs at the start tag; for a tag with content, ResolveDefaults runs at the end
 * tag, once the images inside have filled track and thumb. HandleTouch gets its values from
 * PointerValue, which measures along the travel on screen, or through PlaneValue while UI planes
 * are active.
 */
#include "ui/slider.h"

#include <algorithm>
#include <cmath>

#include "core/xml.h"
#include "graphics/draw2d.h"
#include "scene/camera.h"
#include "ui/ui_planes.h"
#include "ui_support.h"

namespace UI {

UISlider::UISlider(bool progress) : isProgress(progress) {
  takesMovedEvents_ = true;
}

UISlider::~UISlider() = default;

void UISlider::ReadAttributes(XmlReader& reader) {
  using detail::HasAttribute;
  UIElement::ReadAttributes(reader);
  if (HasAttribute(reader, "bcx")) {
    thumbCentre = {static_cast<float>(reader.AttributeAsInt("bcx")),
                   static_cast<float>(reader.AttributeAsInt("bcy"))};
  }
  if (HasAttribute(reader, "xposin")) {
    travelStart = static_cast<float>(reader.AttributeAsInt("xposin"));
  }
  if (HasAttribute(reader, "xsizein")) {
    travelLength = static_cast<float>(reader.AttributeAsInt("xsizein"));
  }
}

// A negative number counts as not given and is derived from the images, so this must follow their
// reading. A 20 by 10 thumb gets the centre 10, 5.
void UISlider::ResolveDefaults() {
  if (thumb && thumbCentre.x < 0.0f) thumbCentre = {thumb->size.x / 2.0f, thumb->size.y / 2.0f};
  if (track) {
    if (travelStart < 0.0f) travelStart = track->pos.x;
    if (travelLength < 0.0f) travelLength = track->size.x;
  }
  // Comes last so that a track of zero width gets a travel too.
  if (travelLength == 0.0f) travelLength = kDefaultSliderTravel;
}

std::optional<float> UISlider::PointerValue(float x, float y) const {
  if (UIPlanesActive()) return PlaneValue(SaturatingInt32(x), SaturatingInt32(y));
  // A slider without travel has no value under the pointer; it keeps the one it has.
  if (travelLength == 0.0f) return std::nullopt;
  // With a start of 100 and a length of 200, x = 150 gives 0.25 and x = 350 gives 1.25;
  // HandleTouch does the clamping.
  const float v = (x - travelStart) / travelLength;
  if (std::isnan(v)) return std::nullopt;
  return v;
}

// Finds the world x range and nearest depth of the element's corners, then unprojects the pointer
// at that depth to see where it falls in the range. The travel here is the element's whole width,
// not travelStart and travelLength.
std::optional<float> UISlider::PlaneValue(int32_t x, int32_t y) const {
  const UIPlane& plane = UIPlanes()[static_cast<size_t>(ClampPlaneIndex(planeIndex))];
  if (!plane.camera) return std::nullopt;
  const Vec2 corners[4] = {{pos.x, pos.y},
                           {pos.x + size.x, pos.y},
                           {pos.x + size.x, pos.y + size.y},
                           {pos.x, pos.y + size.y}};
  sg::Camera& camera = *plane.camera;
  camera.Refresh();
  const Math::Matrix4& view_projection = camera.ViewProjection();
  float nearest = 65536.0f;
  float xmin = 0.0f;
  float xmax = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const Math::Vec3 w = Graphics::PlanePoint(plane.corner_a, plane.corner_b, plane.depth,
                                              corners[i].x, corners[i].y);
    const Math::Vec4 clip = Math::Transform({w.x, w.y, w.z, 1.0f}, view_projection);
    // A corner at or behind the camera has no usable depth.
    if (!(clip.w > 0.0f)) return 0.0f;
    const float depth = clip.z / clip.w;
    // The negated test turns away NaN as well.
    if (!(depth >= 0.0f)) return 0.0f;
    nearest = std::min(nearest, depth);
    xmin = i == 0 ? w.x : std::min(xmin, w.x);
    xmax = i == 0 ? w.x : std::max(xmax, w.x);
  }
  // A slider without width on the plane has no travel.
  if (!(xmax > xmin)) return std::nullopt;

  // Maps reference pixels to -1..1, with y flipped: the top edge becomes 1.
  const float nx = static_cast<float>(x) / Graphics::kReferenceWidth * 2.0f - 1.0f;
  const float ny = 1.0f - static_cast<float>(y) / Graphics::kReferenceHeight * 2.0f;
  const Math::Vec4 p = Math::Transform({nx, ny, nearest, 1.0f}, camera.InverseViewProjection());
  if (p.w == 0.0f) return std::nullopt;
  // Measured back from xmax, so the value grows as world x falls: a range of 2 to 6 and a pointer
  // at 5 give 0.25.
  const float v = (xmax - p.x / p.w) / (xmax - xmin);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// A drag starts only on a hit but goes on outside the element, while the result reports just the
// hit.
bool UISlider::HandleTouch(bool hit, float x, float y, const PointerEvent& event) {
  if (isProgress) return false;
  if (hit && event.phase == PointerPhase::kBegan) dragging = true;
  // The drag ends with the release wherever it happens.
  if (event.phase == PointerPhase::kEnded) dragging = false;
  if (dragging) {
    if (const std::optional<float> pointed = PointerValue(x, y)) {
      value = std::clamp(*pointed, 0.0f, 1.0f);
      // lastValue is updated after the call, so OnValueChanged runs while it still holds the
      // former value.
      if (value != lastValue) OnValueChanged(value);
      lastValue = value;
    }
  }
  return hit;
}

void UISlider::Draw() {
  if (!visible || !track) return;
  if (track->texture) {
    // The track shows the filled part of the bar only.
    const Vec2 filled{static_cast<float>(SaturatingInt32(track->size.x * value)), track->size.y};
    if (track->hasSourceRect) {
      // The source is cut by the same fraction as the target, which keeps the image's scale as the
      // bar fills.
      const Vec2 source{static_cast<float>(SaturatingInt32(track->sourceSize.x * value)),
                        track->sourceSize.y};
      Graphics::DrawImage2DRect(track->tint, track->texture, track->pos, filled,
                                {track->sourceRect.x0, track->sourceRect.y0}, source);
    } else {
      Graphics::DrawImage2DSized(track->tint, track->texture, track->pos, filled);
    }
  }
  DrawElementTexture(*this, tint);
  if (thumb && thumb->texture) {
    // A track at 100, 200 wide, with value 0.25 and a thumb centre of 10 puts the thumb at 140.
    const Vec2 at{track->pos.x + value * track->size.x - thumbCentre.x,
                  track->pos.y + track->size.y / 2.0f - thumbCentre.y};
    if (thumb->hasSourceRect) {
      Graphics::DrawImage2DRect(thumb->tint, thumb->texture, at, thumb->size,
                                {thumb->sourceRect.x0, thumb->sourceRect.y0}, thumb->sourceSize);
    } else {
      Graphics::DrawImage2DSized(thumb->tint, thumb->texture, at, thumb->size);
    }
  }
}

}  // namespace UI
