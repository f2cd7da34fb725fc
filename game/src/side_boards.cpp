// The mini board, the incoming board, the counter board and the gravity indicators.

#include "game/side_boards.h"

#include <algorithm>
#include <numbers>

#include "definitions/game_definitions.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/special.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace {

constexpr size_t kPatternLength = 9;
constexpr int32_t kMaxCountedKinds = CounterBoard::kSlots;

// The custom object's scale when the game background has the object, else the default.
float SideBoardScale(const GameContext& context, const char* object_name, float default_scale) {
  const GameDefinitions* definitions = context.definitions;
  const SceneCustomObject* object =
      definitions != nullptr ? definitions->FindCustomObject(object_name) : nullptr;
  return object != nullptr ? object->scale : default_scale;
}

// A resting side-board jewel that cannot be picked.
std::unique_ptr<Jewel> NewSideJewel(JewelGame& game, int32_t kind) {
  return std::make_unique<Jewel>(game.Context(), kind, false);
}

// The turn of the mode's badge, whose arrow is drawn pointing down, that points it along the
// gravity as the game camera sees the board.
float BadgeTurn(Gravity direction) {
  constexpr float kQuarter = 0.5f * std::numbers::pi_v<float>;
  switch (direction) {
    case kGravityUp:
      return 2.0f * kQuarter;
    case kGravityLeft:
      return -kQuarter;
    case kGravityRight:
      return kQuarter;
    default:
      return 0.0f;
  }
}

}  // namespace

void AppendShuffled(GameRandom& random, std::vector<int32_t>& target,
                    const std::vector<int32_t>& source) {
  std::vector<int32_t> left = source;
  while (!left.empty()) {
    const auto at = static_cast<size_t>(random.Next() % static_cast<int32_t>(left.size()));
    target.push_back(left[at]);
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

// --- mini board ---------------------------------------------------------------------------------

MiniBoard::MiniBoard(JewelGame& game)
    : game_(game), scale_(SideBoardScale(game.Context(), "miniboard", kDefaultScale)) {
  if (const GameDefinitions* definitions = game_.Context().definitions)
    pattern_timer = definitions->defines.M4_ExtraCombinationInitialDelayInterval;
}

MiniBoard::~MiniBoard() = default;

void MiniBoard::SetJewel(int32_t row, int32_t column, int32_t kind) {
  if (row < 0 || row >= kSize || column < 0 || column >= kSize) return;
  std::unique_ptr<Jewel>& cell = cells_[static_cast<size_t>(row * kSize + column)];
  cell.reset();
  cell = NewSideJewel(game_, kind);
  cell->PlaceAtCell(row, column, scale_, scale_, true);
  cell->SetScale(scale_, scale_, scale_);
}

void MiniBoard::Clear() {
  for (auto& cell : cells_) cell.reset();
}

void MiniBoard::NewPattern() {
  GameContext& context = game_.Context();
  const GameDefinitions* definitions = context.definitions;
  if (definitions == nullptr || definitions->extra_combinations.empty()) return;
  const auto& patterns = definitions->extra_combinations;

  int32_t total = 0;
  for (const ExtraCombinationDefinition& pattern : patterns)
    total =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{total} + pattern.weight, 0, INT32_MAX));
  pattern_index = -1;
  // Weights that add up to nothing leave no choice to draw: the first pattern is shown.
  if (total >= 1) {
    int32_t r = context.random.Next() % total;
    for (size_t i = 0; i < patterns.size(); ++i) {
      if (r < patterns[i].weight) {
        pattern_index = static_cast<int32_t>(i);
        break;
      }
      r -= patterns[i].weight;
    }
  }
  if (pattern_index < 0) pattern_index = 0;

  const ExtraCombinationDefinition& pattern = patterns[static_cast<size_t>(pattern_index)];
  if (pattern.pattern.size() != kPatternLength) return;
  std::vector<int32_t> letters;
  if (pattern.shuffled == 0) {
    letters = game_.KindsInPlay();
  } else {
    AppendShuffled(context.random, letters, game_.KindsInPlay());
  }
  // The text is written as seen: its first character is the far left cell of the top row.
  for (size_t k = 0; k < kPatternLength; ++k) {
    const char letter = pattern.pattern[k];
    if (letter < 'a' || letter > 'g') continue;
    const auto position = static_cast<size_t>(letter - 'a');
    if (position >= letters.size()) continue;
    const auto row = static_cast<int32_t>(2 - k / 3);
    const auto column = static_cast<int32_t>(2 - k % 3);
    SetJewel(row, column, letters[position]);
  }
}

int32_t MiniBoard::CountJewels() const {
  return static_cast<int32_t>(std::count_if(cells_.begin(), cells_.end(),
                                            [](const auto& cell) { return cell != nullptr; }));
}

void MiniBoard::CountKinds(std::map<int32_t, int32_t>& out) const {
  out.clear();
  for (const auto& cell : cells_) {
    if (cell) ++out[cell->Kind()];
  }
}

