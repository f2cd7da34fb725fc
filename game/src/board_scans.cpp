// The board value's scans and counts, and the modes' own steps over its cells.

#include <algorithm>

#include "game/board_rules.h"

namespace VeltraQuorn {

namespace {

// Answers questions about the board's cells and works out the moves of single steps. AnyCell stops
// at the first cell that fits, while CellsWhere gathers the fitting cells from row 0 upward,
// column by column within a row. The questions that begin with All are negated AnyCell searches
// for a counterexample, so a board without jewels answers yes to them. The step methods play on a
// copy and return their moves; a caller has to apply them in list order, because a later move may
// enter a cell that an earlier one emptied.
template <class Predicate>
bool AnyCell(const BoardRules& board, Predicate predicate) {
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (predicate(row, column, board.At(row, column))) return true;
    }
  }
  return false;
}

// The row-major order is relied on: StepGravity keeps it among cells equally near the gravity
// side.
template <class Predicate>
std::vector<Cell> CellsWhere(const BoardRules& board, Predicate predicate) {
  std::vector<Cell> cells;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (predicate(row, column, board.At(row, column))) cells.push_back({row, column});
    }
  }
  return cells;
}

using State = BoardRules::CellState;

}  // namespace

// Marks live in their own array beside the jewels, so Place, Clear and Move leave them untouched.
// Cells off the board are ignored.
void BoardRules::MarkSpecial(int32_t row, int32_t column, bool present) {
  if (IsValidCell(row, column)) specials_[static_cast<size_t>(row * kBoardSize + column)] = present;
}

// --- counts -------------------------------------------------------------------------------------

int32_t BoardRules::CountJewels() const {
  return static_cast<int32_t>(std::count_if(cells_.begin(), cells_.end(),
                                            [](const CellState& cell) { return cell.has_jewel; }));
}

int32_t BoardRules::CountKind(int32_t kind) const {
  return static_cast<int32_t>(std::count_if(cells_.begin(), cells_.end(), [kind](const auto& c) {
    return c.has_jewel && c.kind == kind;
  }));
}

// Kinds with no jewel on the board have no entry, and the map iterates in rising kind order.
std::map<int32_t, int32_t> BoardRules::CountKinds() const {
  std::map<int32_t, int32_t> counts;
  for (const CellState& cell : cells_) {
    if (cell.has_jewel) ++counts[cell.kind];
  }
  return counts;
}

int32_t BoardRules::CountFreeCells() const {
  return static_cast<int32_t>(FreeCells().size());
}

// Asks only about jewels, not IsFree, so it need not agree with CountFreeCells or
// IsFullBothLayers.
bool BoardRules::HasEmptyCell() const {
  return std::any_of(cells_.begin(), cells_.end(),
                     [](const auto& cell) { return !cell.has_jewel; });
}

bool BoardRules::IsFullBothLayers() const {
  return !AnyCell(
      *this, [this](int32_t row, int32_t column, const State&) { return IsFree(row, column); });
}

// A jewel above a gap breaks compactness: with rows 0, 1 and 3 filled, row 2 sets gap and row 3
// returns false. An empty column passes.
bool BoardRules::AreColumnsCompact() const {
  for (int32_t column = 0; column < kBoardSize; ++column) {
    bool gap = false;
    for (int32_t row = 0; row < kBoardSize; ++row) {
      if (!HasJewel(row, column)) {
        gap = true;
      } else if (gap) {
        return false;
      }
    }
  }
  return true;
}

std::vector<int32_t> BoardRules::EmptyColumns() const {
  std::vector<int32_t> columns;
  for (int32_t column = 0; column < kBoardSize; ++column) {
    bool empty = true;
    for (int32_t row = 0; row < kBoardSize && empty; ++row) empty = !HasJewel(row, column);
    if (empty) columns.push_back(column);
  }
  return columns;
}

std::vector<Cell> BoardRules::FreeCells() const {
  return CellsWhere(
      *this, [this](int32_t row, int32_t column, const State&) { return IsFree(row, column); });
}

