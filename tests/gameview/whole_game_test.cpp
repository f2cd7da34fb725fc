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
    game_harness::SwapFirstLine(harness, frame, counted);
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

TEST(WholeGame, ALargestClusterPlayerPlaysModes2And6ToTheirEndTheSameWayTwice) {
  ExpectPlayedTheSameTwice("mode 2", kModeClearingClusters, &game_harness::TakeLargestClusters);
  ExpectPlayedTheSameTwice("mode 6", kModeGravitySwitch, &game_harness::TakeLargestClusters);
}

TEST(WholeGame, AClusterGamePlaysTheSameWithoutAView) {
  ExpectTheSameWithoutAView("mode 6", kModeGravitySwitch, &game_harness::TakeLargestClusters);
}

// --- mode 3 ----------------------------------------------------------------------------------

TEST(WholeGame, ALineSwappingPlayerPlaysMode3ToItsEndTheSameWayTwice) {
  ExpectPlayedTheSameTwice("mode 3", kModeRorodozAruz, &game_harness::SwapLinesAndSetOffBombs);
}

// --- modes 4 and 5 ---------------------------------------------------------------------------

TEST(WholeGame, AWalkingPlayerPlaysModes4And5ToTheirEndTheSameWayTwice) {
  ExpectPlayedTheSameTwice("mode 4", kModeZuzide, game_harness::WalkingPlayer(kModeZuzide));
  ExpectPlayedTheSameTwice("mode 5", kModePathfinder, game_harness::WalkingPlayer(kModePathfinder));
}

TEST(WholeGame, AWalkingGamePlaysTheSameWithoutAView) {
  ExpectTheSameWithoutAView("mode 4", kModeZuzide, game_harness::WalkingPlayer(kModeZuzide));
}

}  // namespace VeltraQuorn
