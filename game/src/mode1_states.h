#pragma once
// Mode 1's play: swaps by clicks or drags, lines scored with the combo multiplier, falls and
// refills, and the end once the full, resting board offers no move.

#include <cstdint>
#include <vector>

#include "game/fsm_state.h"
#include "game/mode_rules.h"

namespace VeltraQuorn {

class JewelBoard;

// Mode 1's rules: a settled jewel is selected and swapped with a settled neighbour of another
// kind; now and then a jewel a swap would line up sparkles.
const ModeRules& ZizidiVaziRules();

// "m1_wait": the play step each frame and the player's pointer.
class M1_WaitForInputState : public fsm::state {
 public:
  using fsm::state::state;
  void Update() override;
  void OnPointerDown(const Pointer& pointer) override;
  void OnPointerMove(const Pointer& pointer) override;
  void OnPointerUp(const Pointer& pointer) override;

 private:
  // True when the step ended in game over.
  [[nodiscard]] bool GameOverTest(JewelBoard& board);
  void Refill(JewelBoard& board);
  void StartComboClock(JewelBoard& board);
  void JudgeSwaps(JewelBoard& board);
  void Click(Cell jewel);
  void DragOnto(Cell jewel);
  void Swap(Cell selected, Cell jewel);
  // The selection moves to the jewel, with its sound.
  void SelectJewel(Cell jewel);

  // Swaps made and not yet judged, oldest first, by the ids of the two jewels.
  struct PendingSwap {
    uint32_t a = 0;
    uint32_t b = 0;
  };
  std::vector<PendingSwap> pending_swaps_;
  // Between a press and its release: a move drags the pressed jewel.
  bool press_armed_ = false;
};

// "m1_gameover": hides the combo display and ends the game with its ending.
class M1_GameOverState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
};

}  // namespace VeltraQuorn
