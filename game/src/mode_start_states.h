#pragma once
// The states every mode begins with: the start state, which hands over to the generate state on
// its first update, and the generate state, which lays out the mode's first board and announces
// the game. The other states of each mode come with that mode's own work.

#include <cstdint>

#include "game/fsm_state.h"

namespace VeltraQuorn {

class JewelGame;

// Switches to its mode's generate state on the first update, so no jewel exists before the
// game's first frame.
class ModeStartState : public fsm::state {
 public:
  ModeStartState(JewelGame& owner, const char* generate) : fsm::state(owner), generate_(generate) {}
  void Update() override;

 private:
  const char* generate_;
};

class M1_StartState : public ModeStartState {
 public:
  explicit M1_StartState(JewelGame& owner);
};
class M2_StartState : public ModeStartState {
 public:
  explicit M2_StartState(JewelGame& owner);
};
class M3_StartState : public ModeStartState {
 public:
  explicit M3_StartState(JewelGame& owner);
};
class M4_StartState : public ModeStartState {
 public:
  explicit M4_StartState(JewelGame& owner);
};
class M5_StartState : public ModeStartState {
 public:
  explicit M5_StartState(JewelGame& owner);
};
class M6_StartState : public ModeStartState {
 public:
  explicit M6_StartState(JewelGame& owner);
};

// Mode 1: a full board without lines, grown in; then "m1_wait".
class M1_GenerateJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;
};

// Mode 2: a full board grown in; then "m2_check".
class M2_GenerateJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;
};

// Modes 3 to 5 start on an empty board: the announcement, then the wait state.
class M3_GenerateJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;
};
class M4_GenerateJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;
};
class M5_GenerateJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;
};

// Mode 6: the level's pool of jewels grown in, gravity back to 0; then "m6_check".
class M6_GenerateJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;
  void SetGravity(Gravity direction) override;
};

}  // namespace VeltraQuorn
