/*
 * Hands out the UI's process state, built by Fresh both at first and on reset, so both leave
 * NumLockOn set.
 */
#include "ui/ui_state.h"

#include "platform/process_state.h"
#include "platform/virtual_keys.h"

namespace UI {

namespace {

UIProcessState Fresh() {
  UIProcessState state;
  state.NumLockOn = &platform::vk::NumLockOn;
  return state;
}

struct FreshState {
  UIProcessState state = Fresh();
};

}  // namespace

UIProcessState& UIState() {
  return platform::ProcessState<FreshState>().state;
}

void ResetUIState() {
  UIState() = Fresh();
}

}  // namespace UI
