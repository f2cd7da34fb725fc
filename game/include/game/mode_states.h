#pragma once
// The six modes' states: their registry names (the one place they are spelled), how a mode's
// table of them is built, and the operations every mode state shares (the jewel under the
// pointer, mode sounds and voices, the defines). Each mode's states and rules are in its own file
// (mode_rules.h). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "game/fsm_state.h"
#include "game/mode_rules.h"
#include "game/play_sounds.h"

struct GameDefines;

namespace VeltraQuorn {

class JewelBoard;
class JewelGame;
struct GameContext;

// Registry names of the mode states.
namespace state_names {
inline constexpr char kM1Start[] = "m1_start";
inline constexpr char kM1Generate[] = "m1_generate";
inline constexpr char kM1Wait[] = "m1_wait";
inline constexpr char kM1GameOver[] = "m1_gameover";
inline constexpr char kM2Start[] = "m2_start";
inline constexpr char kM2Generate[] = "m2_generate";
inline constexpr char kM2Check[] = "m2_check";
inline constexpr char kM2Wait[] = "m2_wait";
inline constexpr char kM2Remove[] = "m2_remove";
inline constexpr char kM2Move[] = "m2_move";
inline constexpr char kM2Regenerate[] = "m2_regenerate";
inline constexpr char kM2Congratulations[] = "m2_congratulations";
inline constexpr char kM2Bonus[] = "m2_bonus";
inline constexpr char kM2GameOver[] = "m2_gameover";
inline constexpr char kM3Start[] = "m3_start";
inline constexpr char kM3Generate[] = "m3_generate";
inline constexpr char kM3Wait[] = "m3_wait";
inline constexpr char kM3GameOver[] = "m3_gameover";
inline constexpr char kM4Start[] = "m4_start";
inline constexpr char kM4Generate[] = "m4_generate";
inline constexpr char kM4Wait[] = "m4_wait";
inline constexpr char kM4GameOver[] = "m4_gameover";
inline constexpr char kM5Start[] = "m5_start";
inline constexpr char kM5Generate[] = "m5_generate";
inline constexpr char kM5Wait[] = "m5_wait";
inline constexpr char kM5GameOver[] = "m5_gameover";
inline constexpr char kM6Start[] = "m6_start";
inline constexpr char kM6Generate[] = "m6_generate";
inline constexpr char kM6Check[] = "m6_check";
inline constexpr char kM6Wait[] = "m6_wait";
inline constexpr char kM6Remove[] = "m6_remove";
inline constexpr char kM6Congratulations[] = "m6_congratulations";
inline constexpr char kM6Bonus[] = "m6_bonus";
inline constexpr char kM6GameOver[] = "m6_gameover";
}  // namespace state_names

// The factory of a state class constructible from its owner.
template <class State>
[[nodiscard]] std::shared_ptr<fsm::state> MakeState(JewelGame& owner) {
  return std::make_shared<State>(owner);
}

// --- shared by the mode states ------------------------------------------------------------------

// Modes 3 and 4 sound their alarm once this few cells are left free.
constexpr int32_t kAlarmFreeCells = 10;

// The definitions' defines; none without game definitions.
const GameDefines* Defines(const GameContext& context);

// The cell of the board jewel under the pointer, if a jewel stands in the cell there.
std::optional<Cell> PointedJewel(const JewelGame& game, const Pointer& pointer);

// The sounds the mode's game opens with (mode 0..5), loaded through the context's sound-event
// player while the camera flies to the board, so that the game's first frame only starts them.
void LoadModeOpeningAhead(const GameContext& context, int32_t mode);

// --- the modes' own moves over the board, each in its mode's file ---
// Mode 1: resting jewels fall onto the gaps below them ("cascade" clips).
void DropJewels(JewelBoard& board);
// Mode 2: resting jewels move down onto the lowest empty rows of their columns.
void CompactColumns(JewelBoard& board);
// Mode 2: one step of sliding columns 5-7 left and 0-2 right toward the middle; true while
// anything moved.
[[nodiscard]] bool CloseEmptyColumns(JewelBoard& board);
// Mode 3: resting jewels above a free cell move one row toward row 0.
void StepDown(JewelBoard& board);
// Mode 3's spawn column, weighted by the free cells of the columns whose top cell is free;
// -1 (and no draw) when every top cell is taken.
int32_t PickSpawnColumn(JewelBoard& board);
// Mode 3: one new jewel in the top cell of PickSpawnColumn, without "appear"; false when none.
[[nodiscard]] bool SpawnInWeightedColumn(JewelBoard& board);
// Modes 4 and 5: every walking jewel takes one step of its A* path, arrives or shakes.
void WalkToTargets(JewelBoard& board);
// Mode 6: resting jewels, nearest the gravity side first, move one cell toward it.
void StepGravity(JewelBoard& board);

}  // namespace VeltraQuorn
