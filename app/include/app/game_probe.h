#pragma once
// For end-to-end runs only: while ZANTHELO_GAME_PROBE names a file, the screen that is up and the
// running game's board are written there whenever they change, so a test driving the real binary
// with real input knows which screen takes its clicks, and can find a move and where to click it.
// Nothing happens without the variable. Main thread.

#include <cstdint>
#include <string>

#include "screens/state_window_view.h"

namespace VeltraQuorn {

class JewelGame;

// The screen's frame count stops here: a screen that has settled no longer changes the file.
inline constexpr int32_t kProbeFrameCap = 100;

// "screen NAME FRAMES": the screen's name (lower case, "none" before the first screen) and the
// frames since the probe first saw it, up to kProbeFrameCap; never more than the updates the
// screen has had, so a screen that ignores input for its first updates has passed them when this
// count has.
std::string ScreenProbeText(ScreenId screen, int32_t frames);

// The text the probe writes for the game: "size W H" (the back buffer in pixels), "state NAME",
// "score N", "suspended 0|1" (a dialog holds the game), "rest 0|1" (1 while no jewel moves,
// falls, walks or dies), "selected ROW COLUMN" or "selected none", then one
// "cell ROW COLUMN KIND X Y" line per cell with a jewel (KIND its kind, X and Y where the picture
// has the cell's pick point: through the camera onto the back buffer, in its pixels, not through
// the scene's projection that the pick uses). Empty without a game.
std::string GameProbeText(JewelGame* game);

// Once per frame, after the screens' update: writes the screen's line and GameProbeText of the
// running game (null: none) to the named file (through a temporary file and a rename) when they
// differ from what was written last; nothing when the variable is unset or empty.
void UpdateGameProbe(const StateWindowView* screen, JewelGame* game);

}  // namespace VeltraQuorn
