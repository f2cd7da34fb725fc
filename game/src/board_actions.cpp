// The board's action sequences: matching, fills and spawns, removal and the finishing steps. Each
// is one step: it starts motions and changes the cells at once.

#include "game/board_actions.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/diagnostics.h"
#include "definitions/game_definitions.h"
#include "game/astar_grid.h"
#include "game/game_context.h"
#include "game/jewel_board.h"
#include "game/mode_rules.h"
#include "game/special.h"

namespace VeltraQuorn {

namespace {

// The move and "go" motions in the order their moves are finished.
constexpr Motion kMoveMotions[] = {
    Motion::kMoveLeft, Motion::kMoveRight, Motion::kMoveUp, Motion::kMoveDown,
    Motion::kGoLeft,   Motion::kGoRight,   Motion::kGoUp,   Motion::kGoDown,
};

// Takes one draw and returns a reference into the list: a draw of 17 with 5 entries picks index 2.
// The list must not be empty, since the count is the divisor; callers check this first.
template <class T>
T& PickFrom(GameRandom& random, std::vector<T>& list) {
  const auto count = static_cast<int32_t>(list.size());
  return list[static_cast<size_t>(random.Next() % count)];
}

}  // namespace

// --- matching -----------------------------------------------------------------------------------

void FindLines(JewelBoard& board, int32_t min_length, bool idle_only, bool settled_only) {
  board.Matches() = board.Rules().FindLines(min_length, idle_only, settled_only);
}

void MergeMatches(JewelBoard& board) {
  MergeSharedGroups(board.Matches());
}

bool FindMatches(JewelBoard& board, bool settled_only) {
  // Replaces whatever an earlier search left in the match list, as the other searches here do,
  // except FindDiagonals.
  board.Matches() = board.Rules().FindMatches(settled_only);
  return !board.Matches().empty();
}

bool HasClusters(JewelBoard& board) {
  board.Matches() = board.Rules().FindClusters();
  return !board.Matches().empty();
}

void FindGroups(JewelBoard& board) {
  // Works on the groups already in the match list, so a search has to fill it first.
  board.Rules().GrowGroups(board.Matches());
}

void FindSquares(JewelBoard& board) {
  board.Matches() = board.Rules().FindSquares();
}

void FindDiagonals(JewelBoard& board) {
  CellGroups diagonals = board.Rules().FindDiagonals();
  MatchList& matches = board.Matches();
  // Appended rather than assigned, so lines found just before stay in the list. A cell on both a
  // line and a diagonal is then in two groups until MergeMatches joins them.
  matches.insert(matches.end(), diagonals.begin(), diagonals.end());
}

void KeepOnlyGroupOf(JewelBoard& board, Cell cell) {
  MatchList& matches = board.Matches();
  const int32_t index = GroupOf(matches, cell);
  // A cell in no group leaves the whole list as it was.
  if (index < 0) return;
  // Copied out first, because clearing the list would destroy the group it refers to.
  CellGroup kept = matches[static_cast<size_t>(index)];
  matches.clear();
  matches.push_back(std::move(kept));
}

void SpinGroup(JewelBoard& board, Cell cell, bool spin) {
  const int32_t index = GroupOf(board.Matches(), cell);
  if (index < 0) return;
  // A copy, so the loop does not depend on the match list staying unchanged while motions and
  // effects are switched.
  const CellGroup group = board.Matches()[static_cast<size_t>(index)];
  // A spin alone does not show in a still picture of round jewels: the chosen cluster wears the
  // selection's effect too.
  for (const Cell& member : group) {
    if (spin) {
      board.Play(member, Motion::kRotate, true, false);
    } else {
      board.Rest(member);
    }
    board.ShowEffect(member, JewelEffect::kSelection, spin);
  }
}

// Looks at the first group alone and must run before its jewels are removed, since both the kind
// and the count are read from the board. A group of 5 excludes its kind when those 5 are the last
// ones; with a sixth elsewhere the kind stays.
void ExcludeClearedKind(JewelBoard& board) {
  const MatchList& matches = board.Matches();
  if (matches.empty() || matches.front().empty()) return;
  const CellGroup& group = matches.front();
  const int32_t kind = board.Rules().At(group.front()).kind;
  if (static_cast<int32_t>(group.size()) == board.Rules().CountKind(kind))
    board.excluded_kinds.push_back(kind);
}

// --- fills and spawns ---------------------------------------------------------------------------

void BreakNewLines(JewelBoard& board) {
  const std::vector<int32_t>& kinds = board.KindsInPlay();
  const BoardRules& cells = board.Rules();
  for (;;) {
    // Every pass searches afresh, because one change per group may not be enough: a line of seven
    // new jewels changed in the middle still leaves three on either side.
    FindLines(board, 3, false, false);
    MergeMatches(board);
    bool changed = false;
    for (const CellGroup& group : board.Matches()) {
      std::vector<size_t> new_positions;
      for (size_t i = 0; i < group.size(); ++i) {
        if (cells.At(group[i]).is_new) new_positions.push_back(i);
      }
      if (new_positions.empty() || kinds.empty()) continue;
      // The middle one of the new jewels splits the line best: of five new ones, index 2 is
      // changed and pairs remain. Jewels that were there before are not touched.
      const Cell chosen = group[new_positions[new_positions.size() / 2]];
      std::set<int32_t> neighbour_kinds;
      for (const Cell& cell :
           {Cell{chosen.row, chosen.column - 1}, Cell{chosen.row - 1, chosen.column},
            Cell{chosen.row + 1, chosen.column}, Cell{chosen.row, chosen.column + 1}}) {
        // Avoiding the kinds of all four neighbours keeps the changed jewel from joining a line at
        // once. Its present kind is among them, as it has a neighbour in its own line, so the new
        // kind does differ.
        if (cells.HasJewel(cell.row, cell.column)) neighbour_kinds.insert(cells.At(cell).kind);
      }
      for (int32_t kind = kinds.front(); kind < kinds.back(); ++kind) {
        // A kind between the first and the last that is not in play would bring a colour the
        // mode does not have.
        if (neighbour_kinds.count(kind) != 0 ||
            std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
          continue;
        // The first fitting number is taken, so choosing the kind uses no random draw.
        board.PlaceNewJewel(chosen.column, chosen.row, kind, true);
        changed = true;
        break;
      }
    }
    // Done when no line is left, and also when a pass could change nothing: a line without a new
    // jewel, or one whose jewel has no other kind to take, would never go away.
    if (board.Matches().empty() || !changed) break;
  }
  // The list served as working space here, and no line of it is to be scored. With the new marks
  // gone as well, a later call leaves these jewels alone.
  board.Matches().clear();
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (BoardRules::CellState* state = board.Edit({row, column})) state->is_new = false;
    }
  }
}

