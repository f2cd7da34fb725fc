#pragma once
// A special: a second-layer piece of the real-time modes, and mode 3's falling bomb, a special of
// kind 0 that drops down its column until it is set off. What each kind does when it goes off is
// in special_checks.h. The board's view shows a special from the moment it is placed until the
// special is gone. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

struct SpecialDefinition;
class GameDefinitions;

namespace VeltraQuorn {

class BoardEvents;
class JewelBoard;

// The kinds of special, the definitions' special numbers.
enum SpecialKind : int32_t {
  kSpecialBlast = 0,
  kSpecialRowAndColumn = 1,
  kSpecialDiagonals = 2,
  kSpecialMultiplier = 3,
  kSpecialRolling = 4,
  kSpecialClock = 5,
  kSpecialCash = 6,
};

class Special {
 public:
  // The kind's definition and lifetime (none and 0 without game definitions). The events outlive
  // the special.
  Special(const BoardEvents& events, const GameDefinitions* definitions, int32_t kind, uint32_t id);
  // Its view leaves the board.
  ~Special();
  Special(const Special&) = delete;
  Special& operator=(const Special&) = delete;

  // Shown on the cell, which it takes.
  void PlaceOnBoard(int32_t row, int32_t column);

  // Never the same for two specials of a game.
  uint32_t Id() const { return id_; }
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
  const BoardEvents& Events() const { return events_; }

 private:
  const BoardEvents& events_;
  uint32_t id_ = 0;
  int32_t row_ = 0;
  int32_t column_ = 0;
  int32_t kind_ = 0;
  const SpecialDefinition* definition_ = nullptr;
};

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
