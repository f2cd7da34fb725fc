#include "game/modes.h"

#include "core/mode_count.h"
#include "mode1_states.h"
#include "mode2_states.h"
#include "mode3_states.h"
#include "mode4_states.h"
#include "mode5_states.h"
#include "mode6_states.h"

namespace VeltraQuorn {

namespace {

// A game of an index no mode has: it registers no state and so never moves.
class NoModeRules final : public ModeRules {
 public:
  NoModeRules() : ModeRules(-1, {}, nullptr) {}
  ClosingVoice Closing(bool /*cleared_last_level*/) const override { return {-1, false}; }
};

// By index, as modes.xml lists the modes.
using RulesGetter = const ModeRules& (*)();
constexpr auto kModes = PerMode<RulesGetter>({
    &ZizidiVaziRules,
    &ClearingClustersRules,
    &RorodozAruzRules,
    &ZuzideRules,
    &PathfinderRules,
    &GravitySwitchRules,
});

}  // namespace

const ModeRules& RulesOfMode(int32_t mode) {
  static const NoModeRules kNoMode;
  if (mode < 0 || mode >= kModeCount) return kNoMode;
  return kModes[mode]();
}

}  // namespace VeltraQuorn
