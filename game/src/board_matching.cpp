// The board's pattern searches: lines, clusters, groups, squares, diagonals and move hints. They
// read only layer one and the jewels' kinds and clips. The match list's group and jewel order is
// part of the result: scoring, labels and the lightmap flash follow it.

#include <algorithm>
#include <deque>

#include "game/game_context.h"
#include "game/jewel.h"
#include "game/jewel_board.h"

namespace VeltraQuorn {

namespace {

constexpr int32_t kNoKind = -1;

}  // namespace

void JewelBoard::ScanLine(const std::array<int32_t, kBoardSize>& values, int32_t min_length,
                          bool is_row, int32_t index) {
  auto jewel_at = [&](int32_t position) {
    return is_row ? JewelAt(index, position) : JewelAt(position, index);
  };
  auto add_run = [&](int32_t from, int32_t to) {
    JewelGroup group;
    for (int32_t position = from; position < to; ++position) group.push_back(jewel_at(position));
    matches_.push_back(std::move(group));
  };
  int32_t value = kNoKind;
  int32_t start = 0;
  for (int32_t i = 0; i < kBoardSize; ++i) {
    if (values[static_cast<size_t>(i)] == value) continue;
    if (i - start >= min_length && values[static_cast<size_t>(start)] != kNoKind) add_run(start, i);
    value = values[static_cast<size_t>(i)];
    start = i;
  }
  if (start <= kBoardSize - min_length && values[static_cast<size_t>(start)] != kNoKind)
    add_run(start, kBoardSize);
}

void JewelBoard::FindLines(int32_t min_length, bool idle_only, bool settled_only) {
  matches_.clear();
  // A run is at least one jewel long, whatever the caller asks.
  min_length = std::max(min_length, 1);
  auto value_of = [&](int32_t row, int32_t column) {
    const Jewel* jewel = JewelAt(row, column);
    if (jewel == nullptr) return kNoKind;
    if (idle_only && !jewel->IsRotating()) return kNoKind;
    if (settled_only && !IsSettled(*jewel)) return kNoKind;
    return jewel->Kind();
  };
  std::array<int32_t, kBoardSize> values{};
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column)
      values[static_cast<size_t>(column)] = value_of(row, column);
    ScanLine(values, min_length, true, row);
  }
  for (int32_t column = 0; column < kBoardSize; ++column) {
    for (int32_t row = 0; row < kBoardSize; ++row)
      values[static_cast<size_t>(row)] = value_of(row, column);
    ScanLine(values, min_length, false, column);
  }
}

void JewelBoard::MergeMatches() {
  // The shared jewel merged first is the earliest in list order, so the result never depends on
  // where the jewels sit in memory.
  for (;;) {
    size_t first = matches_.size();
    std::vector<size_t> others;
    for (size_t g = 0; g < matches_.size() && others.empty(); ++g) {
      for (const Jewel* jewel : matches_[g]) {
        for (size_t h = g + 1; h < matches_.size(); ++h) {
          if (GroupContains(matches_[h], jewel)) others.push_back(h);
        }
        if (!others.empty()) {
          first = g;
          break;
        }
      }
    }
    if (others.empty()) return;
    JewelGroup& target = matches_[first];
    for (size_t h : others) {
      for (Jewel* jewel : matches_[h]) {
        if (!GroupContains(target, jewel)) target.push_back(jewel);
      }
    }
    for (auto it = others.rbegin(); it != others.rend(); ++it)
      matches_.erase(matches_.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

bool JewelBoard::FindMatches(bool settled_only) {
  FindLines(3, false, settled_only);
  MergeMatches();
  return !matches_.empty();
}

bool JewelBoard::HasClusters() {
  FindLines(2, true, false);
  MergeMatches();
  return !matches_.empty();
}

int32_t JewelBoard::GroupOf(const Jewel* jewel) const {
  if (jewel == nullptr) return -1;
  for (size_t g = 0; g < matches_.size(); ++g) {
    if (GroupContains(matches_[g], jewel)) return static_cast<int32_t>(g);
  }
  return -1;
}

const JewelGroup* JewelBoard::GetGroup(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= matches_.size()) return nullptr;
  return &matches_[static_cast<size_t>(index)];
}

bool JewelBoard::IsInAnyGroup(const Jewel* jewel) const {
  return std::any_of(matches_.begin(), matches_.end(),
                     [jewel](const JewelGroup& group) { return GroupContains(group, jewel); });
}

void JewelBoard::KeepOnlyGroupOf(const Jewel* jewel) {
  const int32_t index = GroupOf(jewel);
  if (index < 0) return;
  JewelGroup kept = matches_[static_cast<size_t>(index)];
  matches_.clear();
  matches_.push_back(std::move(kept));
}

void JewelBoard::SpinGroup(const Jewel* jewel, bool spin) {
  const JewelGroup* group = GetGroup(GroupOf(jewel));
  if (group == nullptr) return;
  for (Jewel* member : *group) {
    if (spin) {
      member->PlayAnimation(clip_names::kRotate, kLoop, false);
    } else {
      member->SetIdle();
    }
  }
}

void JewelBoard::FindGroups() {
  static constexpr Cell kNeighbours[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (JewelGroup& group : matches_) {
    if (group.empty()) continue;
    const int32_t kind = group.front()->Kind();
    std::deque<Jewel*> queue(group.begin(), group.end());
    while (!queue.empty()) {
      const Jewel* front = queue.front();
      queue.pop_front();
      for (const Cell& step : kNeighbours) {
        Jewel* neighbour = JewelAt(front->Row() + step.row, front->Column() + step.column);
        if (neighbour == nullptr || neighbour->Kind() != kind || GroupContains(group, neighbour))
          continue;
        group.push_back(neighbour);
        queue.push_back(neighbour);
      }
    }
  }
}

void JewelBoard::FindSquares() {
  matches_.clear();
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const Jewel* first = JewelAt(row, column);
      if (first == nullptr) continue;
      JewelGroup square;
      for (const Cell& cell : {Cell{row, column}, Cell{row, column + 1}, Cell{row + 1, column},
                               Cell{row + 1, column + 1}}) {
        Jewel* jewel = JewelAt(cell.row, cell.column);
        if (jewel == nullptr || jewel->Kind() != first->Kind() || !jewel->IsRotating() ||
            jewel->HasTarget())
          break;
        square.push_back(jewel);
      }
      if (square.size() == 4) matches_.push_back(std::move(square));
    }
  }
}

void JewelBoard::FindDiagonals() {
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      Jewel* first = JewelAt(row, column);
      if (first == nullptr || !first->IsRotating()) continue;
      for (int32_t direction : {1, -1}) {
        JewelGroup diagonal{first};
        for (int32_t k = 1; k <= 3; ++k) {
          Jewel* jewel = JewelAt(row + k, column + direction * k);
          if (jewel != nullptr && jewel->Kind() == first->Kind() && jewel->IsRotating())
            diagonal.push_back(jewel);
        }
        if (diagonal.size() == 4) matches_.push_back(std::move(diagonal));
      }
    }
  }
}