void FillBoard(JewelBoard& board) {
  GameContext& context = board.Context();
  const GameDefinitions* definitions = context.definitions;
  if (definitions == nullptr) return;

  // Amounts belong to positions in the list, not to kinds, so this random order decides which kind
  // gets which amount.
  std::vector<int32_t> shuffled;
  for (int32_t kind : board.KindsInPlay()) {
    if (shuffled.empty()) {
      shuffled.push_back(kind);
    } else {
      const auto at = context.random.Next() % static_cast<int32_t>(shuffled.size());
      shuffled.insert(shuffled.begin() + at, kind);
    }
  }

  // A level past the last amounts list keeps the last list's amounts.
  const auto& all_amounts = definitions->defines.M6_JewelTypeAmounts;
  const std::vector<int32_t> no_amounts;
  const int32_t level = board.level;
  const bool has_level = level >= 0 && !all_amounts.empty();
  const std::vector<int32_t>& amounts =
      has_level ? all_amounts[std::min(static_cast<size_t>(level), all_amounts.size() - 1)]
                : no_amounts;
  std::vector<int32_t> pool;
  // Each kind enters the pool as often as its amount says, at drawn places: amounts 2 and 3 give
  // five entries. The shorter of the two lists ends the loop.
  for (size_t i = 0; i < shuffled.size() && i < amounts.size(); ++i) {
    for (int32_t n = 0; n < amounts[i]; ++n) {
      if (pool.empty()) {
        pool.push_back(shuffled[i]);
      } else {
        const auto at = context.random.Next() % static_cast<int32_t>(pool.size());
        pool.insert(pool.begin() + at, shuffled[i]);
      }
    }
  }

  // A pool that is too small is reported but does not stop the fill: with 60 jewels for 64 free
  // cells, the last 4 come from RandomKind. A larger pool leaves its surplus unused.
  const int32_t free_cells = board.Rules().CountFreeCells();
  if (!has_level || amounts.size() < shuffled.size() ||
      static_cast<int32_t>(pool.size()) < free_cells) {
    LOG_HERE(
        "M6_JewelTypeAmounts%d gives %zu of %zu kinds and %zu jewels for %d free cells; "
        "the rest are drawn from the kinds in play",
        level, amounts.size(), shuffled.size(), pool.size(), free_cells);
  }
  size_t next = 0;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      // An occupied cell is passed over without using up a pool entry.
      if (!board.IsCellFree(row, column)) continue;
      const int32_t kind = next < pool.size() ? pool[next++] : board.RandomKind();
      // Without a kind to draw the cell stays empty rather than hold a jewel nobody sees.
      if (kind < 0) return;
      board.PlaceNewJewel(column, row, kind, true);
    }
  }
}

