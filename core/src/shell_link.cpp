/*
 * Holds the process's link to the running game and passes quit requests and commands on to it.
 */
#include "core/shell_link.h"

#include "core/game_interface.h"
#include "platform/process_state.h"

namespace Shell {

LinkState& Link() {
  return platform::ProcessState<LinkState>();
}

void ResetLink() {
  Link() = LinkState{};
}

void RequestQuit() {
  Link().exit_code = 0;
  if (Link().instance != nullptr) Link().instance->SetQuitFlag();
}

// Calls the game directly, before returning; without an instance or a current game the command is
// dropped.
void PostAppCommand(int command) {
  if (Link().instance != nullptr && Link().current_game != nullptr)
    Link().current_game->HandleCommand(command);
}

}  // namespace Shell
