#include "core/strings.h"

#include "platform/web_link.h"

std::u16string WidenString(std::string_view narrow) {
  std::u16string wide;
  wide.reserve(narrow.size());
  for (char c : narrow) {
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

bool OpenUrl(std::string_view url) {
  return platform::OpenWebLink(url);
}
