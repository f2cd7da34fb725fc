/*
 * Holds the rules that turn attribute text into lists, numbers, colours and patterns for the
 * definition readers. Malformed text does not fail a load: a list item without a number is left
 * out, a colour without digits becomes zero, and numbers that are too large saturate. The integer
 * list is built on the text list, so both split in the same way.
 */
#include "reading_rules.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/diagnostics.h"
#include "definitions/readers.h"

namespace definitions_detail {

std::unique_ptr<XmlReader> OpenDefinitionFile(const std::string& path) {
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromFile(path);
  if (reader && !reader->SourceFound()) {
    LOG_HERE("Definition file %s is missing or unreadable; its records stay empty", path.c_str());
  }
  return reader;
}

}  // namespace definitions_detail

namespace {

// The characters isspace accepts in the C locale, without its undefined behaviour for negative
// char values.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsHexDigit(char c, uint32_t& digit) {
  if (c >= '0' && c <= '9') {
    digit = static_cast<uint32_t>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    digit = static_cast<uint32_t>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    digit = static_cast<uint32_t>(c - 'A' + 10);
  } else {
    return false;
  }
  return true;
}

// One list item as an integer: false when it does not begin with a number.
bool ParseListInteger(std::string_view item, int32_t& out) {
  size_t i = 0;
  while (i < item.size() && IsBlank(item[i])) ++i;
  bool negative = false;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) {
    negative = item[i] == '-';
    ++i;
  }
  if (i >= item.size() || item[i] < '0' || item[i] > '9') return false;
  int64_t value = 0;
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
    // Capping after each digit keeps the next multiplication within 64 bits. The cap is one above
    // INT32_MAX so that "-2147483648" comes out exactly; the clamp below brings a positive value
    // back into range.
    value = std::min<int64_t>(value * 10 + (item[i] - '0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  out = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  // Text after the digits is ignored, so "12abc" counts as 12.
  return true;
}

}  // namespace

// Empty items between separators are kept, but a final separator adds none: "a;;b;" gives "a", ""
// and "b", and an empty text gives no items.
std::vector<std::string> SplitTextList(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    items.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Items without a number are dropped, not replaced by zero, so "1;x;3" gives two values and later
// ones move up.
std::vector<int32_t> SplitIntList(std::string_view text) {
  std::vector<int32_t> values;
  for (const std::string& item : SplitTextList(text)) {
    int32_t value = 0;
    if (ParseListInteger(item, value)) values.push_back(value);
  }
  return values;
}

sg::Color ParseHexColour(const char* text) {
  sg::Color colour{0, 0, 0, 0};
  if (text == nullptr) return colour;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  uint32_t digit = 0;
  // The prefix is skipped only if a hex digit follows it; "0xg" reads as the number 0. Each test
  // guards the next from reading past the terminator.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigit(p[2], digit)) p += 2;
  // The colour is 32 bits wide whatever the width of the platform's long: a longer number
  // saturates instead of losing its high digits.
  uint64_t value = 0;
  bool overflow = false;
  while (IsHexDigit(*p, digit)) {
    value = value * 16 + digit;
    if (value > UINT32_MAX) {
      overflow = true;
      value = UINT32_MAX;
    }
    ++p;
  }
  uint32_t number = static_cast<uint32_t>(value);
  // A minus sign wraps within 32 bits, so "-1" becomes FFFFFFFF; a saturated number ignores its
  // sign.
  if (!overflow && negative) number = 0u - number;
  // Red is the highest byte: "FF8040C0" gives 255, 128, 64, 192. A six-digit number fills only
  // green, blue and alpha, and leaves red at 0.
  colour.r = static_cast<uint8_t>(number >> 24);
  colour.g = static_cast<uint8_t>(number >> 16);
  colour.b = static_cast<uint8_t>(number >> 8);
  colour.a = static_cast<uint8_t>(number);
  return colour;
}

std::string StripLineBreaks(std::string_view text) {
  constexpr size_t kMaxCharacters = 127;
  std::string out;
  for (char c : text) {
    // Skipped before the length test, so line breaks do not count towards the limit.
    if (c == '\r' || c == '\n') continue;
    if (out.size() == kMaxCharacters) break;
    out.push_back(c);
  }
  return out;
}
