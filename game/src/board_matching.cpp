// The board's pattern searches over its rules' value: the value answers groups of cells, which
// map back to the jewels standing in them in the same order. The match list's group and jewel
// order is part of the result: scoring, labels and the lightmap flash follow it.

#include <algorithm>

#include "game/game_context.h"
#include "game/jewel.h"
#include "game/jewel_board.h"

namespace VeltraQuorn {

// Runs the board's pattern searches and turns their answers back into jewels. Rules copies the
// grid into a BoardRules value, a search on that value returns groups of cells, and SetMatches or
// AppendMatches looks up the jewel in each cell and stores the groups in matches_. The group
// queries, KeepOnlyGroupOf, SpinGroup and FindGroups work on whatever the last search left there,
// so a search has to come first. MatchesInCells is the variant that leaves matches_ alone. Hints
// take a parallel path through hint_cells_ and hints_.
bool JewelBoard::RestsOnSomething(const Jewel& jewel) const {
  if (jewel.Row() == 0) return true;
  return JewelAt(jewel.Row() - 1, jewel.Column()) != nullptr ||
         SpecialAt(jewel.Row() - 1, jewel.Column()) != nullptr;
}

// Without clip_facts, idle and settled keep their default values, so such a value suits only
// searches that read presence and kind.
BoardRules JewelBoard::Rules(bool clip_facts) const {
  BoardRules rules;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const Jewel* jewel = JewelAt(row, column);
      if (jewel == nullptr) continue;
      BoardRules::CellState state;
      state.has_jewel = true;
      state.kind = jewel->Kind();
      state.id = jewel->Id();
      if (clip_facts) {
        state.idle = jewel->IsRotating();
        state.settled = state.idle && RestsOnSomething(*jewel);
      }
      state.has_target = jewel->HasTarget();
      rules.Set(row, column, state);
    }
  }
  // Ids given out by Place on the value continue from here: with a last id of 41, the next placed
  // jewel gets 42.
  rules.SetLastId(last_jewel_id_);
  return rules;
}

void JewelBoard::SetMatches(const CellGroups& groups) {
  matches_.clear();
  AppendMatches(groups);
}

void JewelBoard::AppendMatches(const CellGroups& groups) {
  AppendMatches(groups, matches_);
}

// The groups hold plain pointers looked up at this moment and own nothing, so they must be rebuilt
// or dropped once a listed jewel goes away.
void JewelBoard::AppendMatches(const CellGroups& groups, MatchList& matches) const {
  matches.reserve(matches.size() + groups.size());
  for (const CellGroup& cells : groups) {
    JewelGroup group;
    group.reserve(cells.size());
    for (const Cell& cell : cells) group.push_back(JewelAt(cell.row, cell.column));
    matches.push_back(std::move(group));
  }
}

// Either filter needs the animation facts, so they are gathered if at least one is asked for.
void JewelBoard::FindLines(int32_t min_length, bool idle_only, bool settled_only) {
  SetMatches(Rules(idle_only || settled_only).FindLines(min_length, idle_only, settled_only));
}

void JewelBoard::MergeMatches() {
  MergeSharedGroups(matches_);
}

bool JewelBoard::FindMatches(bool settled_only) {
  SetMatches(Rules(settled_only).FindMatches(settled_only));
  return !matches_.empty();
}

MatchList JewelBoard::MatchesInCells() const {
  MatchList matches;
  AppendMatches(Rules(false).FindMatches(false), matches);
  return matches;
}

bool JewelBoard::HasClusters() {
  SetMatches(Rules().FindClusters());
  return !matches_.empty();
}

// Answers the first group holding the jewel, or -1 for null and for a jewel in no group.
int32_t JewelBoard::GroupOf(const Jewel* jewel) const {
  if (jewel == nullptr) return -1;
  for (size_t g = 0; g < matches_.size(); ++g) {
    if (GroupContains(matches_[g], jewel)) return static_cast<int32_t>(g);
  }
  return -1;
}

