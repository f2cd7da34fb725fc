/*
 * Scripted players that click through whole games, and the loop that drives them. PlayWholeGame
 * starts a mode, then calls the player before every frame and runs the frame, until the end
 * sequence has finished or the frames run out. A player does nothing until the mode's wait state
 * is current; then it reads the board, clicks through the harness and raises played.moves. That
 * counter is also how the loop notices a move, and some players derive their next choice from it.
 * ModeGames pairs each mode with its player.
 */
#include "support/whole_games.h"

#include "definitions/game_definitions.h"
#include "game/astar_grid.h"
#include "game/board_actions.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_rules.h"
#include "game/mode_states.h"
#include "game/modes.h"
#include "game/special.h"

namespace game_harness {

using namespace VeltraQuorn;

WholeGame PlayWholeGame(RulesHarness& harness, int32_t mode, const WholePlayer& player,
                        int max_frames) {
  WholeGame played;
  // The praise counters run for the whole run, which a harness stands for: each replay starts
  // them where a fresh run does.
  harness.StartGame(mode);
  harness.SetTracing(true);
  for (int frame = 0; frame < max_frames && !harness.Game().IsEndSequenceFinished(); ++frame) {
    const int32_t moves = played.moves;
    player(harness, frame, played);
    // The score is read after the clicks but before the frame that follows them. One entry is
    // added per call that raised moves, so a player must count at most one move a call for
    // move_scores to be as long as moves.
    if (played.moves != moves) played.move_scores.push_back(harness.Game().Record().score);
    harness.Frame();
  }
  // Asked again because the loop also stops at max_frames; an ending that finishes on the last
  // allowed frame still counts as ended.
  played.ended = harness.Game().IsEndSequenceFinished();
  played.score = harness.Game().Record().score;
  played.trace = harness.Trace();
  return played;
}

// --- mode 1 ----------------------------------------------------------------------------------

namespace {

bool RestsFull(RulesHarness& harness) {
  const BoardRules& cells = harness.Board().Rules();
  return harness.Game().CurrentStateName() == state_names::kM1Wait && cells.IsFull() &&
         cells.AllSettled();
}

// Counts one move for the two clicks whether or not the game accepts them, so the callers check
// beforehand that the pair is a legal swap or walk.
void ClickPair(RulesHarness& harness, Cell from, Cell to, WholeGame& played) {
  harness.Click(from.row, from.column);
  harness.Click(to.row, to.column);
  ++played.moves;
}

}  // namespace

void SwapFirstLine(RulesHarness& harness, int /*frame*/, WholeGame& played) {
  Cell from, to;
  if (RestsFull(harness) && harness.FindLineSwap(from, to)) ClickPair(harness, from, to, played);
}

void SwapHintedJewel(RulesHarness& harness, int /*frame*/, WholeGame& played) {
  const std::optional<Cell> hinted = harness.Board().FindJewel(harness.Board().Hints().Shown());
  if (!hinted || !RestsFull(harness)) return;
  // Tries the four neighbours in a fixed order: for a jewel at row 3, column 4 these are (3,5),
  // (4,4), (3,3) and (2,4). Each trial swaps on its own copy of the rules, so neither the real
  // board nor the next trial sees a swap that lines up nothing.
  for (const Cell step : {Cell{0, 1}, Cell{1, 0}, Cell{0, -1}, Cell{-1, 0}}) {
    const Cell to{hinted->row + step.row, hinted->column + step.column};
    BoardRules tried = harness.Board().Rules();
    if (!harness.Board().CanSwap(*hinted, to) || !tried.Swap(*hinted, to) ||
        tried.FindMatches(false).empty()) {
      continue;
    }
    ClickPair(harness, *hinted, to, played);
    return;
  }
}

// --- modes 2 and 6 ---------------------------------------------------------------------------

void TakeLargestClusters(RulesHarness& harness, int /*frame*/, WholeGame& played) {
  // The mode comes from the process-wide selection, not from an argument, which lets one function
  // serve both modes.
  const int32_t mode = SelectedMode().load();
  const std::string wait =
      mode == kModeClearingClusters ? state_names::kM2Wait : state_names::kM6Wait;
  if (harness.Game().CurrentStateName() != wait) return;
  JewelBoard& board = harness.Board();
  // Moves 3, 6, 9 and so on turn gravity, since moves is 2, 5, 8 just before them. The turn must
  // be counted itself: otherwise the remainder would stay 2 and no cluster would be taken again.
  // Gravity value 3 wraps to 0.
  if (mode == kModeGravitySwitch && played.moves % 3 == 2) {
    harness.Game().SetGravity(static_cast<Gravity>((board.gravity + 1) % 4));
    ++played.moves;
    return;
  }
  // Only a strictly larger group replaces the choice, so among equals the first wins: sizes 3, 5,
  // 5 give the second group. With no groups there is no move this frame.
  const CellGroup* largest = nullptr;
  for (const CellGroup& group : board.Matches()) {
    if (largest == nullptr || group.size() > largest->size()) largest = &group;
  }
  if (largest == nullptr) return;
  const Cell cell = largest->front();
  harness.Click(cell.row, cell.column);
  harness.Click(cell.row, cell.column);
  ++played.moves;
}

// --- mode 3 ----------------------------------------------------------------------------------

// Every tenth of a second: the first swap that lines up three, and a click on every bomb that
// sits on the bottom or on something (one still gliding down ignores it).
void SwapLinesAndSetOffBombs(RulesHarness& harness, int frame, WholeGame& played) {
  if (harness.Game().CurrentStateName() != state_names::kM3Wait || frame % 2 != 0) return;
  JewelBoard& board = harness.Board();
  Cell from, to;
  if (harness.FindLineSwap(from, to) && board.CanSwap(from, to) && !board.Rules().AnySwapMoving())
    ClickPair(harness, from, to, played);
  // Bomb clicks are not counted as moves, so they add no entry to move_scores; they may follow a
  // swap in the same frame.
  for (int32_t cell = 0; cell < kCellCount; ++cell) {
    const Special* bomb = board.SpecialAt(cell / kBoardSize, cell % kBoardSize);
    // Row 0 is the bottom; testing it first keeps IsCellFree from being asked about row -1.
    if (bomb != nullptr && (bomb->Row() == 0 || !board.IsCellFree(bomb->Row() - 1, bomb->Column())))
      harness.Click(bomb->Row(), bomb->Column());
  }
}

// --- modes 4 and 5 ---------------------------------------------------------------------------

// Whenever nothing walks: sets off the first special in mode 4, or else sends the first
// selectable jewel to a reachable free cell, the choice turning with every move.
WholePlayer WalkingPlayer(int32_t mode) {
  const std::string wait = mode == kModeZuzide ? state_names::kM4Wait : state_names::kM5Wait;
  // Mode 4's player thinks every few frames, so the arrivals can fill the board.
  const int pace = mode == kModeZuzide ? 15 : 1;
  // The captures are copies, because the locals are gone when the player runs. It keeps no state
  // of its own between calls.
  return [wait, pace, mode](RulesHarness& harness, int frame, WholeGame& played) {
    JewelBoard& board = harness.Board();
    // In mode 4 this lets frames 0, 15, 30 and so on through; a pace of 1 lets every frame
    // through.
    if (harness.Game().CurrentStateName() != wait || frame % pace != 0 ||
        !board.Rules().Walkers().empty() || board.Rules().AnySwapMoving()) {
      return;
    }
    for (int32_t cell = 0; cell < kCellCount && mode == kModeZuzide; ++cell) {
      if (board.SpecialAt(cell / kBoardSize, cell % kBoardSize) == nullptr) continue;
      harness.Click(cell / kBoardSize, cell % kBoardSize);
      ++played.moves;
      return;
    }
    const std::vector<Cell> free = FreeCells(board, false);
    AStarGrid* grid = harness.Game().Grid();
    std::vector<AStarNode*> path;
    for (int32_t cell = 0; cell < kCellCount && !free.empty(); ++cell) {
      const Cell from{cell / kBoardSize, cell % kBoardSize};
      if (!board.Rules().At(from).Idle()) continue;
      for (size_t k = 0; k < free.size(); ++k) {
        // Starts seven cells further on for every move made and wraps, so each free cell is still
        // tried once. With 10 free cells and 3 moves made, the search begins at index 21 % 10 = 1
        // and ends at index 0.
        const Cell& to = free[(k + static_cast<size_t>(played.moves) * 7) % free.size()];
        // Only the answer matters here; the path itself is not used. A jewel that reaches no free
        // cell is passed over for the next one.
        if (!grid->FindPath(grid->NodeAt(from.row, from.column), grid->NodeAt(to.row, to.column),
                            path)) {
          continue;
        }
        ClickPair(harness, from, to, played);
        return;
      }
    }
  };
}

// Modes 4 and 5 need a player each, as the wait state and pace are fixed when it is made.
std::vector<ModeGame> ModeGames() {
  return {{"mode 1", kModeZizidiVazi, &SwapHintedJewel},
          {"mode 2", kModeClearingClusters, &TakeLargestClusters},
          {"mode 3", kModeRorodozAruz, &SwapLinesAndSetOffBombs},
          {"mode 4", kModeZuzide, WalkingPlayer(kModeZuzide)},
          {"mode 5", kModePathfinder, WalkingPlayer(kModePathfinder)},
          {"mode 6", kModeGravitySwitch, &TakeLargestClusters}};
}

}  // namespace game_harness
