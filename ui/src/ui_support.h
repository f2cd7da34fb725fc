#pragma once
// Helpers the widgets share: attribute reading by name and the loads through the services.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "core/xml.h"
#include "graphics/draw2d.h"

namespace Graphics {
class Texture2D;
class SpriteFont;
}  // namespace Graphics

namespace UI::detail {

inline bool HasAttribute(const XmlReader& reader, const char* name) {
  return reader.AttributeValue(name) != nullptr;
}

// A float truncated toward zero; NaN gives 0 and values beyond int32 saturate.
inline int32_t Truncate(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Through the UI-texture loader, final resource state; the missing-service box when there is no
// loader. Null when it cannot be loaded.
std::shared_ptr<Graphics::Texture2D> LoadElementTexture(const std::string& name);
// Through the font loader, final resource state; the missing-service box when there is no loader.
std::shared_ptr<Graphics::SpriteFont> LoadFontOrWarn(const std::string& name);

// A UI-space rectangle scaled to back-buffer pixels of the display mode in use, as the scissor
// test takes it.
Graphics::ScissorRect ScissorRectFromUI(float left, float top, float right, float bottom);

}  // namespace UI::detail
