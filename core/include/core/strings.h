#pragma once
// Byte-wise string conversions for texts that are plain ASCII, and the web-link opener.

#include <string>
#include <string_view>

// One UTF-16 unit per byte, each byte sign-extended (0xE9 becomes 0xFFE9); no code page applied.
std::u16string WidenString(std::string_view narrow);

// One byte per UTF-16 unit: its low byte.
std::string NarrowString(std::u16string_view wide);

// Opens an http or https link in the player's browser; anything else is refused. True when started.
bool OpenUrl(std::string_view url);
