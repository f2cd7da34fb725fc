/*
 * Reads colours from text as decimal numbers separated by blanks, in the order red, green, blue,
 * alpha. ParseTint reports text it cannot use, while ReadColorAttribute always returns a colour.
 * Both rely on ReadInteger leaving its output alone on failure, so channels that are not given
 * keep their default of 255.
 */
#include "core/colors.h"

#include <cstdint>

#include "core/xml.h"

namespace UI {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One decimal integer with an optional sign after optional blanks. Only its lowest 8 bits are
// kept, so the value is accumulated modulo 2^32: any length of digits is safe.
bool ReadInteger(const char*& p, uint32_t& value) {
  const char* q = p;
  while (IsBlank(*q)) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') {
    negative = *q == '-';
    ++q;
  }
  if (*q < '0' || *q > '9') return false;
  uint32_t v = 0;
  while (*q >= '0' && *q <= '9') {
    v = v * 10u + static_cast<uint32_t>(*q - '0');
    ++q;
  }
  // Wrapping keeps the low byte right for negative numbers: -1 becomes 0xFFFFFFFF, whose low byte
  // is 255. A value of 300 gives 44, as channels are masked and not clamped.
  value = negative ? 0u - v : v;
  p = q;
  return true;
}

}  // namespace

bool ParseTint(const char* text, sg::Color* colour) {
  if (text == nullptr || colour == nullptr) return false;
  uint32_t values[4] = {255, 255, 255, 255};
  int count = 0;
  const char* p = text;
  while (count < 4 && ReadInteger(p, values[count])) ++count;
  // Alpha may be left out, the other three may not; on failure the caller's colour is untouched.
  if (count < 3) return false;
  colour->r = static_cast<uint8_t>(values[0] & 0xFF);
  colour->g = static_cast<uint8_t>(values[1] & 0xFF);
  colour->b = static_cast<uint8_t>(values[2] & 0xFF);
  colour->a = static_cast<uint8_t>(values[3] & 0xFF);
  return true;
}

// A missing attribute gives opaque black, but one that is there without a readable number gives
// opaque white.
sg::Color ReadColorAttribute(const XmlReader* reader, const char* name) {
  const sg::Color black{0, 0, 0, 255};
  if (reader == nullptr || name == nullptr) return black;
  const char* text = reader->AttributeValue(name);
  if (text == nullptr) return black;
  // The '#' form is one decimal number, not hex digits, with alpha in the top byte: "#4278190335"
  // is 0xFF0000FF, opaque blue. Text with no number after the '#' gives white.
  if (text[0] == '#') {
    const char* p = text + 1;
    uint32_t argb = 0xFFFFFFFFu;
    if (!ReadInteger(p, argb)) argb = 0xFFFFFFFFu;
    return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
            static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
  }
  uint32_t values[4] = {255, 255, 255, 255};
  const char* p = text;
  // Stops at the first thing that is no number, so "10 20" gives red 10, green 20, and blue and
  // alpha 255.
  for (int count = 0; count < 4 && ReadInteger(p, values[count]); ++count) {
  }
  return {static_cast<uint8_t>(values[0] & 0xFF), static_cast<uint8_t>(values[1] & 0xFF),
          static_cast<uint8_t>(values[2] & 0xFF), static_cast<uint8_t>(values[3] & 0xFF)};
}

}  // namespace UI
