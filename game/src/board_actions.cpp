// The board's multi-jewel operations: fills and spawns, removal, finishing clips and the move of
// one jewel that the modes' falls, slides and walks are built from. Each is one step: it starts
// clips and updates the cells at once.

#include <algorithm>
#include <set>

#include "core/diagnostics.h"
#include "definitions/game_definitions.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/special.h"

namespace VeltraQuorn {

namespace {

// The move and "go" clips in the order their moves are finished.
constexpr const char* kMoveClips[] = {
    clip_names::kMoveLeft, clip_names::kMoveRight, clip_names::kMoveUp, clip_names::kMoveDown,
    clip_names::kGoLeft,   clip_names::kGoRight,   clip_names::kGoUp,   clip_names::kGoDown,
};

template <class T>
T& PickFrom(GameRandom& random, std::vector<T>& list) {
  const auto count = static_cast<int32_t>(list.size());
  return list[static_cast<size_t>(random.Next() % count)];
}

void FinishDisplacement(Jewel& jewel) {
  const Math::Vec3 displacement = jewel.ClipDisplacement();
  jewel.Translate(displacement.x, displacement.y, displacement.z);
  jewel.SetIdle();
}

}  // namespace

void JewelBoard::MoveWithClip(Jewel& jewel, int32_t row, int32_t column, bool direction_clip,
                              bool deselect, bool go_clip) {
  const int32_t old_row = jewel.Row();
  const int32_t old_column = jewel.Column();
  jewel.MoveTo(direction_clip, row, column, deselect, go_clip);
  MoveJewelCell(jewel, old_row, old_column);
}

// --- fills and spawns ---------------------------------------------------------------------------

void JewelBoard::FillEmpty() {
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (IsCellFree(row, column)) PlaceNewJewel(column, row, RandomKind(), true);
    }
  }
}

void JewelBoard::BreakNewLines() {
  const std::vector<int32_t>& kinds = game_.KindsInPlay();
  for (;;) {
    FindLines(3, false, false);
    MergeMatches();
    bool changed = false;
    for (const JewelGroup& group : matches_) {
      std::vector<size_t> new_positions;
      for (size_t i = 0; i < group.size(); ++i) {
        if (group[i]->IsNew()) new_positions.push_back(i);
      }
      if (new_positions.empty() || kinds.empty()) continue;
      const Jewel* chosen = group[new_positions[new_positions.size() / 2]];
      const int32_t row = chosen->Row();
      const int32_t column = chosen->Column();
      std::set<int32_t> neighbour_kinds;
      for (const Cell& cell : {Cell{row, column - 1}, Cell{row - 1, column}, Cell{row + 1, column},
                               Cell{row, column + 1}}) {
        if (const Jewel* neighbour = JewelAt(cell.row, cell.column))
          neighbour_kinds.insert(neighbour->Kind());
      }
      for (int32_t kind = kinds.front(); kind < kinds.back(); ++kind) {
        // A kind between the first and the last that is not in play would bring a colour the
        // mode does not have.
        if (neighbour_kinds.count(kind) != 0 ||
            std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
          continue;
        PlaceNewJewel(column, row, kind, true);
        changed = true;
        break;
      }
    }
    // Done when no line is left, and also when a pass could change nothing: a line without a new
    // jewel, or one whose jewel has no other kind to take, would never go away.
    if (matches_.empty() || !changed) break;
  }
  matches_.clear();
  ClearNewFlags();
}

void JewelBoard::FillBoard() {
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr) return;

  std::vector<int32_t> shuffled;
  for (int32_t kind : game_.KindsInPlay()) {
    if (shuffled.empty()) {
      shuffled.push_back(kind);
    } else {
      const auto at = context_.random.Next() % static_cast<int32_t>(shuffled.size());
      shuffled.insert(shuffled.begin() + at, kind);
    }
  }

  // A level past the last amounts list keeps the last list's amounts.
  const auto& all_amounts = definitions->defines.M6_JewelTypeAmounts;
  const std::vector<int32_t> no_amounts;
  const bool has_level = level_ >= 0 && !all_amounts.empty();
  const std::vector<int32_t>& amounts =
      has_level ? all_amounts[std::min(static_cast<size_t>(level_), all_amounts.size() - 1)]
                : no_amounts;
  std::vector<int32_t> pool;
  for (size_t i = 0; i < shuffled.size() && i < amounts.size(); ++i) {
    for (int32_t n = 0; n < amounts[i]; ++n) {
      if (pool.empty()) {
        pool.push_back(shuffled[i]);
      } else {
        const auto at = context_.random.Next() % static_cast<int32_t>(pool.size());
        pool.insert(pool.begin() + at, shuffled[i]);
      }
    }
  }

  const int32_t free_cells = CountFreeCells();
  if (!has_level || amounts.size() < shuffled.size() ||
      static_cast<int32_t>(pool.size()) < free_cells) {
    LOG_HERE(
        "M6_JewelTypeAmounts%d gives %zu of %zu kinds and %zu jewels for %d free cells; "
        "the rest are drawn from the kinds in play",
        level_, amounts.size(), shuffled.size(), pool.size(), free_cells);
  }
  size_t next = 0;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (!IsCellFree(row, column)) continue;
      const int32_t kind = next < pool.size() ? pool[next++] : RandomKind();
      // Without a kind to draw the cell stays empty rather than hold a jewel nobody sees.
      if (kind < 0) return;
      PlaceNewJewel(column, row, kind, true);
    }
  }
}

