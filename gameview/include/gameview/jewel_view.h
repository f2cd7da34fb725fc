#pragma once
// How one jewel shows: a model node of its kind in the board painter's scene that plays the clip
// of the jewel's motion, and up to four particle effects. The board's view keeps one for each
// jewel of the board, of the side boards and of the removals still playing; what the jewel does
// is the rules' (jewel_board.h). A jewel whose model did not load has no node: it takes every
// call and shows nothing. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/math3d.h"
#include "game/jewel_motion.h"

namespace sg {
class ModelNode;
class EmitterNode;
struct Material;
}  // namespace sg
class GameDefinitions;

namespace VeltraQuorn {

namespace detail {
class JewelPainter3D;
}  // namespace detail

// Loop modes of a clip.
inline constexpr int32_t kPlayOnce = 0;
inline constexpr int32_t kLoop = 1;

class JewelView {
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

  // A resting jewel of the kind with its node in the painter's root group (pickable for board
  // jewels); no node when the kind's model is missing. The painter and the definitions outlive
  // the jewel.
  JewelView(detail::JewelPainter3D& painter, const GameDefinitions* definitions, int32_t kind,
            bool pickable);
  // Removes the node and the four effects from the scene.
  ~JewelView();
  JewelView(const JewelView&) = delete;
  JewelView& operator=(const JewelView&) = delete;

  int32_t Kind() const { return kind_; }
  // The cell its effects start at: where the jewel stands, or goes when it moves.
  void SetCell(int32_t row, int32_t column);

  // --- clips ---
  // Starts the motion's clip of the models' clip table at its first frame, at its speed,
  // looping or once.
  void Play(Motion motion, bool loop);
  // "rotate" at speed 0: the rest pose.
  void SetIdle();
  // The clip the node plays; kNone without a node.
  Motion Playing() const { return motion_; }
  // A clip played once has reached its last frame (false without a node).
  bool HasClipFinished() const;
  // The node takes the displacement its move or fall clip showed, and rests.
  void FinishMove();

  // --- placement (board units; the 37-degree turn is kept out of moves and scales) ---
  // A jewel not placed yet: at the position; its cell becomes (row, column).
  void Place(const Math::Vec3& position, int32_t row, int32_t column);
  // Moves the node and the four effects.
  void Translate(float dx, float dy, float dz);
  void SetScale(float sx, float sy, float sz);
  // The node's position in the painter's root group (board units).
  const Math::Vec3& Position() const { return position_; }

  // --- effects ---
  // A new emitter of the file (below the particles folder) at (column, height, row) in the slot,
  // replacing the slot's; nothing while effects are disabled.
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

 private:
  void UpdateNodeTransform();
  void MoveEffects(const Math::Vec3& delta);

  detail::JewelPainter3D& painter_;
  const GameDefinitions* definitions_;
  int32_t row_ = 0;
  int32_t column_ = 0;
  int32_t kind_ = -1;
  Motion motion_ = Motion::kNone;
  bool effects_enabled_ = true;
  Math::Vec3 position_;
  Math::Vec3 scale_{1.0f, 1.0f, 1.0f};
  std::shared_ptr<sg::ModelNode> node_;
  std::array<std::shared_ptr<sg::EmitterNode>, kEffectSlotCount> effects_;
};

}  // namespace VeltraQuorn
