// The board's rules as a value: the pattern searches and the moves of play.

#include "game/board_rules.h"

#include <cstdlib>
#include <deque>

#include "core/game_random.h"

namespace VeltraQuorn {

namespace {

// Searches a grid of cell states for runs, squares, diagonals and hints, and changes that grid
// through placing, swapping, moving, falling and refilling. The searches are const and answer
// cells; matches and clusters are both built from FindLines and then merged. They probe neighbours
// past the edge through At and KindAt with no range check of their own, so those accessors have to
// accept such coordinates. The play steps carry a cell's whole state along, so a jewel keeps its
// id and motion wherever it goes.
bool Contains(const CellGroup& group, Cell cell) {
  return std::find(group.begin(), group.end(), cell) != group.end();
}

}  // namespace

// Row 0 is the bottom, and left gravity leads to higher columns. The result may lie off the board,
// as down from row 0 gives row -1, so callers check it before use.
Cell StepToward(int32_t row, int32_t column, Gravity direction) {
  switch (direction) {
    case kGravityDown:
      return {row - 1, column};
    case kGravityUp:
      return {row + 1, column};
    case kGravityLeft:
      return {row, column + 1};
    case kGravityRight:
      return {row, column - 1};
    default:
      return {row, column};
  }
}

// Each successful pick costs exactly one draw, which keeps a seeded sequence predictable. With
// kinds {1, 2, 3} and 2 excluded, scratch becomes {1, 3}, and a draw of 5 takes index 5 % 2 = 1,
// kind 3. The caller lends scratch so that repeated picks can reuse its memory.
int32_t PickKind(GameRandom& random, const std::vector<int32_t>& kinds,
                 const std::vector<int32_t>& excluded, std::vector<int32_t>& scratch) {
  if (kinds.empty()) return BoardRules::kNoKind;
  if (excluded.empty()) {
    const auto count = static_cast<int32_t>(kinds.size());
    return kinds[static_cast<size_t>(random.Next() % count)];
  }
  scratch.clear();
  for (int32_t kind : kinds) {
    if (std::find(excluded.begin(), excluded.end(), kind) == excluded.end())
      scratch.push_back(kind);
  }
  // Every kind is excluded: no jewel, and no draw.
  if (scratch.empty()) return BoardRules::kNoKind;
  const auto count = static_cast<int32_t>(scratch.size());
  return scratch[static_cast<size_t>(random.Next() % count)];
}

// --- searches ----------------------------------------------------------------------------------

void BoardRules::ScanLine(const std::array<int32_t, kBoardSize>& values, int32_t min_length,
                          bool is_row, int32_t index, CellGroups& out) const {
  // Takes a half-open range: from 0 to 3 adds positions 0, 1 and 2.
  auto add_run = [&](int32_t from, int32_t to) {
    CellGroup group;
    group.reserve(static_cast<size_t>(to - from));
    for (int32_t position = from; position < to; ++position)
      group.push_back(is_row ? Cell{index, position} : Cell{position, index});
    out.push_back(std::move(group));
  };
  // Starting from kNoKind makes a jewel at position 0 look like a change with a run of length 0,
  // which is below any min_length of 1 or more and adds nothing.
  int32_t value = kNoKind;
  int32_t start = 0;
  for (int32_t i = 0; i < kBoardSize; ++i) {
    if (values[static_cast<size_t>(i)] == value) continue;
    // A run is judged when the value changes: for 4 4 4 2 the change at i = 3 closes a run of 3 -
    // 0 = 3 cells.
    if (i - start >= min_length && values[static_cast<size_t>(start)] != kNoKind) add_run(start, i);
    value = values[static_cast<size_t>(i)];
    start = i;
  }
  // A run touching the far edge sees no further change, so it is closed here; the test is the same
  // as asking for kBoardSize - start >= min_length.
  if (start <= kBoardSize - min_length && values[static_cast<size_t>(start)] != kNoKind)
    add_run(start, kBoardSize);
}

// Rows are searched before columns, which fixes the group order. A jewel where two runs cross is
// listed in both groups until the caller merges them.
CellGroups BoardRules::FindLines(int32_t min_length, bool idle_only, bool settled_only) const {
  CellGroups lines;
  // A run is at least one jewel long, whatever the caller asks.
  min_length = std::max(min_length, 1);
  // A filtered jewel reads as kNoKind and so splits the run it stands in. Presence is not tested,
  // so an empty cell has to carry kNoKind.
  auto value_of = [&](int32_t row, int32_t column) {
    const CellState& cell = At(row, column);
    if (idle_only && !cell.Idle()) return kNoKind;
    if (settled_only && !IsSettled(row, column)) return kNoKind;
    return cell.kind;
  };
  std::array<int32_t, kBoardSize> values{};
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column)
      values[static_cast<size_t>(column)] = value_of(row, column);
    ScanLine(values, min_length, true, row, lines);
  }
  for (int32_t column = 0; column < kBoardSize; ++column) {
    for (int32_t row = 0; row < kBoardSize; ++row)
      values[static_cast<size_t>(row)] = value_of(row, column);
    ScanLine(values, min_length, false, column, lines);
  }
  return lines;
}

