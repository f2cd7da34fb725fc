/*
 * Loads the models, materials, lightmaps and common font that the painter draws with, and hands
 * them out by index. Load sets the kind count, spawns one task for each group of assets, waits for
 * them all and only then derives the motion timings from the loaded clips. The tasks read the
 * definitions and loaders from the service slots, and each fills members that no other task
 * writes. An asset that could not be loaded stays as a null entry at its own index, so callers of
 * the getters must expect null.
 */
#include "gameview/painter_assets.h"

#include <string>
#include <utility>

#include "core/content_loader.h"
#include "core/tasks.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "graphics/animation_clips.h"
#include "graphics/model.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace {

GameDefinitions* Definitions() {
  return Services::GameDefinitionsSlot.Get();
}

template <class T>
std::shared_ptr<T> LoadThrough(Content::ContentLoader<T>* loader, const std::string& name) {
  // A missing loader and an empty name both give null, the same answer callers already handle for
  // an asset that is absent.
  if (loader == nullptr || name.empty()) return nullptr;
  return loader->Load(name);
}

// Every mode's model of that file, in the definitions' order; nothing without definitions or a
// model loader.
void LoadModeModels(std::string ModeDefinition::*file,
                    std::vector<std::shared_ptr<Graphics::Model>>& models) {
  GameDefinitions* definitions = Definitions();
  auto* loader = Services::ModelLoaderSlot.Get();
  if (definitions == nullptr || loader == nullptr) return;
  // Sized before loading so that a model's index stays its mode number: if mode 1 fails to load,
  // entry 1 is null and mode 2 is still found at 2.
  models.assign(definitions->modes.size(), nullptr);
  for (size_t mode = 0; mode < definitions->modes.size(); ++mode) {
    models[mode] = LoadThrough(loader, definitions->modes[mode].*file);
  }
}

template <class T>
std::shared_ptr<T> At(const std::vector<std::shared_ptr<T>>& items, int32_t index) {
  // An index outside the list gives null, which also covers lists that are still empty because
  // nothing was loaded.
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
  return items[static_cast<size_t>(index)];
}

}  // namespace

MotionTimings MotionTimingsFrom(const Graphics::AnimationClips* clips,
                                const GameDefinitions* definitions) {
  MotionTimings timings;
  if (clips == nullptr) {
    // Without clips there is no frame rate to report, so the value is emptied and the clip entries
    // keep their defaults.
    timings.frames_per_second.reset();
    return timings;
  }
  timings.frames_per_second = clips->FramesPerSecond();
  // Starts at 1, so entry 0 keeps its default values.
  for (int32_t i = 1; i < kMotionCount; ++i) {
    const std::string name = MotionName(static_cast<Motion>(i));
    const Graphics::AnimationClip clip = clips->Lookup(name);
    MotionClip& entry = timings.clips[static_cast<size_t>(i)];
    entry.first = clip.first;
    entry.end = clip.end;
    entry.event_frame = clip.event_frame;
    // The speed comes from the definitions and not from the clip file; without definitions each
    // clip plays at 1.
    entry.speed = definitions != nullptr ? definitions->FindAnimation(name) : 1.0f;
  }
  return timings;
}

void PainterAssets::Load(const GameDefinitions& definitions) {
  if (auto* fonts = Services::FontLoaderSlot.Get()) {
    common_font_ = LoadThrough(fonts, definitions.defines.CommonFont);
    // Loaded once so the font cache keeps them for the screens; one that does not load is
    // reported by the loader, and the screens go without it.
    for (const char* name : {"arial_15.fnt", "quorn_20.fnt", "quorn_40.fnt"}) {
      static_cast<void>(fonts->Load(name));
    }
  }

  // Set before the tasks start, since the jewel and lightmap tasks read it. It counts the jewels
  // of the parameter while the tasks index those in the service slot, so both must be the same
  // definitions.
  kind_count_ = static_cast<int32_t>(definitions.jewels.size());

  using Function = Concrt::DelegateTask::Function;
  const Function tasks[] = {
      [](void* self) { static_cast<PainterAssets*>(self)->CreateJewelMaterials(); },
      [](void* self) { static_cast<PainterAssets*>(self)->LoadJewelModels(); },
      [](void* self) { static_cast<PainterAssets*>(self)->LoadModePreviewModels(); },
      [](void* self) { static_cast<PainterAssets*>(self)->LoadBoardModels(); },
      [](void* self) { static_cast<PainterAssets*>(self)->LoadModeLightmaps(0); },
      [](void* self) { static_cast<PainterAssets*>(self)->LoadInterfaceModels(); },
      [](void* self) { static_cast<PainterAssets*>(self)->LoadLogoModel(); },
  };
  for (Function task : tasks) Concrt::SpawnDelegateTask(this, task);
  // The timings below read jewel_clips_, which one of the tasks writes, so this wait cannot be
  // moved after them.
  Concrt::WaitAllTasks();

  // One set of timings serves all kinds. It comes from whichever clips LoadJewelModels stored
  // last.
  motions_ = MotionTimingsFrom(jewel_clips_.get(), &definitions);
}

