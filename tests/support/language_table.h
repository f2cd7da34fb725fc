#pragma once
// A ".lan" string table made in memory, as the language compiler writes it, for tests that load
// a language of their own.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/language.h"

namespace testing_support {

inline std::string LanguageTable(
    const std::vector<std::pair<std::string, std::u16string>>& entries) {
  std::string bytes;
  auto put = [&bytes](uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  put(kLanguageFileMagic);
  put(0);
  put(static_cast<uint32_t>(entries.size()));
  for (const auto& [key, text] : entries) {
    put(static_cast<uint32_t>(key.size()));
    bytes += key;
    put(static_cast<uint32_t>(text.size()));
    for (char16_t unit : text) {
      bytes.push_back(static_cast<char>(unit & 0xff));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
  }
  return bytes;
}

}  // namespace testing_support
