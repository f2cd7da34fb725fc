#pragma once
// The online banner's slot in the service table (core/services.h).

#include "core/services.h"

struct Banner;

namespace Services {

inline WhenEmpty<Banner> BannerSlot;

// The missing-service box when the slot is empty, then null.
inline Banner* GetBanner() {
  return BannerSlot.GetOrWarn();
}

}  // namespace Services
