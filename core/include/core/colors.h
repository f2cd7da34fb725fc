#pragma once
// The four-byte colour of tints and materials, and its texts in the layouts and the
// game-definition files.

#include <cstdint>

class XmlReader;

namespace sg {

struct Color {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  uint8_t a = 255;
};

}  // namespace sg

namespace UI {

// Reads up to four blank-separated decimal integers as red, green, blue and alpha. With three
// numbers alpha becomes 255; each number is stored as its lowest 8 bits ("300" gives 44). False,
// and the colour untouched, for a null text or colour and for fewer than three numbers.
bool ParseTint(const char* text, sg::Color* colour);

// A colour attribute of the tooltip style. "#" followed by one decimal number holds the colour
// as bits A R G B from the highest byte down ("#255" is blue with alpha 0; no number after "#"
// reads as -1, opaque white). Any other value is up to four blank-separated integers R G B A,
// each 255 when missing, each kept as its lowest 8 bits. Opaque black when the reader, the name
// or the attribute is missing.
sg::Color ReadColorAttribute(const XmlReader* reader, const char* name);

}  // namespace UI
