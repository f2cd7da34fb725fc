#pragma once
// The intro video's slot in the service table (core/services.h): the intro screen registers the
// video it plays.

#include "core/services.h"

struct IntroVideo;

namespace Services {

inline Warned<IntroVideo> IntroVideoSlot;

// The missing-service box when the slot is empty, then null.
inline IntroVideo* GetIntroVideo() {
  return IntroVideoSlot.GetOrWarn();
}

}  // namespace Services
