#pragma once
// Gamepad 0 over SDL's game controllers, as the raw pad state the input code decodes.

#include <cstdint>

namespace platform {

// Button bits of GamepadRaw::buttons.
enum GamepadButton : uint16_t {
  kPadUp = 0x0001,
  kPadDown = 0x0002,
  kPadLeft = 0x0004,
  kPadRight = 0x0008,
  kPadStart = 0x0010,
  kPadBack = 0x0020,
  kPadLeftThumb = 0x0040,
  kPadRightThumb = 0x0080,
  kPadLeftShoulder = 0x0100,
  kPadRightShoulder = 0x0200,
  kPadA = 0x1000,
  kPadB = 0x2000,
  kPadX = 0x4000,
  kPadY = 0x8000,
};

struct GamepadRaw {
  uint16_t buttons = 0;
  uint8_t left_trigger = 0;  // 0..255
  uint8_t right_trigger = 0;
  int16_t thumb_lx = 0;  // -32768..32767, up and right positive
  int16_t thumb_ly = 0;
  int16_t thumb_rx = 0;
  int16_t thumb_ry = 0;
};

inline constexpr uint32_t kGamepadOk = 0;
inline constexpr uint32_t kGamepadNotConnected = 1167;

// Starts (true) or stops SDL's game-controller support. Main thread.
void EnableGamepad(bool enable);

// Reads the first game controller into raw (cleared first). kGamepadOk, or kGamepadNotConnected
// when there is none or support is off. Main thread.
uint32_t ReadGamepad(GamepadRaw* raw);

}  // namespace platform
