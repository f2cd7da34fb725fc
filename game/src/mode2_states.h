#pragma once
// Mode 2's play, and the cluster play that mode 6 shares with it: a click selects a cluster of
// two or more touching jewels of one kind and previews its score, a second click removes it; the
// level ends when no cluster is left, a cleared board leads through a pause to a bonus level with
// one more kind, and anything left over ends the game.

#include <cstdint>
#include <optional>
#include <utility>

#include "game/fsm_state.h"
#include "game/jewel_board.h"
#include "game/mode_rules.h"

class GameDefinitions;

namespace VeltraQuorn {

class GameRecord;

// The check of both cluster modes: a cluster left goes on to the wait state; jewels without a
// cluster end the game; a cleared board raises the level and pauses before the next one, or ends
// the game after the last.
class ClusterCheckState : public fsm::state {
 public:
  struct Names {
    const char* wait;
    const char* game_over;
    const char* congratulations;
  };
  ClusterCheckState(JewelGame& owner, const Names& names) : fsm::state(owner), names_(names) {}
  void Update() override;

 protected:
  // After the switch to game over once the last level was cleared.
  virtual void LastLevelCleared() {}

 private:
  Names names_;
};

// The selection of a cluster: select, preview, deselect after a while, remove on a second click.
class ClusterWaitState : public fsm::state {
 public:
  ClusterWaitState(JewelGame& owner, const char* remove_state)
      : fsm::state(owner), remove_state_(remove_state) {}
  void Enter() override;
  void Update() override;

 protected:
  // The click on the cell under the pointer, if any.
  void ClickAt(const Pointer& pointer);
  void ClickCell(Cell cell);
  void Select(Cell jewel);
  void Deselect(bool with_sound);
  // The preview's (points, factor) of a group.
  virtual std::pair<int32_t, int32_t> PreviewScore(const JewelBoard& board,
                                                   const CellGroup& group) const = 0;
  // The match list narrowed to the selected cluster, its sound and flash, then the mode's
  // scoring and removal; false when nothing is selected.
  [[nodiscard]] bool RemoveSelected();
  // Scores the match list (the selected cluster) and takes it off the board.
  virtual void ScoreAndRemove(JewelGame& game, JewelBoard& board, bool whole_colour,
                              bool whole_board) = 0;

  float timer_ = 0.0f;
  // The jewel of the selected cluster that the player clicked.
  std::optional<Cell> selected_;

 private:
  const char* remove_state_;
};

// The pause after a cleared board, then the bonus level.
class ClusterCongratulationsState : public fsm::state {
 public:
  ClusterCongratulationsState(JewelGame& owner, const char* bonus, bool screenshot)
      : fsm::state(owner), bonus_(bonus), screenshot_(screenshot) {}
  bool ShowsCongratulations() override { return true; }
  void Enter() override;
  void Update() override;

 private:
  const char* bonus_;
  bool screenshot_;
  float timer_ = 0.0f;
};

// A new level with one more kind, filled from the level's amounts and grown in.
class ClusterBonusState : public fsm::state {
 public:
  ClusterBonusState(JewelGame& owner, const char* check, bool clear_excluded)
      : fsm::state(owner), check_(check), clear_excluded_(clear_excluded) {}
  void Enter() override;
  void Update() override;

 private:
  const char* check_;
  bool clear_excluded_;
};

// --- mode 2 --------------------------------------------------------------------------------------

// Mode 2's rules: clusters, not jewels, are chosen, so no jewel is selected or swapped.
const ModeRules& ClearingClustersRules();

class M2_CheckJewelsState : public ClusterCheckState {
 public:
  explicit M2_CheckJewelsState(JewelGame& owner);
};

class M2_WaitForInputState : public ClusterWaitState {
 public:
  explicit M2_WaitForInputState(JewelGame& owner);
  // The whole click acts on the release.
  void OnPointerUp(const Pointer& pointer) override;

 protected:
  std::pair<int32_t, int32_t> PreviewScore(const JewelBoard& board,
                                           const CellGroup& group) const override;
  void ScoreAndRemove(JewelGame& game, JewelBoard& board, bool whole_colour,
                      bool whole_board) override;
};

// The removed cluster's gaps close downward after a short delay.
class M2_RemoveJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;

 private:
  float delay_ = 0.0f;
  bool armed_ = false;
};

// Emptied columns close toward the middle, one slide at a time.
class M2_MoveJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;

 private:
  bool moved_ = false;
};

// Columns left empty get new jewels, which then close in again.
class M2_RegenerateJewelsState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
  void Update() override;

 private:
  bool move_after_ = false;
  bool board_empty_ = false;
};

class M2_CongratulationsState : public ClusterCongratulationsState {
 public:
  explicit M2_CongratulationsState(JewelGame& owner);
};

class M2_BonusState : public ClusterBonusState {
 public:
  explicit M2_BonusState(JewelGame& owner);
};

class M2_GameOverState : public fsm::state {
 public:
  using fsm::state::state;
  void Enter() override;
};

// --- shared by the cluster modes --------------------------------------------------------------

// The seconds a selection waits for its second click: M2_WaitInterval, or 4.0 without
// definitions.
float ClusterSelectionSeconds(const GameDefinitions* definitions);

}  // namespace VeltraQuorn
