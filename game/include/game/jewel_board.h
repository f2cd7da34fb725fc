#pragma once
// The playing field of a running game: an 8 x 8 layer of jewels, a second 8 x 8 layer of
// specials, the match list, the jewels playing their removal, the floating labels, the board's
// particle effects, the kinds excluded from refills, the level counter and the gravity. It offers
// the cell operations and scans, the queries on the jewels' clips that the mode states wait on,
// the pattern searches (lines, clusters, squares, diagonals, move hints, run on the rules' value
// of board_rules.h), the multi-jewel action sequences (fills, removal, finishing clips) with the
// move of one jewel that each mode's falls, slides and walks (mode_states.h) are built from, and
// the running mode's rules of selecting and swapping jewels. Each action starts clips and updates
// the cells at once; the states then wait for the clips before their next step.
//
// A cell is (row, column), both 0..7, index row x 8 + column; its jewel stands at x = column,
// y = 0, z = row of the painter's root group. Gravity: 0 toward row 0, 1 toward row 7, 2 toward
// column 7, 3 toward column 0. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/math3d.h"
#include "game/board_rules.h"

namespace sg {
class EmitterNode;
}  // namespace sg

namespace VeltraQuorn {

class Jewel;
class Special;
class FloatingLabel;
class JewelGame;
struct GameContext;

// One group of the match list: its jewels in the order the search met them.
using JewelGroup = std::vector<Jewel*>;
using MatchList = std::vector<JewelGroup>;

class JewelBoard {
 public:
  // The pick half-size without a painter, in pixels.
  static constexpr float kDefaultPickHalfSize = 30.0f;
  // The hint sparkle's first wait, and its wait without game definitions, in seconds.
  static constexpr float kDefaultSparkleInterval = 1.0f;

  // The board of the game (which outlives it): both layers and every list empty, level and
  // gravity 0; the pick size from the painter.
  explicit JewelBoard(JewelGame& game);
  // Frees what is left (jewels, specials, dying jewels, labels); the teardown normally did.
  ~JewelBoard();
  JewelBoard(const JewelBoard&) = delete;
  JewelBoard& operator=(const JewelBoard&) = delete;

  GameContext& Context() const { return context_; }
  JewelGame& Game() const { return game_; }

  // Half the on-screen width of one cell less one pixel, from the painter's camera; 30 without.
  void UpdatePickSize();
  // The game is left: lightmap flash stopped, effects, labels, dying jewels, jewels and specials
  // deleted. Nothing without a painter.
  void Teardown();
  void DeleteJewels();
  // Every special but those of mode 3, whose falling bombs own them.
  void DeleteSpecials();
  void ClearDying();
  void ClearLabels();

  // --- cells ---
  static bool IsValidCell(int32_t row, int32_t column) {
    return row >= 0 && row < kBoardSize && column >= 0 && column < kBoardSize;
  }
  // The layer-one jewel of a cell; null when empty or off the board.
  Jewel* JewelAt(int32_t row, int32_t column) const;
  // The jewel with the id standing in a cell; null once it has left the cells.
  Jewel* FindJewel(uint32_t id) const;
  // The layer-two special of a cell; null when empty or off the board.
  Special* SpecialAt(int32_t row, int32_t column) const;
  // Empty in both layers (false off the board).
  bool IsCellFree(int32_t row, int32_t column) const;
  // Exchanges the layer-one entries of the cells the two jewels record (their own cells were
  // already changed by their move).
  void SwapCells(Jewel& a, Jewel& b);
  // A new jewel of the kind for this board's game with the next id, not placed in a cell (side
  // boards, tests).
  [[nodiscard]] std::unique_ptr<Jewel> MakeJewel(int32_t kind, bool pickable);
  // Puts the jewel at the cell it records and empties the old cell.
  void MoveJewelCell(Jewel& jewel, int32_t old_row, int32_t old_column);
  // A new jewel of the kind at the cell (the old one deleted), new flag set, playing "appear" or,
  // without appear, resting with its default effect. Null off the board.
  Jewel* PlaceNewJewel(int32_t column, int32_t row, int32_t kind, bool play_appear);
  // Layer two: a special into a cell (the board shares it with a falling bomb in mode 3).
  void SetSpecial(int32_t row, int32_t column, std::shared_ptr<Special> special);
  void ClearSpecialCell(int32_t row, int32_t column);
  void MoveSpecial(const Special& special, Cell from, Cell to);
  // Writes cell (7, column).
  void SetTopSpecial(int32_t column, std::shared_ptr<Special> special);

