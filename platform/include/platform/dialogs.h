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
// With ZANTHELO_NO_DIALOGS set, or while no shower is installed, title and text go to stderr and
// it returns kOk at once.
BoxAnswer MessageBox(std::string_view text, std::string_view title, unsigned flags = kBoxOk);

// What puts a box on the screen and waits for the player's answer (platform/sdl_dialogs.h has
// the window system's). Called under the boxes' lock, so never for two boxes at once.
using BoxShower = BoxAnswer (*)(const std::string& title, const std::string& text, unsigned flags);
// Installs the shower; the program's main does it first thing, once for the process. Programs
// without a display never do, and keep every box on stderr.
void SetMessageBoxShower(BoxShower shower);

// Test hook: while set, every box is handed to the recorder instead of being shown.
using BoxRecorder = void (*)(void* user, const std::string& title, const std::string& text);
void SetMessageBoxRecorder(BoxRecorder recorder, void* user);

}  // namespace platform
