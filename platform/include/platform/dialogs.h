#pragma once
// Modal message boxes: the errors and requirements the player must see before the game goes on.

#include <string>
#include <string_view>

namespace platform {

// Buttons in the low bits, the icon above them, with the classic message-box values, so a box's
// flags read the same wherever the game names them.
enum BoxFlags : unsigned {
  kBoxOk = 0x0,
  kBoxOkCancel = 0x1,
  kBoxIconHand = 0x10,
  kBoxIconError = 0x10,
  kBoxIconWarning = 0x30,
  kBoxIconInformation = 0x40,
};

enum class BoxAnswer { kOk, kCancel };

// Shows a box and waits for the player. Safe from any thread; boxes never overlap.
// With ZANTHELO_NO_DIALOGS set, title and text go to stderr and it returns kOk at once.
BoxAnswer MessageBox(std::string_view text, std::string_view title, unsigned flags = kBoxOk);

// Test hook: while set, every box is handed to the recorder instead of being shown.
using BoxRecorder = void (*)(void* user, const std::string& title, const std::string& text);
void SetMessageBoxRecorder(BoxRecorder recorder, void* user);

}  // namespace platform
