// The scroll bar of the menus' text areas: a sunk track and a gold thumb, drawn at the size the
// layouts show them. Build time only.
#pragma once

#include "uiart.h"

namespace tutorialart {

inline constexpr uint32_t kScrollBarWidth = 12;
inline constexpr uint32_t kScrollTrackHeight = 256;
inline constexpr uint32_t kScrollThumbHeight = 64;

uiart::Canvas ScrollTrack();
uiart::Canvas ScrollThumb();

}  // namespace tutorialart
