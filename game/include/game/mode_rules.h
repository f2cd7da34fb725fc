#pragma once
// A mode's rules as the board, the record, the specials and the running game ask for them: which
// jewels the player may select and swap, which specials come and what they clear and score, how
// they last, the mode's own upkeep each frame, the voice its game closes with and the states that
// play it. Each mode gives its rules from its own file (mode1_states.cpp to mode6_states.cpp), so
// a new or changed mode touches that file; RulesOfMode (modes.h) finds them by index. Rules hold
// no state, so one value serves every game of its mode. Main thread only.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "core/mode_count.h"
#include "game/board_rules.h"

namespace fsm {
class state;
}  // namespace fsm

namespace VeltraQuorn {

class GameRecord;
class JewelBoard;
class JewelGame;

// Mode indices: positions in modes.xml, as SelectedMode holds them.
enum ModeIndex : int32_t {
  kModeZizidiVazi = 0,
  kModeClearingClusters = 1,
  kModeRorodozAruz = 2,
  kModeZuzide = 3,
  kModePathfinder = 4,
  kModeGravitySwitch = 5,
};
static_assert(kModeGravitySwitch + 1 == kModeCount, "one mode index for each mode");

// Makes one state owned by the running game.
using StateFactory = std::shared_ptr<fsm::state> (*)(JewelGame& owner);

struct StateEntry {
  const char* name;
  StateFactory factory;
};

// How the specials of the second layer last, looked at once per frame.
enum class SpecialUpkeep : int32_t {
  // A fired special goes; every other one's lifetime runs down, and it goes at 0.
  kRunDown,
  // A fired special goes; the others keep their lifetime and stay while it is above 0.
  kUntilFired,
  // The falling bombs own them and the mode's state counts their lifetimes: a special stays while
  // its lifetime is above 0, and leaving the game leaves them to their bombs.
  kOwnedByBombs,
};

// The voice the ending of a game plays, and whether an automatic screenshot goes with it.
struct ClosingVoice {
  int32_t voice;
  bool screenshot;
};

class ModeRules {
 public:
  // index: the mode's 0..5, -1 for the rules of no mode; its states in registration order and
  // the one a new game starts in (null: none).
  ModeRules(int32_t index, std::span<const StateEntry> states, const char* start_state)
      : index_(index), states_(states), start_state_(start_state) {}
  virtual ~ModeRules() = default;

  int32_t Index() const { return index_; }
  std::span<const StateEntry> States() const { return states_; }
  const char* StartState() const { return start_state_; }

  // Whether the player may select the jewel in the cell; cells holds a jewel there. Never unless
  // the mode says so.
  virtual bool CanSelect(const BoardRules& /*cells*/, Cell /*cell*/) const { return false; }
  // Whether the player may swap the jewels of the two cells; cells holds a jewel in both. Never
  // unless the mode says so.
  virtual bool CanSwap(const BoardRules& /*cells*/, Cell /*a*/, Cell /*b*/) const { return false; }

  // --- specials ---
  virtual SpecialUpkeep Specials() const { return SpecialUpkeep::kRunDown; }
  // How many of the first special definitions the mode's new specials are drawn from.
  virtual int32_t SpecialKinds() const { return 0; }
  // Scores a special's clear of the jewels, shown at (x, z), into the record; a mode without
  // specials scores none.
  virtual void ScoreSpecialClear(GameRecord& /*record*/, const CellGroup& /*jewels*/, float /*x*/,
                                 float /*z*/) const {}
  // The occupied cells a blast set off at (row, column) clears, into out (emptied first); false
  // for a mode without blasts.
  virtual bool BlastReach(const JewelBoard& /*board*/, std::vector<Cell>& /*out*/, int32_t /*row*/,
                          int32_t /*column*/) const {
    return false;
  }
  // Whether the row-and-column and diagonals specials clear their shapes; else they only fire.
  virtual bool ClearsShapes() const { return false; }

  // --- what the rest of the game asks of the mode ---
  // Whether a match that lasts long earns its achievement (Achievements::AddPlayTime).
  virtual bool RewardsLongMatches() const { return false; }
  // Whether the path grid's effect shows on every kind of device; else only on those that show
  // it for every mode.
  virtual bool ShowsGridEffectEverywhere() const { return false; }

  // The voice the ending plays when the game set no new high score; cleared_last_level: the game
  // ended by clearing the mode's last level.
  virtual ClosingVoice Closing(bool cleared_last_level) const = 0;
  // Once per frame while the game is neither paused nor suspended, right after the board's own
  // upkeep: the mode's (mode 1's hint sparkle).
  virtual void Upkeep(JewelGame& /*game*/) const {}

 private:
  int32_t index_;
  std::span<const StateEntry> states_;
  const char* start_state_;
};

// Both jewels settled and side by side: what the swapping modes ask of a swap at least.
inline bool AreSettledNeighbours(const BoardRules& cells, Cell a, Cell b) {
  return cells.IsSettled(a.row, a.column) && cells.IsSettled(b.row, b.column) &&
         std::abs(a.row - b.row) + std::abs(a.column - b.column) == 1;
}

}  // namespace VeltraQuorn
