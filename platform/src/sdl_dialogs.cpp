/*
 * Shows a modal message box through SDL, translating the caller's flag bits into SDL's icon and
 * buttons and the pressed button back into a BoxAnswer.
 */
#include "platform/sdl_dialogs.h"

#include <SDL.h>

#include <cstdio>

namespace platform {
namespace {

Uint32 SdlIconFlag(unsigned flags) {
  // The icon is chosen by bits 4 to 7 alone; a value without a case gets the information icon.
  switch (flags & 0xF0) {
    case kBoxIconWarning:
      return SDL_MESSAGEBOX_WARNING;
    case kBoxIconInformation:
      return SDL_MESSAGEBOX_INFORMATION;
    case kBoxIconError:
      return SDL_MESSAGEBOX_ERROR;
    default:
      return SDL_MESSAGEBOX_INFORMATION;
  }
}

}  // namespace

BoxAnswer ShowSdlMessageBox(const std::string& title, const std::string& text, unsigned flags) {
  SDL_MessageBoxButtonData buttons[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "Cancel"},
  };
  SDL_MessageBoxData data{};
  data.flags = SdlIconFlag(flags);
  data.title = title.c_str();
  data.message = text.c_str();
  // The low four bits choose the buttons. A count of 1 offers just the first entry, so OK must
  // stay first in the array.
  data.numbuttons = (flags & 0x0F) == kBoxOkCancel ? 2 : 1;
  data.buttons = buttons;
  int pressed = 0;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    // No display to show it on: the text must still reach the player somewhere.
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    return BoxAnswer::kOk;
  }
  return pressed == 1 ? BoxAnswer::kCancel : BoxAnswer::kOk;
}

}  // namespace platform
