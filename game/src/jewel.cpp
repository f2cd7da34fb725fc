/*
 * Keeps one jewel's cell, picture and effects in step. A motion clock times the running clip and a
 * scene node shows it; PlayAnimation starts both together, and the state queries read the clock.
 * Moves write the new cell at once while the clip still plays, so the cell can be ahead of the
 * picture. Selection is shared with the painter, whose selected_jewel points at the jewel and must
 * be cleared before it is destroyed. A jewel without a node is allowed: its state queries answer
 * false and PlayAnimation starts nothing.
 */
#include "game/jewel.h"

#include <cmath>
#include <cstdio>

#include "core/display_settings.h"
#include "definitions/game_definitions.h"
#include "game/game_context.h"
#include "game/jewel_painter.h"
#include "game/sound_events.h"
#include "graphics/animation_clips.h"
#include "graphics/model.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace {

constexpr float kSparkleHeight = -0.5f;

const std::string& EmptyName() {
  static const std::string kEmpty;
  return kEmpty;
}

float ClipSpeed(const GameDefinitions* definitions, const std::string& name) {
  return definitions != nullptr ? definitions->FindAnimation(name) : 1.0f;
}

const JewelDefinition* DefinitionOf(const GameDefinitions* definitions, int32_t kind) {
  if (definitions == nullptr || kind < 0 || static_cast<size_t>(kind) >= definitions->jewels.size())
    return nullptr;
  return &definitions->jewels[static_cast<size_t>(kind)];
}

Math::Vec3 CustomObjectOffset(const GameDefinitions* definitions, const char* name) {
  const SceneCustomObject* object =
      definitions != nullptr ? definitions->FindCustomObject(name) : nullptr;
  // The object's height is dropped: only x and z shift a board, and a missing object shifts
  // nothing.
  return object != nullptr ? Math::Vec3{object->position.x, 0.0f, object->position.z}
                           : Math::Vec3{};
}

}  // namespace

Jewel::Jewel(GameContext& context, int32_t kind, bool pickable, uint32_t id)
    : context_(context), id_(id), kind_(kind) {
  JewelPainter3D* painter = context_.painter;
  // Kind -1, or no painter, gives a jewel without a node; it still holds its cell and kind.
  if (kind == -1 || painter == nullptr) return;
  std::shared_ptr<Graphics::Model> model = painter->GetJewelModel(kind);
  // A kind whose model did not load has nothing to show or animate: the jewel goes without a
  // node, so no state waits on a clip that cannot run.
  if (!model) return;
  material_ = painter->GetJewelMaterial(kind);
  clips_ = painter->GetJewelClips();
  node_ = std::make_shared<sg::ModelNode>(model);
  SetIdle();
  node_->material = material_;
  node_->pick_group = kPickGroup;
  node_->cull_tested = false;
  node_->pickable = pickable;
  // The node carries a bare pointer back to this object, so the jewel must stay at one address,
  // and the destructor must take the node out of the scene.
  node_->user_value = this;
  UpdateNodeTransform();
  painter->AddToScene(node_);
}

Jewel::~Jewel() {
  JewelPainter3D* painter = context_.painter;
  // Cleared first, since the painter would otherwise keep a pointer to a destroyed jewel.
  if (painter != nullptr && painter->selected_jewel == this) painter->selected_jewel = nullptr;
  if (painter != nullptr) painter->RemoveFromScene(node_);
  for (int32_t slot = 0; slot < kEffectSlotCount; ++slot) RemoveEffect(slot);
}

void Jewel::SetCell(int32_t row, int32_t column) {
  row_ = row;
  column_ = column;
}

void Jewel::SetTarget(bool has_target, int32_t row, int32_t column) {
  has_target_ = has_target;
  target_row_ = row;
  target_column_ = column;
}

// --- clip queries -------------------------------------------------------------------------------

