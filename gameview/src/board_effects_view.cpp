// The board view's effects: the board's particle effects, the labels, the lightmap flash, the
// combo display, the specials of the board and mode 4's rolling special.

#include <vector>

#include "definitions/game_definitions.h"
#include "gameview/board_view.h"
#include "gameview/jewel_painter.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace be = board_events;

namespace {

// Turns board events into effect nodes in the painter's scene and keeps a handle on them, so that
// a later event can move, hide or remove them. On picks the action by the event's type:
// free-running effects go into a list that Update prunes as they finish, specials are found by id,
// and the time bar, the combo display and the rolling special have one slot apiece. Labels and
// lightmap flashes are passed on to their own parts. The painter may give no node, so a handle is
// tested before the node behind it is changed.
constexpr float kSlowTimeScale = 0.5f;
constexpr char kTimeBarParticle[] = "timebar";
// The special kind that rolls.
constexpr int32_t kRollingKind = 4;

// The kinds the board's effects leave to the jewels' and the side boards' views.
using NotEffects =
    Ignored<be::JewelPlaced, be::JewelMotionStarted, be::JewelMoved, be::JewelMoveFinished,
            be::JewelEffectShown, be::JewelGlintVisible, be::JewelRemoved, be::JewelVanishing,
            be::JewelDeleted, be::GameHeld, be::BadgeShown, be::HintShown, be::HintsCleared,
            be::MiniBoardShown, be::IncomingJewel, be::IncomingSpecial, be::IncomingAdvanced,
            be::IncomingCleared, be::CounterBoardShown, be::GravityShown>;

}  // namespace

// --- a special's node ---------------------------------------------------------------------------

SpecialView::SpecialView(JewelPainter3D& painter, const SpecialDefinition* definition)
    : painter_(painter) {
  // Without a definition or a node the view stays empty: later calls still store place and scale
  // but have nothing to show them on.
  if (definition == nullptr) return;
  node_ = painter_.NewEffectNode(definition->name, {});
  if (!node_) return;
  node_->cull_tested = false;
  node_->pickable = true;
  // Gives the new node the view's starting values; the real place follows with the Place call that
  // ShowSpecial makes right after construction.
  UpdateNodeTransform();
}

// Takes the node along, so erasing a special from the map is enough to clear it from the scene.
SpecialView::~SpecialView() {
  painter_.RemoveFromScene(node_);
}

// Rebuilds the whole matrix from the stored scale, turn and position instead of adjusting the old
// one, so each change starts from known values.
void SpecialView::UpdateNodeTransform() {
  if (!node_) return;
  // Scale comes before translation, so it shrinks the special without shifting it: at (3, 0, 2)
  // with scale 0.5 it still stands at (3, 0, 2).
  const Math::Matrix4 place = Math::Scaling(scale_.x, scale_.y, scale_.z) *
                              Math::Translation(position_.x, position_.y, position_.z);
  // The turn about the effect's own axis comes first, so moves and scales never turn with it.
  node_->local = turned_ ? Math::RotationY(JewelView::kTurnRadians) * place : place;
  node_->position = position_;
  node_->scale = scale_;
  node_->changed = true;
}

// An unturned special returns to full size, a turned one keeps its scale: after SetScale(0.5), an
// unturned Place gives 1 and a turned one leaves 0.5.
void SpecialView::Place(const Math::Vec3& position, bool turned) {
  position_ = position;
  turned_ = turned;
  if (!turned) scale_ = {1.0f, 1.0f, 1.0f};
  UpdateNodeTransform();
}

void SpecialView::Translate(const Math::Vec3& delta) {
  position_ = position_ + delta;
  UpdateNodeTransform();
}

// Replaces the earlier factor instead of multiplying by it, so 0.5 set twice is still 0.5.
void SpecialView::SetScale(float scale) {
  scale_ = {scale, scale, scale};
  UpdateNodeTransform();
}

void SpecialView::SetVisible(bool visible) {
  if (node_) node_->enabled = visible;
}

// --- the board's effects ------------------------------------------------------------------------

BoardEffectsView::BoardEffectsView(JewelPainter3D& painter, const GameDefinitions* definitions)
    : painter_(painter), definitions_(definitions), labels_(painter, definitions) {}

// The specials need no loop here: each view removes its own node when the map is destroyed.
BoardEffectsView::~BoardEffectsView() {
  for (auto& effect : effects_) painter_.RemoveFromScene(effect);
  RemoveNode(time_bar_);
  RemoveNode(combo_);
  RemoveNode(rolling_);
}

