#pragma once
// The UI's process-wide state, shared by every view: its clock, the keyboard focus, the radio
// group pressed in the current input pass and what the last input pass saw of the pointer and
// the wheel. One object, so tests can reset it. Main thread only.

#include <cstdint>

namespace UI {

class UILabel;

struct UIProcessState {
  // Seconds, advanced by every drawn view by its capped frame step; drives the pulsing.
  float UIClock = 0.0f;
  // The step by which the last drawn view advanced UIClock; also the screens' fade step.
  float UIFrameStep = 0.0f;
  // The label that receives typed characters, or null.
  UILabel* FocusedLabel = nullptr;
  // The radio group of the button pressed during the current input pass; -1 when none.
  int32_t PressedRadioGroup = -1;
  // The wheel position (notches) the last input pass has seen.
  float LastWheelPosition = 0.0f;
  // Whether the previous input pass saw a press begin.
  bool PointerWasDown = false;
  // Set while a message box is open; views that are not modal then take no input.
  bool MessageBoxOpen = false;
  // Asks the system whether Num Lock is on at this moment (tests replace it).
  bool (*NumLockOn)() = nullptr;
};

UIProcessState& UIState();
// Test hook: every field back to its start, the system's Num Lock query included.
void ResetUIState();

}  // namespace UI
