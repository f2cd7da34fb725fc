#pragma once
// Mode 4's play, and the walking play that mode 5 shares with it: the player selects a jewel and
// clicks a free cell, and the jewel walks there along a shortest path of free cells; clicking a
// special sets it off. In mode 4 jewels and specials keep arriving on a clock that speeds up, a
// pattern on the mini board waits to be built, and the game ends when an arrival finds no room.

#include <cstdint>
#include <memory>

#include "game/fsm_state.h"
#include "game/mode_rules.h"

namespace VeltraQuorn {

class JewelBoard;
class JewelGame;
struct GameContext;
class MiniBoard;
class Special;

// The rules both walking modes share: a jewel resting, spinning, shaking or growing in is
// selected; none is swapped; a blast clears within the special's shrinking range, and the
// row-and-column and diagonals specials clear their shapes; the path grid's effect shows on every
// device.
class WalkingRules : public ModeRules {
 public:
  using ModeRules::ModeRules;
  bool CanSelect(const BoardRules& cells, Cell cell) const override;
  bool BlastReach(const JewelBoard& board, std::vector<Cell>& out, int32_t row,
                  int32_t column) const override;
  bool ClearsShapes() const override { return true; }
  bool ShowsGridEffectEverywhere() const override { return true; }
};

// Mode 4's rules: the walking modes' selection; the specials' lifetimes run down.
const ModeRules& ZuzideRules();

// The warning of the real-time modes while ten or fewer cells are free: the alarm sound and a
// voice, each repeated at its own interval; once the board frees up, both sound at once the
// next time it fills.
class BoardAlarm {
 public:
  void Reset();
  // The warnings go through the context's sound-event player.
  void Step(const GameContext& context, const JewelBoard& board, float step, float sound_interval,
            float voice_interval, int32_t voice);

 private:
  float sound_timer_ = 0.0f;
  float voice_timer_ = 0.0f;
};

// The wait state of both walking modes: picking, selection, sending the selected jewel to a free
// cell, and the parts of setting a special off that both modes share.
class WalkingWaitState : public fsm::state {
 public:
  using fsm::state::state;
  // The whole click acts on the release.
  void OnPointerUp(const Pointer& pointer) override;

 protected:
  // The mode's reaction to a click on the special at (row, column).
  virtual void SetOffSpecial(JewelBoard& board, Special& special, int32_t row, int32_t column) = 0;
  // The selected (and now deselected) jewel is sent to the free cell.
  virtual void SendTo(JewelBoard& board, Cell jewel, int32_t row, int32_t column);

  // The special's own sound, by name.
  void PlaySpecialSound(const Special& special);
  // Where the special acts, its kind's effects are shown.
  static void ShowSpecialEffects(JewelBoard& board, const Special& special, int32_t row,
                                 int32_t column);
  // The multiplier special: the next score is multiplied, and the factor is shown at the cell.
  void ArmMultiplier(JewelBoard& board, Special& special, int32_t row, int32_t column);
  // How fresh the special is: its remaining lifetime over its full one, 0 for a special without
  // a lifetime. A fresh special gives more.
  static float Freshness(const Special& special);
  // The frame step, counted into the total.
  void CountTime();

  float total_ = 0.0f;
  float step_ = 0.0f;
  BoardAlarm alarm_;
};

// The special that rolls over the board once set off, bouncing off the edges and taking the
// resting jewels it meets, until its lifetime runs out.
class RollingSpecial {
 public:
  // Starts at the cell of the game's board (the game outlives it), in a direction drawn from the
  // game generator (four draws), shown there.
  RollingSpecial(JewelGame& game, float row, float column, float speed, float lifetime);
  // It no longer shows.
  ~RollingSpecial();
  RollingSpecial(const RollingSpecial&) = delete;
  RollingSpecial& operator=(const RollingSpecial&) = delete;

  // One frame: false once its lifetime has run out (with mode sound 107), else it rolls on and
  // hits the cell it is over.
  bool Move(float step);

  float Row() const { return row_; }
  float Column() const { return column_; }

 private:
  void Show() const;

  JewelGame& game_;
  float row_;
  float column_;
  float lifetime_;
  float speed_;
  float direction_x_ = 0.0f;  // moves the row
  float direction_y_ = 0.0f;  // moves the column
};

class M4_WaitForInputState : public WalkingWaitState {
 public:
  explicit M4_WaitForInputState(JewelGame& owner);
  ~M4_WaitForInputState() override;
  void Abort() override;
  void Enter() override;
  void Update() override;
  void Exit() override;

 protected:
  void SetOffSpecial(JewelBoard& board, Special& special, int32_t row, int32_t column) override;

 private:
  // The timed arrivals; false when one found no free cell or the mode lacks its mini board or
  // definitions.
  [[nodiscard]] bool ArrivalStep(JewelBoard& board);
  // A jewel of a kind the shown pattern still lacks, every few arrivals, else a random one.
  [[nodiscard]] bool ArriveForPattern(JewelBoard& board, const MiniBoard& mini);
  void RearmMissingCountdown();
  void RollingStep(JewelBoard& board);
  void Leave();

  int32_t missing_countdown_ = 0;
  bool started_ = false;
  float interval_ = 0.0f;
  float countdown_ = 0.0f;
  int32_t arrival_count_ = 0;
  int32_t special_countdown_ = 0;
  float slowdown_ = 0.0f;
  std::unique_ptr<RollingSpecial> rolling_;
};

// The game over of the walking modes: the ending runs and the state stays.
class WalkingGameOverState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
};

class M4_GameOverState : public WalkingGameOverState {
 public:
  using WalkingGameOverState::WalkingGameOverState;
};

}  // namespace VeltraQuorn
