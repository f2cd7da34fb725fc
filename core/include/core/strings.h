#pragma once
// String conversions: byte-wise ones for texts that are plain ASCII, UTF-8 encoding, and the
// web-link opener.

#include <string>
#include <string_view>

// One UTF-16 unit per byte, each byte sign-extended (0xE9 becomes 0xFFE9); no code page applied.
std::u16string WidenString(std::string_view narrow);

// One byte per UTF-16 unit: its low byte.
std::string NarrowString(std::u16string_view wide);

// Appends the UTF-8 bytes of a code point; a surrogate or a value beyond U+10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Opens an http or https link in the player's browser; anything else is refused. True when started.
bool OpenUrl(std::string_view url);
