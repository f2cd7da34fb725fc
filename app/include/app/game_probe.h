#pragma once
// For end-to-end runs only: while ZANTHELO_GAME_PROBE names a file, the running game's board is
// written there whenever it changes, so a test driving the real binary with real input can find
// a move and where to click it. Nothing happens without the variable. Main thread.

#include <string>

namespace VeltraQuorn {

class JewelGame;

// The text the probe writes for the game: "size W H" (the back buffer in pixels), "state NAME",
// "score N", then one "cell ROW COLUMN KIND X Y" line per cell with a jewel (KIND its kind, X and
// Y where the cell's pick point projects, in back-buffer pixels). Empty without a game.
std::string GameProbeText(JewelGame* game);

// Once per frame: writes GameProbeText to the named file (through a temporary file and a rename)
// when it differs from what was written last; nothing when the variable is unset or empty.
void UpdateGameProbe();

}  // namespace VeltraQuorn