std::optional<Cell> BoardRules::FindJewel(uint32_t id) const {
  if (id == 0) return std::nullopt;
  const std::vector<Cell> found = CellsWhere(*this, [id](int32_t, int32_t, const State& state) {
    return state.has_jewel && state.id == id;
  });
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Does not check that the cell itself holds a jewel; CanStillFall adds that test. Off the board
// counts as blocked, so a jewel on the last line in the direction cannot move.
bool BoardRules::CanMoveToward(Cell cell, Gravity direction) const {
  if (direction < kGravityDown || direction > kGravityRight) return false;
  const Cell next = VeltraQuorn::StepToward(cell.row, cell.column, direction);
  return IsValidCell(next.row, next.column) && !HasJewel(next.row, next.column);
}

// Motion plays no part: a jewel beside an empty cell counts even while it is busy.
bool BoardRules::CanStillFall(Gravity direction) const {
  return AnyCell(*this, [&](int32_t row, int32_t column, const State& state) {
    return state.has_jewel && CanMoveToward({row, column}, direction);
  });
}

// --- motions ------------------------------------------------------------------------------------

bool BoardRules::AnyRunning(Motion motion) const {
  // Stricter than Any, which also counts a jewel whose current motion has stopped running.
  return AnyCell(*this, [motion](int32_t, int32_t, const State& state) {
    return state.has_jewel && state.motion.Current() == motion && state.motion.Running();
  });
}

bool BoardRules::Any(Motion motion) const {
  return AnyCell(*this, [motion](int32_t, int32_t, const State& state) {
    return state.has_jewel && state.motion.Current() == motion;
  });
}

bool BoardRules::AnyFalling() const {
  return AnyCell(*this, [](int32_t, int32_t, const State& state) {
    return state.has_jewel && IsFall(state.motion.Current());
  });
}

bool BoardRules::AnySwapMoving() const {
  return AnyCell(*this, [](int32_t, int32_t, const State& state) {
    return state.has_jewel && IsSwapMove(state.motion.Current());
  });
}

bool BoardRules::AllIdle() const {
  return !AnyCell(*this, [](int32_t, int32_t, const State& s) { return s.has_jewel && !s.Idle(); });
}

// Being idle is not enough: the motion must loop at a speed above zero, so one jewel held at speed
// 0 makes the answer false.
bool BoardRules::AllSpinning() const {
  return !AnyCell(*this, [](int32_t, int32_t, const State& s) {
    return s.has_jewel && !(s.Idle() && s.motion.Loops() && s.motion.Speed() > 0.0f);
  });
}

bool BoardRules::AllDisappearing() const {
  return !AnyCell(*this, [](int32_t, int32_t, const State& s) {
    return s.has_jewel && s.motion.Current() != Motion::kDisappear;
  });
}

bool BoardRules::AllSettled() const {
  return !AnyCell(*this, [this](int32_t row, int32_t column, const State& state) {
    return state.has_jewel && !IsSettled(row, column);
  });
}

// With finished_only false, running and finished motions are both listed.
std::vector<Cell> BoardRules::CellsIn(Motion motion, bool finished_only) const {
  return CellsWhere(*this, [&](int32_t, int32_t, const State& state) {
    return state.has_jewel && state.motion.Current() == motion &&
           (!finished_only || state.motion.Finished());
  });
}

std::vector<Cell> BoardRules::FinishedFalls() const {
  return CellsWhere(*this, [](int32_t, int32_t, const State& state) {
    return state.has_jewel && IsFall(state.motion.Current()) && state.motion.Finished();
  });
}

// has_target is read without has_jewel, which leans on emptied cells being reset to a default
// CellState. A shaking jewel still counts as ready to walk.
std::vector<Cell> BoardRules::Walkers() const {
  return CellsWhere(*this, [](int32_t, int32_t, const State& state) {
    return state.has_target && (state.Idle() || state.motion.Current() == Motion::kShake);
  });
}

// --- the modes' steps ---------------------------------------------------------------------------

// Each step is worked out on a copy, since every move it makes changes what the next one finds.

CellMoves BoardRules::Drops() const {
  // Fall runs with idle_only set, so a busy jewel stays and acts as a floor for those above it.
  BoardRules board = *this;
  CellMoves moves;
  static_cast<void>(board.Fall(kGravityDown, true, &moves));
  return moves;
}

CellMoves BoardRules::CompactColumns() const {
  BoardRules board = *this;
  CellMoves moves;
  for (int32_t column = 0; column < kBoardSize; ++column) {
    // lowest is the cell to fill next. In a full column it reaches kBoardSize and the loop below
    // does not start.
    int32_t lowest = 0;
    while (lowest < kBoardSize && board.HasJewel(lowest, column)) ++lowest;
    for (int32_t row = lowest + 1; row < kBoardSize; ++row) {
      // A busy jewel is passed over and is no floor, unlike in Drops: with row 1 empty, row 2 busy
      // and row 3 idle, the jewel from row 3 goes to row 1.
      if (!board.At(row, column).Idle()) continue;
      if (board.Move({row, column}, {lowest, column}))
        moves.push_back({{row, column}, {lowest, column}});
      ++lowest;
    }
  }
  return moves;
}

// Moves each side by one column toward columns 3 and 4, jewel by jewel, wherever the neighbouring
// cell holds no jewel. Both flags are set on every call, and motion is not considered.
CellMoves BoardRules::CloseTowardMiddle(bool& left_moved, bool& right_moved) const {
  BoardRules board = *this;
  CellMoves moves;
  auto slide = [&](int32_t column, int32_t step) {
    bool moved = false;
    for (int32_t row = 0; row < kBoardSize; ++row) {
      const Cell from{row, column};
      const Cell to{row, column + step};
      if (!board.Move(from, to)) continue;
      moves.push_back({from, to});
      moved = true;
    }
    return moved;
  };
  right_moved = false;
  // The inner column goes first, so 5 to 4 makes room for 6 to 5. slide stands left of the ||
  // because a true flag there would skip the remaining columns.
  for (int32_t column = 5; column <= 7; ++column) right_moved = slide(column, -1) || right_moved;
  left_moved = false;
  for (int32_t column = 2; column >= 0; --column) left_moved = slide(column, 1) || left_moved;
  return moves;
}

// Going up from row 1 lets a whole stack sink together: row 1 leaves for row 0 before row 2 is
// looked at. A moved jewel lands in a row already scanned, so it drops one cell at most per call.
CellMoves BoardRules::StepDown() const {
  BoardRules board = *this;
  CellMoves moves;
  for (int32_t row = 1; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (!board.At(row, column).Idle() || !board.IsFree(row - 1, column)) continue;
      static_cast<void>(board.Move({row, column}, {row - 1, column}));
      moves.push_back({{row, column}, {row - 1, column}});
    }
  }
  return moves;
}

