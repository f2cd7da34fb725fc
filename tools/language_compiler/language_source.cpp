/*
 * Turns source lines into a binary string table in two steps: ParseSource checks each line and
 * collects entries whose text is already UTF-16, and EncodeTable then lays them out as bytes. The
 * length limits and the ban on repeated keys are enforced only while parsing, so entries built any
 * other way must already obey them. Nothing is kept between calls.
 */
#include "language_source.h"

#include <set>

#include "core/language.h"

namespace lanc {
namespace {

// Stripping "\r" lets sources with CRLF line ends parse like those with LF. The result is a view
// into the caller's buffer.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Low byte first on any host: 0x0102 becomes 02 01 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// On failure utf16 keeps the units decoded before the bad sequence.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& utf16) {
  utf16.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    int extra;
    uint32_t code;
    if (lead < 0x80) {
      extra = 0;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    // The lead byte and its extra bytes must all remain, which keeps the reads below in bounds.
    if (utf8.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Indexed by the number of extra bytes. C0 AF decodes to 0x2F, below 0x80, so it is refused as
    // overlong.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    // U+1F600 leaves 0xF600, which splits into D83D and DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      utf16.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      utf16.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      utf16.push_back(static_cast<char16_t>(code));
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

bool ParseSource(std::string_view source, std::vector<SourceEntry>& entries, std::string& error) {
  entries.clear();
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  std::set<std::string, std::less<>> seen;
  int line_number = 0;
  while (!source.empty()) {
    ++line_number;
    const auto end = source.find('\n');
    const std::string_view line = source.substr(0, end);
    // A last line without a newline needs its own case: npos + 1 wraps to 0, so nothing would be
    // removed and the loop would never end.
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);

    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == '#') continue;
    auto fail = [&](const std::string& reason) {
      error = "line " + std::to_string(line_number) + ": " + reason;
      entries.clear();
      return false;
    };
    const auto equals = content.find('=');
    if (equals == std::string_view::npos) return fail("no \"=\" between key and text");
    const std::string_view key = Trim(content.substr(0, equals));
    const std::string_view text = Trim(content.substr(equals + 1));
    if (key.empty()) return fail("empty key");
    if (key.size() > kMaxLanguageKeyBytes) return fail("key longer than 255 bytes");
    for (char c : key) {
      if (static_cast<uint8_t>(c) < 0x21 || static_cast<uint8_t>(c) > 0x7E) {
        return fail("key holds a blank or a byte outside printable ASCII");
      }
    }
    if (!seen.emplace(key).second) return fail("key " + std::string(key) + " given twice");
    SourceEntry entry{std::string(key), {}};
    if (!Utf8ToUtf16(text, entry.text)) return fail("text is not valid UTF-8");
    // Counted after conversion, so a surrogate pair uses two units. Empty text is accepted.
    if (entry.text.size() > kMaxLanguageTextUnits)
      return fail("text longer than 10240 UTF-16 units");
    entries.push_back(std::move(entry));
  }
  return true;
}

// A 12-byte header comes first, then the entries without padding or terminators. Key "OK" with
// text "Hi" takes 4 + 2 + 4 + 4 = 14 bytes; the text length counts units, not bytes.
std::vector<uint8_t> EncodeTable(const std::vector<SourceEntry>& entries) {
  std::vector<uint8_t> out;
  PutU32(out, kLanguageFileMagic);
  PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(entries.size()));
  for (const SourceEntry& entry : entries) {
    PutU32(out, static_cast<uint32_t>(entry.key.size()));
    out.insert(out.end(), entry.key.begin(), entry.key.end());
    PutU32(out, static_cast<uint32_t>(entry.text.size()));
    for (char16_t unit : entry.text) {
      out.push_back(static_cast<uint8_t>(unit));
      out.push_back(static_cast<uint8_t>(unit >> 8));
    }
  }
  return out;
}

}  // namespace lanc