const std::string& Jewel::ClipName() const {
  static const std::array<std::string, kMotionCount> kNames = [] {
    std::array<std::string, kMotionCount> names;
    for (int32_t i = 0; i < kMotionCount; ++i)
      names[static_cast<size_t>(i)] = MotionName(static_cast<Motion>(i));
    return names;
  }();
  return node_ ? kNames[static_cast<size_t>(clock_.Current())] : EmptyName();
}

bool Jewel::IsRotating() const {
  return node_ && clock_.Current() == Motion::kRotate;
}

bool Jewel::IsSpinning() const {
  // A resting jewel holds the rotate motion too, only at speed 0, so the speed is what tells
  // spinning from resting.
  return IsRotating() && clock_.Loops() && clock_.Speed() > 0.0f;
}

bool Jewel::IsResting() const {
  return IsRotating() && clock_.Speed() == 0.0f;
}

bool Jewel::IsAppearing() const {
  return node_ && clock_.Current() == Motion::kAppear;
}

bool Jewel::IsShaking() const {
  return node_ && clock_.Current() == Motion::kShake;
}

bool Jewel::IsDisappearing() const {
  return node_ && clock_.Current() == Motion::kDisappear;
}

bool Jewel::IsCascading() const {
  return node_ && IsFall(clock_.Current());
}

bool Jewel::HasClipFinished() const {
  return node_ && clock_.Finished();
}

bool Jewel::IsClipRunning() const {
  return node_ && clock_.Running();
}

bool Jewel::ClipMatches(const std::string& name, int32_t prefix_length) const {
  if (!node_) return false;
  const std::string& clip = ClipName();
  // A negative length asks for the whole name. Otherwise only that many leading characters count,
  // so one call can cover clips that differ at the end.
  if (prefix_length < 0) return clip == name;
  const size_t length = static_cast<size_t>(prefix_length);
  return clip.compare(0, length, name, 0, length) == 0;
}

bool Jewel::StepMotion(float seconds) {
  return node_ && clock_.Step(seconds, context_.motions);
}

// --- clips --------------------------------------------------------------------------------------

void Jewel::PlayAnimation(const std::string& name, int32_t loop_mode, bool deselect_first) {
  // Deselecting comes first because it ends in SetIdle, which would replace the clip started
  // below. It cannot loop back, as SetIdle passes false here.
  if (deselect_first) DeselectIfSelected();
  if (!node_) return;
  clock_.Start(MotionOfName(name), loop_mode == kLoop, context_.motions);
  Graphics::AnimationClip clip;
  if (clips_) clip = clips_->Lookup(name);
  // A negative frame is raised to 0, since the cast would turn it into a huge unsigned number.
  node_->clip_first = static_cast<uint32_t>(std::max(clip.first, 0));
  node_->clip_end = static_cast<uint32_t>(std::max(clip.end, 0));
  node_->clip_event_frame = clip.event_frame;
  node_->clip_name = name;
  node_->frame = static_cast<float>(node_->clip_first);
  node_->previous_frame = node_->frame;
  node_->speed = ClipSpeed(context_.definitions, name);
  node_->play_mode = loop_mode;
}

void Jewel::SetIdle() {
  // PlayAnimation starts the clock and sets the node's speed, so both are stopped after it; the
  // other way round the jewel would spin.
  PlayAnimation(clip_names::kRotate, kLoop, false);
  if (node_) node_->speed = 0.0f;
  clock_.Rest(context_.motions);
}

void Jewel::Shake() {
  PlayAnimation(clip_names::kShake, kPlayOnce, true);
}

void Jewel::Disappear() {
  PlayAnimation(clip_names::kDisappear, kPlayOnce, true);
}

void Jewel::Appear() {
  PlayAnimation(clip_names::kAppear, kPlayOnce, false);
}

void Jewel::Rotate() {
  PlayAnimation(clip_names::kRotate, kLoop, false);
}