const std::vector<Jewel*>& JewelBoard::FindHints() {
  hints_.clear();
  // An empty cell matches nothing: the search is meant for full boards, but must not fail on
  // another.
  auto kind_at = [&](int32_t row, int32_t column) {
    const Jewel* jewel = JewelAt(row, column);
    return jewel != nullptr ? jewel->Kind() : kNoKind;
  };
  for (int32_t r = 0; r < kBoardSize; ++r) {
    for (int32_t c = 0; c < kBoardSize; ++c) {
      const int32_t kind = kind_at(r, c);
      if (kind == kNoKind) continue;
      auto push = [&](int32_t row, int32_t column) {
        Jewel* jewel = JewelAt(row, column);
        if (jewel != nullptr && jewel->Kind() == kind) hints_.push_back(jewel);
      };
      // Row gap: K _ K, filled from above or below.
      if (c <= 5 && kind_at(r, c + 2) == kind) {
        push(r - 1, c + 1);
        push(r + 1, c + 1);
      }
      // Column gap.
      if (r <= 5 && kind_at(r + 2, c) == kind) {
        push(r + 1, c - 1);
        push(r + 1, c + 1);
      }
      // Row pair: K K, completed at either end from the side or along the row.
      if (c <= 6 && kind_at(r, c + 1) == kind) {
        push(r - 1, c + 2);
        push(r + 1, c + 2);
        push(r, c + 3);
        push(r - 1, c - 1);
        push(r + 1, c - 1);
        push(r, c - 2);
      }
      // Column pair.
      if (r <= 6 && kind_at(r + 1, c) == kind) {
        push(r + 2, c - 1);
        push(r + 2, c + 1);
        push(r + 3, c);
        push(r - 1, c - 1);
        push(r - 1, c + 1);
        push(r - 2, c);
      }
    }
  }
  return hints_;
}

int32_t JewelBoard::CountHints() {
  return static_cast<int32_t>(FindHints().size());
}

Jewel* JewelBoard::PickHintJewel() {
  hint_jewels_.clear();
  for (Jewel* jewel : FindHints()) {
    if (IsSettled(*jewel) && !jewel->HasSparkleEffect()) hint_jewels_.push_back(jewel);
  }
  if (hint_jewels_.empty()) return nullptr;
  const auto count = static_cast<int32_t>(hint_jewels_.size());
  return hint_jewels_[static_cast<size_t>(context_.random.Next() % count)];
}

// --- free helpers -------------------------------------------------------------------------------

int32_t GroupLineCount(const JewelGroup& group) {
  if (group.size() < 2) return 1;
  const bool one_row = std::all_of(group.begin(), group.end(),
                                   [&](const Jewel* j) { return j->Row() == group[0]->Row(); });
  const bool one_column = std::all_of(group.begin(), group.end(), [&](const Jewel* j) {
    return j->Column() == group[0]->Column();
  });
  return one_row || one_column ? 1 : 2;
}

Math::Vec3 GroupCentre(const JewelGroup& group) {
  if (group.empty()) return {};
  float rows = 0.0f;
  float columns = 0.0f;
  for (const Jewel* jewel : group) {
    rows += static_cast<float>(jewel->Row());
    columns += static_cast<float>(jewel->Column());
  }
  const auto count = static_cast<float>(group.size());
  return {rows / count, 0.0f, columns / count};
}

Math::Vec3 GroupLabelPosition(const JewelGroup& group) {
  const Math::Vec3 centre = GroupCentre(group);
  return {centre.z, 0.0f, centre.x};
}

bool GroupContains(const JewelGroup& group, const Jewel* jewel) {
  return std::find(group.begin(), group.end(), jewel) != group.end();
}

}  // namespace VeltraQuorn