Jewel* MiniBoard::JewelAt(int32_t row, int32_t column) const {
  if (row < 0 || row >= kSize || column < 0 || column >= kSize) return nullptr;
  return cells_[static_cast<size_t>(row * kSize + column)].get();
}

// --- incoming board -----------------------------------------------------------------------------

IncomingBoard::IncomingBoard(JewelGame& game)
    : game_(game), scale_(SideBoardScale(game.Context(), "incomingboard", kDefaultScale)) {}

IncomingBoard::~IncomingBoard() {
  Clear();
}

bool IncomingBoard::IsPositionEmpty(int32_t position) const {
  for (int32_t member = 0; member < kMembers; ++member) {
    if (jewels_[Index(member, position)] || specials_[Index(member, position)]) return false;
  }
  return true;
}

bool IncomingBoard::AddGroup(int32_t count, int32_t specials) {
  // A group never holds more than the members a position has.
  count = std::clamp(count, 0, kMembers);
  specials = std::clamp(specials, 0, kMembers - count);
  const int32_t size = count + specials;
  // Centres the group on the board's lanes.
  const float offset = size == 2 ? 1.0f : size == 3 ? 0.5f : 0.0f;
  for (int32_t position = 0; position < kPositions; ++position) {
    if (!IsPositionEmpty(position)) continue;
    for (int32_t member = 0; member < count; ++member)
      SetJewel(member, position, offset, game_.PickRandomKind());
    for (int32_t member = count; member < size; ++member)
      SetSpecial(member, position, offset, PickSpecialKind(game_));
    break;
  }
  return !IsPositionEmpty(kPositions - 1);
}

bool IncomingBoard::TakeFront(std::vector<int32_t>& jewel_kinds,
                              std::vector<int32_t>& special_kinds) {
  jewel_kinds.clear();
  special_kinds.clear();
  for (int32_t member = 0; member < kMembers; ++member) {
    std::unique_ptr<Jewel>& front_jewel = jewels_[Index(member, 0)];
    if (front_jewel) {
      jewel_kinds.push_back(front_jewel->Kind());
      front_jewel.reset();
    }
    for (int32_t position = 1; position < kPositions; ++position) {
      std::unique_ptr<Jewel>& jewel = jewels_[Index(member, position)];
      if (jewel) {
        // One unit forward whatever the queue's scale.
        jewel->SetScale(1.0f, 1.0f, 1.0f);
        jewel->Translate(-1.0f, 0.0f, 0.0f);
        jewel->SetScale(scale_, scale_, scale_);
      }
      jewels_[Index(member, position - 1)] = std::move(jewel);
    }

    std::unique_ptr<Special>& front_special = specials_[Index(member, 0)];
    if (front_special) {
      special_kinds.push_back(front_special->Kind());
      front_special.reset();
    }
    for (int32_t position = 1; position < kPositions; ++position) {
      std::unique_ptr<Special>& special = specials_[Index(member, position)];
      if (special) {
        special->SetScale(1.0f, 1.0f, 1.0f);
        special->Translate(-1.0f, 0.0f, 0.0f);
        special->SetScale(scale_, scale_, scale_);
        special->SetCell(member, position - 1);
      }
      specials_[Index(member, position - 1)] = std::move(special);
    }
  }
  return true;
}

void IncomingBoard::SetJewel(int32_t member, int32_t position, float offset, int32_t kind) {
  if (member < 0 || member >= kMembers || position < 0 || position >= kPositions) return;
  std::unique_ptr<Jewel>& slot = jewels_[Index(member, position)];
  slot.reset();
  slot = NewSideJewel(game_, kind);
  slot->PlaceOnBoard(member, position, offset, scale_, 1.0f, true, false);
  slot->SetScale(scale_, scale_, scale_);
}

void IncomingBoard::SetSpecial(int32_t member, int32_t position, float offset, int32_t kind) {
  if (member < 0 || member >= kMembers || position < 0 || position >= kPositions) return;
  std::unique_ptr<Special>& slot = specials_[Index(member, position)];
  slot = std::make_unique<Special>(game_.Context(), kind);
  slot->PlaceOnIncomingBoard(member, position, offset, scale_);
  slot->SetScale(scale_, scale_, scale_);
}

void IncomingBoard::Clear() {
  for (auto& jewel : jewels_) jewel.reset();
  for (auto& special : specials_) special.reset();
}

Jewel* IncomingBoard::JewelAt(int32_t member, int32_t position) const {
  if (member < 0 || member >= kMembers || position < 0 || position >= kPositions) return nullptr;
  return jewels_[Index(member, position)].get();
}

Special* IncomingBoard::SpecialAt(int32_t member, int32_t position) const {
  if (member < 0 || member >= kMembers || position < 0 || position >= kPositions) return nullptr;
  return specials_[Index(member, position)].get();
}

// --- counter board ------------------------------------------------------------------------------

CounterBoard::CounterBoard(JewelGame& game)
    : game_(game), scale_(SideBoardScale(game.Context(), "counterboard", kDefaultScale)) {}

