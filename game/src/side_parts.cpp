#include "side_parts.h"

namespace VeltraQuorn {

// No game has a counter board or gravity indicators yet; these are where they plug in.

void RebuildCounterBoard(JewelGame& /*game*/) {}

bool HasGravityIndicators(const JewelGame& /*game*/) {
  return false;
}

void ShowGravityIndicators(JewelGame& /*game*/, int32_t /*direction*/) {}

void CountGravitySwitch() {}

}  // namespace VeltraQuorn