  // --- scans and counts (layer one unless said) ---
  int32_t CountJewels() const;
  int32_t CountKind(int32_t kind) const;
  // Kind to count, rebuilt from scratch.
  std::map<int32_t, int32_t> CountKinds() const;
  // Cells free in both layers.
  int32_t CountFreeCells() const;
  bool HasAnyJewel() const;
  bool IsEmpty() const;
  bool HasEmptyCell() const;
  // Every cell of layer one occupied.
  bool IsFull() const;
  // Every cell occupied in one layer or the other.
  bool IsFullBothLayers() const;
  // No column has a jewel above an empty cell.
  bool AreColumnsCompact() const;
  // Ascending columns whose eight layer-one cells are empty. A scratch list: the next call
  // overwrites it.
  const std::vector<int32_t>& EmptyColumns();
  bool HasEmptyColumn();
  // Cells free in both layers, row-major. With avoid_paths, the cells on the current A* paths of
  // the walking jewels are left out, unless that leaves none.
  std::vector<Cell> FreeCells(bool avoid_paths);
  // Some jewel can move one cell in the gravity direction.
  bool CanStillFall() const;
  // Stable: the jewel nearest the gravity side first.
  void SortByGravity(std::vector<Jewel*>& jewels) const;
  // Cells within M3_BombRadius of (row, column), row-major; only occupied ones when asked.
  void CellsInBombRadius(std::vector<Cell>& out, int32_t row, int32_t column,
                         bool occupied_only) const;
  // Cells within the range of the special at (row, column), shrinking from
  // M4_Special_BombRangeMaxRadius to ...MinRadius as its lifetime runs out.
  void CellsInBombRange(std::vector<Cell>& out, int32_t row, int32_t column,
                        bool occupied_only) const;

  // --- the running mode's rules ---
  // "rotate", and on row 0 or above a cell occupied in either layer.
  bool IsSettled(const Jewel& jewel) const;
  // The neighbour cell toward the direction (0 row - 1, 1 row + 1, 2 column + 1, 3 column - 1)
  // is on the board and empty in layer one.
  bool CanMoveToward(const Jewel& jewel, Gravity direction) const;
  // The mode lets the player select it (modes 1 and 3: settled; 4 and 5: rotating, shaking or
  // appearing; other modes never).
  bool CanSelect(const Jewel& jewel) const;
  // The mode lets the two be swapped (mode 1: both settled, adjacent, of different kinds; mode 3:
  // both settled and adjacent; other modes never). Needs the painter.
  bool CanSwap(const Jewel* a, const Jewel* b) const;
  // When CanSwap(b, a): both move one cell with "move" clips, the cells are exchanged, both
  // swapped flags are set (and mode 3 counts the swap). False and nothing moves otherwise.
  [[nodiscard]] bool SwapJewels(Jewel* a, Jewel* b);
  // One draw from the game's kinds in play, avoiding the excluded kinds; -1 and no draw when
  // none is left.
  int32_t RandomKind();

  // --- clip state of the layer-one jewels ---
  // Some jewel has a running clip matching name (whole name for prefix_length < 0, else its
  // first prefix_length characters).
  bool WaitForAnimation(const std::string& name, int32_t prefix_length) const;
  bool AnyAppearing() const;  // some clip is "appear", running or not
  bool AnyCascading() const;  // some clip begins with "cascade"
  bool AnyMoving() const;     // some clip is one of the four "move" clips
  // True on an empty board.
  bool AllRotate() const;
  bool AllSpinning() const;
  bool AllDisappearing() const;
  // Every jewel rests on row 0 or on an occupied cell with clip "rotate"; true on an empty board.
  bool AllSettled() const;
  // The jewels whose clip matches, in any state / finished; row-major. out is cleared first.
  void CollectByClip(std::vector<Jewel*>& out, const std::string& name,
                     int32_t prefix_length) const;
  void CollectFinished(std::vector<Jewel*>& out, const std::string& name,
                       int32_t prefix_length) const;
  // The jewels resting or shaking that have a target; row-major.
  void CollectWalkers(std::vector<Jewel*>& out) const;

  // --- flags over all jewels ---
  void ClearNewFlags();
  void ClearSwappedFlags();
  // The number of jewels whose arrived flag is set; those flags are cleared.
  int32_t TakeArrivals();

  // --- visibility (pause and suspension) ---
  // Every layer-one jewel's node and effects.
  void SetJewelsVisible(bool visible);
  void SetJewelEffectsVisible(bool visible);
  void SetSpecialsVisible(bool visible);
  void SetDyingVisible(bool visible);
  void SetLabelsVisible(bool visible);
  // All of the above: the board pieces that pause and suspension hide.
  void SetPiecesVisible(bool visible);

  // --- excluded kinds ---
  // When the match list's first group holds every jewel of its first jewel's kind, that kind is
  // excluded from refills.
  void ExcludeClearedKind();
  const std::vector<int32_t>& ExcludedKinds() const { return excluded_kinds_; }
  void ClearExcludedKinds() { excluded_kinds_.clear(); }

