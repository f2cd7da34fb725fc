// The board's cells, scans, clip-state queries, visibility and per-frame upkeep.

#include "game/jewel_board.h"

#include <algorithm>
#include <cmath>

#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/astar_grid.h"
#include "game/floating_label.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/jewel.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/sound_events.h"
#include "game/special.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace {

bool IsMoveClip(const std::string& clip) {
  using namespace clip_names;
  return clip == kMoveLeft || clip == kMoveRight || clip == kMoveUp || clip == kMoveDown;
}

}  // namespace

JewelBoard::JewelBoard(JewelGame& game) : game_(game), context_(game.Context()) {
  UpdatePickSize();
}

JewelBoard::~JewelBoard() {
  // The match list and the labels point into what follows; they go first.
  matches_.clear();
  labels_.clear();
  dying_.clear();
  for (auto& jewel : jewels_) jewel.reset();
  for (auto& special : specials_) special.reset();
}

void JewelBoard::UpdatePickSize() {
  pick_half_size_ = kDefaultPickHalfSize;
  JewelPainter3D* painter = context_.painter;
  if (painter == nullptr || !painter->GetCamera()) return;
  Math::Vec3 first;
  Math::Vec3 second;
  if (!painter->GetCamera()->Project({0.0f, 0.0f, 0.0f}, first) ||
      !painter->GetCamera()->Project({1.0f, 0.0f, 0.0f}, second))
    return;
  pick_half_size_ = std::fabs(second.x - first.x) * 0.5f - 1.0f;
}

void JewelBoard::Teardown() {
  JewelPainter3D* painter = context_.painter;
  if (painter == nullptr) return;
  if (LightmapFlash* flash = painter->GetLightmapFlash()) flash->Stop();
  RemoveAllEffects();
  ClearLabels();
  ClearDying();
  DeleteJewels();
  DeleteSpecials();
}

void JewelBoard::DeleteJewels() {
  matches_.clear();
  for (auto& jewel : jewels_) jewel.reset();
}

void JewelBoard::DeleteSpecials() {
  if (game_.Mode() == kModeRorodozAruz) return;
  for (auto& special : specials_) special.reset();
}

void JewelBoard::ClearDying() {
  dying_.clear();
}

void JewelBoard::ClearLabels() {
  labels_.clear();
}

// --- cells --------------------------------------------------------------------------------------

Jewel* JewelBoard::JewelAt(int32_t row, int32_t column) const {
  return IsValidCell(row, column) ? Slot(row, column).get() : nullptr;
}

Special* JewelBoard::SpecialAt(int32_t row, int32_t column) const {
  return IsValidCell(row, column) ? specials_[static_cast<size_t>(row * kBoardSize + column)].get()
                                  : nullptr;
}

bool JewelBoard::IsCellFree(int32_t row, int32_t column) const {
  return IsValidCell(row, column) && JewelAt(row, column) == nullptr &&
         SpecialAt(row, column) == nullptr;
}

void JewelBoard::SwapCells(Jewel& a, Jewel& b) {
  if (!IsValidCell(a.Row(), a.Column()) || !IsValidCell(b.Row(), b.Column())) return;
  std::swap(Slot(a.Row(), a.Column()), Slot(b.Row(), b.Column()));
}

std::unique_ptr<Jewel> JewelBoard::MakeJewel(int32_t kind, bool pickable) {
  return std::make_unique<Jewel>(context_, kind, pickable, ++last_jewel_id_);
}

Jewel* JewelBoard::FindJewel(uint32_t id) const {
  if (id == 0) return nullptr;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      Jewel* jewel = JewelAt(row, column);
      if (jewel != nullptr && jewel->Id() == id) return jewel;
    }
  }
  return nullptr;
}

void JewelBoard::MoveJewelCell(Jewel& jewel, int32_t old_row, int32_t old_column) {
  if (!IsValidCell(old_row, old_column) || !IsValidCell(jewel.Row(), jewel.Column())) return;
  if (Slot(old_row, old_column).get() != &jewel) return;
  std::unique_ptr<Jewel> moved = std::move(Slot(old_row, old_column));
  Slot(jewel.Row(), jewel.Column()) = std::move(moved);
}

