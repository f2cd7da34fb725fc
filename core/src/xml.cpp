#include "core/xml.h"

#include <fast_atof.h>
#include <irrXML.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/diagnostics.h"
#include "core/files.h"
#include "core/saturating.h"
#include "core/strings.h"

// irrXML's object refers to this table of the engine's number parser; defining it here keeps
// the rest of the engine library (and its GL and X11 needs) out of the link. We never call
// irrXML's own number parse, but it must link.
namespace irr::core {
stringc LOCALE_DECIMAL_POINTS(".");
}  // namespace irr::core

namespace {

// irrXML counts its text in int; a document this large is refused whole.
constexpr size_t kMaxXmlBytes = size_t{256} << 20;

uint32_t Unit(std::string_view raw, size_t at, size_t width, bool big_endian) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    uint32_t byte = static_cast<uint8_t>(raw[at + i]);
    value |= big_endian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
  }
  return value;
}

std::string DecodeUtf16(std::string_view raw, bool big_endian) {
  std::u16string units(raw.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(Unit(raw, 2 * i, 2, big_endian));
  }
  return Utf16ToUtf8(units);
}

std::string DecodeUtf32(std::string_view raw, bool big_endian) {
  std::string out;
  for (size_t i = 0; i + 4 <= raw.size(); i += 4) AppendUtf8(out, Unit(raw, i, 4, big_endian));
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Walks the text with the steps of irrXML's node parser and answers where the text must end
// so that irrXML never runs past it: several of its scans stop only at a delimiter, not at the
// end of the data (an unclosed tag, comment or declaration would read beyond the buffer).
class NodeBoundary {
 public:
  explicit NodeBoundary(std::string_view text) : t_(text), n_(text.size()) {}

  // The line (from 1) of every node that starts with '<', in the order irrXML reports them.
  std::vector<uint32_t> NodeLines() {
    std::vector<uint32_t> lines;
    uint32_t line = 1;
    size_t counted = 0;
    size_t p = 0;
    while (p < n_) {
      while (p < n_ && t_[p] != '<') ++p;
      if (p >= n_) break;
      line += static_cast<uint32_t>(std::count(t_.begin() + counted, t_.begin() + p, '\n'));
      counted = p;
      lines.push_back(line);
      if (!ParseNode(p)) break;
    }
    return lines;
  }

  size_t SafeLength() {
    size_t p = 0;
    while (p < n_) {
      while (p < n_ && t_[p] != '<') ++p;
      if (p >= n_) return n_;
      size_t start = p;
      if (!ParseNode(p)) return start;
    }
    return n_;
  }

 private:
  char At(size_t i) const { return i < n_ ? t_[i] : '\0'; }
  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // p is at '<'; on success p is where irrXML resumes.
  bool ParseNode(size_t& p) {
    ++p;
    switch (At(p)) {
      case '/':
      case '?':
        return SkipPast(p, '>');
      case '!':
        return At(p + 1) == '[' ? ParseCData(p) : ParseComment(p);
      default:
        return ParseElement(p);
    }
  }

  bool SkipPast(size_t& p, char delimiter) {
    while (p < n_ && t_[p] != delimiter) ++p;
    if (p >= n_) return false;
    ++p;
    return true;
  }

  // Bounded by the end in irrXML itself, but a "]]>" that overlaps the eight characters it
  // skips ("<![CDAT]]>") would give it a negative length.
  bool ParseCData(size_t& p) {
    for (int skipped = 0; At(p) != '\0' && skipped < 8; ++skipped) ++p;
    const size_t begin = p;
    while (At(p) != '\0') {
      bool end = At(p) == '>' && At(p - 1) == ']' && At(p - 2) == ']';
      ++p;
      if (end) return p - 1 >= begin + 2;
    }
    return true;
  }

  // Nested '<' and '>' are counted; the body must be long enough for irrXML's "<!--" / "-->"
  // trimming not to go negative.
  bool ParseComment(size_t& p) {
    ++p;
    size_t begin = p;
    int depth = 1;
    while (depth > 0) {
      if (p >= n_) return false;
      if (t_[p] == '>') {
        --depth;
      } else if (t_[p] == '<') {
        ++depth;
      }
      ++p;
    }
    return p - begin >= 5;
  }

  bool ParseElement(size_t& p) {
    while (p < n_ && t_[p] != '>' && !Space(t_[p])) ++p;
    if (p >= n_) return false;
    while (true) {
      if (p >= n_) return false;
      char c = t_[p];
      if (c == '>') break;
      if (Space(c)) {
        ++p;
        continue;
      }
      if (c == '/') {
        p += 2;
        return true;
      }
      // An attribute: its name runs to a space or '=' (a '>' does not stop it).
      while (p < n_ && !Space(t_[p]) && t_[p] != '=') ++p;
      if (p >= n_) return false;
      ++p;
      while (At(p) != '"' && At(p) != '\'' && At(p) != '\0') ++p;
      if (At(p) == '\0') return true;  // irrXML gives up on the element here, safely
      char quote = t_[p++];
      while (At(p) != quote && At(p) != '\0') ++p;
      if (At(p) == '\0') return true;
      ++p;
    }
    ++p;
    return true;
  }

  std::string_view t_;
  size_t n_;
};

// Feeds irrXML a prepared text; it asks for the whole size once.
class PreparedTextCallBack : public irr::io::IFileReadCallBack {
 public:
  int read(void* buffer, int count) override {
    if (buffer == nullptr || count <= 0) return 0;
    size_t bytes = std::min(static_cast<size_t>(count), text_.size());
    std::memcpy(buffer, text_.data(), bytes);
    return static_cast<int>(bytes);
  }
  long getSize() const override { return static_cast<long>(text_.size()); }
  const std::string& Text() const { return text_; }

 protected:
  std::string text_;
};

}  // namespace

