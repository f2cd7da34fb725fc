#pragma once
// One jewel: a kind and a cell tied to a model node of that kind in the board painter's scene.
// Its whole visible behaviour is the node's named clip (resting, spinning, appearing, shaking,
// moving one cell, falling, disappearing); it carries up to four particle effects. The rules of
// selecting and swapping it are the board's. A jewel without a node (kind -1, no painter, or a
// model that did not load) accepts every call and answers false to every clip query. Main thread
// only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/math3d.h"
#include "game/jewel_motion.h"

namespace Graphics {
class AnimationClips;
}  // namespace Graphics
namespace sg {
class ModelNode;
class EmitterNode;
struct Material;
}  // namespace sg
class GameDefinitions;

namespace VeltraQuorn {

struct GameContext;

// Clip names of the jewel models' shared clip table.
namespace clip_names {
inline constexpr char kRotate[] = "rotate";
inline constexpr char kAppear[] = "appear";
inline constexpr char kShake[] = "shake";
inline constexpr char kDisappear[] = "disappear";
inline constexpr char kMoveLeft[] = "moveleft";
inline constexpr char kMoveRight[] = "moveright";
inline constexpr char kMoveUp[] = "moveup";
inline constexpr char kMoveDown[] = "movedown";
inline constexpr char kGoLeft[] = "goleft";
inline constexpr char kGoRight[] = "goright";
inline constexpr char kGoUp[] = "goup";
inline constexpr char kGoDown[] = "godown";
inline constexpr char kCascade[] = "cascade";  // "cascade1" .. "cascade7"
inline constexpr int32_t kCascadePrefixLength = 7;
}  // namespace clip_names

// Loop modes of a clip.
inline constexpr int32_t kPlayOnce = 0;
inline constexpr int32_t kLoop = 1;

class Jewel {
 public:
  // The turn every jewel (and grid cell) gets about its own vertical axis: 37 degrees.
  static constexpr float kTurnRadians = 0.6457718f;
  // The scene pick group of jewel nodes; the board itself is clicked through the path grid.
  static constexpr int32_t kPickGroup = 1;

  enum EffectSlot : int32_t {
    kDefaultEffect = 0,
    kSelectionEffect = 1,
    kRemovalEffect = 2,
    kSparkleEffect = 3,
    kEffectSlotCount = 4,
  };

  // A resting jewel of the kind with its node in the context's painter's root group (pickable for
  // board jewels); no node for kind -1, without a painter, or when the kind's model is missing.
  // The context outlives the jewel. The id names the jewel in its board's game (0: none given).
  Jewel(GameContext& context, int32_t kind, bool pickable, uint32_t id = 0);
  // Removes the node and the four effects from the scene; clears the painter's selection when
  // it names this jewel.
  ~Jewel();
  Jewel(const Jewel&) = delete;
  Jewel& operator=(const Jewel&) = delete;

  // --- plain state ---
  // Unique among the jewels its board made, so a record of the jewel can outlive it safely.
  uint32_t Id() const { return id_; }
  int32_t Row() const { return row_; }
  int32_t Column() const { return column_; }
  // Sets the cell without moving the node (the board's cell operations keep both in step).
  void SetCell(int32_t row, int32_t column);
  // Index into the jewel definitions; -1 for a jewel without a model.
  int32_t Kind() const { return kind_; }
  bool IsSelected() const { return selected_; }
  // Created by the last fill; cleared after the fill's line check.
  bool IsNew() const { return new_; }
  void SetNew(bool value) { new_ = value; }
  // A walking jewel reached its target; counted and cleared by the mode.
  bool HasArrived() const { return arrived_; }
  void SetArrived(bool value) { arrived_ = value; }
  // Set by SwapJewels; cleared by the mode.
  bool WasSwapped() const { return swapped_; }
  void SetSwapped(bool value) { swapped_ = value; }
  bool HasTarget() const { return has_target_; }
  int32_t TargetRow() const { return target_row_; }
  int32_t TargetColumn() const { return target_column_; }
  // The destination of a walking jewel; has_target false clears it.
  void SetTarget(bool has_target, int32_t row, int32_t column);

  // --- clip queries (false without a node) ---
  // The clip the node plays; empty without a node.
  const std::string& ClipName() const;
  bool IsRotating() const;      // "rotate", resting or spinning
  bool IsSpinning() const;      // "rotate" looping at a speed above 0
  bool IsResting() const;       // "rotate" at speed 0
  bool IsAppearing() const;     // "appear"
  bool IsShaking() const;       // "shake"
  bool IsDisappearing() const;  // "disappear"
  bool IsCascading() const;     // "cascade1" .. "cascade7"
  // A clip played once has reached its last frame.
  bool HasClipFinished() const;
  // A looping clip, or one played once that has not reached its last frame.
  bool IsClipRunning() const;
  // Whether the clip name equals name (prefix_length < 0) or its first prefix_length characters
  // equal those of name.
  bool ClipMatches(const std::string& name, int32_t prefix_length) const;

