#pragma once
// The real game object on the real shell, for the GL tests that run it: the hooks that make it,
// and the rest of a run to its end.

#include <memory>

#include "app/game.h"
#include "app/shell_app.h"
#include "app/shell_state.h"

namespace app_testing {

// The program's engine hooks without the gamepad and without the profile claim (the tests of a
// run share one data folder side by side, where the claim would let only one of them start); the
// game object they make is published in *game.
inline EngineHooks LiveGameHooks(VeltraQuorn::CGame** game) {
  EngineHooks hooks = DefaultEngineHooks();
  hooks.claim_profile = nullptr;
  hooks.create_game = [game]() -> std::unique_ptr<Game::GameInterface> {
    std::unique_ptr<VeltraQuorn::CGame> made = VeltraQuorn::CreateGame();
    *game = made.get();
    return made;
  };
  hooks.enable_gamepad = [] {};
  return hooks;
}

// Links the state and the application and starts the run up to its frame loop (application,
// window, device, view); false when it stops short of it.
inline bool StartRun(ShellState& state, ShellApp& app) {
  state.Init(&app);
  return state.Step() && state.Step() && state.run_state == kRunFrame;
}

// The real game object made through the application, and the run started up to its frame loop;
// false when it stops short of it or no game object was made.
inline bool StartLiveGame(ShellState& state, std::unique_ptr<ShellApp>& app,
                          VeltraQuorn::CGame** game) {
  app = std::make_unique<ShellApp>(LiveGameHooks(game));
  return StartRun(state, *app) && *game != nullptr;
}

// A running frame loop is asked to quit; then the view, the device and the window are released
// and the application stopped, as at the end of a run.
inline void FinishRun(ShellState& state) {
  if (state.run_state < kRunReleaseView) {
    state.quit = true;
    state.Step();
  }
  while (state.Step()) {
  }
}

}  // namespace app_testing
