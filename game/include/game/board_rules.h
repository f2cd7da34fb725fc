#pragma once
// The board's rules as a value, and the cells the running game plays on: per cell the jewel's
// kind, id, motion and flags (or none) and whether a special holds the cell's second layer, with
// the pattern searches (lines, clusters, groups, squares, diagonals, move hints), the scans the
// mode states ask, and the moves of play (swap, move, removal, falls and the modes' steps,
// refill). It holds no scene, clip, sound or game context, so it is copied freely: a test builds
// one from a picture, a search tries a move on a copy. The jewel board keeps one and plays
// through it; a jewel's motion only says what it does, the board starts and times it.
//
// A cell is (row, column), both 0..7. Group, cell and move order is part of every result:
// scoring, labels, the lightmap flash and what the player sees follow it. Any thread, one value
// per thread.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/jewel_motion.h"

class GameRandom;

namespace VeltraQuorn {

inline constexpr int32_t kBoardSize = 8;
inline constexpr int32_t kCellCount = kBoardSize * kBoardSize;

// Gravity directions.
enum Gravity : int32_t {
  kGravityDown = 0,   // toward row 0
  kGravityUp = 1,     // toward row 7
  kGravityLeft = 2,   // toward column 7
  kGravityRight = 3,  // toward column 0
};

struct Cell {
  int32_t row = 0;
  int32_t column = 0;
  bool operator==(const Cell&) const = default;
};

// The cell one step from (row, column) toward a gravity direction; the same cell for a value
// that is no direction. It may lie off the board.
Cell StepToward(int32_t row, int32_t column, Gravity direction);

using CellGroup = std::vector<Cell>;
using CellGroups = std::vector<CellGroup>;

// A jewel's move from one cell to another, in the order the moves were made.
struct CellMove {
  Cell from;
  Cell to;
  bool operator==(const CellMove&) const = default;
};
using CellMoves = std::vector<CellMove>;

// Merges the groups that share an entry into the earliest of them, in place. The shared entry met
// first is the earliest in list order, so the result depends on the order alone.
template <typename Entry>
void MergeSharedGroups(std::vector<std::vector<Entry>>& groups) {
  auto contains = [](const std::vector<Entry>& group, const Entry& entry) {
    return std::find(group.begin(), group.end(), entry) != group.end();
  };
  for (;;) {
    size_t first = groups.size();
    std::vector<size_t> others;
    for (size_t g = 0; g < groups.size() && others.empty(); ++g) {
      for (const Entry& entry : groups[g]) {
        for (size_t h = g + 1; h < groups.size(); ++h) {
          if (contains(groups[h], entry)) others.push_back(h);
        }
        if (!others.empty()) {
          first = g;
          break;
        }
      }
    }
    if (others.empty()) return;
    std::vector<Entry>& target = groups[first];
    for (size_t h : others) {
      for (const Entry& entry : groups[h]) {
        if (!contains(target, entry)) target.push_back(entry);
      }
    }
    for (auto it = others.rbegin(); it != others.rend(); ++it)
      groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

// One draw from the kinds, leaving out the excluded ones; -1 and no draw when none is left.
// scratch holds the kinds left between calls, so a refill does not allocate per cell.
int32_t PickKind(GameRandom& random, const std::vector<int32_t>& kinds,
                 const std::vector<int32_t>& excluded, std::vector<int32_t>& scratch);

class BoardRules {
 public:
  static constexpr int32_t kNoKind = -1;

  // What the rules know of one cell's jewel. An empty cell has no jewel, kind kNoKind, id 0, no
  // motion and no flags.
  struct CellState {
    // A jewel stands here. Its kind is kNoKind once every kind in play has been cleared: a line
    // skips it as it skips an empty cell, but it still fills the cell.
    bool has_jewel = false;
    int32_t kind = kNoKind;
    uint32_t id = 0;
    // What the jewel does; a jewel resting or spinning ("rotate") is idle.
    MotionClock motion;
    bool selected = false;    // the player selected it (its selection shows)
    bool is_new = false;      // made by the last fill, until the fill's line check
    bool swapped = false;     // moved by a swap, until the mode clears it
    bool arrived = false;     // a walker reached its target, until the mode counts it
    bool has_target = false;  // the jewel walks toward the target cell
    Cell target;

    bool Idle() const { return has_jewel && motion.Current() == Motion::kRotate; }
    bool operator==(const CellState&) const = default;
  };

  // A board with every cell empty.
  BoardRules() = default;

  static bool IsValidCell(int32_t row, int32_t column) {
    return row >= 0 && row < kBoardSize && column >= 0 && column < kBoardSize;
  }
  // The cell's state; an empty one off the board.
  const CellState& At(int32_t row, int32_t column) const;
  const CellState& At(Cell cell) const { return At(cell.row, cell.column); }
  // kNoKind when empty or off the board.
  int32_t KindAt(int32_t row, int32_t column) const { return At(row, column).kind; }
  bool HasJewel(int32_t row, int32_t column) const { return At(row, column).has_jewel; }
  // Writes a cell on the board; nothing off it.
  void Set(int32_t row, int32_t column, const CellState& state);
  // The cell's state to change in place, or null off the board or without a jewel.
  CellState* Jewel(Cell cell);
  // The largest id handed out; a new jewel takes the next.
  uint32_t LastId() const { return last_id_; }

  // --- the second layer: where specials stand ---
  bool HasSpecial(int32_t row, int32_t column) const;
  // Nothing off the board.
  void MarkSpecial(int32_t row, int32_t column, bool present);
  // On the board and empty in both layers.
  bool IsFree(int32_t row, int32_t column) const {
    return IsValidCell(row, column) && !HasJewel(row, column) && !HasSpecial(row, column);
  }
  // Idle, and on row 0 or above a cell occupied in either layer.
  bool IsSettled(int32_t row, int32_t column) const;

  // --- scans and counts (the first layer unless said) ---
  int32_t CountJewels() const;
  int32_t CountKind(int32_t kind) const;
  // Kind to count.
  std::map<int32_t, int32_t> CountKinds() const;
  // Cells free in both layers.
  int32_t CountFreeCells() const;
  bool HasEmptyCell() const;
  bool IsFull() const { return !HasEmptyCell(); }
  // Every cell occupied in one layer or the other.
  bool IsFullBothLayers() const;
  // No column has a jewel above an empty cell.
  bool AreColumnsCompact() const;
  // Ascending columns whose eight cells hold no jewel.
  std::vector<int32_t> EmptyColumns() const;
  // Cells free in both layers, row-major.
  std::vector<Cell> FreeCells() const;
  // The cell of the jewel with the id; none for 0 or an id no cell holds.
  std::optional<Cell> FindJewel(uint32_t id) const;
  // The neighbour toward the direction is on the board and holds no jewel.
  bool CanMoveToward(Cell cell, Gravity direction) const;
  // Some jewel can move one cell toward the direction.
  bool CanStillFall(Gravity direction) const;
  // Some jewel's motion is the motion and still runs.
  bool AnyRunning(Motion motion) const;
  // Some jewel's motion is the motion, running or not.
  bool Any(Motion motion) const;
  bool AnyFalling() const;
  bool AnySwapMoving() const;
  // True on an empty board.
  bool AllIdle() const;
  bool AllSpinning() const;
  bool AllDisappearing() const;
  bool AllSettled() const;
  // Row-major: the cells whose motion is the motion (finished only when asked); the cells whose
  // fall has finished; the resting or shaking walkers with a target.
  std::vector<Cell> CellsIn(Motion motion, bool finished_only) const;
  std::vector<Cell> FinishedFalls() const;
  std::vector<Cell> Walkers() const;

  // --- searches ---
  // Every run of at least min_length (1 or more) equal kinds: rows first (by row, left to
  // right), then columns (by column, from row 0 up). idle_only counts only idle jewels,
  // settled_only only settled ones.
  CellGroups FindLines(int32_t min_length, bool idle_only, bool settled_only) const;
  // Lines of three or more, merged.
  CellGroups FindMatches(bool settled_only) const;
  // The runs of two or more equal idle jewels, merged.
  CellGroups FindClusters() const;
  // Grows every group into the 4-connected set of its first cell's kind, breadth first.
  void GrowGroups(CellGroups& groups) const;
  // Every 2 x 2 square of equal idle jewels without a target, by its lowest, leftmost cell.
  CellGroups FindSquares() const;
  // Every diagonal of four equal idle jewels, up-right before up-left from each cell.
  CellGroups FindDiagonals() const;
  // The cells whose jewel one swap would bring into a line of three, duplicates kept, into out
  // (cleared first). Meant for full boards; an empty cell matches nothing.
  void FindHints(std::vector<Cell>& out) const;
  int32_t CountHints() const;

  // --- play: each move carries the jewels' whole state along ---
  // A new resting jewel of the kind with the next id in the cell, marked new, in place of what
  // was there; its id. 0 off the board.
  uint32_t Place(Cell cell, int32_t kind);
  // Empties the cell.
  void Clear(Cell cell);
  // Exchanges two side-by-side cells holding jewels; false and nothing changes otherwise.
  [[nodiscard]] bool Swap(Cell a, Cell b);
  // The jewel goes to an empty cell on the board; false and nothing changes otherwise.
  [[nodiscard]] bool Move(Cell from, Cell to);
  // Empties every cell of the groups; the number of jewels taken.
  int32_t Remove(const CellGroups& groups);
  // Every jewel (with idle_only, every idle jewel) moves toward the gravity side as far as the
  // jewels before it allow, line by line from the gravity side; the other jewels stay where they
  // are. False when none moved; the moves into moves when asked.
  [[nodiscard]] bool Fall(Gravity direction, bool idle_only = false, CellMoves* moves = nullptr);
  // Every cell free in both layers, row-major, gets a jewel of a kind drawn by PickKind and the
  // next id, marked new; the number placed, their cells into placed when asked. It stops at the
  // first cell no kind is left for.
  int32_t Refill(GameRandom& random, const std::vector<int32_t>& kinds,
                 const std::vector<int32_t>& excluded, std::vector<Cell>* placed = nullptr);

  // --- the modes' steps: the moves, in order, that make each (Move plays them one by one) ---
  // Mode 1: idle jewels fall as far as they can toward row 0; other jewels stay and hold up what
  // falls onto them.
  CellMoves Drops() const;
  // Mode 2: idle jewels move down onto the lowest empty rows of their columns, bottom up.
  CellMoves CompactColumns() const;
  // Mode 2: one slide toward the middle: jewels of columns 5 to 7 into an empty cell on their
  // left, then of columns 2 to 0 into an empty cell on their right. The sides that move in
  // left_moved (columns 0 to 2) and right_moved.
  CellMoves CloseTowardMiddle(bool& left_moved, bool& right_moved) const;
  // Mode 3: idle jewels above a cell free in both layers move one row toward row 0, rows bottom
  // up.
  CellMoves StepDown() const;
  // Mode 6: idle jewels, nearest the gravity side first, move one cell toward it where that cell
  // holds no jewel.
  CellMoves StepGravity(Gravity direction) const;

  // --- motions ---
  // Every jewel's motion takes the seconds; true when a fall passed its landing.
  bool AdvanceMotions(float seconds, const MotionTimings& timings);

  bool operator==(const BoardRules&) const = default;

 private:
  CellState& Mutable(int32_t row, int32_t column) {
    return cells_[static_cast<size_t>(row * kBoardSize + column)];
  }
  void ScanLine(const std::array<int32_t, kBoardSize>& values, int32_t min_length, bool is_row,
                int32_t index, CellGroups& out) const;

  std::array<CellState, kCellCount> cells_{};
  std::array<bool, kCellCount> specials_{};
  uint32_t last_id_ = 0;
};

// The searches read cells in their inner loops: these stay inline.
inline const BoardRules::CellState& BoardRules::At(int32_t row, int32_t column) const {
  static constexpr CellState kOffBoard{};
  return IsValidCell(row, column) ? cells_[static_cast<size_t>(row * kBoardSize + column)]
                                  : kOffBoard;
}

inline void BoardRules::Set(int32_t row, int32_t column, const CellState& state) {
  if (IsValidCell(row, column)) Mutable(row, column) = state;
}

inline bool BoardRules::HasSpecial(int32_t row, int32_t column) const {
  return IsValidCell(row, column) && specials_[static_cast<size_t>(row * kBoardSize + column)];
}

inline bool BoardRules::IsSettled(int32_t row, int32_t column) const {
  return At(row, column).Idle() &&
         (row == 0 || HasJewel(row - 1, column) || HasSpecial(row - 1, column));
}

}  // namespace VeltraQuorn
