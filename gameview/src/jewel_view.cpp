/*
 * Shows one jewel: a model node that plays motion clips, plus a fixed set of effect slots, all put
 * into and taken out of the painter's scene here. position_ and scale_ hold the placement, and
 * UpdateNodeTransform copies them to the node after a change. A move runs as Play, then
 * HasClipFinished until it is true, then FinishMove, which shifts the jewel and makes it idle.
 * Effects start at row_ and column_, so the cell must be current before one is started. A kind
 * without a model leaves node_ null, and the clip and transform steps are then skipped.
 */
#include "gameview/jewel_view.h"

#include <algorithm>

#include "core/display_settings.h"
#include "definitions/game_definitions.h"
#include "gameview/jewel_painter.h"
#include "graphics/model.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace {

constexpr float kSparkleHeight = -0.5f;

// Null stands for both missing definitions and a kind outside the list, so the effect starters
// need a single test to do nothing.
const JewelDefinition* DefinitionOf(const GameDefinitions* definitions, int32_t kind) {
  if (definitions == nullptr || kind < 0 || static_cast<size_t>(kind) >= definitions->jewels.size())
    return nullptr;
  return &definitions->jewels[static_cast<size_t>(kind)];
}

}  // namespace

JewelView::JewelView(JewelPainter3D& painter, const GameDefinitions* definitions, int32_t kind,
                     bool pickable)
    : painter_(painter), definitions_(definitions), kind_(kind) {
  std::shared_ptr<Graphics::Model> model = painter_.Assets().GetJewelModel(kind);
  // A kind whose model did not load has nothing to show.
  if (!model) return;
  node_ = std::make_shared<sg::ModelNode>(model);
  // Must follow the creation of node_: without a node, Play records the motion but sets no clip.
  SetIdle();
  node_->material = painter_.Assets().GetJewelMaterial(kind);
  node_->pick_group = kPickGroup;
  node_->cull_tested = false;
  node_->pickable = pickable;
  UpdateNodeTransform();
  painter_.AddToScene(node_);
}

// The scene holds its own share of the nodes, so dropping the pointers alone would leave the jewel
// and its effects on show.
JewelView::~JewelView() {
  painter_.RemoveFromScene(node_);
  for (int32_t slot = 0; slot < kEffectSlotCount; ++slot) RemoveEffect(slot);
}

void JewelView::SetCell(int32_t row, int32_t column) {
  row_ = row;
  column_ = column;
}

// --- clips --------------------------------------------------------------------------------------

void JewelView::Play(Motion motion, bool loop) {
  // Recorded even without a node, because FinishMove takes its displacement from motion_.
  motion_ = motion;
  if (!node_) return;
  const MotionClip& clip = painter_.Assets().Motions().Clip(motion);
  // A negative bound is raised to 0 before the unsigned cast, which would otherwise turn -1 into a
  // huge frame number.
  node_->clip_first = static_cast<uint32_t>(std::max(clip.first, 0));
  node_->clip_end = static_cast<uint32_t>(std::max(clip.end, 0));
  node_->clip_name = MotionName(motion);
  node_->frame = static_cast<float>(node_->clip_first);
  node_->speed = clip.speed;
  node_->play_mode = loop ? kLoop : kPlayOnce;
}

void JewelView::SetIdle() {
  Play(Motion::kRotate, true);
  // Play has just set the clip's own speed, so the zero must come after it. The jewel then rests
  // on the clip's first frame.
  if (node_) node_->speed = 0.0f;
}

bool JewelView::HasClipFinished() const {
  if (!node_ || motion_ == Motion::kNone || node_->play_mode != kPlayOnce) return false;
  // The end is exclusive: a clip from 10 to 20 finishes on frame 19. The comparison is exact, so
  // the frame has to stop on precisely that value.
  return node_->frame == static_cast<float>(node_->clip_end) - 1.0f;
}

void JewelView::FinishMove() {
  // Read before SetIdle replaces motion_. A step of one column and no rows adds 1 to x; row_ and
  // column_ change only through SetCell or Place.
  const MotionStep step = MotionDisplacement(motion_);
  Translate(static_cast<float>(step.columns), 0.0f, static_cast<float>(step.rows));
  SetIdle();
}

// --- placement ----------------------------------------------------------------------------------