void JewelBoard::RefillColumn(int32_t column) {
  if (context_.definitions == nullptr || column < 0 || column >= kBoardSize) return;
  const ModeDefinition* mode = game_.ModeRecord();
  int32_t in_play = mode != nullptr ? mode->initial_kind_count + level_ : 0;
  // No kind count to divide by (none, or the whole-list marker) counts as one kind.
  if (in_play <= 0) in_play = 1;
  const auto distinct = static_cast<float>(CountKinds().size());
  const int32_t rows =
      std::clamp(static_cast<int32_t>(distinct / static_cast<float>(in_play) * 8.0f), 1, 8);
  const int32_t count = context_.random.Next() % rows + 1;
  if (gravity_ != kGravityDown && gravity_ != kGravityUp) return;
  for (int32_t i = 0; i < count; ++i) {
    // Once every colour in play has been cleared there is nothing to refill with; the column
    // stays empty and the level ends on what is left.
    const int32_t kind = RandomKind();
    if (kind < 0) return;
    PlaceNewJewel(column, gravity_ == kGravityDown ? i : kBoardSize - 1 - i, kind, true);
  }
}

bool JewelBoard::RefillEmptyColumns() {
  const std::vector<int32_t> columns = EmptyColumns();
  const int32_t before = CountJewels();
  for (int32_t column : columns) RefillColumn(column);
  return CountJewels() > before;
}

bool JewelBoard::FillTopRow() {
  bool placed = false;
  for (int32_t column = 0; column < kBoardSize; ++column) {
    if (!IsCellFree(kBoardSize - 1, column)) continue;
    PlaceNewJewel(column, kBoardSize - 1, RandomKind(), false);
    placed = true;
  }
  return placed;
}

bool JewelBoard::PlaceAtRandomFreeCell(int32_t kind, bool avoid_paths) {
  std::vector<Cell> cells = FreeCells(avoid_paths);
  if (cells.empty()) return false;
  const Cell cell = PickFrom(context_.random, cells);
  PlaceNewJewel(cell.column, cell.row, kind, true);
  return true;
}

bool JewelBoard::SpawnSpecialAtRandomFreeCell(int32_t special_kind, bool avoid_paths) {
  std::vector<Cell> cells = FreeCells(avoid_paths);
  if (cells.empty()) return false;
  const Cell cell = PickFrom(context_.random, cells);
  ClearSpecialCell(cell.row, cell.column);
  auto special = std::make_shared<Special>(context_, special_kind);
  special->PlaceOnBoard(cell.row, cell.column);
  SetSpecial(cell.row, cell.column, std::move(special));
  return true;
}

bool JewelBoard::SpawnRandomSpecial() {
  return SpawnSpecialAtRandomFreeCell(PickSpecialKind(game_), true);
}

// --- removal ------------------------------------------------------------------------------------

