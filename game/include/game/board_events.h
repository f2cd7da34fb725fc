#pragma once
// What a running game did, as whoever shows it needs to know: jewels placed, moving, finishing a
// move, selected, removed; board effects, floating labels and the lightmap flash; the combo
// display; specials and side boards; pause and suspension. The rules emit these in the order
// they happen and know nothing of who listens; the board view turns them into scene nodes, and a
// test may record them. A jewel and a special are named by their id, which their game never
// gives out again. Main thread only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/math3d.h"
#include "game/board_rules.h"
#include "game/jewel_motion.h"

namespace VeltraQuorn {

// The particle effects a jewel shows.
enum class JewelEffect : int32_t { kDefault = 0, kSelection = 1, kRemoval = 2, kSparkle = 3 };

enum LabelKind : int32_t {
  kLabelScore = 2,
  kLabelClusterPreview = 3,
  kLabelText = 4,
  kLabelCountdown = 5,
};

// The particle-sign set of a label.
enum LabelStyle : int32_t {
  kLabelStyleNormal = 7,         // NumberNormalWithStartParticles ...
  kLabelStyleInfiniteStart = 8,  // NumberInfiniteWithStartParticles ...
  kLabelStyleInfinite = 9,       // NumberInfiniteParticles ...
};

// How long a cluster preview lives: until the board removes it.
inline constexpr float kPreviewLabelLifetime = 1000.0f;

namespace board_events {

// --- the board's jewels ---
// A new board jewel at rest in the cell; its motion and effects follow.
struct JewelPlaced {
  uint32_t id;
  int32_t kind;
  Cell cell;
};
// The jewel's motion starts: looping or once; rest is "rotate" standing still.
struct JewelMotionStarted {
  uint32_t id;
  Motion motion;
  bool loop;
  bool rest;
};
// The jewel took another cell; the motion shows the way there, and with none it stands there at
// once, at rest.
struct JewelMoved {
  uint32_t id;
  Cell from;
  Cell to;
  Motion motion;
};
// The move or fall ended: what the motion showed becomes where the jewel stands, at rest.
struct JewelMoveFinished {
  uint32_t id;
};
struct JewelEffectShown {
  uint32_t id;
  JewelEffect effect;
  bool shown;  // started, or removed
};
// The resting glint hides while a jewel travels.
struct JewelGlintVisible {
  uint32_t id;
  bool visible;
};
// The jewel left the cells: its removal plays (with its burst when asked) until it is gone.
struct JewelRemoved {
  uint32_t id;
  bool with_burst;
};
// The ending: the jewel vanishes where it stands, its burst shown and no effect after it.
struct JewelVanishing {
  uint32_t id;
};
// The jewel is gone at once.
struct JewelDeleted {
  uint32_t id;
};

// --- over the board ---
// A particle effect of the file at a board point.
struct BoardEffect {
  std::string file;
  float row;
  float column;
};
struct BoardEffectsCleared {};
struct Label {
  LabelKind kind;
  std::u16string text;
  Math::Vec3 position;
  float seconds;
  LabelStyle style;
  bool raised;
};
struct PreviewLabelsRemoved {};
// The lightmap of the kind in play at that place flashes (ahead: is only readied for a flash
// soon).
struct MatchFlash {
  int32_t place;
  bool ahead;
};
struct GameOverFlash {};
// Pause and suspension hide the board's pieces; a held game stands still.
struct PiecesShown {
  bool shown;
};
struct GameHeld {
  bool held;
};
struct BadgeShown {
  bool shown;
};
// Mode 1's combo display: the time bar, and the effect of the combo's interval steps.
struct TimeBarShown {
  bool shown;
};
struct ComboEffectShown {
  bool shown;
  int32_t steps;
  bool slowed;
};
struct ComboEnded {};
struct ComboDisplayRemoved {};
// Hint sparkles.
struct HintShown {
  uint32_t id;
};
struct HintsCleared {};

// --- specials ---
// A special of the second layer shows on its cell, turned as jewels are.
struct SpecialPlaced {
  uint32_t id;
  int32_t kind;
  Cell cell;
};
// A falling bomb's special shows at (column, 0, height), unturned.
struct BombAt {
  uint32_t id;
  int32_t kind;
  float column;
  float height;
};
struct SpecialRemoved {
  uint32_t id;
};
// Mode 4's rolling special at a board point; gone with its end.
struct RollingAt {
  float row;
  float column;
};
struct RollingEnded {};

// --- side boards ---
struct MiniBoardShown {
  std::array<int32_t, 9> kinds;  // row-major from row 0; -1 an empty cell
};
struct IncomingJewel {
  int32_t member;
  int32_t position;
  float offset;
  int32_t kind;
};
struct IncomingSpecial {
  int32_t member;
  int32_t position;
  float offset;
  int32_t kind;
};
// The front group left the queue; the others moved one place forward.
struct IncomingAdvanced {};
struct IncomingCleared {};
// The counter board's slots from slot 6 down, by kind.
struct CounterBoardShown {
  std::vector<int32_t> kinds;
};
struct GravityShown {
  Gravity direction;
};

}  // namespace board_events

using BoardEvent = std::variant<
    board_events::JewelPlaced, board_events::JewelMotionStarted, board_events::JewelMoved,
    board_events::JewelMoveFinished, board_events::JewelEffectShown,
    board_events::JewelGlintVisible, board_events::JewelRemoved, board_events::JewelVanishing,
    board_events::JewelDeleted, board_events::BoardEffect, board_events::BoardEffectsCleared,
    board_events::Label, board_events::PreviewLabelsRemoved, board_events::MatchFlash,
    board_events::GameOverFlash, board_events::PiecesShown, board_events::GameHeld,
    board_events::BadgeShown, board_events::TimeBarShown, board_events::ComboEffectShown,
    board_events::ComboEnded, board_events::ComboDisplayRemoved, board_events::HintShown,
    board_events::HintsCleared, board_events::SpecialPlaced, board_events::BombAt,
    board_events::SpecialRemoved, board_events::RollingAt, board_events::RollingEnded,
    board_events::MiniBoardShown, board_events::IncomingJewel, board_events::IncomingSpecial,
    board_events::IncomingAdvanced, board_events::IncomingCleared, board_events::CounterBoardShown,
    board_events::GravityShown>;

// Handlers of the events, one lambda a kind, for std::visit. A listener has no catch-all: it
// handles each kind or names it in Ignored, so a new kind does not compile until every listener
// has said what it does with it.
template <class... Handlers>
struct EventHandlers : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
EventHandlers(Handlers...) -> EventHandlers<Handlers...>;

// The handler of a kind a listener leaves alone.
template <class Kind>
struct IgnoredKind {
  void operator()(const Kind& /*event*/) const {}
};
// The handler of the kinds a listener leaves alone, each named.
template <class... Kinds>
struct Ignored : IgnoredKind<Kinds>... {
  using IgnoredKind<Kinds>::operator()...;
};

// Who shows a game.
class BoardListener {
 public:
  virtual ~BoardListener() = default;
  virtual void OnBoardEvent(const BoardEvent& event) = 0;
};

// The listeners of one game, each told every event in order.
class BoardEvents {
 public:
  void Listen(BoardListener* listener) {
    if (listener != nullptr) listeners_.push_back(listener);
  }
  void Forget(BoardListener* listener) { std::erase(listeners_, listener); }
  void Emit(const BoardEvent& event) const {
    for (BoardListener* listener : listeners_) listener->OnBoardEvent(event);
  }

 private:
  std::vector<BoardListener*> listeners_;
};

}  // namespace VeltraQuorn
