/*
 * Reads a 3D object's placement from its layout tag and draws nothing itself.
 */
#include "ui/object3d.h"

#include "core/xml.h"

namespace UI {

void UIObject3D::Draw() {}

void UIObject3D::ReadAttributes(XmlReader& reader) {
  UIElement::ReadAttributes(reader);
  useCoords = reader.AttributeAsInt("useCoords") != 0;
  // When useCoords is 0 the nine coordinates are not read, so translation, rotation and scale keep
  // their earlier values.
  if (!useCoords) return;
  translation = {reader.AttributeAsFloat("trx"), reader.AttributeAsFloat("try"),
                 reader.AttributeAsFloat("trz")};
  rotation = {reader.AttributeAsFloat("rotx"), reader.AttributeAsFloat("roty"),
              reader.AttributeAsFloat("rotz")};
  scale = {reader.AttributeAsFloat("sx"), reader.AttributeAsFloat("sy"),
           reader.AttributeAsFloat("sz")};
}

}  // namespace UI