  // --- board effects and labels ---
  // A new emitter of the file (below the particles folder) at (column, 0, row); nothing for an
  // empty name or without a painter.
  void StartBoardEffect(const std::string& effect_file, float row, float column);
  void RemoveEffect(size_t index);
  void RemoveFinishedEffects();
  void RemoveAllEffects();
  const std::vector<std::shared_ptr<sg::EmitterNode>>& Effects() const { return effects_; }
  // Takes ownership of the label.
  void AddLabel(std::unique_ptr<FloatingLabel> label);
  // Destroys every cluster preview label (kind 3).
  void RemovePreviewLabels();
  const std::vector<std::unique_ptr<FloatingLabel>>& Labels() const { return labels_; }

  // Once per frame while the game is neither paused nor suspended: labels age, finished
  // sparkles and expired specials go, and the hint sparkle of mode 1 counts down.
  void Update();

  // --- matching and hints ---
  // The rules' value of layer one as it stands: kinds, ids, targets, and with clip_facts each
  // jewel's idle and settled facts from its clip and cell (without, no jewel counts as idle or
  // settled: enough for the searches that read kinds alone, and cheaper). The searches below
  // run on it.
  BoardRules Rules(bool clip_facts = true) const;
  // Empties the match list and appends every run of at least min_length equal jewels: rows
  // first (by row, left to right), then columns (by column, from row 0 up). idle_only counts
  // only jewels whose clip is "rotate", settled_only only settled jewels.
  void FindLines(int32_t min_length, bool idle_only, bool settled_only);
  // Merges the groups that share a jewel into the earliest of them.
  void MergeMatches();
  // Lines of three or more, merged; true when any.
  bool FindMatches(bool settled_only);
  // The lines of three or more (merged) the cells hold now, moving jewels included, leaving the
  // match list alone: what a swap just made scores once its jewels arrive.
  MatchList MatchesInCells() const;
  // The 4-connected clusters of two or more equal idle jewels; true when any.
  bool HasClusters();
  // The index of the first group holding the jewel, or -1.
  int32_t GroupOf(const Jewel* jewel) const;
  // The group at the index, or null.
  const JewelGroup* GetGroup(int32_t index) const;
  bool IsInAnyGroup(const Jewel* jewel) const;
  // The match list becomes a copy of the jewel's group; nothing when it has none.
  void KeepOnlyGroupOf(const Jewel* jewel);
  // The jewel's group spins with the selection effect (spin), or rests without it.
  void SpinGroup(const Jewel* jewel, bool spin);
  // Grows every group into its connected set of its first jewel's kind.
  void FindGroups();
  // Empties the match list and appends every 2 x 2 square of equal resting jewels without target.
  void FindSquares();
  // Appends every diagonal of four equal "rotate" jewels.
  void FindDiagonals();
  // The jewels that one swap would bring into a line of three (duplicates kept); a scratch list.
  // Needs a full board.
  const std::vector<Jewel*>& FindHints();
  int32_t CountHints();
  // A settled hint jewel without a sparkle, by one draw; null when none.
  Jewel* PickHintJewel();
  const MatchList& Matches() const { return matches_; }
  MatchList& Matches() { return matches_; }

  // --- action sequences: fills and spawns ---
  // Every free cell, row-major, gets a new jewel of a random kind playing "appear".
  void FillEmpty();
  // Re-kinds new jewels until no line of three is left (a pass that changes nothing ends it).
  void BreakNewLines();
  // Every free cell, row-major, from a shuffled pool of the level's per-kind amounts.
  void FillBoard();
  // Refills an emptied column from the gravity side with 1..8 jewels.
  void RefillColumn(int32_t column);
  // RefillColumn for every empty column; true when any got jewels.
  [[nodiscard]] bool RefillEmptyColumns();
  // Every column with a free top cell gets a new jewel there, without "appear"; true when any.
  [[nodiscard]] bool FillTopRow();
  // A new jewel of the kind playing "appear" at a random free cell; false when none.
  [[nodiscard]] bool PlaceAtRandomFreeCell(int32_t kind, bool avoid_paths);
  // A new special of the kind at a random free cell; false when none.
  [[nodiscard]] bool SpawnSpecialAtRandomFreeCell(int32_t special_kind, bool avoid_paths);
  // The same with the kind from PickSpecialKind, off the walkers' paths.
  [[nodiscard]] bool SpawnRandomSpecial();

  // --- action sequences: removal ---
  // Every jewel of every group leaves its cell, plays "disappear" (with its removal effect when
  // asked) and joins the dying jewels; the match list is emptied.
  void RemoveMatches(bool with_effect);
  // Dying jewels whose "disappear" has finished are deleted.
  void ReapDisappeared();
  // Layer-one jewels whose "disappear" has finished are deleted and their cells emptied.
  void ReapVanishedCells();
  // A random spinning jewel starts to vanish in its cell (the end sequence).
  void DisappearRandomSpinner();
  // A random resting jewel starts spinning (the end sequence).
  void SpinRandomIdle();

