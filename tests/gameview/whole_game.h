#pragma once
// Whole games (support/whole_games.h) on the harness that shows them (or on the same harness
// unseen), traced frame by frame so that two runs can be compared.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "game/game_record.h"
#include "game/jewel_game.h"
#include "game/mode_rules.h"
#include "support/game_harness.h"
#include "support/whole_games.h"

namespace VeltraQuorn {
namespace scoring_testing {

using game_harness::GameHarness;

using game_harness::WholeGame;
using game_harness::WholePlayer;

// One whole game on its own harness (frames of 0.05 s), from the mode screen's start until its
// ending has run, shown by its view or unseen.
inline WholeGame PlayWholeGameOf(int32_t mode, const WholePlayer& player, bool view = true,
                                 int max_frames = 100000) {
  game_harness::Options options;
  options.start_game = false;
  options.frame_seconds = 0.05f;
  options.view = view;
  GameHarness harness(options);
  EXPECT_TRUE(harness.Ready()) << harness.Error();
  if (!harness.Ready()) return {};
  const WholeGame played = game_harness::PlayWholeGame(harness, mode, player, max_frames);
  EXPECT_TRUE(played.ended) << "the game did not end";
  return played;
}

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
