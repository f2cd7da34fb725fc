#pragma once
// The board's action sequences, each one step over the board's cells: the match searches that
// fill its match list, fills and spawns, removal, and the finishing steps that return jewels to
// rest once their motion has ended. Each starts motions and changes the cells at once; the mode
// states then wait for the motions before their next step. Main thread only.

#include <cstdint>
#include <vector>

#include "game/board_rules.h"

namespace VeltraQuorn {

class JewelBoard;

// --- matching: each fills the board's match list from the cells as they stand ---
// Empties the match list and appends every run of at least min_length equal jewels (see
// BoardRules::FindLines).
void FindLines(JewelBoard& board, int32_t min_length, bool idle_only, bool settled_only);
// Merges the groups that share a cell into the earliest of them.
void MergeMatches(JewelBoard& board);
// Lines of three or more, merged; true when any.
bool FindMatches(JewelBoard& board, bool settled_only);
// The 4-connected clusters of two or more equal idle jewels; true when any.
bool HasClusters(JewelBoard& board);
// Grows every group into its connected set of its first jewel's kind.
void FindGroups(JewelBoard& board);
// Empties the match list and appends every 2 x 2 square of equal resting jewels without target.
void FindSquares(JewelBoard& board);
// Appends every diagonal of four equal idle jewels.
void FindDiagonals(JewelBoard& board);
// The match list becomes a copy of the cell's group; nothing when it has none.
void KeepOnlyGroupOf(JewelBoard& board, Cell cell);
// The cell's group spins with the selection effect (spin), or rests without it.
void SpinGroup(JewelBoard& board, Cell cell, bool spin);
// When the match list's first group holds every jewel of its first jewel's kind, that kind is
// excluded from refills.
void ExcludeClearedKind(JewelBoard& board);

// --- fills and spawns ---
// Re-kinds new jewels until no line of three is left (a pass that changes nothing ends it);
// the new flags are cleared.
void BreakNewLines(JewelBoard& board);
// Every free cell, row-major, from a shuffled pool of the level's per-kind amounts.
void FillBoard(JewelBoard& board);
// Refills an emptied column from the gravity side with 1..8 jewels.
void RefillColumn(JewelBoard& board, int32_t column);
// RefillColumn for every empty column; true when any got jewels.
[[nodiscard]] bool RefillEmptyColumns(JewelBoard& board);
// Every column with a free top cell gets a new jewel there, without "appear"; true when any.
[[nodiscard]] bool FillTopRow(JewelBoard& board);
// Cells free in both layers, row-major. With avoid_paths, the cells on the current A* paths of
// the walking jewels are left out, unless that leaves none.
std::vector<Cell> FreeCells(JewelBoard& board, bool avoid_paths);
// A new jewel of the kind playing "appear" at a random free cell; false when none.
[[nodiscard]] bool PlaceAtRandomFreeCell(JewelBoard& board, int32_t kind, bool avoid_paths);
// A new special of the kind at a random free cell; false when none.
[[nodiscard]] bool SpawnSpecialAtRandomFreeCell(JewelBoard& board, int32_t special_kind,
                                                bool avoid_paths);
// The kind of a new special of the board's mode, drawn by weight from the kinds the mode takes
// (mode 4 seven, mode 5 three) with one draw of the game generator; 0 without game definitions
// (no draw), and 0 when no kind takes part or their weights add up to less than 1.
int32_t PickSpecialKind(JewelBoard& board);
// The same with the kind from PickSpecialKind, off the walkers' paths.
[[nodiscard]] bool SpawnRandomSpecial(JewelBoard& board);

// --- removal ---
// Every jewel of the match list leaves its cell and plays its removal (with its burst when
// asked); the match list is emptied.
void RemoveMatches(JewelBoard& board, bool with_burst);
// Jewels whose vanishing has finished leave their cells.
void ReapVanishedCells(JewelBoard& board);
// A random spinning jewel starts to vanish in its cell (the end sequence).
void DisappearRandomSpinner(JewelBoard& board);
// A random resting jewel starts spinning (the end sequence).
void SpinRandomIdle(JewelBoard& board);

// --- finishing motions ---
// Jewels growing in (finished ones only when asked) rest, with their glint; true when there was
// one.
bool FinishAppear(JewelBoard& board, bool finished_only);
// Jewels with a move or "go" motion (finished ones only when asked) take their place and rest;
// show_glint shows their glint again, deselect turns off the selection of every one but the
// one in except.
void FinishMoves(JewelBoard& board, bool finished_only, bool deselect, bool show_glint,
                 std::optional<Cell> except = std::nullopt);
// Jewels whose fall has finished take their place and rest.
void FinishCascades(JewelBoard& board);
// Jewels whose "shake" has finished rest and lose their target.
void FinishShakes(JewelBoard& board);
// At the end of a walking game: every walk, move and shake is cut short, the jewels rest in the
// cells they hold and no jewel keeps a target.
void StopWalkers(JewelBoard& board);

// The number of walkers whose arrived flag is set; those flags are cleared.
int32_t TakeArrivals(JewelBoard& board);

// --- reach ---
// Cells within M3_BombRadius of (row, column), row-major; only occupied ones when asked.
void CellsInBombRadius(const JewelBoard& board, std::vector<Cell>& out, int32_t row, int32_t column,
                       bool occupied_only);
// Cells within the range of the special at (row, column), shrinking from
// M4_Special_BombRangeMaxRadius to ...MinRadius as its lifetime runs out.
void CellsInBombRange(const JewelBoard& board, std::vector<Cell>& out, int32_t row, int32_t column,
                      bool occupied_only);

}  // namespace VeltraQuorn
