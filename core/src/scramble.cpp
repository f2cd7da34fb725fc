/*
 * Undoes an XOR with ten repeating key bytes, where the text's length decides which one comes
 * first.
 */
#include "core/scramble.h"

#include <cstring>

std::string UnscrambleString(const char* scrambled) {
  std::string plain;
  if (scrambled == nullptr) return plain;
  const std::size_t length = std::strlen(scrambled);
  plain.resize(length);
  // A text of length 3 uses key bytes 3, 4 and 5.
  for (std::size_t i = 0; i < length; ++i) {
    plain[i] =
        static_cast<char>(static_cast<uint8_t>(scrambled[i]) ^ kScrambleKey[(length + i) % 10]);
  }
  return plain;
}
