#pragma once
// Whole games: each mode played from the mode screen's start until its ending has run, on the
// harness that shows it (or on the same harness unseen), by a scripted player, traced frame by
// frame so that two runs can be compared.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "game/game_record.h"
#include "game/jewel_game.h"
#include "game/mode_rules.h"
#include "support/game_harness.h"

namespace VeltraQuorn {
namespace scoring_testing {

using game_harness::GameHarness;

// One whole game on its own harness (frames of 0.05 s), from the mode screen's start until its
// ending has run, shown by its view or unseen. Before each frame the player may act; it counts
// what it did in moves.
struct WholeGame {
  int32_t score = 0;
  int32_t moves = 0;
  std::vector<game_harness::TraceFrame> trace;
};
using WholePlayer = std::function<void(GameHarness& harness, int frame, WholeGame& played)>;

inline WholeGame PlayWholeGameOf(int32_t mode, const WholePlayer& player, bool view = true,
                                 int max_frames = 100000) {
  WholeGame played;
  game_harness::Options options;
  options.start_game = false;
  options.frame_seconds = 0.05f;
  options.view = view;
  GameHarness harness(options);
  EXPECT_TRUE(harness.Ready()) << harness.Error();
  if (!harness.Ready()) return played;
  // The praise counters run for the whole run, which a harness stands for: each replay starts
  // them where a fresh run does.
  harness.StartGame(mode);
  harness.SetTracing(true);
  for (int frame = 0; frame < max_frames && !harness.Game().IsEndSequenceFinished(); ++frame) {
    player(harness, frame, played);
    harness.Frame();
  }
  EXPECT_TRUE(harness.Game().IsEndSequenceFinished()) << "the game did not end";
  played.score = harness.Game().Record().score;
  played.trace = harness.Trace();
  return played;
}

// The players of the whole games (whole_game_test.cpp).
// Mode 1: the first swap that makes a line, whenever the board is full and at rest.
void SwapFirstLine(GameHarness& harness, int frame, WholeGame& played);
// Modes 2 and 6: the largest cluster; in mode 6 every third move turns gravity instead.
void TakeLargestClusters(GameHarness& harness, int frame, WholeGame& played);
// Mode 3: the first swap that makes a line, and every resting bomb set off.
void SwapLinesAndSetOffBombs(GameHarness& harness, int frame, WholeGame& played);
// Modes 4 and 5: a jewel sent to a reachable free cell; in mode 4 every special set off.
WholePlayer WalkingPlayer(int32_t mode);

// The same player twice: the same moves, score and frames.
inline void ExpectPlayedTheSameTwice(const char* name, int32_t mode, const WholePlayer& player) {
  const WholeGame first = PlayWholeGameOf(mode, player);
  EXPECT_GT(first.moves, 0);
  EXPECT_GT(first.score, 0);
  const WholeGame second = PlayWholeGameOf(mode, player);
  EXPECT_EQ(second.score, first.score);
  EXPECT_EQ(second.moves, first.moves);
  ASSERT_EQ(second.trace.size(), first.trace.size());
  EXPECT_TRUE(second.trace == first.trace);
  std::printf("%s: %d moves, score %d, %zu frames\n", name, first.moves, first.score,
              first.trace.size());
}

// The same player with the game shown and unseen: the same moves, score and frames, since the
// rules never ask what the view shows.
inline void ExpectTheSameWithoutAView(const char* name, int32_t mode, const WholePlayer& player) {
  const WholeGame shown = PlayWholeGameOf(mode, player, true);
  EXPECT_GT(shown.moves, 0);
  const WholeGame unseen = PlayWholeGameOf(mode, player, false);
  EXPECT_EQ(unseen.score, shown.score);
  EXPECT_EQ(unseen.moves, shown.moves);
  ASSERT_EQ(unseen.trace.size(), shown.trace.size());
  EXPECT_TRUE(unseen.trace == shown.trace);
  std::printf("%s without a view: %d moves, score %d, %zu frames\n", name, unseen.moves,
              unseen.score, unseen.trace.size());
}

}  // namespace scoring_testing
}  // namespace VeltraQuorn