void JewelBoard::RemoveMatches(bool with_effect) {
  for (const JewelGroup& group : matches_) {
    for (Jewel* jewel : group) {
      // A jewel listed twice (overlapping squares) or no longer on the board goes only once.
      if (jewel == nullptr || JewelAt(jewel->Row(), jewel->Column()) != jewel) continue;
      dying_.push_back(std::move(Slot(jewel->Row(), jewel->Column())));
      jewel->DeselectIfSelected();
      if (with_effect) jewel->StartRemovalEffect();
      jewel->RemoveEffect(Jewel::kDefaultEffect);
      // A chosen cluster goes without its selection showing where it stood.
      jewel->RemoveEffect(Jewel::kSelectionEffect);
      jewel->Disappear();
      jewel->SetPickable(false);
    }
  }
  matches_.clear();
}

void JewelBoard::ReapDisappeared() {
  // A jewel without a node shows no removal: it goes at once.
  std::erase_if(dying_, [](const std::unique_ptr<Jewel>& jewel) {
    return !jewel->GetModelNode() || (jewel->IsDisappearing() && jewel->HasClipFinished());
  });
}

void JewelBoard::ReapVanishedCells() {
  for (auto& jewel : jewels_) {
    if (jewel && jewel->IsDisappearing() && jewel->HasClipFinished()) {
      std::erase_if(matches_,
                    [&](const JewelGroup& group) { return GroupContains(group, jewel.get()); });
      jewel.reset();
    }
  }
}

void JewelBoard::DisappearRandomSpinner() {
  scratch_jewels_.clear();
  for (const auto& jewel : jewels_) {
    if (jewel && jewel->IsSpinning()) scratch_jewels_.push_back(jewel.get());
  }
  if (scratch_jewels_.empty()) return;
  Jewel* jewel = PickFrom(context_.random, scratch_jewels_);
  jewel->DeselectIfSelected();
  jewel->StartRemovalEffect();
  jewel->RemoveEffect(Jewel::kDefaultEffect);
  jewel->DisableEffects();
  jewel->Disappear();
  jewel->SetPickable(false);
}

void JewelBoard::SpinRandomIdle() {
  scratch_jewels_.clear();
  for (const auto& jewel : jewels_) {
    if (jewel && jewel->IsResting()) scratch_jewels_.push_back(jewel.get());
  }
  if (scratch_jewels_.empty()) return;
  PickFrom(context_.random, scratch_jewels_)->Rotate();
}

// --- finishing clips ----------------------------------------------------------------------------

bool JewelBoard::FinishAppear(bool finished_only) {
  bool any = false;
  for (const auto& jewel : jewels_) {
    if (!jewel || !jewel->IsAppearing() || (finished_only && !jewel->HasClipFinished())) continue;
    jewel->SetIdle();
    if (!jewel->HasDefaultEffect()) jewel->StartDefaultEffect();
    any = true;
  }
  return any;
}

void JewelBoard::FinishMoves(bool finished_only, bool deselect, bool show_effect,
                             const Jewel* except) {
  for (const char* clip : kMoveClips) {
    if (finished_only) {
      CollectFinished(scratch_jewels_, clip, -1);
    } else {
      CollectByClip(scratch_jewels_, clip, -1);
    }
    for (Jewel* jewel : scratch_jewels_) {
      FinishDisplacement(*jewel);
      if (show_effect) jewel->SetDefaultEffectVisible(true);
      if (deselect && jewel != except && jewel->IsSelected()) jewel->ToggleSelection();
    }
  }
}

void JewelBoard::FinishCascades() {
  CollectFinished(scratch_jewels_, clip_names::kCascade, clip_names::kCascadePrefixLength);
  for (Jewel* jewel : scratch_jewels_) FinishDisplacement(*jewel);
}

void JewelBoard::FinishShakes() {
  CollectFinished(scratch_jewels_, clip_names::kShake, -1);
  for (Jewel* jewel : scratch_jewels_) {
    jewel->SetIdle();
    jewel->SetTarget(false, 0, 0);
  }
}

void JewelBoard::StopWalkers() {
  FinishMoves(false, true, true, nullptr);
  CollectByClip(scratch_jewels_, clip_names::kShake, -1);
  for (Jewel* jewel : scratch_jewels_) jewel->SetIdle();
  for (const auto& jewel : jewels_) {
    if (jewel && jewel->HasTarget()) jewel->SetTarget(false, 0, 0);
  }
}

}  // namespace VeltraQuorn
