#pragma once
// The sounds and voices the rules ask for, through the context's sound-event player when the
// context has one; without it they are not heard. Main thread only.

#include <cstdint>

namespace VeltraQuorn {

struct GameContext;

// Mode sound code 93..112; with only_if_not_playing, nothing while that sound still plays.
void PlayModeSound(const GameContext& context, int32_t code, bool only_if_not_playing = false);
// Voice code 0..69.
void PlayVoice(const GameContext& context, int32_t code);

}  // namespace VeltraQuorn
