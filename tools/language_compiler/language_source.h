#pragma once
// Compiles a UTF-8 language source into the bytes of a ".lan" string table.
//
// Source format, one entry per line:
//   # a comment line
//   KEY = text of the entry, "<br>" where the line breaks
// Blank lines are skipped; a byte-order mark at the start is ignored. The key is the text before
// the first "=", without surrounding blanks; the text is the rest, without surrounding blanks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lanc {

struct SourceEntry {
  std::string key;
  std::u16string text;
};

// Parses a source; false with "line N: reason" in error for an entry the table cannot hold (no
// "=", an empty, over-long or repeated key, invalid UTF-8, a text over the unit limit).
bool ParseSource(std::string_view source, std::vector<SourceEntry>& entries, std::string& error);

// The ".lan" bytes of the entries, in their order.
std::vector<uint8_t> EncodeTable(const std::vector<SourceEntry>& entries);

// UTF-8 to UTF-16 (surrogate pairs beyond the first plane); false for malformed, overlong or
// surrogate-encoding sequences.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& utf16);

}  // namespace lanc