CellGroups BoardRules::FindMatches(bool settled_only) const {
  CellGroups groups = FindLines(3, false, settled_only);
  MergeSharedGroups(groups);
  return groups;
}

// Pairs are enough here, but only among idle jewels.
CellGroups BoardRules::FindClusters() const {
  CellGroups groups = FindLines(2, true, false);
  MergeSharedGroups(groups);
  return groups;
}

// Flood fill that starts from all cells of a group and compares with the kind of its first cell.
// Groups grow independently and are not merged, so two groups of one kind that touch end up
// listing the same cells.
void BoardRules::GrowGroups(CellGroups& groups) const {
  static constexpr Cell kNeighbours[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (CellGroup& group : groups) {
    if (group.empty()) continue;
    const int32_t kind = KindAt(group.front().row, group.front().column);
    std::deque<Cell> queue(group.begin(), group.end());
    while (!queue.empty()) {
      const Cell front = queue.front();
      queue.pop_front();
      for (const Cell& step : kNeighbours) {
        const Cell next{front.row + step.row, front.column + step.column};
        const CellState& state = At(next.row, next.column);
        // The Contains test is what ends the fill; without it two neighbours would queue each
        // other forever.
        if (!state.has_jewel || state.kind != kind || Contains(group, next)) continue;
        group.push_back(next);
        queue.push_back(next);
      }
    }
  }
}

// Each square is found from its lowest row and column. Overlapping squares are reported
// separately, so a block of 2 by 3 gives two groups.
CellGroups BoardRules::FindSquares() const {
  CellGroups squares;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (!HasJewel(row, column)) continue;
      const int32_t kind = KindAt(row, column);
      CellGroup square;
      for (const Cell& cell : {Cell{row, column}, Cell{row, column + 1}, Cell{row + 1, column},
                               Cell{row + 1, column + 1}}) {
        const CellState& state = At(cell.row, cell.column);
        // One failing cell ends the attempt, and the size test below then rejects the short group.
        // Jewels with a target do not take part.
        if (!state.has_jewel || state.kind != kind || !state.Idle() || state.has_target) break;
        square.push_back(cell);
      }
      if (square.size() == 4) squares.push_back(std::move(square));
    }
  }
  return squares;
}