void RefillColumn(JewelBoard& board, int32_t column) {
  GameContext& context = board.Context();
  if (context.definitions == nullptr || column < 0 || column >= kBoardSize) return;
  const ModeDefinition* mode = board.ModeRecord();
  int32_t in_play = mode != nullptr ? mode->initial_kind_count + board.level : 0;
  // No kind count to divide by (none, or the whole-list marker) counts as one kind.
  if (in_play <= 0) in_play = 1;
  const auto distinct = static_cast<float>(board.Rules().CountKinds().size());
  // The fewer kinds are left on the board, the lower the new stack can be. With 3 kinds left and 6
  // in play, 3 / 6 * 8 gives at most 4 rows; an empty board gives 0, raised to 1 so that the
  // division below has a divisor.
  const int32_t rows =
      std::clamp(static_cast<int32_t>(distinct / static_cast<float>(in_play) * 8.0f), 1, 8);
  // Drawn before the gravity test, so sideways gravity uses up a random number too, although it
  // places nothing.
  const int32_t count = context.random.Next() % rows + 1;
  const Gravity gravity = board.gravity;
  if (gravity != kGravityDown && gravity != kGravityUp) return;
  for (int32_t i = 0; i < count; ++i) {
    // Once every colour in play has been cleared there is nothing to refill with; the column
    // stays empty and the level ends on what is left.
    const int32_t kind = board.RandomKind();
    if (kind < 0) return;
    // The stack grows from one edge: rows 0, 1, 2 with gravity down, 7, 6, 5 with gravity up. The
    // cells are not checked here, so the column has to be empty beforehand, as RefillEmptyColumns
    // sees to.
    board.PlaceNewJewel(column, gravity == kGravityDown ? i : kBoardSize - 1 - i, kind, true);
  }
}

bool RefillEmptyColumns(JewelBoard& board) {
  const std::vector<int32_t> columns = board.Rules().EmptyColumns();
  const int32_t before = board.Rules().CountJewels();
  for (int32_t column : columns) RefillColumn(board, column);
  // Compares jewel counts rather than looking at the columns, because RefillColumn may place
  // nothing, for example when no kind is left to draw.
  return board.Rules().CountJewels() > before;
}

bool FillTopRow(JewelBoard& board) {
  bool placed = false;
  for (int32_t column = 0; column < kBoardSize; ++column) {
    if (!board.IsCellFree(kBoardSize - 1, column)) continue;
    board.PlaceNewJewel(column, kBoardSize - 1, board.RandomKind(), false);
    placed = true;
  }
  return placed;
}

std::vector<Cell> FreeCells(JewelBoard& board, bool avoid_paths) {
  std::vector<Cell> cells = board.Rules().FreeCells();
  if (!avoid_paths || cells.empty()) return cells;
  AStarGrid* grid = board.Grid();
  if (grid == nullptr) return cells;
  std::vector<Cell> off_paths = cells;
  std::vector<AStarNode*> path;
  for (const Cell& walker : board.Rules().Walkers()) {
    const Cell target = board.Rules().At(walker).target;
    // The search runs on the current occupancy. A walker whose target cannot be reached rules out
    // no cell.
    if (!grid->FindPath(grid->NodeAt(walker.row, walker.column),
                        grid->NodeAt(target.row, target.column), path))
      continue;
    for (const AStarNode* node : path) std::erase(off_paths, Cell{node->row, node->column});
  }
  // Staying off the paths is a preference: when the walkers' paths cover every free cell, all free
  // cells are offered again, so a spawn fails only on a board without free cells.
  return off_paths.empty() ? cells : off_paths;
}

bool PlaceAtRandomFreeCell(JewelBoard& board, int32_t kind, bool avoid_paths) {
  std::vector<Cell> cells = FreeCells(board, avoid_paths);
  if (cells.empty()) return false;
  // The draw is made only once a free cell is certain, so a failed call leaves the generator where
  // it was.
  const Cell cell = PickFrom(board.Context().random, cells);
  board.PlaceNewJewel(cell.column, cell.row, kind, true);
  return true;
}

