#pragma once
// A special: a second-layer piece of the real-time modes, shown by a particle effect on its cell.
// This holds what the board and its spawns need; the specials' behaviour (what each kind does
// when it goes off, falling bombs, the side boards) comes with the specials' own work.
// Main thread only.

#include <cstdint>
#include <memory>

#include "core/math3d.h"

namespace sg {
class EmitterNode;
}  // namespace sg
struct SpecialDefinition;

namespace VeltraQuorn {

class Special {
 public:
  // The kind's definition and lifetime, and its effect node in the painter's root group; without
  // game definitions no definition, lifetime 0 and no node.
  explicit Special(int32_t kind);
  // The node leaves the scene.
  ~Special();
  Special(const Special&) = delete;
  Special& operator=(const Special&) = delete;

  // The effect node of the definition's effect, pickable, its user value the special; nothing
  // without a painter.
  void CreateNode();
  // Moves the node to the cell (turned as jewels are) and takes the cell.
  void PlaceOnBoard(int32_t row, int32_t column);
  // Moves the node in board units, as jewels move.
  void Translate(float dx, float dy, float dz);
  // The node's enabled flag.
  void SetVisible(bool visible);

  int32_t Row() const { return row_; }
  int32_t Column() const { return column_; }
  void SetCell(int32_t row, int32_t column) {
    row_ = row;
    column_ = column;
  }
  int32_t Kind() const { return kind_; }
  // Seconds left; the board and mode 3 reduce it.
  float lifetime = 0.0f;
  // The definition's lifetime, seconds.
  float initial_lifetime = 0.0f;
  // Set when the special has gone off; the board then deletes it.
  bool fired = false;
  const SpecialDefinition* Definition() const { return definition_; }
  const std::shared_ptr<sg::EmitterNode>& Node() const { return node_; }

 private:
  void UpdateNodeTransform();

  int32_t row_ = 0;
  int32_t column_ = 0;
  int32_t kind_ = 0;
  const SpecialDefinition* definition_ = nullptr;
  Math::Vec3 position_;
  std::shared_ptr<sg::EmitterNode> node_;
};

}  // namespace VeltraQuorn
