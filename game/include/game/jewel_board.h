#pragma once
// The playing field of a running game: the cells (the rules' value of board_rules.h, which holds
// every jewel's kind, id, motion and flags), the second layer of specials, the match list, the
// selection, the kinds in play and those excluded from refills, the level, the gravity and the
// path grid of the walking modes. Every change to a jewel goes through the board, which makes it
// in the cells and tells the game's listeners (board_events.h), so a view shows exactly what the
// rules did; what the player may select and swap, and how the specials last, are the mode's rules
// (mode_rules.h). The fills, removals and finishing steps built from these (board_actions.h) and
// each mode's own falls, slides and walks (mode_states.h) are functions over the board. The board
// knows nothing of the running game that owns it.
//
// A cell is (row, column), both 0..7. Gravity: 0 toward row 0, 1 toward row 7, 2 toward
// column 7, 3 toward column 0. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/math3d.h"
#include "game/board_events.h"
#include "game/board_rules.h"
#include "game/mode_rules.h"
#include "game/special.h"

struct ModeDefinition;

namespace VeltraQuorn {

class AStarGrid;
struct GameContext;

// The match list: groups of cells in the order the search met them. Scoring, labels and the
// lightmap flash follow that order.
using MatchList = CellGroups;

// Mode 1's hint sparkle: while the full board rests and no combo runs, now and then one jewel that
// a swap would bring into a line shows the hint; a move takes it away.
class HintSparkle {
 public:
  // The first wait, and the wait without game definitions, in seconds.
  static constexpr float kDefaultInterval = 1.0f;

  // Once per frame of mode 1's play; a running combo takes the hint away.
  void Update(JewelBoard& board, float step, bool combo_running);
  // Seconds to the next hint.
  float Timer() const { return timer_; }
  void SetTimer(float seconds) { timer_ = seconds; }
  // The jewel showing the hint; 0 none.
  uint32_t Shown() const { return shown_; }

 private:
  void Clear(JewelBoard& board);

  float timer_ = kDefaultInterval;
  uint32_t shown_ = 0;
};

// The specials of the second layer, shared with mode 3's falling bombs. Each cell it fills or
// empties is marked in the cells' value, where the searches see it.
class SpecialLayer {
 public:
  SpecialLayer(BoardRules& cells, const BoardEvents& events, const GameDefinitions* definitions,
               SpecialUpkeep upkeep)
      : cells_(cells), events_(events), definitions_(definitions), upkeep_(upkeep) {}
  ~SpecialLayer();
  SpecialLayer(const SpecialLayer&) = delete;
  SpecialLayer& operator=(const SpecialLayer&) = delete;

  // The special of a cell; null when empty or off the board.
  Special* At(int32_t row, int32_t column) const;
  // A new special of the kind with the next id, not yet in a cell.
  std::shared_ptr<Special> Make(int32_t kind);
  // A special into a cell (replacing what was there); nothing off the board.
  void Set(int32_t row, int32_t column, std::shared_ptr<Special> special);
  void Clear(int32_t row, int32_t column);
  // The special moves from one cell to the other when the first holds it.
  void Move(const Special& special, Cell from, Cell to);
  // Every special, unless falling bombs own them.
  void DeleteAll();
  // Once per frame: the specials last as the mode's upkeep says.
  void Update(float step);

 private:
  BoardRules& cells_;
  const BoardEvents& events_;
  const GameDefinitions* definitions_;
  SpecialUpkeep upkeep_;
  std::array<std::shared_ptr<Special>, kCellCount> specials_;
  uint32_t last_id_ = 0;
};

class JewelBoard {
 public:
  // A board for a game of the mode on the context, telling the events (all three outlive it):
  // every cell and list empty, level and gravity 0, and the path grid when the mode record asks
  // for one.
  JewelBoard(GameContext& context, const BoardEvents& events, const ModeRules& mode);
  ~JewelBoard();
  JewelBoard(const JewelBoard&) = delete;
  JewelBoard& operator=(const JewelBoard&) = delete;

  GameContext& Context() const { return context_; }
  const BoardEvents& Events() const { return events_; }
  const ModeRules& Mode() const { return mode_; }
  // The mode's record; null without definitions or for a mode the definitions do not have.
  const ModeDefinition* ModeRecord() const;
  // The walking modes' path grid over the cells, or null when the mode record asks for none.
  AStarGrid* Grid() const { return grid_.get(); }
  // The cells as they stand.
  const BoardRules& Rules() const { return rules_; }
  static bool IsValidCell(int32_t row, int32_t column) {
    return BoardRules::IsValidCell(row, column);
  }

  // The game is left: jewels and specials deleted.
  void Teardown();
  // Every jewel leaves the cells at once; the match list is emptied.
  void DeleteJewels();
  // The jewels of the cells leave them at once.
  void DeleteJewels(const std::vector<Cell>& cells);

  // --- cells ---
  // The jewel of a cell; null when empty or off the board.
  const BoardRules::CellState* JewelAt(int32_t row, int32_t column) const;
  // The cell of the jewel with the id; none once it has left the cells.
  std::optional<Cell> FindJewel(uint32_t id) const { return rules_.FindJewel(id); }
  // Empty in both layers (false off the board).
  bool IsCellFree(int32_t row, int32_t column) const { return rules_.IsFree(row, column); }
  // A new jewel of the kind at the cell (the old one deleted), marked new, growing in with
  // "appear" or resting with its glint. Its id; 0 off the board.
  uint32_t PlaceNewJewel(int32_t column, int32_t row, int32_t kind, bool play_appear);
  // Every cell free in both layers, row-major, gets a new jewel of a random kind growing in; it
  // stops at the first cell no kind is left for.
  void FillEmpty();
  SpecialLayer& Specials() { return specials_; }
  const SpecialLayer& Specials() const { return specials_; }
  Special* SpecialAt(int32_t row, int32_t column) const { return specials_.At(row, column); }
  // The flags and target of a cell's jewel, to change in place; null without a jewel. Its motion
  // and cell change only through the operations below.
  BoardRules::CellState* Edit(Cell cell) { return rules_.Jewel(cell); }

