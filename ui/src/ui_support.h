#pragma once
// Helpers the widgets share: attribute reading by name and the loads through the services.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/saturating.h"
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

// Through the UI-texture loader, final resource state; the missing-service box when there is no
// loader. Null when it cannot be loaded.
std::shared_ptr<Graphics::Texture2D> LoadElementTexture(const std::string& name);
// Whether the element's layout marks its picture as drawn small (drawnsmall="1" with sizex and
// sizey, no source rectangle) and its texture is at least twice the size it is drawn at on this
// display: then it is held from its second level (Graphics::SecondLevelName), which is all such a
// draw samples.
bool DrawnSmall(const XmlReader& reader);
// While set on this thread, LoadElementTexture only adds the name here and loads nothing.
void CollectTextureNames(std::vector<std::string>* names);
// Through the font loader, final resource state; the missing-service box when there is no loader.
std::shared_ptr<Graphics::SpriteFont> LoadFontOrWarn(const std::string& name);
// While set on this thread, LoadFontOrWarn adds here the name of each font the loader could not
// load.
void CollectUnloadedFonts(std::vector<std::string>* names);

// A UI-space rectangle scaled to back-buffer pixels of the display mode in use, as the scissor
// test takes it.
Graphics::ScissorRect ScissorRectFromUI(float left, float top, float right, float bottom);

}  // namespace UI::detail