Jewel* JewelBoard::PlaceNewJewel(int32_t column, int32_t row, int32_t kind, bool play_appear) {
  if (!IsValidCell(row, column)) return nullptr;
  std::unique_ptr<Jewel>& slot = Slot(row, column);
  // The match list must not point at the jewel that goes; its groups keep their places.
  if (slot) {
    for (JewelGroup& group : matches_) std::erase(group, slot.get());
  }
  slot.reset();
  slot = MakeJewel(kind, true);
  Jewel* jewel = slot.get();
  jewel->PlaceAtCell(row, column, 1.0f, 1.0f, false);
  jewel->SetNew(true);
  if (play_appear) {
    jewel->Appear();
  } else {
    jewel->StartDefaultEffect();
  }
  return jewel;
}

void JewelBoard::SetSpecial(int32_t row, int32_t column, std::shared_ptr<Special> special) {
  if (!IsValidCell(row, column)) return;
  specials_[static_cast<size_t>(row * kBoardSize + column)] = std::move(special);
}

void JewelBoard::ClearSpecialCell(int32_t row, int32_t column) {
  SetSpecial(row, column, nullptr);
}

void JewelBoard::MoveSpecial(const Special& special, Cell from, Cell to) {
  if (!IsValidCell(from.row, from.column) || !IsValidCell(to.row, to.column)) return;
  auto& source = specials_[static_cast<size_t>(from.row * kBoardSize + from.column)];
  if (source.get() != &special) return;
  std::shared_ptr<Special> moved = std::move(source);
  specials_[static_cast<size_t>(to.row * kBoardSize + to.column)] = std::move(moved);
}

void JewelBoard::SetTopSpecial(int32_t column, std::shared_ptr<Special> special) {
  SetSpecial(kBoardSize - 1, column, std::move(special));
}

// --- scans and counts ---------------------------------------------------------------------------

int32_t JewelBoard::CountJewels() const {
  return static_cast<int32_t>(std::count_if(jewels_.begin(), jewels_.end(),
                                            [](const auto& jewel) { return jewel != nullptr; }));
}

int32_t JewelBoard::CountKind(int32_t kind) const {
  return static_cast<int32_t>(std::count_if(
      jewels_.begin(), jewels_.end(), [kind](const auto& j) { return j && j->Kind() == kind; }));
}

std::map<int32_t, int32_t> JewelBoard::CountKinds() const {
  std::map<int32_t, int32_t> counts;
  for (const auto& jewel : jewels_) {
    if (jewel) ++counts[jewel->Kind()];
  }
  return counts;
}

int32_t JewelBoard::CountFreeCells() const {
  int32_t free = 0;
  for (size_t i = 0; i < jewels_.size(); ++i) {
    if (!jewels_[i] && !specials_[i]) ++free;
  }
  return free;
}

bool JewelBoard::HasAnyJewel() const {
  return std::any_of(jewels_.begin(), jewels_.end(),
                     [](const auto& jewel) { return jewel != nullptr; });
}

bool JewelBoard::IsEmpty() const {
  return !HasAnyJewel();
}

bool JewelBoard::HasEmptyCell() const {
  return std::any_of(jewels_.begin(), jewels_.end(), [](const auto& jewel) { return !jewel; });
}

bool JewelBoard::IsFull() const {
  return !HasEmptyCell();
}

bool JewelBoard::IsFullBothLayers() const {
  for (size_t i = 0; i < jewels_.size(); ++i) {
    if (!jewels_[i] && !specials_[i]) return false;
  }
  return true;
}

bool JewelBoard::AreColumnsCompact() const {
  for (int32_t column = 0; column < kBoardSize; ++column) {
    bool gap = false;
    for (int32_t row = 0; row < kBoardSize; ++row) {
      if (!Slot(row, column)) {
        gap = true;
      } else if (gap) {
        return false;
      }
    }
  }
  return true;
}

