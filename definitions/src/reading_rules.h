#pragma once
// What every definition reader shares: finding its elements and reading attributes by
// position.

#include <cstring>
#include <memory>
#include <string>

#include "core/xml.h"

namespace definitions_detail {

// Calls handle() for every element with exactly this name, wherever it stands, in document
// order.
template <class Handle>
void ForEachElement(XmlReader& reader, const char* name, Handle&& handle) {
  while (reader.Read()) {
    if (reader.NodeType() != XmlNodeType::Element) continue;
    if (std::strcmp(reader.NodeName(), name) != 0) continue;
    handle();
  }
}

// Attribute index as text; "" when the element has fewer attributes.
inline std::string TextAt(const XmlReader& reader, int index) {
  const char* value = reader.AttributeValue(index);
  return value != nullptr ? std::string(value) : std::string();
}
inline float FloatAt(const XmlReader& reader, int index) {
  return reader.AttributeAsFloat(index);
}
inline int32_t IntAt(const XmlReader& reader, int index) {
  return reader.AttributeAsInt(index);
}

// The reader over a definition or scene file; a missing or unreadable file is logged and gives
// a reader that reads nothing. Null only when no reader can be made.
std::unique_ptr<XmlReader> OpenDefinitionFile(const std::string& path);

// Opens path and hands the reader to read(reader, target); false when no reader can be made.
template <class Target, class Read>
bool LoadDefinitionFile(const std::string& path, Target& target, Read&& read) {
  std::unique_ptr<XmlReader> reader = OpenDefinitionFile(path);
  if (!reader) return false;
  read(*reader, target);
  return true;
}

}  // namespace definitions_detail
