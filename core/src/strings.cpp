/*
 * Converts text between bytes, UTF-16 units and UTF-8, and hands web links to the platform.
 * WidenString and NarrowString turn one byte into one unit and back without regard to encoding,
 * while Utf16ToUtf8 joins surrogate pairs and has AppendUtf8 write each code point.
 */
#include "core/strings.h"

#include "platform/web_link.h"

std::u16string WidenString(std::string_view narrow) {
  std::u16string wide;
  wide.reserve(narrow.size());
  for (char c : narrow) {
    // The byte is sign-extended: 0xE9 becomes 0xFFE9, and NarrowString's low-byte mask gives 0xE9
    // back.
    wide.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))));
  }
  return wide;
}

std::string NarrowString(std::u16string_view wide) {
  std::string narrow;
  narrow.reserve(wide.size());
  for (char16_t unit : wide) narrow.push_back(static_cast<char>(unit & 0xFF));
  return narrow;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  // Surrogates and values past the Unicode range have no UTF-8 form and become U+FFFD; Utf16ToUtf8
  // relies on this for an unpaired surrogate.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = 0xFFFD;
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    // For example, 0x20AC is written as E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

bool OpenUrl(std::string_view url) {
  return platform::OpenWebLink(url);
}
