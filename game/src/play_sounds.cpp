/*
 * Forwards sound and voice codes to the context's sound player; a context without one drops them
 * silently, so callers need no null check.
 */
#include "game/play_sounds.h"

#include "game/game_context.h"
#include "game/game_sounds.h"

namespace VeltraQuorn {

void PlayModeSound(const GameContext& context, int32_t code, bool only_if_not_playing) {
  if (GameSounds* events = context.sounds) events->PlayModeSound(code, only_if_not_playing);
}

void PlayVoice(const GameContext& context, int32_t code) {
  if (GameSounds* events = context.sounds) events->PlayVoice(code);
}

}  // namespace VeltraQuorn
