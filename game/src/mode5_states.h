#pragma once
// Mode 5's play: jewels walk as in mode 4, but nothing arrives on a clock. Each ended move lets
// the front group of the incoming preview land on random free cells and a new group join the
// preview; now and then a group brings a special, and the groups grow from two jewels to four.
// Lines of four are matched every frame; the game ends when the board is full or a group cannot
// land.

#include <cstdint>

#include "mode4_states.h"

namespace VeltraQuorn {

class IncomingBoard;

// Mode 5's rules: the walking modes' selection; a special keeps its lifetime until it is set off
// or the next move takes it.
const ModeRules& PathfinderRules();

class M5_WaitForInputState : public WalkingWaitState {
 public:
  // Largest preview group.
  static constexpr int32_t kMaxGroupSize = 4;

  explicit M5_WaitForInputState(JewelGame& owner);
  void Abort() override;
  void Enter() override;
  void Update() override;
  void Exit() override;

  int32_t GroupSize() const { return group_size_; }

 protected:
  void SetOffSpecial(JewelBoard& board, Special& special, int32_t row, int32_t column) override;
  // A special lasts only until the next move.
  void SendTo(JewelBoard& board, Cell jewel, int32_t row, int32_t column) override;

 private:
  // The start delay, then the first jewels and a full preview; a cleared board lands the next
  // group at once. False without the preview or the definitions, or when the first jewels find
  // no room.
  [[nodiscard]] bool StartStep(JewelBoard& board);
  // After walks have ended: the next group lands. False when it found no room.
  [[nodiscard]] bool LandingStep(JewelBoard& board);
  // The front group lands and a new one joins the preview; false when a landing found no room.
  [[nodiscard]] bool Regenerate(JewelBoard& board, IncomingBoard& incoming);
  // The stages of the group size; reset values for the next stage.
  void UpdateCycle(int32_t reset_countdown, int32_t reset_extra);

  bool started_ = false;
  int32_t generation_count_ = 0;
  int32_t special_countdown_ = 0;
  int32_t initial_countdown_ = 0;
  int32_t countdown_ = 0;
  int32_t initial_extra_countdown_ = 0;
  int32_t extra_countdown_ = 0;
  int32_t group_size_ = 2;
};

class M5_GameOverState : public WalkingGameOverState {
 public:
  using WalkingGameOverState::WalkingGameOverState;
};

}  // namespace VeltraQuorn
