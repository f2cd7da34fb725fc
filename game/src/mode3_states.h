#pragma once
// Mode 3's play: jewels keep arriving in the top row on a timer that shortens, now and then a
// whole row or a falling bomb; everything falls a row at a time; the player swaps neighbours by
// click or drag, or drags a selected jewel along a straight line; lines of three score every
// frame; a click sets off a resting bomb. The game ends once the board is full and at rest.

#include <cstdint>

#include "game/falling_bomb.h"
#include "game/fsm_state.h"
#include "game/mode_rules.h"

struct GameDefines;

namespace VeltraQuorn {

class JewelBoard;

// Mode 3's rules: a settled jewel is selected and swapped with a settled neighbour; the falling
// bombs own the specials.
const ModeRules& RorodozAruzRules();

// "m3_wait": arrivals, falls, matches, bombs and the alarm each frame, and the player's pointer.
class M3_WaitForInputState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;
  void Exit() override;
  void Abort() override;
  void OnPointerDown(const Pointer& pointer) override;
  void OnPointerMove(const Pointer& pointer) override;
  void OnPointerUp(const Pointer& pointer) override;

 private:
  void Alarm(JewelBoard& board, const GameDefines& defines);
  void Spawn(JewelBoard& board, const GameDefines& defines);
  void MoveBombs();
  void DeleteBombs();
  // The bomb whose special stands in the cell, or null.
  FallingBomb* BombAt(const JewelBoard& board, int32_t row, int32_t column) const;
  void Click(Cell cell);
  void DragOnto(Cell target);
  // One swap of the selected jewel into the cell toward the pointer; false when it cannot.
  [[nodiscard]] bool StepInto(JewelBoard& board, Cell selected, int32_t row, int32_t column);
  // A player's swap that took place counts toward its achievement; swapped, passed on.
  [[nodiscard]] bool Counted(bool swapped);

  float total_ = 0.0f;
  float step_ = 0.0f;
  bool started_ = false;
  float interval_ = 0.0f;
  float countdown_ = 0.0f;
  int32_t spawn_count_ = 0;
  int32_t bomb_countdown_ = 0;
  float alarm_sound_timer_ = 0.0f;
  float alarm_voice_timer_ = 0.0f;
  FallingBombList bombs_;
  // Between a press and its release: a move drags the selected jewel.
  bool press_armed_ = false;
};

// "m3_gameover": ends the game with its ending.
class M3_GameOverState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
};

}  // namespace VeltraQuorn
