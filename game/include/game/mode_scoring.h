#pragma once
// Each mode's scoring of the record's board's match list into the record: the points with their
// labels, the voices, the automatic screenshots and the achievements they reach. Each is defined
// in its mode's own file (mode2_states.cpp to mode6_states.cpp) with the mode's bases, so a
// changed mode's scoring touches that file; mode 1's is the record's own (GameRecord::ScoreLines).
// Main thread only.

#include <cstdint>
#include <utility>

#include "game/board_rules.h"

namespace VeltraQuorn {

class GameRecord;
class JewelBoard;

// Mode 2's and mode 6's (points, factor) of a removed cluster, each with its own base.
std::pair<int32_t, int32_t> ClusterScore(const JewelBoard& board, const CellGroup& group);
std::pair<int32_t, int32_t> GravityClusterScore(const JewelBoard& board, const CellGroup& group);

// Mode 2: every group as a cluster; colour cleared / board cleared choose the voice.
void ScoreClusters(GameRecord& record, bool colour_cleared, bool board_cleared);
// Mode 3: a group scoring exactly what an earlier group of the call scored counts twice.
void ScoreFallingStarLines(GameRecord& record);
// Mode 4.
void ScoreMovingLines(GameRecord& record);
// Mode 4's completed mini-board pattern (index into extracombinations.xml) over the group.
void ScoreMiniBoardPattern(GameRecord& record, int32_t pattern, const CellGroup& group);
// Mode 5, with the combo multiplier as the line multiplier.
void ScorePathfinderLines(GameRecord& record);
// Mode 6.
void ScoreGravityClusters(GameRecord& record, bool board_cleared);

}  // namespace VeltraQuorn
