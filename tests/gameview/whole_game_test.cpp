// Whole games of every mode, played by scripted players on the harness that shows them from the
// mode screen's start until their ending has run: each plays the same way twice, and the same
// with the view and without it, since the rules never ask what the view shows. Over the content
// pack.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/player_profile.h"
#include "core/strings.h"
#include "game/astar_grid.h"
#include "game/board_actions.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_states.h"
#include "game/special.h"
#include "gameview/board_view.h"
#include "gameview/floating_label.h"
#include "scoring_view_fixture.h"
#include "whole_game.h"

namespace VeltraQuorn {

using namespace scoring_testing;

// --- mode 1 ----------------------------------------------------------------------------------

void scoring_testing::SwapFirstLine(GameHarness& harness, int /*frame*/, WholeGame& played) {
  JewelBoard& board = harness.Board();
  if (harness.Game().CurrentStateName() != state_names::kM1Wait || !board.Rules().IsFull() ||
      !board.Rules().AllSettled()) {
    return;
  }
  Cell from, to;
  if (!harness.FindLineSwap(from, to)) return;
  harness.Click(from.row, from.column);
  harness.Click(to.row, to.column);
  ++played.moves;
}

namespace {

struct PlayedGame {
  int32_t score = 0;
  int64_t label_sum = 0;  // the points of every scoring, as its labels showed them
  int32_t moves = 0;
  int32_t stored_high_score = -1;
  std::vector<game_harness::TraceFrame> trace;
};

// A player who always plays the first move that makes a line, from the first frame the board is
// full and at rest, until the game is over and its ending has run. Every frame's score change
// must be what that frame's new labels show.
PlayedGame PlayWholeGame() {
  PlayedGame played;
  game_harness::Options options;
  options.start_game = false;
  options.frame_seconds = 0.05f;
  GameHarness harness(options);
  EXPECT_TRUE(harness.Ready()) << harness.Error();
  if (!harness.Ready()) return played;
  auto store = std::make_unique<MemoryStore>();
  MemoryStore* memory = store.get();
  PlayerProfile profile(std::move(store));
  harness.Context().profile = &profile;
  harness.StartGame(kModeZizidiVazi);
  harness.SetTracing(true);

  constexpr int kMaxFrames = 200000;
  std::set<const FloatingLabel*> seen;
  WholeGame counted;  // the record counts the moves
  for (int frame = 0; frame < kMaxFrames && !harness.Game().IsEndSequenceFinished(); ++frame) {
    SwapFirstLine(harness, frame, counted);
    const int32_t before = harness.Game().Record().score;
    harness.Frame();
    int64_t shown = 0;
    std::set<const FloatingLabel*> now;
    for (const auto& label : harness.View().Effects().Labels().Labels()) {
      now.insert(label.get());
      if (seen.count(label.get()) == 0) shown += std::atoll(NarrowString(label->Text()).c_str());
    }
    seen = std::move(now);
    EXPECT_EQ(harness.Game().Record().score - before, shown) << "frame " << frame;
    played.label_sum += shown;
  }
  EXPECT_TRUE(harness.Game().IsEndSequenceFinished()) << "the game did not end";
  played.score = harness.Game().Record().score;
  played.moves = harness.Game().Record().moves;
  played.trace = harness.Trace();
  PlayerProfile reloaded(std::make_unique<MemoryStore>(*memory));
  if (reloaded.Load()) played.stored_high_score = reloaded.GetScore(kModeZizidiVazi);
  harness.Context().profile = nullptr;
  return played;
}

}  // namespace

TEST(WholeGame, AFirstHintPlayerPlaysMode1ToItsEndTheSameWayTwice) {
  const PlayedGame first = PlayWholeGame();
  EXPECT_GT(first.moves, 0);
  EXPECT_GT(first.score, 0);
  EXPECT_EQ(first.label_sum, first.score);
  EXPECT_EQ(first.stored_high_score, first.score) << "kept across a save and load";
  const PlayedGame second = PlayWholeGame();
  EXPECT_EQ(second.score, first.score);
  EXPECT_EQ(second.moves, first.moves);
  ASSERT_EQ(second.trace.size(), first.trace.size());
  EXPECT_TRUE(second.trace == first.trace);
  std::printf("whole game: %d moves, score %d, %zu frames\n", first.moves, first.score,
              first.trace.size());
}

// --- modes 2 and 6 ---------------------------------------------------------------------------

// A player who removes the largest cluster (the first of equal ones) whenever the game waits;
// in mode 6 every third of its moves turns gravity a quarter instead.
void scoring_testing::TakeLargestClusters(GameHarness& harness, int frame, WholeGame& played) {
  const int32_t mode = SelectedMode().load();
  const std::string wait =
      mode == kModeClearingClusters ? state_names::kM2Wait : state_names::kM6Wait;
  if (harness.Game().CurrentStateName() != wait) return;
  JewelBoard& board = harness.Board();
  if (mode == kModeGravitySwitch && played.moves % 3 == 2) {
    harness.Game().SetGravity(static_cast<Gravity>((board.gravity + 1) % 4));
    ++played.moves;
    return;
  }
  const CellGroup* largest = nullptr;
  for (const CellGroup& group : board.Matches()) {
    if (largest == nullptr || group.size() > largest->size()) largest = &group;
  }
  if (largest == nullptr) return;
  const int32_t row = largest->front().row, column = largest->front().column;
  harness.Click(row, column);
  harness.Click(row, column);
  ++played.moves;
  EXPECT_NE(harness.Game().CurrentStateName(), wait) << "frame " << frame;
}

TEST(WholeGame, ALargestClusterPlayerPlaysModes2And6ToTheirEndTheSameWayTwice) {
  ExpectPlayedTheSameTwice("mode 2", kModeClearingClusters, &TakeLargestClusters);
  ExpectPlayedTheSameTwice("mode 6", kModeGravitySwitch, &TakeLargestClusters);
}

TEST(WholeGame, AClusterGamePlaysTheSameWithoutAView) {
  ExpectTheSameWithoutAView("mode 6", kModeGravitySwitch, &TakeLargestClusters);
}

// --- mode 3 ----------------------------------------------------------------------------------

// A player who, every tenth of a second, makes the first swap that lines up three, and sets
// off every resting bomb it sees.
void scoring_testing::SwapLinesAndSetOffBombs(GameHarness& harness, int frame, WholeGame& played) {
  if (harness.Game().CurrentStateName() != state_names::kM3Wait || frame % 2 != 0) return;
  JewelBoard& board = harness.Board();
  Cell from, to;
  if (harness.FindLineSwap(from, to) && board.CanSwap(from, to) && !board.Rules().AnySwapMoving()) {
    harness.Click(from.row, from.column);
    harness.Click(to.row, to.column);
    ++played.moves;
  }
  for (int32_t cell = 0; cell < kCellCount; ++cell) {
    const Special* bomb = board.SpecialAt(cell / kBoardSize, cell % kBoardSize);
    const SpecialView* shown =
        bomb != nullptr ? harness.View().Effects().Special(bomb->Id()) : nullptr;
    if (shown != nullptr && shown->Position().z == static_cast<float>(bomb->Row()) &&
        (bomb->Row() == 0 || !board.IsCellFree(bomb->Row() - 1, bomb->Column()))) {
      harness.Click(bomb->Row(), bomb->Column());
    }
  }
}

TEST(WholeGame, ALineSwappingPlayerPlaysMode3ToItsEndTheSameWayTwice) {
  ExpectPlayedTheSameTwice("mode 3", kModeRorodozAruz, &SwapLinesAndSetOffBombs);
}

// --- modes 4 and 5 ---------------------------------------------------------------------------

// A player who, whenever nothing walks, sends the first selectable jewel to a reachable free cell
// (the choice turning with every move) and sets off every special it sees in mode 4. Plays until
// the ending has run.
WholePlayer scoring_testing::WalkingPlayer(int32_t mode) {
  const std::string wait = mode == kModeZuzide ? state_names::kM4Wait : state_names::kM5Wait;
  // Mode 4's player thinks every few frames, so the arrivals can fill the board.
  const int pace = mode == kModeZuzide ? 15 : 1;
  return [wait, pace, mode](GameHarness& harness, int frame, WholeGame& played) {
    JewelBoard& board = harness.Board();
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
        const Cell& to = free[(k + static_cast<size_t>(played.moves) * 7) % free.size()];
        if (!grid->FindPath(grid->NodeAt(from.row, from.column), grid->NodeAt(to.row, to.column),
                            path)) {
          continue;
        }
        harness.Click(from.row, from.column);
        harness.Click(to.row, to.column);
        ++played.moves;
        return;
      }
    }
  };
}

TEST(WholeGame, AWalkingPlayerPlaysModes4And5ToTheirEndTheSameWayTwice) {
  ExpectPlayedTheSameTwice("mode 4", kModeZuzide, WalkingPlayer(kModeZuzide));
  ExpectPlayedTheSameTwice("mode 5", kModePathfinder, WalkingPlayer(kModePathfinder));
}

TEST(WholeGame, AWalkingGamePlaysTheSameWithoutAView) {
  ExpectTheSameWithoutAView("mode 4", kModeZuzide, WalkingPlayer(kModeZuzide));
}

}  // namespace VeltraQuorn
