#pragma once
// The base of every game-mode state. The running game owns its mode's states by name, forwards
// pointer input to the current one, updates it once per frame and switches between them by name
// (game/jewel_game.h). Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "game/board_rules.h"

namespace VeltraQuorn {
class JewelGame;
struct GameContext;

// A pointer event for the current state: where it is in screen pixels, and the board cell the
// view shows there, if any.
struct Pointer {
  float x = 0.0f;
  float y = 0.0f;
  std::optional<Cell> cell;
};
}  // namespace VeltraQuorn

namespace fsm {

class state {
 public:
  // owner: the running game that registered the state; it outlives its states.
  explicit state(VeltraQuorn::JewelGame& owner) : owner_(owner) {}
  virtual ~state() = default;
  state(const state&) = delete;
  state& operator=(const state&) = delete;

  // Pointer input, only while the game is neither paused nor suspended.
  virtual void OnPointerDown(const VeltraQuorn::Pointer& /*pointer*/) {}
  virtual void OnPointerUp(const VeltraQuorn::Pointer& /*pointer*/) {}
  virtual void OnPointerMove(const VeltraQuorn::Pointer& /*pointer*/) {}
  // The game is left while this state is current.
  virtual void Abort() {}
  // A gravity key or swipe.
  virtual void SetGravity(VeltraQuorn::Gravity /*direction*/) {}
  // True only for the congratulations pause between levels.
  virtual bool ShowsCongratulations() { return false; }
  // Called by the switch into this state; the game's current state is still the old one.
  virtual void Enter() {}
  // Once per frame while current, before the board's and the record's frame work.
  virtual void Update() {}
  // Called by the switch away from this state.
  virtual void Exit() {}

  // Switches the owner to the named state; false (nothing changed) for a name not registered.
  // The running operation finishes on this object, which stays alive in the registry. The mode
  // states pass only the registered names of state_names, so their calls need not check.
  bool ChangeState(const std::string& name);

  VeltraQuorn::JewelGame& Owner() const { return owner_; }
  // The owner's context.
  VeltraQuorn::GameContext& Context() const;

 private:
  VeltraQuorn::JewelGame& owner_;
};

}  // namespace fsm
