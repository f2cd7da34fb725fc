#pragma once
// Windows' virtual-key values, which the game's key tables are written in, and the translation of
// SDL's key symbols into them.

#include <cstdint>

namespace platform::vk {

inline constexpr unsigned kBack = 0x08;
inline constexpr unsigned kTab = 0x09;
inline constexpr unsigned kReturn = 0x0D;
inline constexpr unsigned kShift = 0x10;
inline constexpr unsigned kControl = 0x11;
inline constexpr unsigned kMenu = 0x12;  // Alt
inline constexpr unsigned kPause = 0x13;
inline constexpr unsigned kCapital = 0x14;
inline constexpr unsigned kEscape = 0x1B;
inline constexpr unsigned kSpace = 0x20;
inline constexpr unsigned kPrior = 0x21;  // Page Up
inline constexpr unsigned kNext = 0x22;   // Page Down
inline constexpr unsigned kEnd = 0x23;
inline constexpr unsigned kHome = 0x24;
inline constexpr unsigned kLeft = 0x25;
inline constexpr unsigned kUp = 0x26;
inline constexpr unsigned kRight = 0x27;
inline constexpr unsigned kDown = 0x28;
inline constexpr unsigned kSnapshot = 0x2C;  // Print Screen
inline constexpr unsigned kInsert = 0x2D;
inline constexpr unsigned kDelete = 0x2E;
inline constexpr unsigned k0 = 0x30;  // digits 0x30..0x39
inline constexpr unsigned kA = 0x41;  // letters 0x41..0x5A
inline constexpr unsigned kLeftWindows = 0x5B;
inline constexpr unsigned kRightWindows = 0x5C;
inline constexpr unsigned kApplications = 0x5D;
inline constexpr unsigned kNumpad0 = 0x60;  // keypad digits 0x60..0x69
inline constexpr unsigned kMultiply = 0x6A;
inline constexpr unsigned kAdd = 0x6B;
inline constexpr unsigned kSubtract = 0x6D;
inline constexpr unsigned kDecimal = 0x6E;
inline constexpr unsigned kDivide = 0x6F;
inline constexpr unsigned kF1 = 0x70;  // F1..F24 0x70..0x87
inline constexpr unsigned kNumLock = 0x90;
inline constexpr unsigned kScroll = 0x91;
inline constexpr unsigned kOem1 = 0xBA;  // ;
inline constexpr unsigned kOemPlus = 0xBB;
inline constexpr unsigned kOemComma = 0xBC;
inline constexpr unsigned kOemMinus = 0xBD;
inline constexpr unsigned kOemPeriod = 0xBE;
inline constexpr unsigned kOem2 = 0xBF;  // /
inline constexpr unsigned kOem3 = 0xC0;  // `
inline constexpr unsigned kAbntC1 = 0xC1;
inline constexpr unsigned kOem4 = 0xDB;  // [
inline constexpr unsigned kOem5 = 0xDC;  // backslash
inline constexpr unsigned kOem6 = 0xDD;  // ]
inline constexpr unsigned kOem7 = 0xDE;  // '
inline constexpr unsigned kOem102 = 0xE2;

// The virtual key of an SDL key event (scancode and keycode as SDL gives them); 0 when the key
// has none. Letters and digits follow the keyboard layout, as Windows does; the other keys their
// position. Keypad keys give the keypad digits while Num Lock is on and the navigation keys
// while it is off.
unsigned FromSdl(int scancode, int keycode, bool num_lock);

// Whether Num Lock is on at this moment, as the system keeps it. Main thread.
bool NumLockOn();

}  // namespace platform::vk
