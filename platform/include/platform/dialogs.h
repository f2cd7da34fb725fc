#pragma once
// Modal message boxes in place of the original's MessageBoxA.

#include <string>
#include <string_view>

namespace platform {

// Flag values keep the shape of the original calls (MB_OK, MB_OKCANCEL, icon bits).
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