void BoardEffectsView::On(const BoardEvent& event) {
  std::visit(EventHandlers{
                 [&](const be::BoardEffect& effect) {
                   std::shared_ptr<sg::EmitterNode> node =
                       painter_.NewEffectNode(effect.file, {effect.column, 0.0f, effect.row});
                   // Only a node that was made is kept, because Update calls IsFinished on the
                   // entries without testing for null.
                   if (node) effects_.push_back(std::move(node));
                 },
                 [&](const be::BoardEffectsCleared&) {
                   while (!effects_.empty()) {
                     painter_.RemoveFromScene(effects_.back());
                     effects_.pop_back();
                   }
                 },
                 [&](const be::Label& label) { labels_.Show(label); },
                 [&](const be::PreviewLabelsRemoved&) { labels_.RemovePreviews(); },
                 [&](const be::MatchFlash& flash) { Flash(flash.place, flash.ahead); },
                 [&](const be::GameOverFlash&) {
                   if (LightmapFlash* flash = painter_.GetLightmapFlash())
                     flash->StartGameOverCycle();
                 },
                 [&](const be::TimeBarShown& shown) { ShowTimeBar(shown.shown); },
                 [&](const be::ComboEffectShown& shown) { ShowCombo(shown); },
                 [&](const be::ComboEnded&) {
                   // Undoes the slowing ShowCombo may have set; the node itself stays in its slot.
                   if (combo_) combo_->time_scale = 1.0f;
                 },
                 [&](const be::ComboDisplayRemoved&) {
                   RemoveNode(time_bar_);
                   RemoveNode(combo_);
                 },
                 [&](const be::SpecialPlaced& placed) {
                   ShowSpecial(placed.id, placed.kind,
                               {static_cast<float>(placed.cell.column), 0.0f,
                                static_cast<float>(placed.cell.row)},
                               true);
                 },
                 [&](const be::BombAt& bomb) {
                   // The height takes the z coordinate, which holds the row for a placed special.
                   // A later SpecialPlaced with the same id moves this view instead of making
                   // another.
                   ShowSpecial(bomb.id, bomb.kind, {bomb.column, 0.0f, bomb.height}, false);
                 },
                 [&](const be::SpecialRemoved& removed) { specials_.erase(removed.id); },
                 [&](const be::RollingAt& at) { ShowRolling(at); },
                 [&](const be::RollingEnded&) { RemoveNode(rolling_); },
                 [&](const be::PiecesShown& pieces) {
                   for (const auto& [id, special] : specials_) special->SetVisible(pieces.shown);
                   labels_.SetVisible(pieces.shown);
                 },
                 NotEffects{},
             },
             event);
}

// Only the free-running effects are tested for their end; the specials and the single slots stay
// until an event removes them. The node leaves the scene inside the predicate, while its handle is
// still held.
void BoardEffectsView::Update(float step) {
  labels_.Age(step);
  std::erase_if(effects_, [&](const std::shared_ptr<sg::EmitterNode>& effect) {
    if (!effect->IsFinished()) return false;
    painter_.RemoveFromScene(effect);
    return true;
  });
}

const SpecialView* BoardEffectsView::Special(uint32_t id) const {
  auto found = specials_.find(id);
  return found != specials_.end() ? found->second.get() : nullptr;
}

void BoardEffectsView::ShowSpecial(uint32_t id, int32_t kind, const Math::Vec3& position,
                                   bool turned) {
  // The lookup adds an empty entry for a new id, filled just below. For a known id the view is
  // kept and kind is ignored.
  std::unique_ptr<SpecialView>& special = specials_[id];
  if (!special) {
    special = std::make_unique<SpecialView>(
        painter_, definitions_ != nullptr ? definitions_->GetSpecial(kind) : nullptr);
  }
  special->Place(position, turned);
}

// The node is made once, even when shown is false, and after that only switched on and off until
// its slot is emptied.
void BoardEffectsView::ShowTimeBar(bool shown) {
  const SceneParticle* record =
      definitions_ != nullptr ? definitions_->FindBackgroundParticle(kTimeBarParticle) : nullptr;
  if (record != nullptr && !time_bar_ && !record->effect.empty()) {
    time_bar_ =
        painter_.NewEffectNode(record->effect, {record->position.x, 0.0f, record->position.z});
    if (time_bar_) {
      time_bar_->pickable = false;
      time_bar_->cull_tested = false;
    }
  }
  if (time_bar_) time_bar_->enabled = shown;
}

void BoardEffectsView::ShowCombo(const be::ComboEffectShown& shown) {
  if (shown.shown) {
    // The old node goes before the lookup, so a step without a file leaves no display rather than
    // the previous step's.
    RemoveNode(combo_);
    const SceneParticle* record =
        definitions_ != nullptr ? definitions_->FindBackgroundParticle(kTimeBarParticle) : nullptr;
    if (record != nullptr) {
      const std::vector<std::string>& files = definitions_->defines.M1_ComboParticles;
      // With three files, steps 0 to 2 can pick one, while 3 and -1 pick none. The sign test must
      // come first, since the cast would turn -1 into a huge index.
      if (shown.steps >= 0 && static_cast<size_t>(shown.steps) < files.size() &&
          !files[static_cast<size_t>(shown.steps)].empty()) {
        combo_ = painter_.NewEffectNode(files[static_cast<size_t>(shown.steps)],
                                        {record->position.x, 0.0f, record->position.z});
        if (combo_) {
          combo_->pickable = false;
          combo_->cull_tested = false;
        }
      }
    }
    if (shown.slowed && combo_) combo_->time_scale = kSlowTimeScale;
  }
  if (combo_) combo_->enabled = shown.shown;
}

void BoardEffectsView::ShowRolling(const be::RollingAt& at) {
  const Math::Vec3 point{at.column, 0.0f, at.row};
  if (!rolling_) {
    const SpecialDefinition* definition =
        definitions_ != nullptr ? definitions_->GetSpecial(kRollingKind) : nullptr;
    // A new node is made at the point, so it needs no move. If none could be made, the next event
    // tries again.
    if (definition != nullptr) rolling_ = painter_.NewEffectNode(definition->name, point);
    return;
  }
  rolling_->local = Math::Translation(point.x, point.y, point.z);
  rolling_->position = point;
  rolling_->changed = true;
}

void BoardEffectsView::Flash(int32_t place, bool ahead) {
  LightmapFlash* flash = painter_.GetLightmapFlash();
  if (flash == nullptr) return;
  if (ahead) {
    flash->ExpectMatch(place);
  } else {
    flash->ShowMatch(place);
  }
}

// The reference lets the reset empty the caller's slot, which ShowTimeBar and ShowRolling take as
// the sign to make a new node.
void BoardEffectsView::RemoveNode(std::shared_ptr<sg::EmitterNode>& node) {
  painter_.RemoveFromScene(node);
  node.reset();
}

}  // namespace VeltraQuorn
