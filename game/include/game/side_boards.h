#pragma once
// The side boards a mode record can ask for: mode 4's 3x3 mini board of the pattern to build,
// mode 5's incoming board (the queue of coming arrivals) and the counter board of modes 2 and 6
// (the kinds in play ranked by how many of each remain). The running game owns one of each its
// mode asks for; each keeps kinds and tells the board's listeners what it shows, so the board's
// view can draw them beside the board. Each stands beside a board, which outlives it. Main thread
// only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class GameRandom;

namespace VeltraQuorn {

class JewelBoard;

// Appends the source's entries to the target in a random order: one draw of the generator per
// entry, each taking entry value % (entries left) of what is left.
void AppendShuffled(GameRandom& random, std::vector<int32_t>& target,
                    const std::vector<int32_t>& source);

class MiniBoard {
 public:
  static constexpr int32_t kSize = 3;
  static constexpr int32_t kCellCount = kSize * kSize;

  // Nine empty cells, pattern index -1, the pattern timer at the initial delay
  // (M4_ExtraCombinationInitialDelayInterval, 0 without definitions).
  explicit MiniBoard(JewelBoard& board);
  MiniBoard(const MiniBoard&) = delete;
  MiniBoard& operator=(const MiniBoard&) = delete;

  // A jewel of the kind in the cell (row, column 0..2), replacing the one there; shown.
  void SetJewel(int32_t row, int32_t column, int32_t kind);
  // Empties the nine cells.
  void Clear();
  // Shows a pattern of extracombinations.xml drawn by weight (one draw), its letters given the
  // kinds in play, shuffled when the pattern says so. Nothing without definitions or patterns.
  void NewPattern();
  // Occupied cells.
  int32_t CountJewels() const;
  // Kind to the number of cells showing it; the map is emptied first.
  void CountKinds(std::map<int32_t, int32_t>& out) const;
  // The kind of the cell's jewel; -1 when empty or off the mini board.
  int32_t KindAt(int32_t row, int32_t column) const;

  // Seconds to the next pattern; above 0 while none is shown. The running game counts it down.
  float pattern_timer = 0.0f;
  // The shown pattern's index in extracombinations.xml; -1 before the first.
  int32_t pattern_index = -1;

 private:
  void Show() const;

  JewelBoard& board_;
  std::array<int32_t, kCellCount> kinds_;
};

class IncomingBoard {
 public:
  static constexpr int32_t kMembers = 4;    // jewels and specials a group holds at most
  static constexpr int32_t kPositions = 3;  // groups queued; position 0 is the front

  explicit IncomingBoard(JewelBoard& board);
  IncomingBoard(const IncomingBoard&) = delete;
  IncomingBoard& operator=(const IncomingBoard&) = delete;

  // Queues count jewels of random kinds, then specials specials of PickSpecialKind, centred on
  // the lanes, at the first position whose members are all empty (nothing when none is); true
  // when the last position holds something afterwards, that is when the queue is full.
  // count + specials is at most kMembers.
  bool AddGroup(int32_t count, int32_t specials);
  // Hands out the front group's kinds in member order (the lists are emptied first) and moves
  // the queue one position forward; always true.
  bool TakeFront(std::vector<int32_t>& jewel_kinds, std::vector<int32_t>& special_kinds);
  // A jewel of the kind at (member, position), replacing the one there; shown with the offset
  // that centres its group.
  void SetJewel(int32_t member, int32_t position, float offset, int32_t kind);
  // A special of the kind at (member, position) of the second layer, replacing the one there.
  void SetSpecial(int32_t member, int32_t position, float offset, int32_t kind);
  // Empties the queue.
  void Clear();
  // The kind of the jewel, and of the special, at (member, position); -1 for none.
  int32_t JewelAt(int32_t member, int32_t position) const;
  int32_t SpecialAt(int32_t member, int32_t position) const;

 private:
  static size_t Index(int32_t member, int32_t position) {
    return static_cast<size_t>(member * kPositions + position);
  }
  bool IsPositionEmpty(int32_t position) const;

  JewelBoard& board_;
  std::array<int32_t, kMembers * kPositions> jewels_;
  std::array<int32_t, kMembers * kPositions> specials_;
};

class CounterBoard {
 public:
  static constexpr int32_t kSlots = 7;

  struct Entry {
    int32_t kind = -1;
    int32_t count = 0;
    bool operator==(const Entry&) const = default;
  };

  explicit CounterBoard(JewelBoard& board) : board_(board) {}
  CounterBoard(const CounterBoard&) = delete;
  CounterBoard& operator=(const CounterBoard&) = delete;

  // Ranks the kinds in play by their count on the board (highest first, ties in the order of
  // the kinds in play) and shows the most frequent in slot 6 downwards. False, and nothing
  // changed, with 8 or more kinds in play.
  bool Rebuild();
  // The ranked entry, or (-1, 0) outside the list. The in-game screen reads these.
  Entry GetEntry(int32_t index) const;
  int32_t EntryCount() const { return static_cast<int32_t>(entries_.size()); }

 private:
  JewelBoard& board_;
  std::vector<Entry> entries_;
};

}  // namespace VeltraQuorn
