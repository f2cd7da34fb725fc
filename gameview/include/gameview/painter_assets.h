#pragma once
// What the board painter keeps loaded for its life: the jewels' materials, models and clips, the
// modes' board and badge models, the current mode's lightmaps, the interface, logo and grid
// models, and the common font. Load runs its parts as tasks on the thread pool; everything else
// is main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/jewel_motion.h"

namespace Graphics {
class Model;
class Texture2D;
class AnimationClips;
class SpriteFont;
}  // namespace Graphics
namespace sg {
struct Material;
}  // namespace sg
class GameDefinitions;

namespace VeltraQuorn {

// The motions' frames and speeds from the jewel models' clip table and the definitions' clip
// speeds (1 without definitions); no clip table: no motion moves.
MotionTimings MotionTimingsFrom(const Graphics::AnimationClips* clips,
                                const GameDefinitions* definitions);

class PainterAssets {
 public:
  // Loads everything through the loaders in the service table, mode 0's lightmaps included, and
  // waits for the load tasks. Throws Concrt::InvalidOperation when the pool is not running.
  void Load(const GameDefinitions& definitions);
  // The mode's lightmaps replace the ones held; none for a mode the definitions do not list.
  void LoadModeLightmaps(int32_t mode);

  int32_t KindCount() const { return kind_count_; }
  // Null for a kind outside 0..kind count-1 or a failed load.
  std::shared_ptr<sg::Material> GetJewelMaterial(int32_t kind) const;
  std::shared_ptr<Graphics::Model> GetJewelModel(int32_t kind) const;
  std::shared_ptr<Graphics::AnimationClips> GetJewelClips() const { return jewel_clips_; }
  // The jewel clips' frames and speeds, read once when the models load.
  const MotionTimings& Motions() const { return motions_; }
  // Null for a mode outside the definitions' list or a failed load.
  std::shared_ptr<Graphics::Model> GetBoardModel(int32_t mode) const;
  std::shared_ptr<Graphics::Model> GetPreviewModel(int32_t mode) const;
  std::shared_ptr<Graphics::Model> GetGridModel() const { return grid_model_; }
  std::shared_ptr<Graphics::Model> InterfaceModel() const { return interface_model_; }
  std::shared_ptr<Graphics::Model> LogoModel() const { return logo_model_; }

  int32_t LightmapCount() const { return lightmap_count_; }
  // Null for an index outside 0..count-1 or a failed load.
  std::shared_ptr<Graphics::Texture2D> GetLightmap(int32_t index) const;
  const std::shared_ptr<Graphics::Texture2D>& DefaultLightmap() const { return default_lightmap_; }
  // -1 the default lightmap, else GetLightmap.
  std::shared_ptr<Graphics::Texture2D> LightmapTexture(int32_t index) const;

 private:
  void CreateJewelMaterials();
  void LoadJewelModels();
  void LoadModePreviewModels();
  void LoadBoardModels();
  void LoadInterfaceModels();
  void LoadLogoModel();

  // Held so the font cache keeps the common font for the screens.
  std::shared_ptr<Graphics::SpriteFont> common_font_;
  int32_t kind_count_ = 0;
  std::vector<std::shared_ptr<sg::Material>> jewel_materials_;
  std::vector<std::shared_ptr<Graphics::Model>> jewel_models_;
  std::shared_ptr<Graphics::AnimationClips> jewel_clips_;
  MotionTimings motions_;
  std::vector<std::shared_ptr<Graphics::Model>> preview_models_;
  std::vector<std::shared_ptr<Graphics::Model>> board_models_;
  std::shared_ptr<Graphics::Model> interface_model_;
  std::shared_ptr<Graphics::Model> logo_model_;
  std::shared_ptr<Graphics::Model> grid_model_;
  std::vector<std::shared_ptr<Graphics::Texture2D>> lightmaps_;
  int32_t lightmap_count_ = 0;
  std::shared_ptr<Graphics::Texture2D> default_lightmap_;
};

}  // namespace VeltraQuorn