bool SpawnSpecialAtRandomFreeCell(JewelBoard& board, int32_t special_kind, bool avoid_paths) {
  std::vector<Cell> cells = FreeCells(board, avoid_paths);
  if (cells.empty()) return false;
  const Cell cell = PickFrom(board.Context().random, cells);
  // The cell is free of jewels, but the second layer may still hold a special there, which has to
  // go first.
  board.Specials().Clear(cell.row, cell.column);
  std::shared_ptr<Special> special = board.Specials().Make(special_kind);
  // Placed before it is handed over, because moving the pointer into the layer leaves this one
  // empty.
  special->PlaceOnBoard(cell.row, cell.column);
  board.Specials().Set(cell.row, cell.column, std::move(special));
  return true;
}

int32_t PickSpecialKind(JewelBoard& board) {
  const GameDefinitions* definitions = board.Context().definitions;
  if (definitions == nullptr) return 0;
  // A mode may name more kinds than the data define; only those that exist take part.
  const int32_t taking_part = std::min<int32_t>(board.Mode().SpecialKinds(),
                                                static_cast<int32_t>(definitions->specials.size()));
  int32_t total = 0;
  for (int32_t i = 0; i < taking_part; ++i)
    total = static_cast<int32_t>(static_cast<float>(total) +
                                 definitions->specials[static_cast<size_t>(i)].weight);
  // Drawn before the weights are checked, so a call with definitions uses one random number even
  // when it falls back to kind 0.
  const int32_t value = board.Context().random.Next();
  // Weights that add up to nothing leave nothing to choose between.
  if (taking_part == 0 || total < 1) return 0;
  // The value walks down through the weights. With weights 5, 3 and 2 a draw of 27 gives 7; that
  // is not below 5, so 2 remains, which is below 3, and kind 1 is chosen.
  int32_t r = value % total;
  for (int32_t i = 0; i < taking_part; ++i) {
    const float weight = definitions->specials[static_cast<size_t>(i)].weight;
    if (static_cast<float>(r) < weight) return i;
    r = static_cast<int32_t>(static_cast<float>(r) - weight);
  }
  return 0;
}

bool SpawnRandomSpecial(JewelBoard& board) {
  // The kind is drawn before the cell, so that draw is spent even when no cell is free.
  return SpawnSpecialAtRandomFreeCell(board, PickSpecialKind(board), true);
}

// --- removal ------------------------------------------------------------------------------------

void RemoveMatches(JewelBoard& board, bool with_burst) {
  // Removal works on a copy, so the match list may change while the jewels go. The list is not
  // emptied here.
  const MatchList matches = board.Matches();
  board.RemoveJewels(matches, with_burst);
}

void ReapVanishedCells(JewelBoard& board) {
  const std::vector<Cell> gone = board.Rules().CellsIn(Motion::kDisappear, true);
  for (const Cell& cell : gone) {
    // Groups go before the jewels do, so that no group is left naming a cell whose jewel has been
    // deleted. One vanished cell is enough to drop its whole group.
    std::erase_if(board.Matches(),
                  [&](const CellGroup& group) { return GroupContains(group, cell); });
  }
  board.DeleteJewels(gone);
}

void DisappearRandomSpinner(JewelBoard& board) {
  std::vector<Cell> spinners;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const BoardRules::CellState& state = board.Rules().At(row, column);
      // Only jewels that are idle yet turning qualify: a looping motion with a speed above 0.
      // SpinRandomIdle asks for a speed of exactly 0, so no jewel is a candidate for both.
      if (state.Idle() && state.motion.Loops() && state.motion.Speed() > 0.0f)
        spinners.push_back({row, column});
    }
  }
  if (spinners.empty()) return;
  board.Vanish(PickFrom(board.Context().random, spinners));
}

void SpinRandomIdle(JewelBoard& board) {
  std::vector<Cell> resting;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const BoardRules::CellState& state = board.Rules().At(row, column);
      if (state.Idle() && state.motion.Speed() == 0.0f) resting.push_back({row, column});
    }
  }
  if (resting.empty()) return;
  board.Play(PickFrom(board.Context().random, resting), Motion::kRotate, true, false);
}

// --- finishing motions --------------------------------------------------------------------------

bool FinishAppear(JewelBoard& board, bool finished_only) {
  // Collected before the loop, because Rest ends the very motion being searched for. With
  // finished_only false, jewels still appearing are cut short as well.
  const std::vector<Cell> appearing = board.Rules().CellsIn(Motion::kAppear, finished_only);
  for (const Cell& cell : appearing) {
    board.Rest(cell);
    board.ShowEffect(cell, JewelEffect::kDefault, true);
  }
  return !appearing.empty();
}

