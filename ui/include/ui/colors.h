#pragma once
// Colour texts of the layouts and the game-definition files.

#include "scene/material.h"

namespace UI {

// Reads up to four blank-separated decimal integers as red, green, blue and alpha. With three
// numbers alpha becomes 255; each number is stored as its lowest 8 bits ("300" gives 44). False,
// and the colour untouched, for a null text or colour and for fewer than three numbers.
bool ParseTint(const char* text, sg::Color* colour);

}  // namespace UI
