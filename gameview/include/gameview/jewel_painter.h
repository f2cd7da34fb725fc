#pragma once
// The board painter: the one 3D scene behind the menus and the board, with its camera, the nodes
// of the board, badge, logo and interface over the assets it keeps loaded, the mode lightmaps'
// flash controller, and the background particle effects. What only the menus show and set is
// the MenuScene's (menu_scene.h). Main thread, except for the load tasks that its constructor
// runs on the thread pool.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math3d.h"
#include "gameview/painter_assets.h"
#include "headtracking/registered_head_tracker.h"

namespace Graphics {
class Renderer;
}  // namespace Graphics
namespace sg {
class Scene;
class Camera;
class Group;
class Node;
class ModelNode;
class EmitterNode;
struct Material;
}  // namespace sg
struct BackgroundDefinition;

namespace VeltraQuorn {

// The first background of that exact name (case-sensitive); null for a null or empty name, without
// game definitions, or when no background has it.
const BackgroundDefinition* LookupBackground(const char* name);

// Places a node: local and world reset, then (row vectors) local = Translation(position) x
// RotationY x RotationX x RotationZ x Scaling(scale); rotation in degrees. The node's scale and
// position record the result and it is flagged as changed.
void PlaceNode(sg::Node& node, const Math::Vec3& scale, const Math::Vec3& position,
               const Math::Vec3& rotation_degrees);

// What the lightmap controller drives: the painter's current mode lightmaps.
class LightmapTarget {
 public:
  virtual ~LightmapTarget() = default;
  virtual int32_t LightmapCount() const = 0;
  // -1 the mode's default lightmap; an index outside -1..count-1 is refused.
  virtual void SetLightmap(int32_t index) = 0;
  // The lightmap is likely to be shown soon: ready what showing it takes, without showing it.
  virtual void KeepLightmapAhead(int32_t /*index*/) {}
};

// Cycles and flashes the lightmaps of the current mode's board.
class LightmapFlash {
 public:
  enum State : int32_t { kIdle = 0, kMatchFlash = 1, kMenuCycle = 2, kGameOverCycle = 3 };

  // enabled: the game definitions existed at creation. target: the painter (not owned).
  LightmapFlash(bool enabled, LightmapTarget* target);

  // When enabled (and definitions and the target exist): state, timer = interval, index, and
  // that lightmap is shown.
  void Start(int32_t state, float interval, int32_t index);
  // Flashes the lightmap of the matched kind by its place among the kinds in play; nothing for a
  // place below 0 or one the mode has no lightmap for.
  void ShowMatch(int32_t place);
  // A match a swap will score once its jewels arrive: the lightmap ShowMatch will show for it is
  // readied ahead (LightmapTarget::KeepLightmapAhead), nothing shown.
  void ExpectMatch(int32_t place);
  void StartMenuCycle();
  void StartGameOverCycle();
  // In a cycle, the lightmap its next turn shows is readied ahead
  // (LightmapTarget::KeepLightmapAhead), nothing shown; nothing otherwise.
  void ReadyNextTurn();
  // Idle, default lightmap shown.
  void Stop();
  // Once per frame.
  void Update();

  uint8_t enabled = 0;
  int32_t state = kIdle;
  float timer = 1.0f;
  float interval = 0.0f;
  int32_t index = -1;

 private:
  void Show(int32_t lightmap);
  // The lightmap a cycle's next turn shows; target_ set.
  int32_t NextInCycle() const;
  // The lightmap ShowMatch shows for the place; -1 for none.
  int32_t MatchLightmap(int32_t place) const;
  LightmapTarget* target_;
  bool end_readied_ = false;  // the flash's end asked for ahead
};

namespace detail {

class JewelPainter3D : public LightmapTarget, public HeadCoupledView {
 public:
  // Builds the scene and loads every model and texture on the thread pool. Throws
  // Concrt::InvalidOperation when the pool is not running. Main thread.
  JewelPainter3D();
  ~JewelPainter3D() override;
  JewelPainter3D(const JewelPainter3D&) = delete;
  JewelPainter3D& operator=(const JewelPainter3D&) = delete;

  // Takes a finished flash effect out, then updates (dt 0 while the scene is held), culls and
  // renders the scene.
  void Draw();
  // Held, the scene stands still but is still drawn: the running game holds it while paused or
  // suspended.
  void HoldScene(bool held) { scene_held_ = held; }
  bool IsSceneHeld() const { return scene_held_; }

  // --- camera ---
  std::shared_ptr<sg::Camera> GetCamera() const override;
  // Stores the head-coupled offset and re-aims.
  void SetEyeOffset(float x, float y, float z) override;
  Math::Vec3 EyeBase() const override { return eye_base; }
  Math::Vec3 EyeTarget() const override { return target; }
  // Looks from eye base + eye offset at the target; nothing without a camera.
  void AimCamera();
  // The pixel size of the display the scene is drawn on (1024 x 768 until given), which the
  // camera projects and picks in: its viewport, and the current background's perspective at its
  // aspect. The owner gives it again whenever the display mode changes; 0 is refused.
  void SetDisplaySize(uint32_t width, uint32_t height);

  // --- backgrounds ---
  void SelectBackground(const char* name);
  // The name of the background last selected ("" before any).
  const std::string& CurrentBackgroundName() const { return current_background_; }

