#pragma once
// The presentations beside the board that a mode record can ask for: mode 4's 3x3 mini board of
// the pattern to build, mode 5's incoming board (the queue of coming arrivals), the counter board
// of modes 2 and 6 (the kinds in play ranked by how many of each remain) and mode 6's four
// gravity indicators. The running game owns one of each its mode asks for.
//
// They stand in the painter's root group in the board's frame (a cell (row, column) at
// x = column, z = row), offset by the background's custom object "miniboard", "incomingboard" or
// "counterboard", whose scale replaces the side board's default. Side-board jewels are ordinary
// resting jewels that cannot be picked; pause and suspension do not hide them. Without the
// painter no node is made, but the boards still keep their kinds. Each belongs to a game, which
// outlives it. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace sg {
class Switch;
}  // namespace sg
class GameRandom;
struct SceneParticle;

namespace VeltraQuorn {

enum Gravity : int32_t;

class Jewel;
class Special;
class JewelGame;
struct GameContext;

// Appends the source's entries to the target in a random order: one draw of the generator per
// entry, each taking entry value % (entries left) of what is left.
void AppendShuffled(GameRandom& random, std::vector<int32_t>& target,
                    const std::vector<int32_t>& source);

class MiniBoard {
 public:
  static constexpr int32_t kSize = 3;
  static constexpr int32_t kCellCount = kSize * kSize;
  static constexpr float kDefaultScale = 1.0f;

  // Nine empty cells, pattern index -1, the pattern timer at the initial delay
  // (M4_ExtraCombinationInitialDelayInterval, 0 without definitions), the "miniboard" scale.
  explicit MiniBoard(JewelGame& game);
  ~MiniBoard();
  MiniBoard(const MiniBoard&) = delete;
  MiniBoard& operator=(const MiniBoard&) = delete;

  // A resting jewel of the kind in the cell (row, column 0..2), replacing the one there.
  void SetJewel(int32_t row, int32_t column, int32_t kind);
  // Deletes the nine jewels.
  void Clear();
  // Shows a pattern of extracombinations.xml drawn by weight (one draw), its letters given the
  // kinds in play, shuffled when the pattern says so. Nothing without definitions or patterns.
  void NewPattern();
  // Occupied cells.
  int32_t CountJewels() const;
  // Kind to the number of cells showing it; the map is emptied first.
  void CountKinds(std::map<int32_t, int32_t>& out) const;
  // The jewel of the cell, or null (empty or off the mini board).
  Jewel* JewelAt(int32_t row, int32_t column) const;
  float Scale() const { return scale_; }

  // Seconds to the next pattern; above 0 while none is shown. The running game counts it down.
  float pattern_timer = 0.0f;
  // The shown pattern's index in extracombinations.xml; -1 before the first.
  int32_t pattern_index = -1;

 private:
  JewelGame& game_;
  std::array<std::unique_ptr<Jewel>, kCellCount> cells_;
  float scale_ = kDefaultScale;
};

class IncomingBoard {
 public:
  static constexpr int32_t kMembers = 4;    // jewels and specials a group holds at most
  static constexpr int32_t kPositions = 3;  // groups queued; position 0 is the front
  static constexpr float kDefaultScale = 0.7f;

  // Empty, the "incomingboard" scale.
  explicit IncomingBoard(JewelGame& game);
  // Clear.
  ~IncomingBoard();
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
  // A resting jewel of the kind at (member, position), replacing the one there.
  void SetJewel(int32_t member, int32_t position, float offset, int32_t kind);
  // A special of the kind at (member, position) of the second layer, replacing the one there.
  void SetSpecial(int32_t member, int32_t position, float offset, int32_t kind);
  // Deletes every jewel and special of the queue.
  void Clear();
  Jewel* JewelAt(int32_t member, int32_t position) const;
  Special* SpecialAt(int32_t member, int32_t position) const;
  float Scale() const { return scale_; }

 private:
  static size_t Index(int32_t member, int32_t position) {
    return static_cast<size_t>(member * kPositions + position);
  }
  bool IsPositionEmpty(int32_t position) const;

  JewelGame& game_;
  std::array<std::unique_ptr<Jewel>, kMembers * kPositions> jewels_;
  std::array<std::unique_ptr<Special>, kMembers * kPositions> specials_;
  float scale_ = kDefaultScale;
};

class CounterBoard {
 public:
  static constexpr int32_t kSlots = 7;
  static constexpr float kDefaultScale = 0.65f;

  struct Entry {
    int32_t kind = -1;
    int32_t count = 0;
    bool operator==(const Entry&) const = default;
  };

  // Empty, the "counterboard" scale.
  explicit CounterBoard(JewelGame& game);
  // Clear.
  ~CounterBoard();
  CounterBoard(const CounterBoard&) = delete;
  CounterBoard& operator=(const CounterBoard&) = delete;

  // Ranks the kinds in play by their count on the board (highest first, ties in the order of
  // the kinds in play) and shows the most frequent in slot 6 downwards. False, and nothing
  // changed, with 8 or more kinds in play.
  bool Rebuild();
  // The ranked entry, or (-1, 0) outside the list. The in-game screen reads these.
  Entry GetEntry(int32_t index) const;
  int32_t EntryCount() const { return static_cast<int32_t>(entries_.size()); }
  // A resting jewel of the kind in the slot, replacing the one there.
  void SetSlot(int32_t slot, int32_t kind);
  // Deletes the seven slot jewels.
  void Clear();
  Jewel* SlotJewel(int32_t slot) const;
  float Scale() const { return scale_; }

 private:
  JewelGame& game_;
  std::array<std::unique_ptr<Jewel>, kSlots> slots_;
  std::vector<Entry> entries_;
  float scale_ = kDefaultScale;
};

class GravityIndicators {
 public:
  static constexpr int32_t kCount = 4;  // indexed by gravity direction

  // Build, in the context's painter's scene; the context outlives the indicators.
  explicit GravityIndicators(GameContext& context);
  // RemoveAll.
  ~GravityIndicators();
  GravityIndicators(const GravityIndicators&) = delete;
  GravityIndicators& operator=(const GravityIndicators&) = delete;

  // Builds the four indicators from the game background's particle records "gravity_bottom_off"
  // / "..._on" (direction 0), "gravity_top_..." (1), "gravity_left_..." (2) and
  // "gravity_right_..." (3), every effect hidden, and turns the mode's badge to point down.
  // Nothing without the painter or definitions; an indicator whose pair of records is
  // incomplete is left out.
  void Build();
  // A switch of the off effect (child 0) and the on effect (child 1), both hidden, at the off
  // record's position in the painter's root group.
  void BuildIndicator(int32_t index, const SceneParticle& off, const SceneParticle& on);
  // The direction's indicator shows its on effect, the other three their off effects, and the
  // mode's badge turns its arrow that way.
  void Show(Gravity direction);
  // Every switch leaves the scene and is released.
  void RemoveAll();
  // The switch of the direction, or null.
  const std::shared_ptr<sg::Switch>& Indicator(Gravity direction) const;

 private:
  GameContext& context_;
  std::array<std::shared_ptr<sg::Switch>, kCount> switches_;
};

}  // namespace VeltraQuorn
