#pragma once
// The translation of SDL events into window messages (used by Window::DispatchMessages).

#include <SDL.h>

#include <vector>

#include "platform/window.h"

namespace platform {

// The messages one SDL event stands for in the window with the id: keys with their virtual-key
// values, the characters typed (plus Backspace, Tab and Return, which SDL does not send as
// text), mouse buttons and moves, wheel notches of 120, focus, minimise and restore, paint and
// close. Events of other windows, and events that are not messages, give none.
std::vector<WindowMessage> TranslateSdlEvent(const SDL_Event& event, uint32_t window_id);

}  // namespace platform