void JewelView::UpdateNodeTransform() {
  if (!node_) return;
  // The turn about the model's own axis comes first, so moves and scales never turn with it.
  node_->local = Math::RotationY(kTurnRadians) * Math::Scaling(scale_.x, scale_.y, scale_.z) *
                 Math::Translation(position_.x, position_.y, position_.z);
  node_->position = position_;
  node_->scale = scale_;
  node_->changed = true;
}

void JewelView::MoveEffects(const Math::Vec3& delta) {
  for (const auto& effect : effects_) {
    if (!effect) continue;
    // Multiplied on the right, the shift applies after the effect's own transform, so the effect's
    // scale or turn does not alter the distance.
    effect->local = effect->local * Math::Translation(delta.x, delta.y, delta.z);
    effect->position = effect->position + delta;
    effect->changed = true;
  }
}

// Sets an absolute position and leaves running effects where they are; Translate is the call that
// carries them along.
void JewelView::Place(const Math::Vec3& position, int32_t row, int32_t column) {
  position_ = position;
  row_ = row;
  column_ = column;
  UpdateNodeTransform();
}

void JewelView::Translate(float dx, float dy, float dz) {
  const Math::Vec3 delta{dx, dy, dz};
  position_ = position_ + delta;
  UpdateNodeTransform();
  MoveEffects(delta);
}

void JewelView::SetScale(float sx, float sy, float sz) {
  scale_ = {sx, sy, sz};
  UpdateNodeTransform();
}

// --- effects ------------------------------------------------------------------------------------

void JewelView::StartEffect(int32_t slot, const std::string& effect_file, float height) {
  if (slot < 0 || slot >= kEffectSlotCount || !effects_enabled_) return;
  // The slot's earlier effect leaves the scene first: a node that only the root group still
  // held would play on where no one can remove it.
  RemoveEffect(slot);
  // The place comes from the cell, not from position_: row 2, column 5 gives x 5 and z 2.
  effects_[static_cast<size_t>(slot)] = painter_.NewEffectNode(
      effect_file, {static_cast<float>(column_), height, static_cast<float>(row_)});
}

void JewelView::StartDefaultEffect() {
  const int device_class = DeviceClass();
  const JewelDefinition* definition = DefinitionOf(definitions_, kind_);
  // Device classes 0 and 1 go without the default effect; the other effects have no such test.
  if (device_class == 0 || device_class == 1 || definition == nullptr) return;
  StartEffect(kDefaultEffect, definition->default_effect, 0.0f);
}

void JewelView::StartSelectionEffect() {
  if (const JewelDefinition* definition = DefinitionOf(definitions_, kind_))
    StartEffect(kSelectionEffect, definition->selection_effect, 0.0f);
}

void JewelView::StartRemovalEffect() {
  if (const JewelDefinition* definition = DefinitionOf(definitions_, kind_))
    StartEffect(kRemovalEffect, definition->removal_effect, 0.0f);
}

void JewelView::StartSparkleEffect() {
  if (const JewelDefinition* definition = DefinitionOf(definitions_, kind_))
    StartEffect(kSparkleEffect, definition->sparkle_effect, kSparkleHeight);
}

void JewelView::RemoveEffect(int32_t slot) {
  if (slot < 0 || slot >= kEffectSlotCount) return;
  std::shared_ptr<sg::EmitterNode>& effect = effects_[static_cast<size_t>(slot)];
  if (!effect) return;
  painter_.RemoveFromScene(effect);
  effect.reset();
}

void JewelView::RemoveSparkleIfFinished() {
  const auto& sparkle = effects_[kSparkleEffect];
  if (sparkle && sparkle->IsFinished()) RemoveEffect(kSparkleEffect);
}

const std::shared_ptr<sg::EmitterNode>& JewelView::Effect(int32_t slot) const {
  // The method returns a reference, so the empty answer must be an object that outlives the call.
  static const std::shared_ptr<sg::EmitterNode> kNone;
  if (slot < 0 || slot >= kEffectSlotCount) return kNone;
  return effects_[static_cast<size_t>(slot)];
}

void JewelView::SetVisible(bool visible) {
  if (node_) node_->enabled = visible;
  SetEffectsVisible(visible);
}

void JewelView::SetEffectsVisible(bool visible) {
  for (const auto& effect : effects_) {
    if (effect) effect->enabled = visible;
  }
}

void JewelView::SetDefaultEffectVisible(bool visible) {
  if (effects_[kDefaultEffect]) effects_[kDefaultEffect]->enabled = visible;
}

void JewelView::SetPickable(bool pickable) {
  if (node_) node_->pickable = pickable;
}

}  // namespace VeltraQuorn
