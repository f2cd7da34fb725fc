#pragma once
// The head tracker's slot in the service table (core/services.h).

#include "core/services.h"

class HeadTracker;

namespace Services {

inline WhenEmpty<HeadTracker> HeadTrackerSlot;

// The missing-service box when the slot is empty, then null.
inline HeadTracker* GetHeadTracker() {
  return HeadTrackerSlot.GetOrWarn();
}

}  // namespace Services