  // --- clips ---
  // Starts the named clip of the model's clip table at its first frame, at the name's speed
  // (animations.xml), looping or once; deselects first when asked.
  void PlayAnimation(const std::string& name, int32_t loop_mode, bool deselect_first);
  // "rotate" at speed 0: the rest pose.
  void SetIdle();
  void Shake();      // "shake" once, deselecting first
  void Disappear();  // "disappear" once, deselecting first
  void Appear();     // "appear" once
  void Rotate();     // "rotate" looping at its speed: spinning
  // Flips the selection: spinning with the selection effect, or back to rest without it. The
  // painter's selected jewel is the caller's to keep.
  void ToggleSelection();
  // When the painter's selected jewel is this one: ToggleSelection and the selection cleared.
  void DeselectIfSelected();
  // Starts the move or fall clip toward (row, column) and takes that cell at once; the board's
  // cells are the caller's. A displacement without a clip puts the jewel there at rest.
  void MoveTo(bool direction_clip, int32_t row, int32_t column, bool deselect, bool go_clip);
  void MoveDown();   // "movedown" to row + 1
  void MoveUp();     // "moveup" to row - 1
  void MoveRight();  // "moveright" to column + 1
  void MoveLeft();   // "moveleft" to column - 1
  // The displacement in cells (x column, z row) that the current clip stands for; 0 otherwise.
  Math::Vec3 ClipDisplacement() const;

  // --- placement (board units; the 37-degree turn is kept out of moves and scales) ---
  // A jewel not placed yet: at (column x column spacing, 0, row x row spacing), plus the
  // background's "miniboard" plane when on_mini_board; the cell becomes (row, column).
  void PlaceAtCell(int32_t row, int32_t column, float row_spacing, float column_spacing,
                   bool on_mini_board);
  // At (column x column spacing, 0, (row + offset) x row spacing), plus the "incomingboard"
  // plane, else the "counterboard" plane when asked.
  void PlaceOnBoard(int32_t row, int32_t column, float offset, float row_spacing,
                    float column_spacing, bool on_incoming_board, bool on_counter_board);
  // Moves the node and the four effects.
  void Translate(float dx, float dy, float dz);
  void SetScale(float sx, float sy, float sz);
  // The node's position in the painter's root group (board units).
  const Math::Vec3& Position() const { return position_; }

  // --- effects ---
  // A new emitter of the file (below the particles folder) at (column, height, row) in the slot,
  // replacing the slot's; nothing while effects are disabled or without a painter.
  void StartEffect(int32_t slot, const std::string& effect_file, float height);
  // Slot 0, only when the device class is neither 0 nor 1.
  void StartDefaultEffect();
  void StartSelectionEffect();  // slot 1
  void StartRemovalEffect();    // slot 2
  void StartSparkleEffect();    // slot 3, at height -0.5
  void RemoveEffect(int32_t slot);
  // Removes the sparkle when its one-shot effect has finished.
  void RemoveSparkleIfFinished();
  bool HasDefaultEffect() const { return effects_[kDefaultEffect] != nullptr; }
  bool HasSparkleEffect() const { return effects_[kSparkleEffect] != nullptr; }
  // No new effect starts afterwards.
  void DisableEffects() { effects_enabled_ = false; }
  const std::shared_ptr<sg::EmitterNode>& Effect(int32_t slot) const;
  // The enabled flag of the node and of the four effects.
  void SetVisible(bool visible);
  // The enabled flag of the four effects.
  void SetEffectsVisible(bool visible);
  // The enabled flag of the default effect (hidden during a move).
  void SetDefaultEffectVisible(bool visible);

  const std::shared_ptr<sg::ModelNode>& GetModelNode() const { return node_; }
  // Stops the node answering picks (a removed jewel).
  void SetPickable(bool pickable);

  // One step of game time for the jewel's motion; true when a fall passed its landing.
  bool StepMotion(float seconds);
  const MotionClock& Clock() const { return clock_; }

 private:
  GameContext& context_;
  void UpdateNodeTransform();
  void MoveEffects(const Math::Vec3& delta);

  uint32_t id_ = 0;
  int32_t row_ = 0;
  int32_t column_ = 0;
  int32_t kind_ = -1;
  bool selected_ = false;
  bool new_ = false;
  int32_t target_row_ = 0;
  int32_t target_column_ = 0;
  bool has_target_ = false;
  bool arrived_ = false;
  bool swapped_ = false;
  bool effects_enabled_ = true;
  Math::Vec3 position_;
  Math::Vec3 scale_{1.0f, 1.0f, 1.0f};
  std::shared_ptr<sg::ModelNode> node_;
  std::shared_ptr<sg::Material> material_;
  std::shared_ptr<Graphics::AnimationClips> clips_;
  std::array<std::shared_ptr<sg::EmitterNode>, kEffectSlotCount> effects_;
  MotionClock clock_;
};

// |row difference| + |column difference| = 1.
bool IsAdjacent(const Jewel& a, const Jewel& b);
bool HaveSameKind(const Jewel& a, const Jewel& b);
// The clip for a displacement d in cells: with direction_clip "moveleft" .. "movedown" (or the
// "go" clips with go_clip) for a one-cell step, else "cascade1" .. "cascade7" for a fall of 1 to
// 7 rows toward row 0; the empty name for any other displacement. speed receives the name's speed
// in the definitions (1 without).
const std::string& SelectMoveAnimation(const GameDefinitions* definitions, const Math::Vec3& d,
                                       float* speed, bool direction_clip, bool go_clip);

}  // namespace VeltraQuorn
