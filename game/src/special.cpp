#include "game/special.h"

#include <algorithm>

#include "definitions/game_definitions.h"
#include "game/game_context.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_painter.h"
#include "scene/scene.h"

namespace VeltraQuorn {

Special::Special(GameContext& context, int32_t kind) : context_(context), kind_(kind) {
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr) return;
  definition_ = definitions->GetSpecial(kind);
  if (definition_ != nullptr) {
    lifetime = definition_->lifetime;
    initial_lifetime = definition_->lifetime;
  }
  CreateNode();
}

Special::~Special() {
  if (context_.painter != nullptr) context_.painter->RemoveFromScene(node_);
}

void Special::CreateNode() {
  JewelPainter3D* painter = context_.painter;
  if (definition_ == nullptr || painter == nullptr) return;
  painter->RemoveFromScene(node_);
  node_ = painter->NewEffectNode(definition_->name, {});
  if (!node_) return;
  node_->cull_tested = false;
  node_->pickable = true;
  node_->user_value = this;
  UpdateNodeTransform();
}

void Special::UpdateNodeTransform() {
  if (!node_) return;
  const Math::Matrix4 place = Math::Scaling(scale_.x, scale_.y, scale_.z) *
                              Math::Translation(position_.x, position_.y, position_.z);
  // The turn about the effect's own axis comes first, so moves and scales never turn with it.
  node_->local = turned_ ? Math::RotationY(Jewel::kTurnRadians) * place : place;
  node_->position = position_;
  node_->scale = scale_;
  node_->changed = true;
}

void Special::PlaceOnBoard(int32_t row, int32_t column) {
  position_ = position_ + Math::Vec3{static_cast<float>(column - column_), 0.0f,
                                     static_cast<float>(row - row_)};
  row_ = row;
  column_ = column;
  turned_ = true;
  UpdateNodeTransform();
}

void Special::PlaceOnIncomingBoard(int32_t member, int32_t position, float offset, float scale) {
  position_ = {static_cast<float>(position), 0.0f, (static_cast<float>(member) + offset) * scale};
  const GameDefinitions* definitions = context_.definitions;
  if (const SceneCustomObject* object =
          definitions != nullptr ? definitions->FindCustomObject("incomingboard") : nullptr) {
    position_.x += object->position.x;
    position_.z += object->position.z;
  }
  row_ = member;
  column_ = position;
  turned_ = true;
  UpdateNodeTransform();
}

void Special::Translate(float dx, float dy, float dz) {
  position_ = position_ + Math::Vec3{dx, dy, dz};
  UpdateNodeTransform();
}

void Special::SetScale(float sx, float sy, float sz) {
  scale_ = {sx, sy, sz};
  UpdateNodeTransform();
}

void Special::PlaceUnturned(const Math::Vec3& position) {
  position_ = position;
  scale_ = {1.0f, 1.0f, 1.0f};
  turned_ = false;
  UpdateNodeTransform();
}

void Special::SetVisible(bool visible) {
  if (node_) node_->enabled = visible;
}

// --- falling bombs ------------------------------------------------------------------------------

FallingBomb::FallingBomb(JewelBoard& board, int32_t column_index, float speed)
    : column(static_cast<float>(column_index)),
      fall_speed(speed),
      board_(board),
      special_(std::make_shared<Special>(board.Context(), kSpecialKind)) {
  special_->SetCell(kBoardSize - 1, column_index);
  PlaceNode();
  board_.SetTopSpecial(column_index, special_);
}

FallingBomb::~FallingBomb() {
  // Only the bomb's own special leaves the second layer; a cell the board has already emptied
  // or given to another special keeps what it holds.
  if (board_.SpecialAt(special_->Row(), special_->Column()) == special_.get())
    board_.ClearSpecialCell(special_->Row(), special_->Column());
}

void FallingBomb::PlaceNode() {
  if (!special_->Node()) return;
  special_->PlaceUnturned({column, 0.0f, height});
}

void FallingBomb::StepFall() {
  if (falling || special_->Row() <= 0) return;
  const Cell from{special_->Row(), special_->Column()};
  const Cell to{from.row - 1, from.column};
  if (!board_.IsCellFree(to.row, to.column)) return;
  falling = true;
  special_->SetCell(to.row, to.column);
  board_.MoveSpecial(*special_, from, to);
}

bool FallingBomb::Move() {
  if (!falling) return !special_->fired;
  height -= fall_speed * board_.Context().FrameStep();
  const auto row = static_cast<float>(special_->Row());
  if (height < row) {
    height = row;
    falling = false;
  }
  PlaceNode();
  return true;
}

}  // namespace VeltraQuorn