void Jewel::ToggleSelection() {
  // Either branch below replaces the shake clip, so the target that went with the shake is given
  // up too.
  if (IsShaking()) SetTarget(false, 0, 0);
  if (selected_) {
    SetIdle();
    RemoveEffect(kSelectionEffect);
  } else {
    // An appearing jewel finishes growing in; it spins once it rests.
    if (!IsAppearing()) Rotate();
    StartSelectionEffect();
  }
  selected_ = !selected_;
}

void Jewel::DeselectIfSelected() {
  JewelPainter3D* painter = context_.painter;
  if (painter == nullptr || painter->selected_jewel != this) return;
  ToggleSelection();
  painter->selected_jewel = nullptr;
}

void Jewel::MoveTo(bool direction_clip, int32_t row, int32_t column, bool deselect, bool go_clip) {
  // Measured from the old cell, so it has to be taken before row_ and column_ change. Columns run
  // along x and rows along z: going from row 2, column 3 to row 2, column 4 gives x = 1, z = 0.
  const Math::Vec3 displacement{static_cast<float>(column - column_), 0.0f,
                                static_cast<float>(row - row_)};
  float speed = 1.0f;
  // Copied, because SelectMoveAnimation hands out a buffer that its next call overwrites.
  const std::string name =
      SelectMoveAnimation(context_.definitions, displacement, &speed, direction_clip, go_clip);
  JewelPainter3D* painter = context_.painter;
  // Done before the move's clip starts, as ToggleSelection puts a selected jewel into the idle
  // clip.
  if (deselect && painter != nullptr && painter->selected_jewel == this) {
    ToggleSelection();
    painter->selected_jewel = nullptr;
  }
  row_ = row;
  column_ = column;
  if (name.empty()) {
    // No clip stands for this displacement: the model goes straight to the cell and rests, so
    // nothing waits on a clip that would never finish its move.
    Translate(displacement.x, displacement.y, displacement.z);
    SetIdle();
    return;
  }
  // position_ stays at the old cell while the clip plays; ClipDisplacement gives the distance the
  // clip stands for.
  PlayAnimation(name, kPlayOnce, false);
  if (node_) node_->speed = speed;
}

// Down is towards higher rows, +z. Cascades run the opposite way, towards lower rows.
void Jewel::MoveDown() {
  MoveTo(true, row_ + 1, column_, false, false);
}

void Jewel::MoveUp() {
  MoveTo(true, row_ - 1, column_, false, false);
}

void Jewel::MoveRight() {
  MoveTo(true, row_, column_ + 1, false, false);
}

void Jewel::MoveLeft() {
  MoveTo(true, row_, column_ - 1, false, false);
}

// Turns the current clip back into a cell offset, the inverse of SelectMoveAnimation. A clip that
// is no move, or a jewel without a node, gives zero.
Math::Vec3 Jewel::ClipDisplacement() const {
  const std::string& clip = ClipName();
  using namespace clip_names;
  if (clip == kMoveLeft || clip == kGoLeft) return {-1.0f, 0.0f, 0.0f};
  if (clip == kMoveRight || clip == kGoRight) return {1.0f, 0.0f, 0.0f};
  if (clip == kMoveUp || clip == kGoUp) return {0.0f, 0.0f, -1.0f};
  if (clip == kMoveDown || clip == kGoDown) return {0.0f, 0.0f, 1.0f};
  if (clip.size() == 8 && clip.compare(0, kCascadePrefixLength, kCascade) == 0) {
    // The character at index 7 is the number of rows: '3' - '0' is 3, which gives z = -3. Anything
    // outside 1 to kMaxFallRows falls through to zero.
    const int32_t rows = clip[7] - '0';
    if (rows >= 1 && rows <= kMaxFallRows) return {0.0f, 0.0f, -static_cast<float>(rows)};
  }
  return {};
}

// --- placement ----------------------------------------------------------------------------------

