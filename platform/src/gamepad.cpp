/*
 * Reads one SDL game controller into a raw pad state. The enabled flag and the open controller are
 * shared by the whole file, and reads report no connection until EnableGamepad(true) has
 * succeeded. Each read then refreshes SDL's state, keeps or finds a controller, and translates its
 * buttons and axes.
 */
#include "platform/gamepad.h"

#include <SDL.h>

namespace platform {
namespace {

bool g_enabled = false;
SDL_GameController* g_controller = nullptr;

SDL_GameController* FirstController() {
  // A controller stays chosen while it is attached, so plugging in a second one does not switch
  // over.
  if (g_controller != nullptr && SDL_GameControllerGetAttached(g_controller) == SDL_TRUE)
    return g_controller;
  if (g_controller != nullptr) {
    SDL_GameControllerClose(g_controller);
    // Cleared so that a search that finds nothing returns null, not the closed handle.
    g_controller = nullptr;
  }
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_IsGameController(i) == SDL_TRUE) {
      g_controller = SDL_GameControllerOpen(i);
      // A controller that fails to open is passed over and the next one tried.
      if (g_controller != nullptr) break;
    }
  }
  return g_controller;
}

int16_t Axis(SDL_GameController* pad, SDL_GameControllerAxis axis, bool invert) {
  int value = SDL_GameControllerGetAxis(pad, axis);
  if (invert) value = -value;
  // Inverting the lowest value, -32768, gives 32768, one more than int16_t holds.
  if (value > 32767) value = 32767;
  return static_cast<int16_t>(value);
}

uint8_t Trigger(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  int value = SDL_GameControllerGetAxis(pad, axis);
  if (value < 0) value = 0;
  // Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255.
  return static_cast<uint8_t>(value * 255 / 32767);
}

}  // namespace

void EnableGamepad(bool enable) {
  // Repeated requests stop here, which keeps SDL's subsystem starts and stops paired. A failed
  // start leaves the flag false, so the next request tries again.
  if (enable == g_enabled) return;
  if (enable) {
    g_enabled = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return;
  }
  // The controller must be closed while its subsystem is still running.
  if (g_controller != nullptr) SDL_GameControllerClose(g_controller);
  g_controller = nullptr;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  g_enabled = false;
}

uint32_t ReadGamepad(GamepadRaw* raw) {
  *raw = GamepadRaw{};
  if (!g_enabled) return kGamepadNotConnected;
  // Polls the devices first, so the attachment check and the reads below see current state.
  SDL_GameControllerUpdate();
  SDL_GameController* pad = FirstController();
  if (pad == nullptr) return kGamepadNotConnected;
  static constexpr struct {
    SDL_GameControllerButton button;
    uint16_t bit;
  } kButtons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
      {SDL_CONTROLLER_BUTTON_START, kPadStart},
      {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
      {SDL_CONTROLLER_BUTTON_A, kPadA},
      {SDL_CONTROLLER_BUTTON_B, kPadB},
      {SDL_CONTROLLER_BUTTON_X, kPadX},
      {SDL_CONTROLLER_BUTTON_Y, kPadY},
  };
  for (const auto& entry : kButtons) {
    if (SDL_GameControllerGetButton(pad, entry.button) != 0) raw->buttons |= entry.bit;
  }
  raw->left_trigger = Trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  raw->right_trigger = Trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  // SDL's vertical axes grow downwards; the pad state's grow upwards.
  raw->thumb_lx = Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, false);
  raw->thumb_ly = Axis(pad, SDL_CONTROLLER_AXIS_LEFTY, true);
  raw->thumb_rx = Axis(pad, SDL_CONTROLLER_AXIS_RIGHTX, false);
  raw->thumb_ry = Axis(pad, SDL_CONTROLLER_AXIS_RIGHTY, true);
  return kGamepadOk;
}

}  // namespace platform
