/*
 * Translates SDL key events into Windows-style virtual key codes, with 0 for a key that has no
 * code. FromSdl asks three sources in order: the keypad table, which depends on Num Lock, then the
 * letter or digit the current layout gives the key, and last the key's physical position.
 * NumLockOn supplies the Num Lock state that callers can pass in.
 */
#include "platform/virtual_keys.h"

#include <SDL.h>

namespace platform::vk {
namespace {

// With Num Lock off, the digit and period keys act as navigation keys and share their codes with
// the separate navigation block, so keypad 7 and Home can't be told apart. The operators and Enter
// ignore Num Lock. A result of 0 tells FromSdl to go on to its next source.
unsigned Keypad(int scancode, bool num_lock) {
  switch (scancode) {
    case SDL_SCANCODE_KP_0:
      return num_lock ? kNumpad0 + 0 : kInsert;
    case SDL_SCANCODE_KP_1:
      return num_lock ? kNumpad0 + 1 : kEnd;
    case SDL_SCANCODE_KP_2:
      return num_lock ? kNumpad0 + 2 : kDown;
    case SDL_SCANCODE_KP_3:
      return num_lock ? kNumpad0 + 3 : kNext;
    case SDL_SCANCODE_KP_4:
      return num_lock ? kNumpad0 + 4 : kLeft;
    case SDL_SCANCODE_KP_5:
      return num_lock ? kNumpad0 + 5 : 0x0C;  // Clear
    case SDL_SCANCODE_KP_6:
      return num_lock ? kNumpad0 + 6 : kRight;
    case SDL_SCANCODE_KP_7:
      return num_lock ? kNumpad0 + 7 : kHome;
    case SDL_SCANCODE_KP_8:
      return num_lock ? kNumpad0 + 8 : kUp;
    case SDL_SCANCODE_KP_9:
      return num_lock ? kNumpad0 + 9 : kPrior;
    case SDL_SCANCODE_KP_PERIOD:
      return num_lock ? kDecimal : kDelete;
    case SDL_SCANCODE_KP_DIVIDE:
      return kDivide;
    case SDL_SCANCODE_KP_MULTIPLY:
      return kMultiply;
    case SDL_SCANCODE_KP_MINUS:
      return kSubtract;
    case SDL_SCANCODE_KP_PLUS:
      return kAdd;
    case SDL_SCANCODE_KP_ENTER:
      return kReturn;
    default:
      return 0;
  }
}

// Names keys by where they sit on a US keyboard, whatever the layout prints on them. The ranges
// rely on SDL numbering the scancodes within each range without gaps.
unsigned ByPosition(int scancode) {
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return kF1 + (scancode - SDL_SCANCODE_F1);
  // A range of its own, because SDL's scancodes for F13 to F24 don't follow on from F12. F15 gives
  // kF1 + 12 + 2, the same as counting on from F1.
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
    return kF1 + 12 + (scancode - SDL_SCANCODE_F13);
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return kA + (scancode - SDL_SCANCODE_A);
  // SDL places 0 after 9, so 1 to 9 are computed and 0 has its own case below.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return k0 + 1 + (scancode - SDL_SCANCODE_1);
  switch (scancode) {
    case SDL_SCANCODE_0:
      return k0;
    case SDL_SCANCODE_BACKSPACE:
      return kBack;
    case SDL_SCANCODE_TAB:
      return kTab;
    case SDL_SCANCODE_RETURN:
      return kReturn;
    // Left and right Shift, Ctrl and Alt each merge into one code, so callers cannot tell the
    // sides apart.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      return kShift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return kControl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return kMenu;
    case SDL_SCANCODE_PAUSE:
      return kPause;
    case SDL_SCANCODE_CAPSLOCK:
      return kCapital;
    case SDL_SCANCODE_ESCAPE:
      return kEscape;
    case SDL_SCANCODE_SPACE:
      return kSpace;
    case SDL_SCANCODE_PAGEUP:
      return kPrior;
    case SDL_SCANCODE_PAGEDOWN:
      return kNext;
    case SDL_SCANCODE_END:
      return kEnd;
    case SDL_SCANCODE_HOME:
      return kHome;
    case SDL_SCANCODE_LEFT:
      return kLeft;
    case SDL_SCANCODE_UP:
      return kUp;
    case SDL_SCANCODE_RIGHT:
      return kRight;
    case SDL_SCANCODE_DOWN:
      return kDown;
    case SDL_SCANCODE_PRINTSCREEN:
      return kSnapshot;
    case SDL_SCANCODE_INSERT:
      return kInsert;
    case SDL_SCANCODE_DELETE:
      return kDelete;
    case SDL_SCANCODE_LGUI:
      return kLeftWindows;
    case SDL_SCANCODE_RGUI:
      return kRightWindows;
    case SDL_SCANCODE_APPLICATION:
      return kApplications;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return kNumLock;
    case SDL_SCANCODE_SCROLLLOCK:
      return kScroll;
    case SDL_SCANCODE_SEMICOLON:
      return kOem1;
    case SDL_SCANCODE_EQUALS:
      return kOemPlus;
    case SDL_SCANCODE_COMMA:
      return kOemComma;
    case SDL_SCANCODE_MINUS:
      return kOemMinus;
    case SDL_SCANCODE_PERIOD:
      return kOemPeriod;
    case SDL_SCANCODE_SLASH:
      return kOem2;
    case SDL_SCANCODE_GRAVE:
      return kOem3;
    case SDL_SCANCODE_INTERNATIONAL1:
      return kAbntC1;
    case SDL_SCANCODE_LEFTBRACKET:
      return kOem4;
    case SDL_SCANCODE_BACKSLASH:
      return kOem5;
    case SDL_SCANCODE_RIGHTBRACKET:
      return kOem6;
    case SDL_SCANCODE_APOSTROPHE:
      return kOem7;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return kOem102;
    default:
      return 0;
  }
}

}  // namespace

unsigned FromSdl(int scancode, int keycode, bool num_lock) {
  if (unsigned keypad = Keypad(scancode, num_lock); keypad != 0) return keypad;
  // Letters follow the layout: on a French AZERTY keyboard, the key in the US Q position reports
  // SDLK_a and gives kA.
  if (keycode >= SDLK_a && keycode <= SDLK_z) return kA + static_cast<unsigned>(keycode - SDLK_a);
  if (keycode >= SDLK_0 && keycode <= SDLK_9) return k0 + static_cast<unsigned>(keycode - SDLK_0);
  // Reached when the layout gives neither a plain letter nor a digit. The AZERTY key that types &
  // without Shift sits in the position of 1, so it gives k0 + 1.
  return ByPosition(scancode);
}

// Reads the modifier state SDL holds at the moment of the call.
bool NumLockOn() {
  return (SDL_GetModState() & KMOD_NUM) != 0;
}

}  // namespace platform::vk