namespace irr::io {

// A resource file, read whole through the file layer when the reader is built.
class IOFileReadCallBack : public PreparedTextCallBack {
 public:
  explicit IOFileReadCallBack(const std::string& name) : name_(name) {
    std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, name);
    found_ = file != nullptr;
    if (!file) return;
    IO::Buffer data;
    const uint64_t length = file->Length();
    const size_t got = file->ReadAll(data, kMaxXmlBytes);
    // A damaged archive member is logged by the file layer and gives nothing.
    if (got != length && length <= kMaxXmlBytes && !file->DamagedInArchive()) {
      LOG_HERE("%s: only %zu of its %llu bytes could be read; the rest is damaged", name.c_str(),
               got, static_cast<unsigned long long>(length));
    }
    bool cut = false;
    text_ = PrepareXmlText(data.view(), &cut);
    if (cut) LOG_HERE("%s breaks off inside a node; read up to the last whole one", name.c_str());
  }
  bool Found() const { return found_; }

 private:
  std::string name_;
  bool found_ = false;
};

// A copy of a text in memory.
class CMemoryMappedFileReadCallBack : public PreparedTextCallBack {
 public:
  explicit CMemoryMappedFileReadCallBack(std::string_view text) { text_ = PrepareXmlText(text); }
};

}  // namespace irr::io

std::string PrepareXmlText(std::string_view raw, bool* cut) {
  if (cut != nullptr) *cut = false;
  // irrXML reads a leading mark as the text's encoding; every mark is resolved here, so the
  // text it is handed starts with none (a UTF-8 mark may hide a UTF-16 one behind it).
  std::string text(raw);
  while (true) {
    std::string_view view(text);
    if (StartsWith(view, std::string_view("\xFF\xFE\0\0", 4))) {
      text = DecodeUtf32(view.substr(4), false);
    } else if (StartsWith(view, std::string_view("\0\0\xFE\xFF", 4))) {
      text = DecodeUtf32(view.substr(4), true);
    } else if (StartsWith(view, "\xFF\xFE")) {
      text = DecodeUtf16(view.substr(2), false);
    } else if (StartsWith(view, "\xFE\xFF")) {
      text = DecodeUtf16(view.substr(2), true);
    } else if (StartsWith(view, "\xEF\xBB\xBF")) {
      text.erase(0, 3);
    } else {
      break;
    }
  }
  size_t zero = text.find('\0');
  if (zero != std::string::npos) {
    text.resize(zero);
    if (cut != nullptr) *cut = true;
  }
  if (text.size() > kMaxXmlBytes) {
    LOG_HERE("XML document of %zu bytes refused", text.size());
    if (cut != nullptr) *cut = true;
    return {};
  }
  const size_t safe = NodeBoundary(text).SafeLength();
  if (cut != nullptr && safe < text.size()) *cut = true;
  text.resize(safe);
  return text;
}

float ParseXmlFloat(const char* text) {
  if (text == nullptr) return 0.0f;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  if (*text == '+' && text[1] != '-') ++text;
  float value = 0.0f;
  const char* end = text + std::strlen(text);
  auto result = std::from_chars(text, end, value, std::chars_format::general);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0.0f;
  return value;
}

int ParseXmlInt(const char* text) {
  return SaturatingInt32(ParseXmlFloat(text));
}

// --- XmlReader --------------------------------------------------------------------------------

XmlReader::XmlReader(std::unique_ptr<Impl> impl, bool source_found, std::string_view text)
    : impl_(std::move(impl)),
      source_found_(source_found),
      node_lines_(NodeBoundary(text).NodeLines()) {}

XmlReader::~XmlReader() = default;

