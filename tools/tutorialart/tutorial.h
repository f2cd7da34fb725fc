// What the tutorial pictures show: for every game mode, in the order of modes.xml, its steps,
// each a board as the player sees it with the marks that explain the step (a swap, a walk, a
// group that vanishes, a click). The texts of the steps are in the language tables
// (Mode<N>Tutorial<S>); each picture belongs to the text of the same step. Build time only.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/mode_count.h"

namespace tutorialart {

// A place on the board as the player sees it: column 0 on the left, row 0 at the top, one unit
// per cell; fractions and places beside the board are allowed.
struct Spot {
  float column = 0.0f;
  float row = 0.0f;
};

enum class MarkKind {
  kGlow,     // the cells of `spots` light up as one group (a line, a square)
  kCluster,  // the jewels joined to the one at spots[0] by sides, of its colour, light up
  kArrow,    // from spots[0] to spots[1]
  kSwap,     // an arrow with a head at both ends between spots[0] and spots[1]
  kPath,     // a walk through the cells of `spots`, its head at the last
  kPointer,  // the pointer clicking at spots[0]
  kBomb,     // a bomb resting at spots[0]
};

struct Mark {
  MarkKind kind = MarkKind::kGlow;
  std::vector<Spot> spots;
  float width = 1.0f;  // thickness relative to the usual arrow
};

// A small board beside the main one (the preview of arriving jewels, the pattern to build):
// jewels of `scale` cells each, its top-left cell centred at `origin`.
struct SideBoard {
  Spot origin;
  float scale = 1.0f;
  std::vector<std::string_view> rows;
};

// Board rows top first; '.' is a free cell and '0'..'6' a jewel of that colour (green, blue,
// yellow, purple, red, orange, white, the order of every mode's kinds in jewels.xml).
struct Step {
  std::array<std::string_view, 8> board;
  std::vector<Mark> marks;
  std::vector<SideBoard> side;
  // The part of the scene to frame: columns left..right, rows top..bottom (cell edges).
  float left = -0.8f, top = -0.8f, right = 7.8f, bottom = 7.8f;
};

struct ModeTutorial {
  bool orbs = false;  // the mode plays with orbs instead of cut stones
  std::vector<Step> steps;
};

inline constexpr int kKindCount = 7;

// Every mode's tutorial.
const std::array<ModeTutorial, kModeCount>& Tutorials();

// "tutorial_<mode 1..>_<step 1..>.png", the name the description layout shows the picture by.
std::string PictureName(size_t mode, size_t step);

}  // namespace tutorialart
