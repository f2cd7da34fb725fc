// The game's short sound effects (menu, mode and special sounds), each designed for its event
// and rendered as 44.1 kHz stereo. Build time only; any thread.
#pragma once

#include <string>
#include <vector>

#include "tools/synth.h"

namespace tools::sound {

inline constexpr int kEffectRate = 44100;

struct EffectRecipe {
  const char* name;  // path below the pack's "sounds" folder, e.g. "menu/click.wav"
  Stereo (*render)();
};

// Every effect the game's data files name, in name order.
const std::vector<EffectRecipe>& EffectRecipes();

// The finished effect: rendered, tail trimmed, faded and brought to its level.
Stereo RenderEffect(const EffectRecipe& recipe);

}  // namespace tools::sound
