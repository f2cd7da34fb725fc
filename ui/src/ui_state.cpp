#include "ui/ui_state.h"

#include "platform/virtual_keys.h"

namespace UI {

namespace {

UIProcessState Fresh() {
  UIProcessState state;
  state.NumLockOn = &platform::vk::NumLockOn;
  return state;
}

}  // namespace

UIProcessState& UIState() {
  static UIProcessState state = Fresh();
  return state;
}

void ResetUIState() {
  UIState() = Fresh();
}

}  // namespace UI