// Looks only toward higher rows, so four in a diagonal are found once, from their lowest cell;
// five in a diagonal give two overlapping groups.
CellGroups BoardRules::FindDiagonals() const {
  CellGroups diagonals;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const CellState& first = At(row, column);
      if (!first.Idle()) continue;
      for (int32_t direction : {1, -1}) {
        CellGroup diagonal{Cell{row, column}};
        for (int32_t k = 1; k <= 3; ++k) {
          const Cell cell{row + k, column + direction * k};
          const CellState& state = At(cell.row, cell.column);
          if (state.kind == first.kind && state.Idle()) diagonal.push_back(cell);
        }
        if (diagonal.size() == 4) diagonals.push_back(std::move(diagonal));
      }
    }
  }
  return diagonals;
}

// Lists jewels that one step would bring into a line of three. The same jewel is pushed once for
// every pattern it completes, so the list may hold repeats.
void BoardRules::FindHints(std::vector<Cell>& out) const {
  out.clear();
  for (int32_t r = 0; r < kBoardSize; ++r) {
    for (int32_t c = 0; c < kBoardSize; ++c) {
      const int32_t kind = KindAt(r, c);
      if (kind == kNoKind) continue;
      auto push = [&](int32_t row, int32_t column) {
        if (KindAt(row, column) == kind) out.push_back({row, column});
      };
      // Row gap: K _ K, filled from above or below.
      if (c <= 5 && KindAt(r, c + 2) == kind) {
        // With the kind at (2,3) and (2,5) the gap is (2,4), reached from (1,4) and (3,4).
        push(r - 1, c + 1);
        push(r + 1, c + 1);
      }
      // Column gap.
      if (r <= 5 && KindAt(r + 2, c) == kind) {
        push(r + 1, c - 1);
        push(r + 1, c + 1);
      }
      // Row pair: K K, completed at either end from the side or along the row.
      if (c <= 6 && KindAt(r, c + 1) == kind) {
        // For a pair at (2,3) and (2,4), the first three pushes feed the right end (2,5) from
        // (1,5), (3,5) and (2,6); the last three feed the left end (2,2) from (1,2), (3,2) and
        // (2,1).
        push(r - 1, c + 2);
        push(r + 1, c + 2);
        push(r, c + 3);
        push(r - 1, c - 1);
        push(r + 1, c - 1);
        push(r, c - 2);
      }
      // Column pair.
      if (r <= 6 && KindAt(r + 1, c) == kind) {
        // For a pair at (2,3) and (3,3), the ends to fill are (4,3) and (1,3), again from both
        // sides and along the column.
        push(r + 2, c - 1);
        push(r + 2, c + 1);
        push(r + 3, c);
        push(r - 1, c - 1);
        push(r - 1, c + 1);
        push(r - 2, c);
      }
    }
  }
}

int32_t BoardRules::CountHints() const {
  std::vector<Cell> hints;
  FindHints(hints);
  return static_cast<int32_t>(hints.size());
}

// --- play ----------------------------------------------------------------------------------------

uint32_t BoardRules::Place(Cell cell, int32_t kind) {
  // Id 0 reports a cell off the board; FindJewel likewise treats 0 as no jewel.
  if (!IsValidCell(cell.row, cell.column)) return 0;
  CellState& state = Mutable(cell.row, cell.column);
  // An occupant is overwritten, and the reset keeps its target and motion from passing to the new
  // jewel.
  state = CellState{};
  state.has_jewel = true;
  state.kind = kind;
  state.id = ++last_id_;
  state.is_new = true;
  state.motion.Rest(MotionTimings{});
  return state.id;
}

void BoardRules::Clear(Cell cell) {
  if (IsValidCell(cell.row, cell.column)) Mutable(cell.row, cell.column) = CellState{};
}

// The pointer names the cell, not the jewel: after a Move or Swap it shows whatever that cell then
// holds.
BoardRules::CellState* BoardRules::Jewel(Cell cell) {
  if (!HasJewel(cell.row, cell.column)) return nullptr;
  return &Mutable(cell.row, cell.column);
}

