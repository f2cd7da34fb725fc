#pragma once
// The message boxes as SDL shows them: the shower the game installs with SetMessageBoxShower.

#include <string>

#include "platform/dialogs.h"

namespace platform {

// Shows the box and waits for the player; with no display to show it on, title and text go to
// stderr and the answer is kOk. Any thread.
BoxAnswer ShowSdlMessageBox(const std::string& title, const std::string& text, unsigned flags);

}  // namespace platform
