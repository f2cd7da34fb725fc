#pragma once
// The board's rules as a value: per cell the kind of its jewel (or none), the jewel's id and the
// facts the searches filter on, with the pattern searches (lines, clusters, groups, squares,
// diagonals, move hints) and the plain moves of play (swap, removal, fall, refill). It holds no
// scene, clip, sound or game context, so it is copied freely: a test builds one from a picture,
// a search tries a move on a copy. The jewel board builds it from its jewels and maps the cell
// groups back to them.
//
// A cell is (row, column), both 0..7. Group and cell order is part of every result: scoring,
// labels and the lightmap flash follow it. Any thread, one value per thread.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

  // What the rules know of one cell. An empty cell has no jewel, kind kNoKind, id 0 and no facts.
  struct CellState {
    // A jewel stands here. Its kind is kNoKind once every kind in play has been cleared: a line
    // skips it as it skips an empty cell, but it still fills the cell.
    bool has_jewel = false;
    int32_t kind = kNoKind;
    uint32_t id = 0;
    bool idle = false;        // the jewel rests on its "rotate" clip
    bool settled = false;     // idle, on row 0 or above a cell occupied in either layer
    bool has_target = false;  // the jewel walks toward a target cell
    bool operator==(const CellState&) const = default;
  };

  // A board with every cell empty.
  BoardRules() = default;

  // A board from a picture: at most eight strings of at most eight characters, the first string
  // the top row and the last row 0; missing rows and columns are empty. 'A'..'Z' are kinds
  // 0..25, '.' an empty cell. Jewels get ids 1, 2, ... row-major and rest settled where they
  // stand. Nothing and a message in error for anything else.
  static std::optional<BoardRules> FromPicture(const std::vector<std::string>& rows,
                                               std::string* error = nullptr);
  // The picture back, eight rows, top first.
  std::vector<std::string> Picture() const;

  static bool IsValidCell(int32_t row, int32_t column) {
    return row >= 0 && row < kBoardSize && column >= 0 && column < kBoardSize;
  }
  // The cell's state; an empty one off the board.
  const CellState& At(int32_t row, int32_t column) const;
  // kNoKind when empty or off the board.
  int32_t KindAt(int32_t row, int32_t column) const { return At(row, column).kind; }
  bool HasJewel(int32_t row, int32_t column) const { return At(row, column).has_jewel; }
  // Writes a cell on the board; nothing off it. The jewel board fills its value this way.
  void Set(int32_t row, int32_t column, const CellState& state);
  // The largest id handed out; a refill continues after it.
  uint32_t LastId() const { return last_id_; }
  void SetLastId(uint32_t id) { last_id_ = id; }
  int32_t CountJewels() const;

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

  // --- play ---
  // Exchanges two side-by-side cells holding jewels; false and nothing changes otherwise.
  [[nodiscard]] bool Swap(Cell a, Cell b);
  // Empties every cell of the groups; the number of jewels taken.
  int32_t Remove(const CellGroups& groups);
  // Every jewel moves toward the gravity side as far as the jewels before it allow; false when
  // none moved.
  [[nodiscard]] bool Fall(Gravity direction);
  // Every empty cell, row-major, gets a jewel of a kind drawn by PickKind and the next id; the
  // number placed. It stops at the first cell no kind is left for.
  int32_t Refill(GameRandom& random, const std::vector<int32_t>& kinds,
                 const std::vector<int32_t>& excluded);

  bool operator==(const BoardRules&) const = default;

 private:
  CellState& Mutable(int32_t row, int32_t column) {
    return cells_[static_cast<size_t>(row * kBoardSize + column)];
  }
  // After a move of play every jewel rests: idle, and settled where it stands on something.
  void Rest();
  void ScanLine(const std::array<int32_t, kBoardSize>& values, int32_t min_length, bool is_row,
                int32_t index, CellGroups& out) const;

  std::array<CellState, kCellCount> cells_{};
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

}  // namespace VeltraQuorn