CellMoves BoardRules::StepGravity(Gravity direction) const {
  BoardRules board = *this;
  // The list is fixed before anything moves, so each jewel gets at most one step.
  std::vector<Cell> cells =
      CellsWhere(board, [](int32_t, int32_t, const State& state) { return state.Idle(); });
  // Nearest the gravity side first, row-major among equals.
  auto nearer = [direction](const Cell& a, const Cell& b) {
    switch (direction) {
      case kGravityDown:
        return a.row < b.row;
      case kGravityUp:
        return a.row > b.row;
      case kGravityLeft:
        return a.column > b.column;
      case kGravityRight:
        return a.column < b.column;
      default:
        return false;
    }
  };
  // Without this order a jewel behind another would find its cell still taken. For right gravity,
  // jewels in columns 1 and 2 both move, since column 1 goes to 0 first.
  std::stable_sort(cells.begin(), cells.end(), nearer);
  CellMoves moves;
  for (const Cell& from : cells) {
    // Tested on the changing copy, so cells vacated by earlier moves count as open. An unknown
    // direction yields no moves.
    if (!board.CanMoveToward(from, direction)) continue;
    const Cell to = VeltraQuorn::StepToward(from.row, from.column, direction);
    static_cast<void>(board.Move(from, to));
    moves.push_back({from, to});
  }
  return moves;
}

}  // namespace VeltraQuorn
