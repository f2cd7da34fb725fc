#pragma once
// The XML pull reader behind every document of the game (config, definitions, scenes, layouts,
// clip tables, server replies): irrXML over our own input adapters. The whole input is read
// when the reader is built. Documents are UTF-8 (UTF-16 and UTF-32 with a byte-order mark are
// converted); a document that breaks off ends at the last node that was complete.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace irr::io {
template <class Char, class Base>
class IIrrXMLReader;
class IXMLBase;
}  // namespace irr::io

enum class XmlNodeType {
  None,
  Element,     // <name ...> or <name .../>
  ElementEnd,  // </name>
  Text,
  Comment,
  CData,
  Unknown,  // <?...?> and the like
};

// One reader over one document. Used by one thread at a time; the caller owns it.
class XmlReader {
 public:
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // Moves to the next node; false at the end of the document.
  bool Read();
  XmlNodeType NodeType() const;
  // The element name (elements and element ends); "" otherwise.
  const char* NodeName() const;
  // The text of text, comment and CDATA nodes.
  const char* NodeData() const;
  // True for <name/>.
  bool IsEmptyElement() const;

  int AttributeCount() const;
  // Null when there is no such attribute.
  const char* AttributeName(int index) const;
  const char* AttributeValue(int index) const;
  const char* AttributeValue(const char* name) const;
  // Numbers: a missing attribute or text that is no number reads 0. Decimals use '.' whatever
  // the locale; integers are read through a float (so "2.9" gives 2) and clamped to int.
  float AttributeAsFloat(int index) const;
  float AttributeAsFloat(const char* name) const;
  int AttributeAsInt(int index) const;
  int AttributeAsInt(const char* name) const;

  // The line (from 1) where the current node starts; for text, the line of the node before it.
  // 0 before the first node or where the document is too broken to tell.
  int Line() const { return line_; }
  // False when the document's file could not be opened (the reader then reads nothing).
  bool SourceFound() const { return source_found_; }
  // Reads to the end of the document, then tells why it is not whole: no element, or elements
  // left open (truncated); "" when it is.
  std::string DocumentProblem();

  // The irrXML reader underneath; built only by the two factories below.
  using Impl = irr::io::IIrrXMLReader<char, irr::io::IXMLBase>;

 private:
  friend std::unique_ptr<XmlReader> CreateXmlReaderFromFile(const std::string&);
  friend std::unique_ptr<XmlReader> CreateXmlReaderFromMemory(std::string_view);
  XmlReader(std::unique_ptr<Impl> impl, bool source_found, std::string_view text);
  std::unique_ptr<Impl> impl_;
  bool source_found_;
  std::vector<uint32_t> node_lines_;  // of every node that starts with '<'
  size_t next_node_ = 0;
  int line_ = 0;
  int elements_ = 0;
  int open_elements_ = 0;
};

// A reader over a resource file (archives first, then the working folder). A missing file
// gives a reader that reads nothing. Null only when memory runs out.
std::unique_ptr<XmlReader> CreateXmlReaderFromFile(const std::string& name);
// A reader over a copy of the text (server replies). Null only when memory runs out.
std::unique_ptr<XmlReader> CreateXmlReaderFromMemory(std::string_view text);

// The number parse the readers use: leading spaces and '+' allowed, the longest number prefix
// taken, '.' as decimal point in every locale; 0 when there is none or it is not finite.
float ParseXmlFloat(const char* text);
// ParseXmlFloat truncated toward zero and clamped to the int range.
int ParseXmlInt(const char* text);

// The text irrXML is handed: byte-order marks decoded to UTF-8, cut at the first zero byte and
// before the first node that irrXML could not finish inside the text; *cut (when given) tells
// whether anything was cut or refused. Exposed for tests.
std::string PrepareXmlText(std::string_view raw, bool* cut = nullptr);

// Why the resource document cannot be used whole, for a file the game cannot go on without:
// "" when it can. Missing, empty, too large, shorter than its length (a damaged archive
// member), breaking off inside a node or before its elements close, or holding no element.
std::string XmlFileProblem(const std::string& name);

// The resource document read once for a check and a use: problem "" and a reader standing
// before its first node when XmlFileProblem's checks ahead of the parse pass, the reader's
// DocumentProblem() giving the rest once it is read; otherwise the problem and no reader.
struct CheckedXmlFile {
  std::string problem;
  std::unique_ptr<XmlReader> reader;
};
CheckedXmlFile ReadCheckedXmlFile(const std::string& name);
