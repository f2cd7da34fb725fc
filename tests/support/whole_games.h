#pragma once
// Whole games: each mode played from the mode screen's start until its ending has run, by a
// scripted player that looks only at the rules, so the same player serves a harness that shows
// the game and one that does not. Each move is counted with the score it was made at.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/rules_harness.h"

namespace game_harness {

struct WholeGame {
  int32_t score = 0;
  int32_t moves = 0;
  // The score as each move was made, in order.
  std::vector<int32_t> move_scores;
  std::vector<TraceFrame> trace;
  bool ended = false;
};

// Called before each frame; it may act, and counts what it did in moves.
using WholePlayer = std::function<void(RulesHarness& harness, int frame, WholeGame& played)>;

// Plays a game of the mode on the harness, tracing every frame, until its ending has run or
// max_frames have passed (ended says which).
WholeGame PlayWholeGame(RulesHarness& harness, int32_t mode, const WholePlayer& player,
                        int max_frames = 100000);

// Mode 1: the first swap that makes a line, whenever the board is full and at rest.
void SwapFirstLine(RulesHarness& harness, int frame, WholeGame& played);
// Mode 1: waits for the hint sparkle and swaps the hinted jewel into a line.
void SwapHintedJewel(RulesHarness& harness, int frame, WholeGame& played);
// Modes 2 and 6: the largest cluster; in mode 6 every third move turns gravity instead.
void TakeLargestClusters(RulesHarness& harness, int frame, WholeGame& played);
// Mode 3: the first swap that makes a line, and every bomb that sits on something clicked.
void SwapLinesAndSetOffBombs(RulesHarness& harness, int frame, WholeGame& played);
// Modes 4 and 5: a jewel sent to a reachable free cell; in mode 4 every special set off.
WholePlayer WalkingPlayer(int32_t mode);

// Each mode with the player that plays it to its end.
struct ModeGame {
  std::string name;
  int32_t mode;
  WholePlayer player;
};
std::vector<ModeGame> ModeGames();

}  // namespace game_harness