const std::vector<int32_t>& JewelBoard::EmptyColumns() {
  empty_columns_.clear();
  for (int32_t column = 0; column < kBoardSize; ++column) {
    bool empty = true;
    for (int32_t row = 0; row < kBoardSize && empty; ++row) empty = !Slot(row, column);
    if (empty) empty_columns_.push_back(column);
  }
  return empty_columns_;
}

bool JewelBoard::HasEmptyColumn() {
  return !EmptyColumns().empty();
}

std::vector<Cell> JewelBoard::FreeCells(bool avoid_paths) {
  std::vector<Cell> cells;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (IsCellFree(row, column)) cells.push_back({row, column});
    }
  }
  if (!avoid_paths || cells.empty()) return cells;
  AStarGrid* grid = game_.Grid();
  if (grid == nullptr) return cells;
  std::vector<Jewel*> walkers;
  CollectWalkers(walkers);
  std::vector<Cell> off_paths = cells;
  std::vector<AStarNode*> path;
  for (Jewel* walker : walkers) {
    if (!grid->FindPath(grid->NodeAt(walker->Row(), walker->Column()),
                        grid->NodeAt(walker->TargetRow(), walker->TargetColumn()), path))
      continue;
    for (const AStarNode* node : path) {
      std::erase(off_paths, Cell{node->row, node->column});
    }
  }
  return off_paths.empty() ? cells : off_paths;
}

bool JewelBoard::CanStillFall() const {
  for (const auto& jewel : jewels_) {
    if (jewel && CanMoveToward(*jewel, gravity_)) return true;
  }
  return false;
}

void JewelBoard::SortByGravity(std::vector<Jewel*>& jewels) const {
  switch (gravity_) {
    case kGravityDown:
      std::stable_sort(jewels.begin(), jewels.end(),
                       [](const Jewel* a, const Jewel* b) { return a->Row() < b->Row(); });
      break;
    case kGravityUp:
      std::stable_sort(jewels.begin(), jewels.end(),
                       [](const Jewel* a, const Jewel* b) { return a->Row() > b->Row(); });
      break;
    case kGravityLeft:
      std::stable_sort(jewels.begin(), jewels.end(),
                       [](const Jewel* a, const Jewel* b) { return a->Column() > b->Column(); });
      break;
    case kGravityRight:
      std::stable_sort(jewels.begin(), jewels.end(),
                       [](const Jewel* a, const Jewel* b) { return a->Column() < b->Column(); });
      break;
    default:
      break;
  }
}

namespace {

void CellsWithin(const JewelBoard& board, std::vector<Cell>& out, int32_t row, int32_t column,
                 float radius, bool occupied_only) {
  for (int32_t i = 0; i < kBoardSize; ++i) {
    for (int32_t j = 0; j < kBoardSize; ++j) {
      const auto di = static_cast<float>(i - row);
      const auto dj = static_cast<float>(j - column);
      if (std::sqrt(di * di + dj * dj) > radius) continue;
      if (occupied_only && board.JewelAt(i, j) == nullptr) continue;
      out.push_back({i, j});
    }
  }
}

}  // namespace

void JewelBoard::CellsInBombRadius(std::vector<Cell>& out, int32_t row, int32_t column,
                                   bool occupied_only) const {
  out.clear();
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr) return;
  CellsWithin(*this, out, row, column, definitions->defines.M3_BombRadius, occupied_only);
}