  // --- a jewel's motion, selection and effects ---
  // The motion starts at its first frame, looping or once; deselects first when asked.
  void Play(Cell cell, Motion motion, bool loop, bool deselect_first);
  // "rotate" standing still.
  void Rest(Cell cell);
  // The jewel takes the other cell with a move clip (a direction clip, "go" when asked, else a
  // fall toward row 0), its selection turned off when asked; a step no clip stands for puts it
  // there at rest at once. Nothing unless the jewel can go there.
  void MoveJewel(Cell from, Cell to, bool direction_clip, bool deselect, bool go_clip);
  // A move or fall's end: the jewel stands where its motion took it, at rest.
  void FinishMove(Cell cell);
  // The jewel the player has selected, if any. The board alone keeps the selection: one jewel at
  // most, which shows it; a jewel may also show it unselected, on its way in a swap.
  std::optional<Cell> Selected() const { return rules_.FindJewel(selected_id_); }
  // The selection moves to the cell's jewel: the jewel selected before stops showing it, the
  // cell's starts. Nothing without a jewel there or when it is the one selected.
  void Select(Cell cell);
  // The selected jewel stops showing the selection and none is selected.
  void Deselect();
  // None is selected; the jewel that was keeps showing the selection until its move is finished
  // (FinishMoves).
  void ReleaseSelection() { selected_id_ = 0; }
  // The player's swap of the jewel with the selected one: the jewel shows the selection too, none
  // stays selected, and SwapJewels(jewel, selected); false when it cannot swap.
  [[nodiscard]] bool SwapWithSelected(Cell jewel);
  // The selected jewel, when it stands in the cell: Deselect.
  void DeselectIfSelected(Cell cell);
  // Flips whether the jewel shows the selection: spinning with the selection effect (an appearing
  // jewel grows on), or back to rest without it; a shaking walker gives up its target. Which
  // jewel is selected does not change.
  void ToggleSelection(Cell cell);
  void ShowEffect(Cell cell, JewelEffect effect, bool shown);
  // The resting glint shows or hides (it hides while a jewel travels).
  void SetGlintVisible(Cell cell, bool visible);
  // Every jewel of the groups leaves its cell (once, deselected) and plays its removal, with its
  // burst when asked; the match list is emptied.
  void RemoveJewels(const CellGroups& groups, bool with_burst);
  // The ending: the jewel vanishes where it stands.
  void Vanish(Cell cell);
  // Once per frame, last, while the game is neither paused nor suspended: the motions take the
  // frame's time; a fall that lands is heard (mode sound 104, unless it still plays).
  void AdvanceMotions(float seconds);

  // --- the running mode's rules ---
  // A jewel stands in the cell and the mode lets the player select it.
  bool CanSelect(Cell cell) const;
  // Jewels stand in both cells and the mode lets the player swap them.
  bool CanSwap(Cell a, Cell b) const;
  // When CanSwap(b, a): both move one cell with "move" clips, the cells are exchanged and both
  // swapped flags are set. False and nothing moves otherwise.
  [[nodiscard]] bool SwapJewels(Cell a, Cell b);

  // --- the kinds ---
  // The kinds the game plays with now; the running game sets them for each level.
  const std::vector<int32_t>& KindsInPlay() const { return kinds_in_play_; }
  void SetKindsInPlay(std::vector<int32_t> kinds) { kinds_in_play_ = std::move(kinds); }
  // One draw from the kinds in play, avoiding the excluded kinds; -1 and no draw when none is
  // left.
  int32_t RandomKind();

  MatchList& Matches() { return matches_; }
  const MatchList& Matches() const { return matches_; }
  HintSparkle& Hints() { return hints_; }

  // Once per frame while the game is neither paused nor suspended: the specials' upkeep.
  void Update();

  int32_t level = 0;
  Gravity gravity = kGravityDown;
  // Kinds no refill brings back.
  std::vector<int32_t> excluded_kinds;

 private:
  GameContext& context_;
  const BoardEvents& events_;
  const ModeRules& mode_;
  BoardRules rules_;
  SpecialLayer specials_;
  MatchList matches_;
  HintSparkle hints_;
  uint32_t selected_id_ = 0;
  std::vector<int32_t> kinds_in_play_;
  std::vector<int32_t> pick_scratch_;
  std::unique_ptr<AStarGrid> grid_;
};

// --- the match list ---
// The index of the first group holding the cell, or -1.
int32_t GroupOf(const MatchList& matches, Cell cell);
bool GroupContains(const CellGroup& group, Cell cell);
// 2 when the group holds two or more cells not all in one row nor all in one column; else 1.
int32_t GroupLineCount(const CellGroup& group);
// (mean row, 0, mean column) of the group's cells; (0, 0, 0) for an empty group.
Math::Vec3 GroupCentre(const CellGroup& group);
// Where something placed over the group's centre stands on the board: (mean column, 0, mean row),
// since the board's x is the column and z the row.
Math::Vec3 GroupLabelPosition(const CellGroup& group);
// The kind of the largest group (the first of equal ones) by its place among the kinds in play;
// -1 for none or a kind not in play.
int32_t BiggestMatchPlace(const JewelBoard& board, const MatchList& matches,
                          const std::vector<int32_t>& kinds_in_play);

}  // namespace VeltraQuorn