bool XmlReader::Read() {
  if (impl_ == nullptr || !impl_->read()) return false;
  // Text comes before the '<' of the next node; every other kind of node starts at one.
  if (NodeType() != XmlNodeType::Text) {
    line_ = next_node_ < node_lines_.size() ? static_cast<int>(node_lines_[next_node_]) : 0;
    ++next_node_;
  }
  if (NodeType() == XmlNodeType::Element) {
    ++elements_;
    if (!IsEmptyElement()) ++open_elements_;
  } else if (NodeType() == XmlNodeType::ElementEnd) {
    --open_elements_;
  }
  return true;
}

std::string XmlReader::DocumentProblem() {
  while (Read()) {
  }
  if (elements_ == 0) return "it holds no XML element";
  if (open_elements_ > 0) return "it ends before its elements are closed (truncated)";
  return {};
}

XmlNodeType XmlReader::NodeType() const {
  if (impl_ == nullptr) return XmlNodeType::None;
  switch (impl_->getNodeType()) {
    case irr::io::EXN_ELEMENT:
      return XmlNodeType::Element;
    case irr::io::EXN_ELEMENT_END:
      return XmlNodeType::ElementEnd;
    case irr::io::EXN_TEXT:
      return XmlNodeType::Text;
    case irr::io::EXN_COMMENT:
      return XmlNodeType::Comment;
    case irr::io::EXN_CDATA:
      return XmlNodeType::CData;
    case irr::io::EXN_UNKNOWN:
      return XmlNodeType::Unknown;
    default:
      return XmlNodeType::None;
  }
}

const char* XmlReader::NodeName() const {
  const char* name = impl_ != nullptr ? impl_->getNodeName() : nullptr;
  return name != nullptr ? name : "";
}

const char* XmlReader::NodeData() const {
  const char* data = impl_ != nullptr ? impl_->getNodeData() : nullptr;
  return data != nullptr ? data : "";
}

bool XmlReader::IsEmptyElement() const {
  return impl_ != nullptr && impl_->isEmptyElement();
}

int XmlReader::AttributeCount() const {
  return impl_ != nullptr ? static_cast<int>(impl_->getAttributeCount()) : 0;
}

const char* XmlReader::AttributeName(int index) const {
  return impl_ != nullptr && index >= 0 ? impl_->getAttributeName(index) : nullptr;
}

const char* XmlReader::AttributeValue(int index) const {
  return impl_ != nullptr && index >= 0 ? impl_->getAttributeValue(index) : nullptr;
}

const char* XmlReader::AttributeValue(const char* name) const {
  return impl_ != nullptr && name != nullptr ? impl_->getAttributeValue(name) : nullptr;
}

float XmlReader::AttributeAsFloat(int index) const {
  return ParseXmlFloat(AttributeValue(index));
}

float XmlReader::AttributeAsFloat(const char* name) const {
  return ParseXmlFloat(AttributeValue(name));
}

int XmlReader::AttributeAsInt(int index) const {
  return ParseXmlInt(AttributeValue(index));
}

int XmlReader::AttributeAsInt(const char* name) const {
  return ParseXmlInt(AttributeValue(name));
}

// --- Factories --------------------------------------------------------------------------------

namespace {

// irrXML reads everything while it is built; the callback (and with it the file) goes right
// after.
std::unique_ptr<XmlReader::Impl> ReadWhole(irr::io::IFileReadCallBack& callback) {
  return std::unique_ptr<XmlReader::Impl>(irr::io::createIrrXMLReader(&callback, false));
}

}  // namespace

std::unique_ptr<XmlReader> CreateXmlReaderFromFile(const std::string& name) {
  try {
    auto callback = std::make_unique<irr::io::IOFileReadCallBack>(name);
    std::unique_ptr<XmlReader::Impl> impl = ReadWhole(*callback);
    if (!impl) return nullptr;
    return std::unique_ptr<XmlReader>(
        new XmlReader(std::move(impl), callback->Found(), callback->Text()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<XmlReader> CreateXmlReaderFromMemory(std::string_view text) {
  try {
    auto callback = std::make_unique<irr::io::CMemoryMappedFileReadCallBack>(text);
    std::unique_ptr<XmlReader::Impl> impl = ReadWhole(*callback);
    if (!impl) return nullptr;
    return std::unique_ptr<XmlReader>(new XmlReader(std::move(impl), true, callback->Text()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CheckedXmlFile ReadCheckedXmlFile(const std::string& name) {
  IO::Buffer data;
  std::string problem = ReadRequiredResource(name, data, kMaxXmlBytes, "any document");
  if (!problem.empty()) return {std::move(problem), nullptr};
  bool cut = false;
  const std::string text = PrepareXmlText(data.view(), &cut);
  if (cut) return {"it breaks off inside a node (truncated or no XML)", nullptr};
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(text);
  if (!reader) return {"there is no memory to read it", nullptr};
  return {{}, std::move(reader)};
}

std::string XmlFileProblem(const std::string& name) {
  CheckedXmlFile checked = ReadCheckedXmlFile(name);
  return checked.reader ? checked.reader->DocumentProblem() : checked.problem;
}