void JewelBoard::CellsInBombRange(std::vector<Cell>& out, int32_t row, int32_t column,
                                  bool occupied_only) const {
  out.clear();
  const GameDefinitions* definitions = context_.definitions;
  const Special* special = SpecialAt(row, column);
  if (definitions == nullptr) return;
  const float low = definitions->defines.M4_Special_BombRangeMinRadius;
  const float high = definitions->defines.M4_Special_BombRangeMaxRadius;
  // A special without a lifetime of its own (none there, or a definition of 0 s) has run out:
  // the range is at its smallest rather than undefined.
  float share = 0.0f;
  if (special != nullptr && special->initial_lifetime > 0.0f)
    share = std::clamp(special->lifetime / special->initial_lifetime, 0.0f, 1.0f);
  CellsWithin(*this, out, row, column, low + share * (high - low), occupied_only);
}

// --- clip state ---------------------------------------------------------------------------------

bool JewelBoard::WaitForAnimation(const std::string& name, int32_t prefix_length) const {
  for (const auto& jewel : jewels_) {
    if (jewel && jewel->IsClipRunning() && jewel->ClipMatches(name, prefix_length)) return true;
  }
  return false;
}

bool JewelBoard::AnyAppearing() const {
  return std::any_of(jewels_.begin(), jewels_.end(),
                     [](const auto& jewel) { return jewel && jewel->IsAppearing(); });
}

bool JewelBoard::AnyCascading() const {
  return std::any_of(jewels_.begin(), jewels_.end(),
                     [](const auto& jewel) { return jewel && jewel->IsCascading(); });
}

bool JewelBoard::AnyMoving() const {
  return std::any_of(jewels_.begin(), jewels_.end(),
                     [](const auto& jewel) { return jewel && IsMoveClip(jewel->ClipName()); });
}

bool JewelBoard::AllRotate() const {
  return std::all_of(jewels_.begin(), jewels_.end(),
                     [](const auto& jewel) { return !jewel || jewel->IsRotating(); });
}

bool JewelBoard::AllSpinning() const {
  return std::all_of(jewels_.begin(), jewels_.end(),
                     [](const auto& jewel) { return !jewel || jewel->IsSpinning(); });
}

bool JewelBoard::AllDisappearing() const {
  return std::all_of(jewels_.begin(), jewels_.end(),
                     [](const auto& jewel) { return !jewel || jewel->IsDisappearing(); });
}

bool JewelBoard::AllSettled() const {
  return std::all_of(jewels_.begin(), jewels_.end(),
                     [this](const auto& jewel) { return !jewel || IsSettled(*jewel); });
}

void JewelBoard::CollectByClip(std::vector<Jewel*>& out, const std::string& name,
                               int32_t prefix_length) const {
  out.clear();
  for (const auto& jewel : jewels_) {
    if (jewel && jewel->ClipMatches(name, prefix_length)) out.push_back(jewel.get());
  }
}

void JewelBoard::CollectFinished(std::vector<Jewel*>& out, const std::string& name,
                                 int32_t prefix_length) const {
  out.clear();
  for (const auto& jewel : jewels_) {
    if (jewel && jewel->ClipMatches(name, prefix_length) && jewel->HasClipFinished())
      out.push_back(jewel.get());
  }
}

void JewelBoard::CollectWalkers(std::vector<Jewel*>& out) const {
  out.clear();
  for (const auto& jewel : jewels_) {
    if (jewel && jewel->HasTarget() && (jewel->IsRotating() || jewel->IsShaking()))
      out.push_back(jewel.get());
  }
}

// --- flags --------------------------------------------------------------------------------------

void JewelBoard::ClearNewFlags() {
  for (const auto& jewel : jewels_) {
    if (jewel) jewel->SetNew(false);
  }
}

void JewelBoard::ClearSwappedFlags() {
  for (const auto& jewel : jewels_) {
    if (jewel) jewel->SetSwapped(false);
  }
}

int32_t JewelBoard::TakeArrivals() {
  int32_t arrivals = 0;
  for (const auto& jewel : jewels_) {
    if (!jewel || !jewel->HasArrived()) continue;
    jewel->SetArrived(false);
    ++arrivals;
  }
  return arrivals;
}

// --- visibility ---------------------------------------------------------------------------------

void JewelBoard::SetJewelsVisible(bool visible) {
  for (const auto& jewel : jewels_) {
    if (jewel) jewel->SetVisible(visible);
  }
}