bool BoardRules::Swap(Cell a, Cell b) {
  if (!HasJewel(a.row, a.column) || !HasJewel(b.row, b.column)) return false;
  // The distance must be exactly 1, which refuses a diagonal (1 + 1 = 2) as well as a cell with
  // itself (0).
  if (std::abs(a.row - b.row) + std::abs(a.column - b.column) != 1) return false;
  std::swap(Mutable(a.row, a.column), Mutable(b.row, b.column));
  return true;
}

// Any distance is allowed, and only jewels block the target. Callers that need IsFree or a single
// step test that themselves.
bool BoardRules::Move(Cell from, Cell to) {
  if (!HasJewel(from.row, from.column) || !IsValidCell(to.row, to.column) ||
      HasJewel(to.row, to.column))
    return false;
  Mutable(to.row, to.column) = Mutable(from.row, from.column);
  Mutable(from.row, from.column) = CellState{};
  return true;
}

// A cell listed in two groups counts once, since the first visit empties it.
int32_t BoardRules::Remove(const CellGroups& groups) {
  int32_t removed = 0;
  for (const CellGroup& group : groups) {
    for (const Cell& cell : group) {
      if (!HasJewel(cell.row, cell.column)) continue;
      Clear(cell);
      ++removed;
    }
  }
  return removed;
}

// Packs each line toward the gravity side in one pass. Jewels at positions 0, 2 and 5 end at 0, 1
// and 2, with moves 2 to 1 and 5 to 2. New moves are appended, so the caller's list is not
// cleared.
bool BoardRules::Fall(Gravity direction, bool idle_only, CellMoves* moves) {
  if (direction < kGravityDown || direction > kGravityRight) return false;
  bool moved = false;
  for (int32_t line = 0; line < kBoardSize; ++line) {
    // The cell at position 0 of a line is the one nearest the gravity side.
    auto cell_at = [&](int32_t position) -> Cell {
      switch (direction) {
        case kGravityDown:
          return {position, line};
        case kGravityUp:
          return {kBoardSize - 1 - position, line};
        case kGravityLeft:
          return {line, kBoardSize - 1 - position};
        default:
          return {line, position};
      }
    };
    // Next position a falling jewel lands on. It never passes the scan position, and the cells
    // between the two are empty, so the Move below finds its target clear.
    int32_t free_position = 0;
    for (int32_t position = 0; position < kBoardSize; ++position) {
      const Cell from = cell_at(position);
      const CellState& state = At(from);
      if (!state.has_jewel) continue;
      // A jewel that may not fall stays, and what falls onto it stops there.
      if (idle_only && !state.Idle()) {
        free_position = position + 1;
        continue;
      }
      if (position != free_position) {
        const Cell to = cell_at(free_position);
        static_cast<void>(Move(from, to));
        if (moves != nullptr) moves->push_back({from, to});
        moved = true;
      }
      ++free_position;
    }
  }
  return moved;
}

// Fills row by row from the bottom, so the order of draws, and with it the result for a given
// random state, depends on this loop order. Neighbours are not consulted, so new jewels may form
// lines.
int32_t BoardRules::Refill(GameRandom& random, const std::vector<int32_t>& kinds,
                           const std::vector<int32_t>& excluded, std::vector<Cell>* placed) {
  std::vector<int32_t> scratch;
  int32_t count = 0;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (!IsFree(row, column)) continue;
      const int32_t kind = PickKind(random, kinds, excluded, scratch);
      if (kind == kNoKind) return count;
      Place({row, column}, kind);
      if (placed != nullptr) placed->push_back({row, column});
      ++count;
    }
  }
  return count;
}

bool BoardRules::AdvanceMotions(float seconds, const MotionTimings& timings) {
  bool landed = false;
  for (CellState& cell : cells_) {
    // Step must run for every jewel; leaving at the first landing would hold the later ones back
    // by one tick.
    if (cell.has_jewel && cell.motion.Step(seconds, timings)) landed = true;
  }
  return landed;
}

}  // namespace VeltraQuorn