void Jewel::UpdateNodeTransform() {
  if (!node_) return;
  // The turn about the model's own axis comes first, so moves and scales never turn with it.
  node_->local = Math::RotationY(kTurnRadians) * Math::Scaling(scale_.x, scale_.y, scale_.z) *
                 Math::Translation(position_.x, position_.y, position_.z);
  node_->position = position_;
  node_->scale = scale_;
  node_->changed = true;
}

// Effects are nodes of their own and do not follow the jewel's node, so a shift of the jewel has
// to be repeated on each of them.
void Jewel::MoveEffects(const Math::Vec3& delta) {
  for (const auto& effect : effects_) {
    if (!effect) continue;
    effect->local = effect->local * Math::Translation(delta.x, delta.y, delta.z);
    effect->position = effect->position + delta;
    effect->changed = true;
  }
}

// Sets an absolute place and leaves running effects where they are, unlike Translate. With
// spacings of 1.5, row 2 and column 4 lie at x = 6, z = 3.
void Jewel::PlaceAtCell(int32_t row, int32_t column, float row_spacing, float column_spacing,
                        bool on_mini_board) {
  position_ = {static_cast<float>(column) * column_spacing, 0.0f,
               static_cast<float>(row) * row_spacing};
  if (on_mini_board) position_ = position_ + CustomObjectOffset(context_.definitions, "miniboard");
  row_ = row;
  column_ = column;
  UpdateNodeTransform();
}

void Jewel::PlaceOnBoard(int32_t row, int32_t column, float offset, float row_spacing,
                         float column_spacing, bool on_incoming_board, bool on_counter_board) {
  // The offset counts in rows and is scaled with them: row 2, offset 0.5 and spacing 2 give z = 5.
  // If both board flags are set, the incoming board wins.
  position_ = {static_cast<float>(column) * column_spacing, 0.0f,
               (static_cast<float>(row) + offset) * row_spacing};
  if (on_incoming_board) {
    position_ = position_ + CustomObjectOffset(context_.definitions, "incomingboard");
  } else if (on_counter_board) {
    position_ = position_ + CustomObjectOffset(context_.definitions, "counterboard");
  }
  row_ = row;
  column_ = column;
  UpdateNodeTransform();
}

void Jewel::Translate(float dx, float dy, float dz) {
  const Math::Vec3 delta{dx, dy, dz};
  position_ = position_ + delta;
  UpdateNodeTransform();
  MoveEffects(delta);
}

void Jewel::SetScale(float sx, float sy, float sz) {
  scale_ = {sx, sy, sz};
  UpdateNodeTransform();
}

// --- effects ------------------------------------------------------------------------------------

void Jewel::StartEffect(int32_t slot, const std::string& effect_file, float height) {
  JewelPainter3D* painter = context_.painter;
  if (slot < 0 || slot >= kEffectSlotCount || !effects_enabled_ || painter == nullptr) return;
  // The slot's earlier effect leaves the scene first: a node that only the root group still
  // held would play on where no one can remove it.
  RemoveEffect(slot);
  // The place comes from the cell numbers, one unit per cell, and not from position_, so during a
  // move the effect starts at the target cell.
  effects_[static_cast<size_t>(slot)] = painter->NewEffectNode(
      effect_file, {static_cast<float>(column_), height, static_cast<float>(row_)});
}

void Jewel::StartDefaultEffect() {
  const int device_class = DeviceClass();
  const JewelDefinition* definition = DefinitionOf(context_.definitions, kind_);
  // Device classes 0 and 1 go without the default effect; the other effects do not depend on the
  // class.
  if (device_class == 0 || device_class == 1 || definition == nullptr) return;
  StartEffect(kDefaultEffect, definition->default_effect, 0.0f);
}

void Jewel::StartSelectionEffect() {
  if (const JewelDefinition* definition = DefinitionOf(context_.definitions, kind_))
    StartEffect(kSelectionEffect, definition->selection_effect, 0.0f);
}