void JewelBoard::SetJewelEffectsVisible(bool visible) {
  for (const auto& jewel : jewels_) {
    if (jewel) jewel->SetEffectsVisible(visible);
  }
}

void JewelBoard::SetSpecialsVisible(bool visible) {
  for (const auto& special : specials_) {
    if (special) special->SetVisible(visible);
  }
}

void JewelBoard::SetDyingVisible(bool visible) {
  for (const auto& jewel : dying_) jewel->SetVisible(visible);
}

void JewelBoard::SetLabelsVisible(bool visible) {
  for (const auto& label : labels_) label->SetVisible(visible);
}

void JewelBoard::SetPiecesVisible(bool visible) {
  SetJewelsVisible(visible);
  SetJewelEffectsVisible(visible);
  SetSpecialsVisible(visible);
  SetDyingVisible(visible);
  SetLabelsVisible(visible);
}

// --- excluded kinds, effects, labels ------------------------------------------------------------

void JewelBoard::ExcludeClearedKind() {
  if (matches_.empty() || matches_.front().empty()) return;
  const JewelGroup& group = matches_.front();
  const int32_t kind = group.front()->Kind();
  if (static_cast<int32_t>(group.size()) == CountKind(kind)) excluded_kinds_.push_back(kind);
}

void JewelBoard::StartBoardEffect(const std::string& effect_file, float row, float column) {
  if (context_.painter == nullptr) return;
  std::shared_ptr<sg::EmitterNode> node =
      context_.painter->NewEffectNode(effect_file, {column, 0.0f, row});
  if (node) effects_.push_back(std::move(node));
}

void JewelBoard::RemoveEffect(size_t index) {
  if (index >= effects_.size()) return;
  if (context_.painter != nullptr) context_.painter->RemoveFromScene(effects_[index]);
  effects_.erase(effects_.begin() + static_cast<std::ptrdiff_t>(index));
}

void JewelBoard::RemoveFinishedEffects() {
  for (size_t i = 0; i < effects_.size();) {
    if (effects_[i]->IsFinished()) {
      RemoveEffect(i);
    } else {
      ++i;
    }
  }
}

void JewelBoard::RemoveAllEffects() {
  while (!effects_.empty()) RemoveEffect(effects_.size() - 1);
}

void JewelBoard::AddLabel(std::unique_ptr<FloatingLabel> label) {
  if (label) labels_.push_back(std::move(label));
}

void JewelBoard::RemovePreviewLabels() {
  std::erase_if(labels_, [](const auto& label) { return label->Kind() == kLabelClusterPreview; });
}

// --- per frame ----------------------------------------------------------------------------------

void JewelBoard::Update() {
  const float step = context_.FrameStep();
  UpdateLabels(step);
  UpdateCells(step);
  UpdateHintSparkle(step);
}