  // --- action sequences: finishing clips ---
  // Jewels playing "appear" (finished ones only when asked) rest, with their default effect;
  // true when there was one.
  bool FinishAppear(bool finished_only);
  // Jewels with a move or "go" clip (finished ones only when asked) take their displacement and
  // rest; show_effect enables their default effect again, deselect turns off the selection of
  // every one but except.
  void FinishMoves(bool finished_only, bool deselect, bool show_effect, const Jewel* except);
  // Jewels whose fall has finished take their displacement and rest.
  void FinishCascades();
  // Jewels whose "shake" has finished rest and lose their target.
  void FinishShakes();
  // At the end of a walking game: every walk, move and shake is cut short, the jewels rest in
  // the cells they hold and no jewel keeps a target.
  void StopWalkers();

  // --- moves (the modes' falls, slides and walks are built from these) ---
  // The jewel moves to the cell with a move clip (a direction clip, else "cascade"; "go" when
  // asked), its selection turned off when asked; its old cell is emptied and the new one holds it.
  void MoveWithClip(Jewel& jewel, int32_t row, int32_t column, bool direction_clip, bool deselect,
                    bool go_clip);

  // --- plain fields ---
  int32_t Level() const { return level_; }
  void SetLevel(int32_t level) { level_ = level; }
  Gravity GetGravity() const { return gravity_; }
  void SetGravity(Gravity gravity) { gravity_ = gravity; }
  // Set and cleared by the mode states between a press and its release.
  bool IsPressArmed() const { return press_armed_; }
  void SetPressArmed(bool armed) { press_armed_ = armed; }
  // Pixels.
  float PickHalfSize() const { return pick_half_size_; }
  // Seconds to the next hint sparkle.
  float SparkleTimer() const { return sparkle_timer_; }
  void SetSparkleTimer(float seconds) { sparkle_timer_ = seconds; }
  const std::vector<std::unique_ptr<Jewel>>& Dying() const { return dying_; }

 private:
  std::unique_ptr<Jewel>& Slot(int32_t row, int32_t column) {
    return jewels_[static_cast<size_t>(row * kBoardSize + column)];
  }
  const std::unique_ptr<Jewel>& Slot(int32_t row, int32_t column) const {
    return jewels_[static_cast<size_t>(row * kBoardSize + column)];
  }
  // On row 0, or above a cell occupied in either layer.
  bool RestsOnSomething(const Jewel& jewel) const;
  // The match list becomes (or gains) the jewels of the cell groups, in their order.
  void SetMatches(const CellGroups& groups);
  void AppendMatches(const CellGroups& groups);
  void AppendMatches(const CellGroups& groups, MatchList& matches) const;
  void UpdateLabels(float step);
  void UpdateCells(float step);
  void UpdateHintSparkle(float step);
  void RemoveHintSparkles();

  JewelGame& game_;
  GameContext& context_;
  std::array<std::unique_ptr<Jewel>, kCellCount> jewels_;
  std::array<std::shared_ptr<Special>, kCellCount> specials_;
  MatchList matches_;
  std::vector<std::unique_ptr<Jewel>> dying_;
  std::vector<std::unique_ptr<FloatingLabel>> labels_;
  float sparkle_timer_ = kDefaultSparkleInterval;
  bool press_armed_ = false;
  float pick_half_size_ = kDefaultPickHalfSize;
  int32_t level_ = 0;
  uint32_t last_jewel_id_ = 0;
  Gravity gravity_ = kGravityDown;
  std::vector<int32_t> excluded_kinds_;
  std::vector<std::shared_ptr<sg::EmitterNode>> effects_;
  // Scratch lists kept between calls.
  std::vector<int32_t> empty_columns_;
  std::vector<Cell> hint_cells_;
  std::vector<Jewel*> hints_;
  std::vector<Jewel*> hint_jewels_;
  std::vector<Jewel*> scratch_jewels_;
};

// 2 when the group holds two or more jewels not all in one row nor all in one column; else 1.
int32_t GroupLineCount(const JewelGroup& group);
// (mean row, 0, mean column) of the group's jewels; (0, 0, 0) for an empty group.
Math::Vec3 GroupCentre(const JewelGroup& group);
// Where something placed over the group's centre stands on the board: (mean column, 0, mean row),
// since the board's x is the column and z the row.
Math::Vec3 GroupLabelPosition(const JewelGroup& group);
bool GroupContains(const JewelGroup& group, const Jewel* jewel);

}  // namespace VeltraQuorn
