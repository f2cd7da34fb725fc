#pragma once
// A mode's rules as the board and the running game ask for them: which jewels the player may
// select and swap, how the specials of the second layer last, the mode's own upkeep each frame
// and the states that play it. Each mode gives its rules from its own file (mode1_states.cpp to
// mode6_states.cpp); RulesOfMode (modes.h) finds them by index. Rules hold no state, so one value
// serves every game of its mode. Main thread only.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "game/board_rules.h"

namespace fsm {
class state;
}  // namespace fsm

namespace VeltraQuorn {

class JewelGame;

// Mode indices: positions in modes.xml, as SelectedMode holds them.
enum ModeIndex : int32_t {
  kModeZizidiVazi = 0,
  kModeClearingClusters = 1,
  kModeRorodozAruz = 2,
  kModeZuzide = 3,
  kModePathfinder = 4,
  kModeGravitySwitch = 5,
  kModeCount = 6,
};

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
  virtual SpecialUpkeep Specials() const { return SpecialUpkeep::kRunDown; }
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