void Jewel::StartRemovalEffect() {
  if (const JewelDefinition* definition = DefinitionOf(context_.definitions, kind_))
    StartEffect(kRemovalEffect, definition->removal_effect, 0.0f);
}

void Jewel::StartSparkleEffect() {
  if (const JewelDefinition* definition = DefinitionOf(context_.definitions, kind_))
    StartEffect(kSparkleEffect, definition->sparkle_effect, kSparkleHeight);
}

void Jewel::RemoveEffect(int32_t slot) {
  if (slot < 0 || slot >= kEffectSlotCount) return;
  std::shared_ptr<sg::EmitterNode>& effect = effects_[static_cast<size_t>(slot)];
  if (!effect || context_.painter == nullptr) return;
  context_.painter->RemoveFromScene(effect);
  effect.reset();
}

void Jewel::RemoveSparkleIfFinished() {
  const auto& sparkle = effects_[kSparkleEffect];
  if (sparkle && sparkle->IsFinished()) RemoveEffect(kSparkleEffect);
}

const std::shared_ptr<sg::EmitterNode>& Jewel::Effect(int32_t slot) const {
  // A shared null pointer answers for a bad slot, so the returned reference is valid for any
  // argument.
  static const std::shared_ptr<sg::EmitterNode> kNone;
  if (slot < 0 || slot >= kEffectSlotCount) return kNone;
  return effects_[static_cast<size_t>(slot)];
}

void Jewel::SetVisible(bool visible) {
  if (node_) node_->enabled = visible;
  SetEffectsVisible(visible);
}

void Jewel::SetEffectsVisible(bool visible) {
  for (const auto& effect : effects_) {
    if (effect) effect->enabled = visible;
  }
}

void Jewel::SetDefaultEffectVisible(bool visible) {
  if (effects_[kDefaultEffect]) effects_[kDefaultEffect]->enabled = visible;
}

void Jewel::SetPickable(bool pickable) {
  if (node_) node_->pickable = pickable;
}

// --- pairs --------------------------------------------------------------------------------------

bool IsAdjacent(const Jewel& a, const Jewel& b) {
  // The distances in rows and columns are summed: a side neighbour gives 1, a diagonal one 2 and
  // the same cell 0, so only side neighbours pass.
  return std::abs(a.Row() - b.Row()) + std::abs(a.Column() - b.Column()) == 1;
}

bool HaveSameKind(const Jewel& a, const Jewel& b) {
  return a.Kind() == b.Kind();
}

const std::string& SelectMoveAnimation(const GameDefinitions* definitions, const Math::Vec3& d,
                                       float* speed, bool direction_clip, bool go_clip) {
  // One buffer serves all calls, so a caller that keeps the name must copy it, and calls must not
  // run on two threads at once.
  static std::string name;
  using namespace clip_names;
  name.clear();
  if (direction_clip) {
    // Exact comparison works because MoveTo subtracts whole cell numbers. A move of two columns
    // within a row finds no clip, and a diagonal step takes the sideways one, as x is tested
    // first.
    if (d.x == 1.0f) {
      name = go_clip ? kGoRight : kMoveRight;
    } else if (d.x == -1.0f) {
      name = go_clip ? kGoLeft : kMoveLeft;
    } else if (d.z == 1.0f) {
      name = go_clip ? kGoDown : kMoveDown;
    } else if (d.z == -1.0f) {
      name = go_clip ? kGoUp : kMoveUp;
    }
  } else if (d.z >= -static_cast<float>(kMaxFallRows) && d.z <= -1.0f) {
    char text[16];
    // A fall of 3 rows has d.z = -3 and yields kCascade followed by 3, the form ClipDisplacement
    // reads back.
    std::snprintf(text, sizeof text, "%s%d", kCascade, static_cast<int>(-d.z));
    name = text;
  }
  if (speed != nullptr) *speed = ClipSpeed(definitions, name);
  return name;
}

}  // namespace VeltraQuorn