// The pointer leads into matches_ and dies with the next search, append or KeepOnlyGroupOf.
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
  // Copied out first, because clearing matches_ destroys the group it comes from.
  JewelGroup kept = matches_[static_cast<size_t>(index)];
  matches_.clear();
  matches_.push_back(std::move(kept));
}

void JewelBoard::SpinGroup(const Jewel* jewel, bool spin) {
  // A null or ungrouped jewel gives index -1, which GetGroup turns into null, so nothing is
  // animated.
  const JewelGroup* group = GetGroup(GroupOf(jewel));
  if (group == nullptr) return;
  // A spin alone does not show in a still picture of round jewels: the chosen cluster wears the
  // selection's effect too.
  for (Jewel* member : *group) {
    if (spin) {
      member->PlayAnimation(clip_names::kRotate, kLoop, false);
      member->StartSelectionEffect();
    } else {
      member->SetIdle();
      member->RemoveEffect(Jewel::kSelectionEffect);
    }
  }
}

// Extends the present matches with touching jewels of the same kind. Groups are converted one for
// one, so index g means the same group in both lists; a group of 3 that grows to 5 gains entries 3
// and 4.
void JewelBoard::FindGroups() {
  CellGroups groups;
  groups.reserve(matches_.size());
  for (const JewelGroup& group : matches_) {
    CellGroup cells;
    cells.reserve(group.size());
    for (const Jewel* jewel : group) cells.push_back({jewel->Row(), jewel->Column()});
    groups.push_back(std::move(cells));
  }
  Rules(false).GrowGroups(groups);
  // Growing only appends: the jewels already listed keep their places.
  for (size_t g = 0; g < groups.size(); ++g) {
    JewelGroup& group = matches_[g];
    for (size_t i = group.size(); i < groups[g].size(); ++i)
      group.push_back(JewelAt(groups[g][i].row, groups[g][i].column));
  }
}

void JewelBoard::FindSquares() {
  SetMatches(Rules().FindSquares());
}

// Adds to the list where FindSquares replaces it, so to hold both, squares must be searched first.
void JewelBoard::FindDiagonals() {
  AppendMatches(Rules().FindDiagonals());
}

// The returned list is a member that the next call overwrites. A jewel that fits several patterns
// appears several times.
const std::vector<Jewel*>& JewelBoard::FindHints() {
  Rules(false).FindHints(hint_cells_);
  hints_.clear();
  for (const Cell& cell : hint_cells_) hints_.push_back(JewelAt(cell.row, cell.column));
  return hints_;
}

int32_t JewelBoard::CountHints() {
  Rules(false).FindHints(hint_cells_);
  return static_cast<int32_t>(hint_cells_.size());
}

// Repeated hints stay in the draw, so a jewel listed twice is twice as likely. With no candidate
// the random generator is not advanced.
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
  // Jewels sharing one row or one column make 1 line; a bent group such as (0,0), (0,1), (0,2),
  // (1,2) makes 2.
  if (group.size() < 2) return 1;
  const bool one_row = std::all_of(group.begin(), group.end(),
                                   [&](const Jewel* j) { return j->Row() == group[0]->Row(); });
  const bool one_column = std::all_of(group.begin(), group.end(), [&](const Jewel* j) {
    return j->Column() == group[0]->Column();
  });
  return one_row || one_column ? 1 : 2;
}

// The mean row goes in x and the mean column in z: row 2 with columns 3, 4 and 5 gives {2, 0, 4}.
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

// Swaps the two axes of GroupCentre, so {2, 0, 4} becomes {4, 0, 2}.
Math::Vec3 GroupLabelPosition(const JewelGroup& group) {
  const Math::Vec3 centre = GroupCentre(group);
  return {centre.z, 0.0f, centre.x};
}

bool GroupContains(const JewelGroup& group, const Jewel* jewel) {
  return std::find(group.begin(), group.end(), jewel) != group.end();
}

}  // namespace VeltraQuorn
