// The static models around the jewels: a board per mode (lightmapped), a badge per mode shown
// while its game runs, the grid cell the pointer picks, the interface (backdrop and frame) and
// the 3D logo. Each is designed in the space its node places it in and stored turned back by the
// draw turn. Build time only.
#pragma once

#include <string>
#include <vector>

#include "platform/pod.h"

namespace tools::modelgen {

struct StaticModel {
  std::string name;  // file name, such as "board_zizidi.pod"
  platform::pod::Scene scene;
};

// The board of a mode (index into kModeNames), under the jewels in the game scene: cells one unit
// apart around the node's origin, tiles on a slab, lightmap coordinates across the board.
StaticModel BuildBoard(size_t mode);
// The badge of a mode in the top right corner of the game scene (its node stays unplaced).
StaticModel BuildPreview(size_t mode);
// One cell of the picking grid: a thin tile one unit wide, centred on its node.
StaticModel BuildGridCell();
// Backdrop behind everything both cameras see, and a bevelled frame around the board.
StaticModel BuildInterface();
// The word ZANTHELO in bevelled gold letters on a dark plate, centred on its node, facing up,
// reading toward -x with its top toward +z.
StaticModel BuildLogo();

}  // namespace tools::modelgen
