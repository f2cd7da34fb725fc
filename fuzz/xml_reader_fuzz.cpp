// Outside bytes as an XML document (server replies, patched definition files): the reader must
// end cleanly on anything, and the text it hands irrXML must be one irrXML can finish.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  std::string prepared = PrepareXmlText(raw);
  // Cutting is final: a prepared text needs no further cut.
  if (PrepareXmlText(prepared) != prepared) std::abort();

  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(raw);
  if (!reader) return 0;
  while (reader->Read()) {
    reader->NodeName();
    reader->NodeData();
    reader->IsEmptyElement();
    for (int i = 0; i < reader->AttributeCount(); ++i) {
      reader->AttributeName(i);
      reader->AttributeValue(i);
      reader->AttributeAsInt(i);
      reader->AttributeAsFloat(i);
    }
    reader->AttributeAsInt("id");
    reader->AttributeAsFloat("x");
  }
  return 0;
}
