#pragma once
// What the modes' scorings share (game_record.cpp and each mode's file): the sizes and line
// counts of the match list's groups, a group's first kind, the praise for several lines at once,
// the cluster modes' formula, and achievements unlocked through the context. Main thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "game/achievements.h"
#include "game/board_rules.h"
#include "game/game_context.h"
#include "game/jewel_board.h"
#include "game/play_sounds.h"
#include "saturating.h"

namespace VeltraQuorn {

inline void Unlock(const GameContext& context, int32_t id) {
  if (context.achievements != nullptr) context.achievements->Unlock(id);
}

// The group's size, held at the largest score.
inline int32_t GroupSize(const CellGroup& group) {
  return static_cast<int32_t>(std::min<size_t>(group.size(), kMaxScore));
}

inline int32_t LineCount(const MatchList& matches) {
  int32_t lines = 0;
  for (const CellGroup& group : matches) lines += GroupLineCount(group);
  return lines;
}

// The largest group's size, the first of equal sizes.
inline int32_t LargestGroupSize(const MatchList& matches) {
  int32_t largest = 0;
  for (const CellGroup& group : matches) largest = std::max(largest, GroupSize(group));
  return largest;
}

// The kind of the group's first jewel; none for an empty group or cell.
inline std::optional<int32_t> FirstKind(const JewelBoard& board, const CellGroup& group) {
  if (group.empty() || !board.Rules().HasJewel(group.front().row, group.front().column))
    return std::nullopt;
  return board.Rules().At(group.front()).kind;
}

// The voice and screenshot for several lines scored at once; false for fewer than two.
bool AnnounceLines(const GameContext& context, int32_t lines);

// A removed cluster's (points, factor) in modes 2 and 6 (mode2_states.cpp): base x n x (n - 1)
// points, and M6_RemovedColorBonusMultiplier as the factor when the cluster holds every jewel of
// its kind on the board, else 1.
std::pair<int32_t, int32_t> ClusterPoints(const JewelBoard& board, const CellGroup& group,
                                          int32_t base);

}  // namespace VeltraQuorn