void FinishMoves(JewelBoard& board, bool finished_only, bool deselect, bool show_glint,
                 std::optional<Cell> except) {
  for (Motion motion : kMoveMotions) {
    // The cells are looked up again for each motion, after the moves of the previous one have been
    // finished.
    for (const Cell& cell : board.Rules().CellsIn(motion, finished_only)) {
      board.FinishMove(cell);
      if (show_glint) board.SetGlintVisible(cell, true);
      // Without an exception every finished jewel loses its selection, since an empty optional
      // equals no cell. Testing the selected flag first matters because the call toggles: an
      // unselected jewel would become selected.
      if (deselect && cell != except && board.Rules().At(cell).selected)
        board.ToggleSelection(cell);
    }
  }
}

void FinishCascades(JewelBoard& board) {
  for (const Cell& cell : board.Rules().FinishedFalls()) board.FinishMove(cell);
}

void FinishShakes(JewelBoard& board) {
  for (const Cell& cell : board.Rules().CellsIn(Motion::kShake, true)) {
    board.Rest(cell);
    // The shaken jewel gives up its goal, so it no longer counts as being on its way. The cell was
    // just listed as holding a shaking jewel, hence no null test.
    board.Edit(cell)->has_target = false;
    board.Edit(cell)->target = {};
  }
}

void StopWalkers(JewelBoard& board) {
  // Moves are completed first, finished or not, so that no jewel stays between two cells. Shakes
  // end next.
  FinishMoves(board, false, true, true);
  for (const Cell& cell : board.Rules().CellsIn(Motion::kShake, false)) board.Rest(cell);
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      BoardRules::CellState* state = board.Edit({row, column});
      // Targets are cleared across the whole board, not just for the jewels stopped above, because
      // a jewel may have a target without moving or shaking at this moment.
      if (state == nullptr || !state->has_target) continue;
      state->has_target = false;
      state->target = {};
    }
  }
}

int32_t TakeArrivals(JewelBoard& board) {
  int32_t arrivals = 0;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      BoardRules::CellState* state = board.Edit({row, column});
      if (state == nullptr || !state->arrived) continue;
      // Reading an arrival uses it up, so each is counted once; a second call right after returns
      // 0.
      state->arrived = false;
      ++arrivals;
    }
  }
  return arrivals;
}

// --- reach --------------------------------------------------------------------------------------

namespace {

void CellsWithin(const JewelBoard& board, std::vector<Cell>& out, int32_t row, int32_t column,
                 float radius, bool occupied_only) {
  for (int32_t i = 0; i < kBoardSize; ++i) {
    for (int32_t j = 0; j < kBoardSize; ++j) {
      const auto di = static_cast<float>(i - row);
      const auto dj = static_cast<float>(j - column);
      // Distance runs from cell to cell, and the radius itself still counts. Away from the edges,
      // radius 1 reaches 5 cells and radius 1.5 reaches 9, since a diagonal neighbour is about
      // 1.41 away. The centre is included, and results are appended, so callers empty the list
      // first.
      if (std::sqrt(di * di + dj * dj) > radius) continue;
      if (occupied_only && !board.Rules().HasJewel(i, j)) continue;
      out.push_back({i, j});
    }
  }
}

}  // namespace

void CellsInBombRadius(const JewelBoard& board, std::vector<Cell>& out, int32_t row, int32_t column,
                       bool occupied_only) {
  // Emptied before the definitions are checked, so a caller never sees cells from an earlier
  // search.
  out.clear();
  const GameDefinitions* definitions = board.Context().definitions;
  if (definitions == nullptr) return;
  CellsWithin(board, out, row, column, definitions->defines.M3_BombRadius, occupied_only);
}

void CellsInBombRange(const JewelBoard& board, std::vector<Cell>& out, int32_t row, int32_t column,
                      bool occupied_only) {
  out.clear();
  const GameDefinitions* definitions = board.Context().definitions;
  const Special* special = board.SpecialAt(row, column);
  if (definitions == nullptr) return;
  const float low = definitions->defines.M4_Special_BombRangeMinRadius;
  const float high = definitions->defines.M4_Special_BombRangeMaxRadius;
  // A special without a lifetime of its own (none there, or a definition of 0 s) has run out:
  // the range is at its smallest rather than undefined.
  float share = 0.0f;
  // The range shrinks with the special's remaining time: with radii 1 and 3 and 5 of 10 seconds
  // left, the share is 0.5 and the radius 2. The clamp keeps the radius between the two limits
  // when the lifetime drops below 0 or exceeds its initial value.
  if (special != nullptr && special->initial_lifetime > 0.0f)
    share = std::clamp(special->lifetime / special->initial_lifetime, 0.0f, 1.0f);
  CellsWithin(board, out, row, column, low + share * (high - low), occupied_only);
}

}  // namespace VeltraQuorn