  // --- models and lightmaps ---
  PainterAssets& Assets() { return assets_; }
  const PainterAssets& Assets() const { return assets_; }
  void SetLightmap(int32_t index) override;
  // The board under that lightmap is kept by the renderer at the next Draw (the base of its
  // kept layers), so that the frame it is shown in only puts it back.
  void KeepLightmapAhead(int32_t index) override;
  int32_t LightmapCount() const override { return assets_.LightmapCount(); }
  void ShowBoardModel(int32_t mode);
  void PlaceBoardModel();
  // The selected mode's badge, where the game scene's "preview" object puts it.
  void ShowModePreviewModel();
  // The badge leaves the scene (the game is left); nothing when none shows.
  void RemoveModePreviewModel();
  // The badge turned about its upright axis by the angle (radians) from where the game scene
  // puts it; nothing when none shows.
  void TurnModePreviewModel(float radians);

  // --- the running game's nodes ---
  // The file below the "particles" resource folder; "" for a name that would lead out of it.
  std::string ParticlePath(const std::string& effect_file) const;
  // A new particle-effect node of the file (below the particles folder) at the position, added
  // to the root group; null for an empty name.
  std::shared_ptr<sg::EmitterNode> NewEffectNode(const std::string& effect_file,
                                                 const Math::Vec3& position);
  // Adds to / takes out of the root group; nothing for a null node or without a root.
  void AddToScene(const std::shared_ptr<sg::Node>& node);
  void RemoveFromScene(const std::shared_ptr<sg::Node>& node);

  // --- particle effects ---
  // A new node of the definitions' background effect of that name, added to the root group;
  // null without definitions or such an effect.
  std::shared_ptr<sg::EmitterNode> NewBackgroundEffect(const char* name);
  // The flash effect, unless one is on already.
  void StartFlashEffect();
  void RemoveFlashEffect();
  void RemoveFinishedFlashEffect();

  // --- state read by the screens, the transition and the head tracker ---
  LightmapFlash* GetLightmapFlash() const { return lightmap_flash_.get(); }
  HeadTracker* GetHeadTracker() const {
    return head_tracker_ ? &head_tracker_->Tracker() : nullptr;
  }
  const std::shared_ptr<sg::Scene>& GetScene() const { return scene_; }
  const std::shared_ptr<sg::Group>& GetRoot() const { return root_; }
  const std::shared_ptr<sg::ModelNode>& LogoNode() const { return logo_node_; }
  const std::shared_ptr<sg::ModelNode>& BoardNode() const { return board_node_; }
  const std::shared_ptr<sg::ModelNode>& InterfaceNode() const { return interface_node_; }
  const std::shared_ptr<sg::ModelNode>& PreviewNode() const { return preview_node_; }
  const std::shared_ptr<sg::EmitterNode>& FlashEmitter() const { return flash_emitter_; }
  // The lightmap index last put on the board model (-1 the default), for inspection.
  int32_t ShownLightmap() const { return shown_lightmap_; }

  // The camera's eye is always eye_base + eye_offset. The camera transition writes eye_base and
  // target; the head tracker writes eye_offset through SetEyeOffset.
  Math::Vec3 eye_base;
  Math::Vec3 eye_offset;
  Math::Vec3 target;

 private:
  // The interface and logo nodes over their models, once these are loaded.
  void AddSceneryNodes();
  void HoldJewelEffects();
  void RemoveNode(std::shared_ptr<sg::ModelNode>& node);
  void ApplyBackgroundCamera(const BackgroundDefinition& background);
  // Draws the board's look under the lightmap asked for ahead into the renderer's kept layers.
  void KeepBoardAhead();

  PainterAssets assets_;
  std::shared_ptr<sg::Scene> scene_;
  std::shared_ptr<sg::Camera> camera_;
  std::shared_ptr<sg::Group> root_;
  Graphics::Renderer* renderer_ = nullptr;
  std::shared_ptr<sg::ModelNode> logo_node_;
  std::shared_ptr<sg::ModelNode> board_node_;
  std::shared_ptr<sg::ModelNode> interface_node_;
  std::shared_ptr<sg::ModelNode> preview_node_;
  std::shared_ptr<sg::EmitterNode> flash_emitter_;
  // Never in the scene: they keep every jewel effect's file and textures loaded (see
  // HoldJewelEffects).
  std::vector<std::shared_ptr<sg::EmitterNode>> held_effects_;
  // One jewel of each kind, covering no pixel, in the scene for the painter's first frame only.
  std::vector<std::shared_ptr<sg::ModelNode>> first_frame_jewels_;
  // The next frame queues the held effects' hidden draws: set whenever a board is shown.
  bool hidden_draws_pending_ = false;
  std::string current_background_;
  std::unique_ptr<RegisteredHeadTracker> head_tracker_;
  std::unique_ptr<LightmapFlash> lightmap_flash_;
  int32_t shown_lightmap_ = -1;
  static constexpr int32_t kNoLightmapAhead = -2;
  int32_t ahead_lightmap_ = kNoLightmapAhead;
  bool scene_held_ = false;
};

}  // namespace detail
using detail::JewelPainter3D;

}  // namespace VeltraQuorn
