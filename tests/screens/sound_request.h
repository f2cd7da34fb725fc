#pragma once
// A sound the screens asked for, as the screen tests record them.

#include <cstdint>

#include "screens/state_window_view.h"

namespace screens_testing {

struct SoundRequest {
  ScreenSoundKind kind;
  int32_t code;
  bool operator==(const SoundRequest&) const = default;
};

}  // namespace screens_testing
