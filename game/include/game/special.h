#pragma once
// A special: a second-layer piece of the real-time modes, shown by a particle effect on its cell,
// and mode 3's falling bomb, a special of kind 0 that drops down its column until it is set off.
// What each kind does when it goes off is in special_checks.h. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math3d.h"

namespace sg {
class EmitterNode;
}  // namespace sg
struct SpecialDefinition;

namespace VeltraQuorn {

class JewelBoard;
struct GameContext;

class Special {
 public:
  // The kind's definition and lifetime, and its effect node in the context's painter's root group;
  // without game definitions no definition, lifetime 0 and no node. The context outlives the
  // special.
  Special(GameContext& context, int32_t kind);
  // The node leaves the scene.
  ~Special();
  Special(const Special&) = delete;
  Special& operator=(const Special&) = delete;

  // The effect node of the definition's effect, pickable, its user value the special; nothing
  // without a painter.
  void CreateNode();
  // Moves the node by the step from its cell to (row, column), turned as jewels are, and takes
  // the cell.
  void PlaceOnBoard(int32_t row, int32_t column);
  // Onto the incoming board: (position + object x, 0, (member + offset) x scale + object z) of
  // the background's "incomingboard" object, turned; row = member, column = position.
  void PlaceOnIncomingBoard(int32_t member, int32_t position, float offset, float scale);
  // Moves the node in board units, as jewels move (the turn is kept out of the move).
  void Translate(float dx, float dy, float dz);
  // The node's scale, as jewels are scaled (the turn is kept out of the scale).
  void SetScale(float sx, float sy, float sz);
  // The node stands at the position without turn or scale (the falling bombs).
  void PlaceUnturned(const Math::Vec3& position);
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
  // The node's position in the painter's root group (board units).
  const Math::Vec3& Position() const { return position_; }
  const Math::Vec3& Scale() const { return scale_; }

 private:
  void UpdateNodeTransform();

  GameContext& context_;
  int32_t row_ = 0;
  int32_t column_ = 0;
  int32_t kind_ = 0;
  const SpecialDefinition* definition_ = nullptr;
  Math::Vec3 position_;
  Math::Vec3 scale_{1.0f, 1.0f, 1.0f};
  bool turned_ = true;
  std::shared_ptr<sg::EmitterNode> node_;
};

// Mode 3's falling bomb. Its special (kind 0) sits in the board's second layer and steps down a
// row at a time while its node glides down at the fall speed; a click arms it and the bomb check
// (ExplodeArmedBombs) sets it off.
class FallingBomb {
 public:
  // The special kind a falling bomb carries.
  static constexpr int32_t kSpecialKind = 0;
  // Row a bomb starts on.
  static constexpr float kStartHeight = 7.0f;

  // At the top of the column: height 7, its special on row 7 of the column, written into the
  // board's second layer (replacing what was there). fall_speed: rows per second. The board
  // outlives the bomb.
  FallingBomb(JewelBoard& board, int32_t column, float fall_speed);
  // Empties the special's layer-two cell when it still holds the special (DeleteFallingBomb).
  ~FallingBomb();
  FallingBomb(const FallingBomb&) = delete;
  FallingBomb& operator=(const FallingBomb&) = delete;

  // The node, untransformed, at (column, 0, height): bombs are not turned.
  void PlaceNode();
  // Once per frame: when resting above a free cell, starts falling and moves its special one row
  // down in the second layer.
  void StepFall();
  // Once per frame: a falling bomb's node descends (capped frame step), stopping exactly on its
  // special's row; true. A resting bomb: false once its special has fired (time to delete it).
  [[nodiscard]] bool Move();

  Special& GetSpecial() { return *special_; }
  const Special& GetSpecial() const { return *special_; }
  const std::shared_ptr<Special>& SharedSpecial() const { return special_; }

  float height = kStartHeight;  // rows
  float column = 0.0f;
  float fall_speed = 0.0f;  // rows per second
  bool falling = false;
  bool armed = false;     // set by a click on the resting bomb
  bool exploded = false;  // set by ExplodeArmedBombs

 private:
  JewelBoard& board_;
  std::shared_ptr<Special> special_;
};

using FallingBombList = std::vector<std::unique_ptr<FallingBomb>>;

}  // namespace VeltraQuorn
