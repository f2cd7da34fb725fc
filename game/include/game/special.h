#pragma once
// A special: a second-layer piece of the real-time modes (mode 3's falling bombs carry one each,
// falling_bomb.h). What each kind does when it goes off is in special_checks.h. The board's view
// shows a special from the moment it is placed until the special is gone. Main thread only.

#include <cstdint>

struct SpecialDefinition;
class GameDefinitions;

namespace VeltraQuorn {

class BoardEvents;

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

}  // namespace VeltraQuorn
