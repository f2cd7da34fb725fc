#pragma once
// How the real-time modes find, score and remove their matches, and what the specials do when
// they go off. Every check fills the game board's match list, has it scored by the game's
// record, flashes or plays what goes with it and removes the jewels; none keeps state of its
// own. The removal sound is the mode's sound 106, the rolling special's hit its sound 107. What a
// special reaches and scores in the running mode is the mode's rules' (mode_rules.h). Mode
// indices as there: 2 "Rorodoz Aruz" (mode 3), 3 "Zuzide 4-zadu" (mode 4), 4 "Pathfinder"
// (mode 5). Main thread only, from the mode states.

#include <cstdint>

#include "game/falling_bomb.h"

namespace VeltraQuorn {

class JewelGame;

// --- line and square checks, every frame ---
// Mode index 2: lines of three or more settled jewels, merged, scored by ScoreFallingStarLines.
void CheckFallingStarLines(JewelGame& game);
// Mode index 3: every 2 x 2 square of resting jewels grown into its connected set of one kind,
// merged, scored by ScoreMovingLines; ends the mini-board streak.
void CheckMovingMatches(JewelGame& game);
// Mode index 4: lines of four or more and diagonals of four "rotate" jewels, merged, scored by
// ScorePathfinderLines; each finding raises the line multiplier (the mode resets it per move).
void CheckPathfinderLines(JewelGame& game);
// Mode index 3: the first 3 x 3 window of the board (origins -2..7, row-major) whose resting
// jewels show the mini board's pattern is removed and scored; the mini board then waits for
// its next pattern. Nothing while no pattern is shown; a pattern that shows no jewel is skipped.
void CheckMiniBoardPattern(JewelGame& game);

// --- specials ---
// Sets off the layer-two special at (row, column) by its kind: 0 ClearBlast, 1 ClearRowAndColumn,
// 2 ClearDiagonals in the running mode's version; other kinds only fire. Nothing without a
// special there. Modes 4 and 5 (mode 3 through ExplodeArmedBombs). Column comes first.
void TriggerSpecial(JewelGame& game, int32_t column, int32_t row);
// The clearing shapes around the special at (row, column), scored with the mode's special base
// at the special's cell and removed without the jewels' own effect (the mode shows the
// special's). The removal sound plays also when nothing was in reach.
// Blast: as far as the mode's blasts reach (mode index 2 within M3_BombRadius, 3 and 4 within
// the special's shrinking range); nothing in a mode without blasts.
void ClearBlast(JewelGame& game, int32_t row, int32_t column);
// Row and column through the cell, in the modes whose specials clear shapes (indices 3 and 4).
void ClearRowAndColumn(JewelGame& game, int32_t row, int32_t column);
// The four diagonals from the cell to the edges, in the same modes.
void ClearDiagonals(JewelGame& game, int32_t row, int32_t column);
// Mode 4's rolling special reaches the cell: a "rotate" jewel there is removed and scored as the
// mode's special clears are; a jewel that is on its way is left alone.
void HitRollingSpecialCell(JewelGame& game, int32_t row, int32_t column);
// Mode index 2, every frame: each armed bomb that has not exploded shows its blast over
// M3_BombRadius, plays its sound and voice 42, and sets off its special.
void ExplodeArmedBombs(JewelGame& game, FallingBombList& bombs);
// A jewel of a random kind in play at a random free cell, playing "appear" (off the walkers'
// paths when asked); false when no cell is free.
[[nodiscard]] bool SpawnRandomJewel(JewelGame& game, bool avoid_paths);

}  // namespace VeltraQuorn