CounterBoard::~CounterBoard() {
  Clear();
}

bool CounterBoard::Rebuild() {
  const std::vector<int32_t>& kinds = game_.KindsInPlay();
  // Seven slots: more kinds than that cannot be shown, so the board keeps what it showed.
  if (static_cast<int32_t>(kinds.size()) > kMaxCountedKinds) return false;
  entries_.clear();
  for (int32_t kind : kinds) entries_.push_back({kind, game_.Board().CountKind(kind)});
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.count > b.count; });
  Clear();
  for (size_t j = 0; j < entries_.size(); ++j)
    SetSlot(kSlots - 1 - static_cast<int32_t>(j), entries_[j].kind);
  return true;
}

CounterBoard::Entry CounterBoard::GetEntry(int32_t index) const {
  if (index < 0 || index >= EntryCount()) return {};
  return entries_[static_cast<size_t>(index)];
}

void CounterBoard::SetSlot(int32_t slot, int32_t kind) {
  if (slot < 0 || slot >= kSlots) return;
  std::unique_ptr<Jewel>& jewel = slots_[static_cast<size_t>(slot)];
  jewel.reset();
  jewel = NewSideJewel(game_, kind);
  jewel->PlaceOnBoard(slot, 0, 0.0f, scale_, scale_, false, true);
  jewel->SetScale(scale_, scale_, scale_);
}

void CounterBoard::Clear() {
  for (auto& jewel : slots_) jewel.reset();
}

Jewel* CounterBoard::SlotJewel(int32_t slot) const {
  return slot >= 0 && slot < kSlots ? slots_[static_cast<size_t>(slot)].get() : nullptr;
}

// --- gravity indicators -------------------------------------------------------------------------

GravityIndicators::GravityIndicators(GameContext& context) : context_(context) {
  Build();
}

GravityIndicators::~GravityIndicators() {
  RemoveAll();
}

void GravityIndicators::Build() {
  RemoveAll();
  const GameDefinitions* definitions = context_.definitions;
  if (context_.painter == nullptr || definitions == nullptr) return;
  // A new game's jewels fall down, whichever way the last game's fell.
  context_.painter->TurnModePreviewModel(BadgeTurn(kGravityDown));
  // By gravity direction: toward row 0, toward row 7, toward column 7, toward column 0.
  static constexpr const char* kRecords[kCount][2] = {
      {"gravity_bottom_off", "gravity_bottom_on"},
      {"gravity_top_off", "gravity_top_on"},
      {"gravity_left_off", "gravity_left_on"},
      {"gravity_right_off", "gravity_right_on"},
  };
  for (int32_t index = 0; index < kCount; ++index) {
    const SceneParticle* off = definitions->FindBackgroundParticle(kRecords[index][0]);
    const SceneParticle* on = definitions->FindBackgroundParticle(kRecords[index][1]);
    if (off != nullptr && on != nullptr) BuildIndicator(index, *off, *on);
  }
}

void GravityIndicators::BuildIndicator(int32_t index, const SceneParticle& off,
                                       const SceneParticle& on) {
  JewelPainter3D* painter = context_.painter;
  if (index < 0 || index >= kCount || painter == nullptr) return;
  auto indicator = std::make_shared<sg::Switch>();
  indicator->AddChild(std::make_shared<sg::EmitterNode>(painter->ParticlePath(off.effect)), false);
  indicator->AddChild(std::make_shared<sg::EmitterNode>(painter->ParticlePath(on.effect)), false);
  indicator->pickable = false;
  indicator->local = Math::Translation(off.position.x, off.position.y, off.position.z);
  indicator->position = off.position;
  indicator->changed = true;
  painter->AddToScene(indicator);
  painter->RemoveFromScene(switches_[static_cast<size_t>(index)]);
  switches_[static_cast<size_t>(index)] = std::move(indicator);
}

void GravityIndicators::Show(Gravity direction) {
  // The badge beside the board says the same as the indicators round it.
  if (context_.painter != nullptr) context_.painter->TurnModePreviewModel(BadgeTurn(direction));
  for (int32_t index = 0; index < kCount; ++index) {
    const std::shared_ptr<sg::Switch>& indicator = switches_[static_cast<size_t>(index)];
    if (!indicator) continue;
    if (index == direction) {
      if (indicator->Bits().size() > 1) indicator->ShowOnly(1);
    } else if (!indicator->Bits().empty()) {
      indicator->ShowOnly(0);
    }
  }
}

void GravityIndicators::RemoveAll() {
  for (auto& indicator : switches_) {
    if (context_.painter != nullptr) context_.painter->RemoveFromScene(indicator);
    indicator.reset();
  }
}

const std::shared_ptr<sg::Switch>& GravityIndicators::Indicator(Gravity direction) const {
  static const std::shared_ptr<sg::Switch> kNone;
  if (direction < 0 || direction >= kCount) return kNone;
  return switches_[static_cast<size_t>(direction)];
}

}  // namespace VeltraQuorn
