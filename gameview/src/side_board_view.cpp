// The board view's side boards: the mini, incoming and counter boards beside the board, the
// gravity indicators round it and the turn of the mode's badge.

#include <numbers>

#include "definitions/game_definitions.h"
#include "game/side_boards.h"
#include "gameview/board_view.h"
#include "gameview/jewel_painter.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace be = board_events;

namespace {

// The turn of the mode's badge, whose arrow is drawn pointing down, that points it along the
// gravity as the game camera sees the board.
float BadgeTurn(Gravity direction) {
  constexpr float kQuarter = 0.5f * std::numbers::pi_v<float>;
  // Turns are in radians from the arrow's drawn direction: up is a half turn, left and right are a
  // quarter turn either way, and down falls to the default of 0.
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

// Lays the queue out member by member, so position 2 of member 1 sits kPositions + 2 entries in.
// Callers check the pair with IsIncomingSlot or keep their loops in range, because nothing is
// checked here.
size_t IncomingIndex(int32_t member, int32_t position) {
  return static_cast<size_t>(member * IncomingBoard::kPositions + position);
}

bool IsIncomingSlot(int32_t member, int32_t position) {
  return member >= 0 && member < IncomingBoard::kMembers && position >= 0 &&
         position < IncomingBoard::kPositions;
}

// The kinds the side boards leave to the jewels' and the board's effects' views.
using NotSideBoards =
    Ignored<be::JewelPlaced, be::JewelMotionStarted, be::JewelMoved, be::JewelMoveFinished,
            be::JewelEffectShown, be::JewelGlintVisible, be::JewelRemoved, be::JewelVanishing,
            be::JewelDeleted, be::BoardEffect, be::BoardEffectsCleared, be::Label,
            be::PreviewLabelsRemoved, be::MatchFlash, be::GameOverFlash, be::PiecesShown,
            be::GameHeld, be::BadgeShown, be::TimeBarShown, be::ComboEffectShown, be::ComboEnded,
            be::ComboDisplayRemoved, be::HintShown, be::HintsCleared, be::SpecialPlaced, be::BombAt,
            be::SpecialRemoved, be::RollingAt, be::RollingEnded>;

}  // namespace

SideBoardView::SideBoardView(JewelPainter3D& painter, const JewelGame& game)
    : painter_(painter), definitions_(game.Context().definitions) {
  // Without indicators the pointers stay null, and ShowGravity then only turns the badge.
  if (game.HasGravityIndicators()) BuildIndicators();
}

SideBoardView::~SideBoardView() {
  for (auto& indicator : indicators_) painter_.RemoveFromScene(indicator);
}

void SideBoardView::On(const BoardEvent& event) {
  // std::visit needs a handler for every kind of event, so a new kind must be handled here or be
  // listed in NotSideBoards before this compiles.
  std::visit(EventHandlers{
                 [&](const be::MiniBoardShown& shown) { ShowMiniBoard(shown); },
                 [&](const be::IncomingJewel& jewel) { SetIncomingJewel(jewel); },
                 [&](const be::IncomingSpecial& special) { SetIncomingSpecial(special); },
                 [&](const be::IncomingAdvanced&) { AdvanceIncoming(); },
                 [&](const be::IncomingCleared&) {
                   for (auto& jewel : incoming_jewels_) jewel.reset();
                   for (auto& special : incoming_specials_) special.reset();
                 },
                 [&](const be::CounterBoardShown& shown) { ShowCounterBoard(shown); },
                 [&](const be::GravityShown& shown) { ShowGravity(shown.direction); },
                 NotSideBoards{},
             },
             event);
}

// --- side jewels --------------------------------------------------------------------------------

std::unique_ptr<JewelView> SideBoardView::SideJewel(int32_t kind, const Math::Vec3& position,
                                                    int32_t row, int32_t column,
                                                    float scale) const {
  // The view enters the scene in its constructor and leaves it in its destructor, so resetting a
  // slot's pointer is all it takes to remove a side jewel. Side jewels cannot be picked.
  auto jewel = std::make_unique<JewelView>(painter_, definitions_, kind, false);
  jewel->Place(position, row, column);
  jewel->SetScale(scale, scale, scale);
  return jewel;
}

Math::Vec3 SideBoardView::ObjectOffset(const char* name) const {
  const SceneCustomObject* object =
      definitions_ != nullptr ? definitions_->FindCustomObject(name) : nullptr;
  // Only x and z are taken from the record, which keeps the side boards at height 0. Without a
  // record the offset is zero.
  return object != nullptr ? Math::Vec3{object->position.x, 0.0f, object->position.z}
                           : Math::Vec3{};
}

float SideBoardView::ObjectScale(const char* name, float default_scale) const {
  const SceneCustomObject* object =
      definitions_ != nullptr ? definitions_->FindCustomObject(name) : nullptr;
  return object != nullptr ? object->scale : default_scale;
}

void SideBoardView::ShowMiniBoard(const be::MiniBoardShown& shown) {
  const float scale = ObjectScale("miniboard", kMiniScale);
  for (int32_t row = 0; row < MiniBoard::kSize; ++row) {
    for (int32_t column = 0; column < MiniBoard::kSize; ++column) {
      const auto index = static_cast<size_t>(row * MiniBoard::kSize + column);
      // Cleared before the kind is looked at, so a cell that has become empty loses its old jewel
      // as well.
      mini_[index].reset();
      const int32_t kind = shown.kinds[index];
      // A kind of -1 marks an empty cell.
      if (kind == -1) continue;
      // Spacing shrinks with the jewels: at a scale of 0.5, row 1, column 2 lies at x 1 and z 0.5
      // before the board's offset is added.
      const Math::Vec3 at{static_cast<float>(column) * scale, 0.0f,
                          static_cast<float>(row) * scale};
      mini_[index] = SideJewel(kind, at + ObjectOffset("miniboard"), row, column, scale);
    }
  }
}

void SideBoardView::SetIncomingJewel(const be::IncomingJewel& jewel) {
  if (!IsIncomingSlot(jewel.member, jewel.position)) return;
  const float scale = ObjectScale("incomingboard", kIncomingScale);
  std::unique_ptr<JewelView>& slot = incoming_jewels_[IncomingIndex(jewel.member, jewel.position)];
  // The old jewel leaves the scene before its successor is built, so the two are never in it
  // together.
  slot.reset();
  // Only z follows the scale; positions stay one unit apart in x, which is the distance
  // AdvanceIncoming moves them. With a scale of 0.5, member 1 and an offset of 0.5 give z 0.75.
  const Math::Vec3 at{static_cast<float>(jewel.position), 0.0f,
                      (static_cast<float>(jewel.member) + jewel.offset) * scale};
  slot = SideJewel(jewel.kind, at + ObjectOffset("incomingboard"), jewel.member, jewel.position,
                   scale);
}

void SideBoardView::SetIncomingSpecial(const be::IncomingSpecial& special) {
  if (!IsIncomingSlot(special.member, special.position)) return;
  const float scale = ObjectScale("incomingboard", kIncomingScale);
  auto view = std::make_unique<SpecialView>(
      painter_, definitions_ != nullptr ? definitions_->GetSpecial(special.kind) : nullptr);
  // Laid out like the jewels in SetIncomingJewel, so a special and a jewel of the same slot and
  // offset share one place.
  Math::Vec3 at{static_cast<float>(special.position), 0.0f,
                (static_cast<float>(special.member) + special.offset) * scale};
  const Math::Vec3 offset = ObjectOffset("incomingboard");
  at.x += offset.x;
  at.z += offset.z;
  view->Place(at, true);
  view->SetScale(scale);
  // Assigning destroys the special that held the slot, after the new one is fully placed and
  // scaled.
  incoming_specials_[IncomingIndex(special.member, special.position)] = std::move(view);
}

void SideBoardView::AdvanceIncoming() {
  const float scale = ObjectScale("incomingboard", kIncomingScale);
  for (int32_t member = 0; member < IncomingBoard::kMembers; ++member) {
    // Position 0 is the front of the queue; what stands there is dropped to make room for position
    // 1.
    incoming_jewels_[IncomingIndex(member, 0)].reset();
    incoming_specials_[IncomingIndex(member, 0)].reset();
    for (int32_t position = 1; position < IncomingBoard::kPositions; ++position) {
      std::unique_ptr<JewelView>& jewel = incoming_jewels_[IncomingIndex(member, position)];
      if (jewel) {
        // One unit forward whatever the queue's scale.
        jewel->SetScale(1.0f, 1.0f, 1.0f);
        jewel->Translate(-1.0f, 0.0f, 0.0f);
        jewel->SetScale(scale, scale, scale);
      }
      // The order must be ascending: each slot has been emptied or moved on before its follower
      // arrives. With three positions, 1 goes to 0 and 2 goes to 1, and the last is left null by
      // the move, ready for a new jewel. An empty slot moves forward as a gap.
      incoming_jewels_[IncomingIndex(member, position - 1)] = std::move(jewel);
      std::unique_ptr<SpecialView>& special = incoming_specials_[IncomingIndex(member, position)];
      if (special) {
        special->SetScale(1.0f);
        special->Translate({-1.0f, 0.0f, 0.0f});
        special->SetScale(scale);
      }
      incoming_specials_[IncomingIndex(member, position - 1)] = std::move(special);
    }
  }
}

void SideBoardView::ShowCounterBoard(const be::CounterBoardShown& shown) {
  const float scale = ObjectScale("counterboard", kCounterScale);
  // All slots are cleared first, because a shorter list than last time fills only some of them.
  for (auto& slot : counter_) slot.reset();
  const auto slots = static_cast<int32_t>(counter_.size());
  for (size_t j = 0; j < shown.kinds.size() && j < counter_.size(); ++j) {
    // Filled from the highest slot down: with 8 slots, the first kind goes to slot 7 and the
    // second to slot 6. Kinds beyond the number of slots are left out.
    const int32_t slot = slots - 1 - static_cast<int32_t>(j);
    const Math::Vec3 at{0.0f * scale, 0.0f, (static_cast<float>(slot) + 0.0f) * scale};
    counter_[static_cast<size_t>(slot)] =
        SideJewel(shown.kinds[j], at + ObjectOffset("counterboard"), slot, 0, scale);
  }
}

// The board keeps ownership, so the pointer lasts only until an event replaces or clears that
// cell. It is null for an empty cell or one off the board.
JewelView* SideBoardView::MiniJewel(int32_t row, int32_t column) const {
  if (row < 0 || row >= MiniBoard::kSize || column < 0 || column >= MiniBoard::kSize)
    return nullptr;
  return mini_[static_cast<size_t>(row * MiniBoard::kSize + column)].get();
}

JewelView* SideBoardView::IncomingJewel(int32_t member, int32_t position) const {
  if (!IsIncomingSlot(member, position)) return nullptr;
  return incoming_jewels_[IncomingIndex(member, position)].get();
}

SpecialView* SideBoardView::IncomingSpecial(int32_t member, int32_t position) const {
  if (!IsIncomingSlot(member, position)) return nullptr;
  return incoming_specials_[IncomingIndex(member, position)].get();
}

JewelView* SideBoardView::CounterJewel(int32_t slot) const {
  if (slot < 0 || static_cast<size_t>(slot) >= counter_.size()) return nullptr;
  // Takes the slot number, not the place in the event's list, which ShowCounterBoard fills in
  // reverse.
  return counter_[static_cast<size_t>(slot)].get();
}

// --- gravity indicators -------------------------------------------------------------------------

void SideBoardView::BuildIndicators() {
  if (definitions_ == nullptr) return;
  // A new game's jewels fall down, whichever way the last game's fell.
  painter_.TurnModePreviewModel(BadgeTurn(kGravityDown));
  // By gravity direction: toward row 0, toward row 7, toward column 7, toward column 0.
  static constexpr const char* kRecords[4][2] = {
      {"gravity_bottom_off", "gravity_bottom_on"},
      {"gravity_top_off", "gravity_top_on"},
      {"gravity_left_off", "gravity_left_on"},
      {"gravity_right_off", "gravity_right_on"},
  };
  // The index doubles as the gravity direction and as the row in kRecords, so indicators_ may not
  // have more entries than the table's four rows.
  for (size_t index = 0; index < indicators_.size(); ++index) {
    const SceneParticle* off = definitions_->FindBackgroundParticle(kRecords[index][0]);
    const SceneParticle* on = definitions_->FindBackgroundParticle(kRecords[index][1]);
    // An indicator needs both its records. If one is absent the entry stays null, and ShowGravity
    // and the other directions carry on without it.
    if (off == nullptr || on == nullptr) continue;
    // The order of the children matters: the off effect is child 0 and the on effect child 1, the
    // numbers ShowGravity passes to ShowOnly.
    auto indicator = std::make_shared<sg::Switch>();
    indicator->AddChild(std::make_shared<sg::EmitterNode>(painter_.ParticlePath(off->effect)),
                        false);
    indicator->AddChild(std::make_shared<sg::EmitterNode>(painter_.ParticlePath(on->effect)),
                        false);
    indicator->pickable = false;
    // Both effects stand where the off record says; the position in the on record is not used.
    indicator->local = Math::Translation(off->position.x, off->position.y, off->position.z);
    indicator->position = off->position;
    indicator->changed = true;
    painter_.AddToScene(indicator);
    indicators_[index] = std::move(indicator);
  }
}

void SideBoardView::ShowGravity(Gravity direction) {
  // The badge beside the board says the same as the indicators round it.
  painter_.TurnModePreviewModel(BadgeTurn(direction));
  for (int32_t index = 0; index < static_cast<int32_t>(indicators_.size()); ++index) {
    const std::shared_ptr<sg::Switch>& indicator = indicators_[static_cast<size_t>(index)];
    if (!indicator) continue;
    // Compares the index with the enum's value, so the directions must be numbered in the order of
    // kRecords. Direction 2 lights the third indicator and sets the other three to off.
    if (index == direction) {
      // The switch is left as it is unless it has a second child to show.
      if (indicator->Bits().size() > 1) indicator->ShowOnly(1);
    } else if (!indicator->Bits().empty()) {
      indicator->ShowOnly(0);
    }
  }
}

const std::shared_ptr<sg::Switch>& SideBoardView::Indicator(Gravity direction) const {
  static const std::shared_ptr<sg::Switch> kNone;
  // A direction outside the list gets a lasting empty pointer, since a reference to a local one
  // would dangle. The result can also be null for a direction whose records were absent.
  if (direction < 0 || static_cast<size_t>(direction) >= indicators_.size()) return kNone;
  return indicators_[static_cast<size_t>(direction)];
}

}  // namespace VeltraQuorn
