#pragma once
// Mode 6's play: cluster clearing as in mode 2 without refills, on a board whose jewels fall
// toward one of four sides; a swipe or a gravity key turns that side.

#include <cstdint>
#include <utility>

#include "mode2_states.h"

namespace VeltraQuorn {

// Mode 6's rules: as mode 2's, clusters are chosen and no jewel is selected or swapped.
const ModeRules& GravitySwitchRules();

class M6_CheckJewelsState : public ClusterCheckState {
 public:
  explicit M6_CheckJewelsState(JewelGame& owner);

 protected:
  void LastLevelCleared() override;
};

class M6_WaitForInputState : public ClusterWaitState {
 public:
  explicit M6_WaitForInputState(JewelGame& owner);
  void OnPointerDown(const Pointer& pointer) override;
  void OnPointerMove(const Pointer& pointer) override;
  void OnPointerUp(const Pointer& pointer) override;
  void SetGravity(Gravity direction) override;
  // Whether the last removal this state left for was a cluster's click, not a gravity change.
  bool RemovalAfterClick() const { return removal_after_click_; }

 protected:
  std::pair<int32_t, int32_t> PreviewScore(const JewelBoard& board,
                                           const CellGroup& group) const override;
  void ScoreAndRemove(JewelGame& game, JewelBoard& board, bool whole_colour,
                      bool whole_board) override;

 private:
  float press_x_ = 0.0f;
  float press_y_ = 0.0f;
  // Between a press and its release, until a swipe turns gravity: the release clicks.
  bool press_armed_ = false;
  bool removal_after_click_ = false;
};

// The jewels travel one cell per step toward the gravity side until none can move; after a
// removal by click the first step waits a moment.
class M6_RemoveJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;

 private:
  float delay_ = 0.0f;
};

class M6_CongratulationsState : public ClusterCongratulationsState {
 public:
  explicit M6_CongratulationsState(JewelGame& owner);
};

class M6_BonusState : public ClusterBonusState {
 public:
  explicit M6_BonusState(JewelGame& owner);
};

class M6_GameOverState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
};

}  // namespace VeltraQuorn