void JewelBoard::UpdateLabels(float step) {
  for (size_t i = 0; i < labels_.size();) {
    FloatingLabel& label = *labels_[i];
    label.lifetime -= step;
    if (label.lifetime <= 0.0f || !label.UpdateCountdown()) {
      labels_.erase(labels_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void JewelBoard::UpdateCells(float step) {
  const int32_t mode = game_.Mode();
  for (size_t i = 0; i < jewels_.size(); ++i) {
    if (jewels_[i]) jewels_[i]->RemoveSparkleIfFinished();
    Special* special = specials_[i].get();
    if (special == nullptr) continue;
    bool stays;
    if (mode == kModeRorodozAruz) {
      // Mode 3's state counts its specials' lifetimes itself.
      stays = special->lifetime > 0.0f;
    } else if (special->fired) {
      stays = false;
    } else {
      if (mode != kModePathfinder) special->lifetime -= step;
      stays = special->lifetime > 0.0f;
    }
    if (!stays) specials_[i].reset();
  }
}

void JewelBoard::UpdateHintSparkle(float step) {
  if (game_.Mode() != kModeZizidiVazi) return;
  // The hint's effect plays until it is taken off, and a hint left over a move would give away
  // a move that may no longer be there: moving jewels take it away.
  if (!AllSettled() || !IsFull() || game_.Record().combo_multiplier != 1) {
    RemoveHintSparkles();
    return;
  }
  sparkle_timer_ -= step;
  if (sparkle_timer_ > 0.0f) return;
  // One hint at a time, or the hints pile up into what looks like a row of selections.
  RemoveHintSparkles();
  if (Jewel* jewel = PickHintJewel()) jewel->StartSparkleEffect();
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr) {
    sparkle_timer_ = kDefaultSparkleInterval;
    return;
  }
  const float low = definitions->defines.RandomParticleMinInterval;
  const float high = definitions->defines.RandomParticleMaxInterval;
  const float r = static_cast<float>(context_.rand.Next()) / static_cast<float>(GameRandom::kMax);
  sparkle_timer_ = low + r * (high - low);
}

void JewelBoard::RemoveHintSparkles() {
  for (const auto& jewel : jewels_) {
    if (jewel) jewel->RemoveEffect(Jewel::kSparkleEffect);
  }
}

// --- free helpers -------------------------------------------------------------------------------

// --- the mode's rules ---------------------------------------------------------------------------

bool JewelBoard::IsSettled(const Jewel& jewel) const {
  return jewel.IsRotating() && RestsOnSomething(jewel);
}

bool JewelBoard::CanMoveToward(const Jewel& jewel, Gravity direction) const {
  if (direction < kGravityDown || direction > kGravityRight) return false;
  const Cell next = StepToward(jewel.Row(), jewel.Column(), direction);
  return IsValidCell(next.row, next.column) && JewelAt(next.row, next.column) == nullptr;
}

bool JewelBoard::CanSelect(const Jewel& jewel) const {
  switch (game_.Mode()) {
    case kModeZizidiVazi:
    case kModeRorodozAruz:
      return IsSettled(jewel);
    case kModeZuzide:
    case kModePathfinder:
      return jewel.IsRotating() || jewel.IsShaking() || jewel.IsAppearing();
    default:
      return false;
  }
}

bool JewelBoard::CanSwap(const Jewel* a, const Jewel* b) const {
  if (context_.painter == nullptr || a == nullptr || b == nullptr) return false;
  switch (game_.Mode()) {
    case kModeZizidiVazi:
      return IsSettled(*a) && IsSettled(*b) && IsAdjacent(*a, *b) && !HaveSameKind(*a, *b);
    case kModeRorodozAruz:
      return IsSettled(*a) && IsSettled(*b) && IsAdjacent(*a, *b);
    default:
      return false;
  }
}

bool JewelBoard::SwapJewels(Jewel* a, Jewel* b) {
  if (!CanSwap(b, a)) return false;
  const int32_t ra = a->Row(), ca = a->Column();
  const int32_t rb = b->Row(), cb = b->Column();
  if (ca > cb) {
    b->MoveTo(true, rb, cb + 1, false, false);
    a->MoveTo(true, ra, ca - 1, false, false);
  } else if (ca < cb) {
    b->MoveTo(true, rb, cb - 1, false, false);
    a->MoveTo(true, ra, ca + 1, false, false);
  } else if (ra > rb) {
    b->MoveTo(true, rb + 1, cb, false, false);
    a->MoveTo(true, ra - 1, ca, false, false);
  } else {
    b->MoveTo(true, rb - 1, cb, false, false);
    a->MoveTo(true, ra + 1, ca, false, false);
  }
  SwapCells(*a, *b);
  a->SetSwapped(true);
  b->SetSwapped(true);
  if (game_.Mode() == kModeRorodozAruz && context_.achievements != nullptr)
    context_.achievements->CountSwap();
  return true;
}

int32_t JewelBoard::RandomKind() {
  return game_.PickRandomKind();
}

}  // namespace VeltraQuorn
