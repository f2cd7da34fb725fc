#include "game/special.h"

#include "definitions/game_definitions.h"
#include "game/jewel.h"
#include "game_access.h"
#include "scene/scene.h"

namespace VeltraQuorn {

Special::Special(int32_t kind) : kind_(kind) {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return;
  definition_ = definitions->GetSpecial(kind);
  if (definition_ != nullptr) {
    lifetime = definition_->lifetime;
    initial_lifetime = definition_->lifetime;
  }
  CreateNode();
}

Special::~Special() {
  RemoveFromScene(node_);
}

void Special::CreateNode() {
  if (definition_ == nullptr || Painter() == nullptr) return;
  RemoveFromScene(node_);
  node_ = std::static_pointer_cast<sg::EmitterNode>(NewEffectNode(definition_->name, {}));
  if (!node_) return;
  node_->cull_tested = false;
  node_->pickable = true;
  node_->user_value = this;
  UpdateNodeTransform();
}

void Special::UpdateNodeTransform() {
  if (!node_) return;
  node_->local = Math::RotationY(Jewel::kTurnRadians) *
                 Math::Translation(position_.x, position_.y, position_.z);
  node_->position = position_;
  node_->changed = true;
}

void Special::PlaceOnBoard(int32_t row, int32_t column) {
  position_ = position_ + Math::Vec3{static_cast<float>(column - column_), 0.0f,
                                     static_cast<float>(row - row_)};
  row_ = row;
  column_ = column;
  UpdateNodeTransform();
}

void Special::Translate(float dx, float dy, float dz) {
  position_ = position_ + Math::Vec3{dx, dy, dz};
  UpdateNodeTransform();
}

void Special::SetVisible(bool visible) {
  if (node_) node_->enabled = visible;
}

}  // namespace VeltraQuorn
