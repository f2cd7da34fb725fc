#pragma once
// Mode 3's falling bomb: a special of kind 0 that drops down its column until it is set off.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/special.h"

namespace VeltraQuorn {

class JewelBoard;

// Mode 3's falling bomb. Its special (kind 0) sits in the board's second layer and steps down a
// row at a time while it shows gliding down at the fall speed; a click arms it and the bomb
// check (ExplodeArmedBombs) sets it off.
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
  // Empties the special's layer-two cell when it still holds the special.
  ~FallingBomb();
  FallingBomb(const FallingBomb&) = delete;
  FallingBomb& operator=(const FallingBomb&) = delete;

  // Once per frame: when resting above a free cell, starts falling and moves its special one row
  // down in the second layer.
  void StepFall();
  // Once per frame: a falling bomb descends (capped frame step), stopping exactly on its
  // special's row; true. A resting bomb: false once its special has fired (time to delete it).
  [[nodiscard]] bool Move();

  Special& GetSpecial() { return *special_; }
  const Special& GetSpecial() const { return *special_; }

  float height = kStartHeight;  // rows
  float column = 0.0f;
  float fall_speed = 0.0f;  // rows per second
  bool falling = false;
  bool armed = false;     // set by a click on the resting bomb
  bool exploded = false;  // set by ExplodeArmedBombs

 private:
  // Where it shows: (column, 0, height), unturned.
  void Show() const;

  JewelBoard& board_;
  std::shared_ptr<Special> special_;
};

using FallingBombList = std::vector<std::unique_ptr<FallingBomb>>;

}  // namespace VeltraQuorn
