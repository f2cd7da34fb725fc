// The jewel game without GL over the content pack: the cost of one frame of a running game with
// 64 jewels (the game's update and the scene's animation step), of a mode 1 game in play with its
// scoring and labels, the board's searches on a full board, and the A* search at its worst on an
// 8 x 8 board.
// Run: build/bench/bench_game

#include <benchmark/benchmark.h>

#include <memory>

#include "game/astar_grid.h"
#include "game/board_actions.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_states.h"
#include "gameview/board_view.h"
#include "support/game_harness.h"

namespace {

using game_harness::GameHarness;
using VeltraQuorn::JewelBoard;

// One harness for the program: a mode-1 game whose first board has grown in.
GameHarness* Harness() {
  static std::unique_ptr<GameHarness> harness = [] {
    // No sound: the figure is the game's own update and the scene's animation step.
    auto made = std::make_unique<GameHarness>(game_harness::Options{.sound = false});
    if (made->Ready()) made->RunUntilState(VeltraQuorn::state_names::kM1Wait);
    return made;
  }();
  return harness->Ready() ? harness.get() : nullptr;
}

// The harness, or null after marking the benchmark skipped.
GameHarness* Require(benchmark::State& state) {
  GameHarness* harness = Harness();
  if (harness == nullptr) state.SkipWithError("no content pack");
  return harness;
}

// A full board as the game fills it (lines broken up), every jewel resting.
void FreshBoard(GameHarness& harness) {
  JewelBoard& board = harness.Board();
  board.DeleteJewels();
  board.FillEmpty();
  BreakNewLines(board);
  FinishAppear(board, false);
}

void BM_GameFrame64Resting(benchmark::State& state) {
  GameHarness* harness = Require(state);
  if (harness == nullptr) return;
  FreshBoard(*harness);
  for (auto _ : state) harness->Frame();
  state.counters["jewels"] = harness->Board().Rules().CountJewels();
}
BENCHMARK(BM_GameFrame64Resting)->Unit(benchmark::kMicrosecond);

void BM_GameFrame64Spinning(benchmark::State& state) {
  GameHarness* harness = Require(state);
  if (harness == nullptr) return;
  FreshBoard(*harness);
  for (int32_t row = 0; row < VeltraQuorn::kBoardSize; ++row) {
    for (int32_t column = 0; column < VeltraQuorn::kBoardSize; ++column)
      harness->Board().Play({row, column}, VeltraQuorn::Motion::kRotate, true, false);
  }
  for (auto _ : state) harness->Frame();
  FreshBoard(*harness);
}
BENCHMARK(BM_GameFrame64Spinning)->Unit(benchmark::kMicrosecond);

// A mode 1 game played by a player who always makes the first line he sees, from the moment the
// board rests: swaps, lines scored with their labels, falls, refills; a new game after each end.
void BM_Mode1PlayFrame(benchmark::State& state) {
  GameHarness* harness = Require(state);
  if (harness == nullptr) return;
  int64_t scorings = 0;
  for (auto _ : state) {
    JewelBoard& board = harness->Board();
    if (harness->Game().CurrentStateName() == VeltraQuorn::state_names::kM1Wait &&
        board.Rules().IsFull() && board.Rules().AllSettled()) {
      VeltraQuorn::Cell from, to;
      if (harness->FindLineSwap(from, to)) {
        harness->Click(from.row, from.column);
        harness->Click(to.row, to.column);
      }
    }
    const size_t labels = harness->View().Effects().Labels().Labels().size();
    harness->Frame();
    if (harness->View().Effects().Labels().Labels().size() > labels) ++scorings;
    if (harness->Game().IsEndSequenceFinished()) {
      state.PauseTiming();
      harness->StartGame(VeltraQuorn::kModeZizidiVazi);
      state.ResumeTiming();
    }
  }
  state.counters["scoring_frames"] = static_cast<double>(scorings);
  harness->StartGame(VeltraQuorn::kModeZizidiVazi);
  harness->RunUntilState(VeltraQuorn::state_names::kM1Wait);
}
BENCHMARK(BM_Mode1PlayFrame)->Unit(benchmark::kMicrosecond);

void BM_FindMatchesFullBoard(benchmark::State& state) {
  GameHarness* harness = Require(state);
  if (harness == nullptr) return;
  FreshBoard(*harness);
  JewelBoard& board = harness->Board();
  for (auto _ : state) benchmark::DoNotOptimize(FindMatches(board, true));
}
BENCHMARK(BM_FindMatchesFullBoard);

// Lines to merge: every row of the board one kind, so every cell lies in a row and a column run.
void BM_FindMatchesEveryCellInTwoLines(benchmark::State& state) {
  GameHarness* harness = Require(state);
  if (harness == nullptr) return;
  harness->SetBoard(std::vector<std::string>(8, "AAAAAAAA"));
  JewelBoard& board = harness->Board();
  for (auto _ : state) benchmark::DoNotOptimize(FindMatches(board, false));
  FreshBoard(*harness);
}
BENCHMARK(BM_FindMatchesEveryCellInTwoLines);

void BM_FindHintsFullBoard(benchmark::State& state) {
  GameHarness* harness = Require(state);
  if (harness == nullptr) return;
  FreshBoard(*harness);
  JewelBoard& board = harness->Board();
  for (auto _ : state) benchmark::DoNotOptimize(board.Rules().CountHints());
  state.counters["hints"] = board.Rules().CountHints();
}
BENCHMARK(BM_FindHintsFullBoard);

void BM_HasClustersFullBoard(benchmark::State& state) {
  GameHarness* harness = Require(state);
  if (harness == nullptr) return;
  FreshBoard(*harness);
  JewelBoard& board = harness->Board();
  for (auto _ : state) benchmark::DoNotOptimize(HasClusters(board));
}
BENCHMARK(BM_HasClustersFullBoard);

// The A* search on a board laid out as '#' jewels: a goal nothing reaches after every free cell
// was tried, and a winding corridor that makes the path as long as the board allows.
void AStarOn(benchmark::State& state, const std::vector<std::string>& rows, VeltraQuorn::Cell to) {
  GameHarness* harness = Require(state);
  if (harness == nullptr) return;
  std::vector<std::string> letters = rows;
  for (std::string& row : letters)
    for (char& cell : row) cell = cell == '#' ? 'A' : '.';
  harness->SetBoard(letters);
  VeltraQuorn::AStarGrid grid(harness->Board().Rules());
  std::vector<VeltraQuorn::AStarNode*> path;
  bool found = false;
  for (auto _ : state) {
    found = grid.FindPath(grid.NodeAt(0, 0), grid.NodeAt(to.row, to.column), path);
    benchmark::DoNotOptimize(found);
  }
  state.counters["steps"] = static_cast<double>(path.size());
  state.counters["found"] = found ? 1 : 0;
  FreshBoard(*harness);
}

void BM_AStarUnreachableGoal(benchmark::State& state) {
  AStarOn(state,
          {"......#.", ".....#.#", "......#.", "........", "........", "........", "........",
           "........"},
          {6, 6});
}
BENCHMARK(BM_AStarUnreachableGoal);

void BM_AStarWindingCorridor(benchmark::State& state) {
  AStarOn(state,
          {"........", "#######.", "........", ".#######", "........", "#######.", "........",
           "........"},
          {7, 0});
}
BENCHMARK(BM_AStarWindingCorridor);

}  // namespace
