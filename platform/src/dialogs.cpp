#include "platform/dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/process_state.h"

namespace platform {
namespace {

// One box at a time, or the test hook's recorder instead.
struct Boxes {
  std::mutex mutex;
  BoxRecorder recorder = nullptr;
  void* user = nullptr;
};

bool DialogsDisabled() {
  const char* value = std::getenv("ZANTHELO_NO_DIALOGS");
  return value != nullptr && value[0] != '\0';
}

Uint32 SdlIconFlag(unsigned flags) {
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

void SetMessageBoxRecorder(BoxRecorder recorder, void* user) {
  Boxes& boxes = ProcessState<Boxes>();
  std::lock_guard lock(boxes.mutex);
  boxes.recorder = recorder;
  boxes.user = user;
}

BoxAnswer MessageBox(std::string_view text, std::string_view title, unsigned flags) {
  std::string title_z(title);
  std::string text_z(text);
  Boxes& boxes = ProcessState<Boxes>();
  std::lock_guard lock(boxes.mutex);
  if (boxes.recorder != nullptr) {
    boxes.recorder(boxes.user, title_z, text_z);
    return BoxAnswer::kOk;
  }
  if (DialogsDisabled()) {
    std::fprintf(stderr, "[%s] %s\n", title_z.c_str(), text_z.c_str());
    std::fflush(stderr);
    return BoxAnswer::kOk;
  }

  SDL_MessageBoxButtonData buttons[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "Cancel"},
  };
  SDL_MessageBoxData data{};
  data.flags = SdlIconFlag(flags);
  data.title = title_z.c_str();
  data.message = text_z.c_str();
  data.numbuttons = (flags & 0x0F) == kBoxOkCancel ? 2 : 1;
  data.buttons = buttons;
  int pressed = 0;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    // No display to show it on: the text must still reach the player somewhere.
    std::fprintf(stderr, "[%s] %s\n", title_z.c_str(), text_z.c_str());
    std::fflush(stderr);
    return BoxAnswer::kOk;
  }
  return pressed == 1 ? BoxAnswer::kCancel : BoxAnswer::kOk;
}

}  // namespace platform