void PainterAssets::CreateJewelMaterials() {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr || kind_count_ <= 0) return;
  jewel_materials_.assign(static_cast<size_t>(kind_count_), nullptr);
  for (int32_t kind = 0; kind < kind_count_; ++kind) {
    auto material = std::make_shared<sg::Material>();
    material->tint = definitions->jewels[static_cast<size_t>(kind)].colour;
    // Added to the flags already set, so that the opacity below is drawn as blending.
    material->flags |= sg::Material::kAlphaBlend;
    material->opacity = 0.7f;
    jewel_materials_[static_cast<size_t>(kind)] = std::move(material);
  }
}

void PainterAssets::LoadJewelModels() {
  GameDefinitions* definitions = Definitions();
  auto* models = Services::ModelLoaderSlot.Get();
  auto* clips = Services::AnimationLoaderSlot.Get();
  // Everything is checked before the list is touched, so an early return leaves the earlier models
  // in place. The texture loader has to exist too, although it is not called here.
  if (definitions == nullptr || models == nullptr || clips == nullptr ||
      Services::TextureLoaderSlot.Get() == nullptr || kind_count_ <= 0) {
    return;
  }
  jewel_models_.assign(static_cast<size_t>(kind_count_), nullptr);
  for (int32_t kind = 0; kind < kind_count_; ++kind) {
    const JewelDefinition& jewel = definitions->jewels[static_cast<size_t>(kind)];
    std::shared_ptr<Graphics::Model> model = LoadThrough(models, jewel.name);
    // The entry stays null and jewel_clips_ keeps the previous kind's clips. With three kinds
    // where the last model is missing, the clips left at the end are those of kind 1.
    if (!model) continue;
    jewel_clips_ = LoadThrough(clips, jewel.clip_file);
    model->SetClips(jewel_clips_);
    jewel_models_[static_cast<size_t>(kind)] = std::move(model);
  }
}

void PainterAssets::LoadModePreviewModels() {
  LoadModeModels(&ModeDefinition::preview_model, preview_models_);
}

void PainterAssets::LoadBoardModels() {
  LoadModeModels(&ModeDefinition::board_model, board_models_);
}

void PainterAssets::LoadInterfaceModels() {
  GameDefinitions* definitions = Definitions();
  auto* models = Services::ModelLoaderSlot.Get();
  if (definitions == nullptr || models == nullptr) return;
  interface_model_ = LoadThrough(models, definitions->defines.InterfaceMesh);
  grid_model_ = LoadThrough(models, definitions->defines.BoxMesh);
}

void PainterAssets::LoadLogoModel() {
  GameDefinitions* definitions = Definitions();
  auto* models = Services::ModelLoaderSlot.Get();
  if (definitions == nullptr || models == nullptr) return;
  logo_model_ = LoadThrough(models, definitions->defines.LogoMesh);
}

void PainterAssets::LoadModeLightmaps(int32_t mode) {
  // Emptied before any check, so a mode that is out of range or cannot be loaded leaves no
  // lightmaps of the previous mode behind.
  lightmaps_.clear();
  lightmap_count_ = 0;
  default_lightmap_.reset();
  GameDefinitions* definitions = Definitions();
  auto* textures = Services::TextureLoaderSlot.Get();
  if (definitions == nullptr || textures == nullptr || kind_count_ <= 0) return;
  if (mode < 0 || static_cast<size_t>(mode) >= definitions->modes.size()) return;
  const ModeDefinition& record = definitions->modes[static_cast<size_t>(mode)];
  lightmaps_.assign(record.lightmaps.size(), nullptr);
  // Counts the names listed, not the textures loaded: with three names of which the second fails,
  // the count is 3 and index 1 gives null.
  lightmap_count_ = static_cast<int32_t>(record.lightmaps.size());
  for (size_t i = 0; i < record.lightmaps.size(); ++i) {
    lightmaps_[i] = LoadThrough(textures, record.lightmaps[i]);
    if (lightmaps_[i]) lightmaps_[i]->SetState(0);
  }
  default_lightmap_ = LoadThrough(textures, record.default_lightmap);
}

std::shared_ptr<sg::Material> PainterAssets::GetJewelMaterial(int32_t kind) const {
  return At(jewel_materials_, kind);
}

std::shared_ptr<Graphics::Model> PainterAssets::GetJewelModel(int32_t kind) const {
  return At(jewel_models_, kind);
}

std::shared_ptr<Graphics::Model> PainterAssets::GetBoardModel(int32_t mode) const {
  return At(board_models_, mode);
}

std::shared_ptr<Graphics::Model> PainterAssets::GetPreviewModel(int32_t mode) const {
  return At(preview_models_, mode);
}

std::shared_ptr<Graphics::Texture2D> PainterAssets::GetLightmap(int32_t index) const {
  return At(lightmaps_, index);
}

std::shared_ptr<Graphics::Texture2D> PainterAssets::LightmapTexture(int32_t index) const {
  // Only -1 selects the default lightmap; other indices outside the list give null.
  return index == -1 ? default_lightmap_ : GetLightmap(index);
}

}  // namespace VeltraQuorn
