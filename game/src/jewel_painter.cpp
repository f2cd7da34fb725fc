/*
 * Owns the 3D scene of the game and draws it: board, interface, logo, mode preview, particle
 * effects and the jewels' shared models and materials. The constructor loads everything in
 * parallel tasks, then registers the painter in its service slot; Draw afterwards updates, culls,
 * sorts and renders the scene once a frame. LightmapFlash is a small timer-driven state machine
 * that changes the board's look through its LightmapTarget, which here is the painter itself.
 * Lightmap index -1 stands for the mode's default look throughout. A lightmap can be announced
 * ahead, and the next Draw then prepares it before it has to be shown.
 */
#include "game/jewel_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/files.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/tasks.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/services.h"
#include "graphics/animation_clips.h"
#include "graphics/draw2d.h"
#include "graphics/graphics_device.h"
#include "graphics/model.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "headtracking/head_tracker.h"
#include "headtracking/services.h"
#include "platform/gpu.h"
#include "scene/display_size.h"
#include "scene/scene.h"
#include "ui/ui_planes.h"

namespace VeltraQuorn {

namespace {

// The game's scene values were tuned with this single-precision factor.
constexpr float kDegreesToRadians = 0.017453292f;

// Row-vector form: the sines sit so that a positive angle turns y towards z, and 90 degrees takes
// (0, 1, 0) to (0, 0, 1). Transposing it would reverse the turn.
Math::Matrix4 RotationX(float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  Math::Matrix4 m = Math::Matrix4::Identity();
  m(1, 1) = c;
  m(1, 2) = s;
  m(2, 1) = -s;
  m(2, 2) = c;
  return m;
}

// Row-vector form as in RotationX: a positive angle turns x towards y, so 90 degrees takes (1, 0,
// 0) to (0, 1, 0).
Math::Matrix4 RotationZ(float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  Math::Matrix4 m = Math::Matrix4::Identity();
  m(0, 0) = c;
  m(0, 1) = s;
  m(1, 0) = -s;
  m(1, 1) = c;
  return m;
}

float CappedFrameDelta() {
  return FrameClock::Instance().ClampedDelta();
}

GameDefinitions* Definitions() {
  return Services::GameDefinitionsSlot.Get();
}

// The pixel size of the display mode in use; the scene's default until a mode is set.
sg::DisplaySize DisplayInUse() {
  const DisplayMode& mode = CurrentDisplayMode();
  if (mode.width > 0 && mode.height > 0) return {mode.width, mode.height};
  return sg::CurrentDisplaySize();
}

// Looks the painter up at each call instead of keeping a pointer, so the answer is null while no
// painter is registered.
const char* PublishedBackgroundName() {
  JewelPainter3D* painter = Services::JewelPainter3DSlot.Get();
  return painter != nullptr ? painter->CurrentBackgroundName().c_str() : nullptr;
}

void PlaceByObject(sg::Node& node, const SceneObject3D& object) {
  PlaceNode(node, object.scale, object.position, object.rotation);
}

// The model may be null when its file gave nothing; a node is made all the same, so the callers
// have one to place and to switch on or off.
std::shared_ptr<sg::ModelNode> MakeFixedNode(const std::shared_ptr<Graphics::Model>& model) {
  auto node = std::make_shared<sg::ModelNode>(model);
  // Scenery is always drawn and never answers a pick.
  node->cull_tested = false;
  node->pickable = false;
  return node;
}

// A missing loader or an empty name gives null without a load, so optional files can be left empty
// in the definitions.
template <class T>
std::shared_ptr<T> LoadThrough(Content::ContentLoader<T>* loader, const std::string& name) {
  if (loader == nullptr || name.empty()) return nullptr;
  return loader->Load(name);
}

}  // namespace

// Null means no usable background: no name, no definitions, or a name the definitions do not know.
const BackgroundDefinition* LookupBackground(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return nullptr;
  return definitions->FindBackground(name);
}

void PlaceNode(sg::Node& node, const Math::Vec3& scale, const Math::Vec3& position,
               const Math::Vec3& rotation_degrees) {
  node.world = Math::Matrix4::Identity();
  node.scale = scale;
  // Row vectors: the point is translated first and scaled last, so the position itself is
  // rotated and scaled, as the scene files were laid out.
  node.local = Math::Translation(position.x, position.y, position.z) *
               Math::RotationY(rotation_degrees.y * kDegreesToRadians) *
               RotationX(rotation_degrees.x * kDegreesToRadians) *
               RotationZ(rotation_degrees.z * kDegreesToRadians) *
               Math::Scaling(scale.x, scale.y, scale.z);
  // Read back from the finished matrix, because rotation and scale also move the position:
  // position x = 10 with scale 2 and no rotation ends at 20.
  node.position = {node.local(3, 0), node.local(3, 1), node.local(3, 2)};
  node.changed = true;
}

// --- LightmapFlash ------------------------------------------------------------------------------

LightmapFlash::LightmapFlash(bool is_enabled, LightmapTarget* target)
    : enabled(is_enabled ? 1 : 0), target_(target) {}

// When the flash is disabled, or the definitions or the target are missing, nothing changes and an
// earlier state goes on. Otherwise the new look is shown at once and the timer counts down from
// new_interval.
void LightmapFlash::Start(int32_t new_state, float new_interval, int32_t new_index) {
  if (enabled == 0 || Definitions() == nullptr || target_ == nullptr) return;
  state = new_state;
  end_readied_ = false;
  timer = new_interval;
  interval = new_interval;
  index = new_index;
  Show(index);
}

// Flashes the lightmap of the largest group for one LightmapFlashInterval; Update then brings back
// the default look. Without a lightmap for that group the current state is left alone.
void LightmapFlash::ShowBiggestMatch(const MatchList& groups, const std::vector<int32_t>& in_play) {
  GameDefinitions* definitions = Definitions();
  const int32_t lightmap = BiggestMatchLightmap(groups, in_play);
  if (definitions == nullptr || lightmap < 0) return;
  Start(kMatchFlash, definitions->defines.LightmapFlashInterval, lightmap);
}

// Makes the same choice as ShowBiggestMatch but shows nothing: the target is told which lightmap
// to prepare. Both must be given the same groups and kinds, or the wrong lightmap is prepared.
void LightmapFlash::ExpectBiggestMatch(const MatchList& groups,
                                       const std::vector<int32_t>& in_play) {
  const int32_t lightmap = BiggestMatchLightmap(groups, in_play);
  if (enabled != 0 && Definitions() != nullptr && lightmap >= 0) {
    // target_ needs no check here: without a target BiggestMatchLightmap returns -1.
    target_->KeepLightmapAhead(lightmap);
  }
}

// The result is the place of the group's kind in in_play, not the kind itself. With in_play {4, 2,
// 7} and groups of 3, 5 and 5 jewels, the second group wins; if its kind is 2, the lightmap is 1.
// A result of -1 means no flash.
int32_t LightmapFlash::BiggestMatchLightmap(const MatchList& groups,
                                            const std::vector<int32_t>& in_play) const {
  if (target_ == nullptr || groups.empty()) return -1;
  size_t best = 0;
  for (size_t i = 1; i < groups.size(); ++i) {
    // Strictly more: the first of equal groups keeps its place.
    if (groups[i].size() > groups[best].size()) best = i;
  }
  const JewelGroup& group = groups[best];
  // The first jewel speaks for the whole group, so the group is taken to be of one kind.
  if (group.empty() || group.front() == nullptr) return -1;
  auto found = std::find(in_play.begin(), in_play.end(), group.front()->Kind());
  if (found == in_play.end()) return -1;
  const auto position = static_cast<int32_t>(found - in_play.begin());
  // A mode may list fewer lightmaps than kinds come into play: no such lightmap, no flash.
  return position < target_->LightmapCount() ? position : -1;
}

void LightmapFlash::StartMenuCycle() {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return;
  // Starts from the default look, which stays for LightmapFlashInterval; the later steps in Update
  // last GameOverFlashingInterval, in the menu as well as after a game.
  Start(kMenuCycle, definitions->defines.LightmapFlashInterval, -1);
}

void LightmapFlash::StartGameOverCycle() {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return;
  Start(kGameOverCycle, definitions->defines.LightmapFlashInterval, -1);
}

// Puts the default look back even when the flash is disabled, since Show checks only the target.
void LightmapFlash::Stop() {
  state = kIdle;
  index = -1;
  Show(-1);
}

// Has to be called once per frame, because the timer drops by one frame's time at each call. A
// match flash runs out to the default look, while the two cycles step through the lightmaps until
// Stop or another Start.
void LightmapFlash::Update() {
  if (enabled == 0) return;
  if (state == kMatchFlash) {
    timer -= CappedFrameDelta();
    if (timer < 0.0f) Show(-1);
    // Halfway, past the match's own busy frames: the default look that comes back at the end.
    if (!end_readied_ && timer < 0.5f * interval && target_ != nullptr) {
      // Asks once per Start: with an interval of 1 second the request goes out in the first update
      // that finds less than 0.5 left, and later updates skip it.
      end_readied_ = true;
      target_->KeepLightmapAhead(-1);
    }
    return;
  }
  if (state != kMenuCycle && state != kGameOverCycle) return;
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr || target_ == nullptr) return;
  timer -= CappedFrameDelta();
  if (timer >= 0.0f) return;
  // With three lightmaps the cycle runs -1, 0, 1, 2 and back to -1, so the default look takes its
  // turn too. With none it stays at -1.
  ++index;
  if (index >= target_->LightmapCount()) index = -1;
  Show(index);
  // Set afresh rather than added to, so time past zero is dropped and a slow frame moves the cycle
  // by one step at most.
  timer = definitions->defines.GameOverFlashingInterval;
}

void LightmapFlash::Show(int32_t lightmap) {
  if (target_ != nullptr) target_->SetLightmap(lightmap);
}

namespace detail {

// --- construction -------------------------------------------------------------------------------

JewelPainter3D::JewelPainter3D() {
  renderer_ = Services::GetRenderer();

  scene_ = std::make_shared<sg::Scene>();
  root_ = std::make_shared<sg::Group>("root");
  scene_->root = root_;
  camera_ = std::make_shared<sg::Camera>();
  scene_->SetCamera(camera_);
  scene_->clear_color = {0, 0, 0, 255};
  scene_->clear_target = true;
  scene_->clear_depth_stencil = true;
  if (renderer_ != nullptr && renderer_->GpuDevice() != nullptr) {
    renderer_->GpuDevice()->SetRenderState(platform::gpu::RenderState::kCullMode,
                                           platform::gpu::kCullNone);
  }

  GameDefinitions* definitions = Definitions();
  // Without definitions there is just an empty scene: nothing is loaded, and the painter is not
  // registered in its slot.
  if (definitions == nullptr) return;

  if (auto* fonts = Services::FontLoaderSlot.Get()) {
    common_font_ = LoadThrough(fonts, definitions->defines.CommonFont);
    // Loaded once so the font cache keeps them for the screens; one that does not load is
    // reported by the loader, and the screens go without it.
    for (const char* name : {"arial_15.fnt", "quorn_20.fnt", "quorn_40.fnt"}) {
      static_cast<void>(fonts->Load(name));
    }
  }

  // Must be set before the tasks start: the material, jewel and lightmap tasks read it and load
  // nothing while it is zero.
  kind_count_ = static_cast<int32_t>(definitions->jewels.size());

  using Function = Concrt::DelegateTask::Function;
  // These may run side by side and in any order, so none may rely on another's result. Each fills
  // members of its own; the shared root is changed under root_mutex_ in AddToRoot and RemoveNode.
  const Function tasks[] = {
      [](void* self) { static_cast<JewelPainter3D*>(self)->CreateJewelMaterials(); },
      [](void* self) { static_cast<JewelPainter3D*>(self)->LoadJewelModels(); },
      [](void* self) { static_cast<JewelPainter3D*>(self)->LoadModePreviewModels(); },
      [](void* self) { static_cast<JewelPainter3D*>(self)->LoadBoardModels(); },
      [](void* self) { static_cast<JewelPainter3D*>(self)->LoadModeLightmaps(0); },
      [](void* self) { static_cast<JewelPainter3D*>(self)->LoadInterface(); },
      [](void* self) { static_cast<JewelPainter3D*>(self)->LoadLogo(); },
  };
  for (Function task : tasks) Concrt::SpawnDelegateTask(this, task);
  Concrt::WaitAllTasks();
  // The board node needs the board models, so it waits for all of the above.
  Concrt::SpawnDelegateTask(
      this, [](void* self) { static_cast<JewelPainter3D*>(self)->ShowBoardModel(0); });
  Concrt::WaitAllTasks();

  // Comes after the waits because it takes the finished jewel models and materials.
  HoldJewelEffects();
  CreateHeadTracker();
  lightmap_flash_ = std::make_unique<LightmapFlash>(true, this);
  selected_jewel = nullptr;
  // Registered after loading, so whoever finds the painter through the slot gets one with its
  // models and lightmaps in place.
  Services::JewelPainter3DSlot.Register(this);
  SetCurrentBackgroundNameSource(&PublishedBackgroundName);
}

// Takes the nodes out of the scene before the models and textures are let go, then ends the
// helpers that point back at this painter, and clears the service slot last.
JewelPainter3D::~JewelPainter3D() {
  RemoveNode(interface_node_);
  RemoveNode(board_node_);
  RemoveNode(logo_node_);
  if (shine_emitter_) root_->RemoveChild(shine_emitter_);
  shine_emitter_.reset();
  RemoveFlashEffect();
  held_effects_.clear();
  first_frame_jewels_.clear();
  RemoveNode(preview_node_);
  jewel_materials_.clear();
  jewel_models_.clear();
  preview_models_.clear();
  board_models_.clear();
  lightmaps_.clear();
  lightmap_count_ = 0;
  default_lightmap_.reset();
  DestroyHeadTracker();
  lightmap_flash_.reset();
  // The renderer is given a plain pointer, so this must happen while scene_ still owns the scene.
  if (renderer_) renderer_->ForgetScene(scene_.get());
  Services::JewelPainter3DSlot.Clear(this);
}

void JewelPainter3D::CreateHeadTracker() {
  // The tracker opens the webcam when tracking is switched on (its Start at the end of start-up).
  head_tracker_ = std::make_unique<HeadTracker>(this);
  Services::HeadTrackerSlot.Register(head_tracker_.get());
}

// The slot holds a plain pointer, so it is cleared before the tracker is destroyed; the other way
// round it would briefly lead to a dead object.
void JewelPainter3D::DestroyHeadTracker() {
  if (!head_tracker_) return;
  Services::HeadTrackerSlot.Clear(head_tracker_.get());
  head_tracker_.reset();
}

// Also empties the caller's pointer. A null node is accepted, so loaders can call this before
// making their node, whether or not an earlier one exists.
void JewelPainter3D::RemoveNode(std::shared_ptr<sg::ModelNode>& node) {
  if (!node) return;
  if (root_) {
    std::lock_guard lock(root_mutex_);
    root_->RemoveChild(node);
  }
  node.reset();
}

void JewelPainter3D::AddToRoot(const std::shared_ptr<sg::Node>& node) {
  std::lock_guard lock(root_mutex_);
  root_->AddChild(node);
}

std::string JewelPainter3D::ParticlePath(const std::string& effect_file) const {
  const ResourcePaths* paths = Services::ResourcePathsSlot.Get();
  // A name that would lead out of the folder gives an emitter without an effect.
  return ContentPath(paths != nullptr ? (*paths)[ResourceFolder::Particles] : std::string(),
                     effect_file)
      .value_or(std::string());
}

// Returns an emitter that is already in the scene; the caller keeps the pointer to take it out
// again with RemoveFromScene. An empty file name means no effect and gives null.
std::shared_ptr<sg::EmitterNode> JewelPainter3D::NewEffectNode(const std::string& effect_file,
                                                               const Math::Vec3& position) {
  if (effect_file.empty()) return nullptr;
  auto node = std::make_shared<sg::EmitterNode>(ParticlePath(effect_file));
  // The matrix and the position must agree, so both are set from the same point, and changed marks
  // the node as moved.
  node->local = Math::Translation(position.x, position.y, position.z);
  node->position = position;
  node->changed = true;
  AddToScene(node);
  return node;
}

void JewelPainter3D::HoldJewelEffects() {
  // An effect file is read, and its textures decoded and uploaded, when an effect of it is first
  // made; the particle cache drops it again some seconds after its last effect ends; and the
  // driver prepares each texture and blending on its first draw (llvmpipe: tens of ms). Holding
  // one effect of each file for the painter's life, and drawing it hidden once a board is shown,
  // does that work behind the screen change, not in a game's first match.
  held_effects_.clear();
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return;
  // A set, because kinds may share effect files: a file named by several jewels is held once.
  std::set<std::string> files;
  for (const JewelDefinition& jewel : definitions->jewels) {
    for (const std::string* file : {&jewel.default_effect, &jewel.selection_effect,
                                    &jewel.removal_effect, &jewel.sparkle_effect}) {
      if (!file->empty()) files.insert(*file);
    }
  }
  for (const std::string& file : files)
    held_effects_.push_back(std::make_shared<sg::EmitterNode>(ParticlePath(file)));

  // The same holds for the jewels' own draws (llvmpipe: 50-100 ms for each new one, which made a
  // game's first frame last some 250 ms): one jewel of each kind, shrunk to a point, is drawn
  // in the painter's first frame only (under the intro at start-up) and covers no pixel.
  for (int32_t kind = 0; kind < kind_count_; ++kind) {
    std::shared_ptr<Graphics::Model> model = GetJewelModel(kind);
    if (!model) continue;
    auto node = std::make_shared<sg::ModelNode>(model);
    node->material = GetJewelMaterial(kind);
    // A culled node would not be drawn, and the draw is what these nodes are for.
    node->cull_tested = false;
    // Scale zero brings the vertices of the model together in one point.
    PlaceNode(*node, {0.0f, 0.0f, 0.0f}, {}, {});
    first_frame_jewels_.push_back(std::move(node));
  }
}

// A null node is ignored, so the result of NewEffectNode can be passed to either of these two
// without a check.
void JewelPainter3D::AddToScene(const std::shared_ptr<sg::Node>& node) {
  if (node && root_) root_->AddChild(node);
}

void JewelPainter3D::RemoveFromScene(const std::shared_ptr<sg::Node>& node) {
  if (node && root_) root_->RemoveChild(node);
}

// --- load tasks ---------------------------------------------------------------------------------

void JewelPainter3D::CreateJewelMaterials() {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr || kind_count_ <= 0) return;
  // Sized before it is filled, so that the index is the kind, in the order of the jewel
  // definitions.
  jewel_materials_.assign(static_cast<size_t>(kind_count_), nullptr);
  for (int32_t kind = 0; kind < kind_count_; ++kind) {
    auto material = std::make_shared<sg::Material>();
    material->tint = definitions->jewels[static_cast<size_t>(kind)].colour;
    // Added to the flags already set, so the material's other defaults stay.
    material->flags |= sg::Material::kAlphaBlend;
    material->opacity = 0.7f;
    jewel_materials_[static_cast<size_t>(kind)] = std::move(material);
  }
}

void JewelPainter3D::LoadJewelModels() {
  GameDefinitions* definitions = Definitions();
  auto* models = Services::ModelLoaderSlot.Get();
  auto* clips = Services::AnimationLoaderSlot.Get();
  if (definitions == nullptr || models == nullptr || clips == nullptr ||
      Services::TextureLoaderSlot.Get() == nullptr || kind_count_ <= 0) {
    return;
  }
  jewel_models_.assign(static_cast<size_t>(kind_count_), nullptr);
  for (int32_t kind = 0; kind < kind_count_; ++kind) {
    const JewelDefinition& jewel = definitions->jewels[static_cast<size_t>(kind)];
    std::shared_ptr<Graphics::Model> model = LoadThrough(models, jewel.name);
    // A kind whose model does not load keeps its null place, so the kinds after it do not shift.
    if (!model) continue;
    // One member for all kinds: GetJewelClips ends up with the clips of the last kind whose model
    // loaded, while each model keeps the clips set on it here.
    jewel_clips_ = LoadThrough(clips, jewel.clip_file);
    model->SetClips(jewel_clips_);
    jewel_models_[static_cast<size_t>(kind)] = std::move(model);
  }
}

void JewelPainter3D::LoadModePreviewModels() {
  GameDefinitions* definitions = Definitions();
  auto* models = Services::ModelLoaderSlot.Get();
  if (definitions == nullptr || models == nullptr) return;
  preview_models_.assign(definitions->modes.size(), nullptr);
  for (size_t mode = 0; mode < definitions->modes.size(); ++mode) {
    // A failed load leaves null at this place, so the index remains the mode's number; the board
    // models below follow the same rule.
    preview_models_[mode] = LoadThrough(models, definitions->modes[mode].preview_model);
  }
}

void JewelPainter3D::LoadBoardModels() {
  GameDefinitions* definitions = Definitions();
  auto* models = Services::ModelLoaderSlot.Get();
  if (definitions == nullptr || models == nullptr) return;
  board_models_.assign(definitions->modes.size(), nullptr);
  for (size_t mode = 0; mode < definitions->modes.size(); ++mode) {
    board_models_[mode] = LoadThrough(models, definitions->modes[mode].board_model);
  }
}

// Loads the grid model as well, which gets no node here and is handed out by GetGridModel. The
// interface node gets its place later, in SelectBackground.
void JewelPainter3D::LoadInterface() {
  GameDefinitions* definitions = Definitions();
  auto* models = Services::ModelLoaderSlot.Get();
  if (definitions == nullptr || models == nullptr) return;
  RemoveNode(interface_node_);
  interface_model_ = LoadThrough(models, definitions->defines.InterfaceMesh);
  grid_model_ = LoadThrough(models, definitions->defines.BoxMesh);
  interface_node_ = MakeFixedNode(interface_model_);
  AddToRoot(interface_node_);
}

void JewelPainter3D::LoadLogo() {
  GameDefinitions* definitions = Definitions();
  auto* models = Services::ModelLoaderSlot.Get();
  if (definitions == nullptr || models == nullptr) return;
  RemoveNode(logo_node_);
  logo_model_ = LoadThrough(models, definitions->defines.LogoMesh);
  logo_node_ = MakeFixedNode(logo_model_);
  AddToRoot(logo_node_);
}

// Drops the old set first, so a mode out of range leaves no lightmaps, and SetLightmap then
// accepts nothing but -1. The board itself is not touched: the new textures reach it at the next
// SetLightmap.
void JewelPainter3D::LoadModeLightmaps(int32_t mode) {
  lightmaps_.clear();
  lightmap_count_ = 0;
  default_lightmap_.reset();
  GameDefinitions* definitions = Definitions();
  auto* textures = Services::TextureLoaderSlot.Get();
  if (definitions == nullptr || textures == nullptr || kind_count_ <= 0) return;
  if (mode < 0 || static_cast<size_t>(mode) >= definitions->modes.size()) return;
  const ModeDefinition& record = definitions->modes[static_cast<size_t>(mode)];
  lightmaps_.assign(record.lightmaps.size(), nullptr);
  // Counts the lightmaps listed, not those loaded. A missing texture stays as a null entry, which
  // keeps the positions in line with the kinds in play.
  lightmap_count_ = static_cast<int32_t>(record.lightmaps.size());
  for (size_t i = 0; i < record.lightmaps.size(); ++i) {
    lightmaps_[i] = LoadThrough(textures, record.lightmaps[i]);
    if (lightmaps_[i]) lightmaps_[i]->SetState(0);
  }
  default_lightmap_ = LoadThrough(textures, record.default_lightmap);
}

// --- per frame ----------------------------------------------------------------------------------

void JewelPainter3D::Draw() {
  if (renderer_ == nullptr || !scene_) return;
  float dt = CappedFrameDelta();
  // A paused or suspended game stands still but is still drawn.
  if (scene_held_) dt = 0.0f;
  // In the scene for the painter's first frame only.
  for (const auto& node : first_frame_jewels_) AddToRoot(node);
  scene_->Update(dt);
  // Set by ShowBoardModel and cleared here, so the held effects are drawn hidden once for each
  // board shown, not in every frame.
  if (hidden_draws_pending_) {
    hidden_draws_pending_ = false;
    for (const auto& effect : held_effects_) effect->DrawHidden();
  }
  scene_->Cull();
  scene_->GetSorter().Sort(scene_->GetRenderLists());
  platform::gpu::Device* device = renderer_->GpuDevice();
  if (device != nullptr) {
    device->SetRenderState(platform::gpu::RenderState::kCullMode, platform::gpu::kCullNone);
  }
  // Everything in the 3D scene, the camera preview on its plane included, draws at the
  // device's scene scale; the UI after it stays at full size.
  const bool scaled = device != nullptr && device->BeginScaledScene();
  // On the scene's own target, before the scene draws all of it.
  if (ahead_lightmap_ != kNoLightmapAhead) KeepBoardAhead();
  renderer_->RenderScene(scene_.get());
  // Out of the scene and released right after their one frame; later frames find the list empty.
  for (const auto& node : first_frame_jewels_) root_->RemoveChild(node);
  first_frame_jewels_.clear();
  if (HeadTracker* tracker = Services::HeadTrackerSlot.Get()) tracker->DrawPreview();
  // Only when BeginScaledScene said yes, which also means that device is not null.
  if (scaled) device->EndScaledScene();
}

// --- camera -------------------------------------------------------------------------------------

std::shared_ptr<sg::Camera> JewelPainter3D::GetCamera() const {
  return camera_;
}

// The offset is added to the background's own eye while the target stays. An eye at (0, 0, -10)
// with offset (0.5, 0, 0) looks from (0.5, 0, -10) at the same point. It stays in force when the
// background changes.
void JewelPainter3D::SetEyeOffset(float x, float y, float z) {
  eye_offset = {x, y, z};
  AimCamera();
}

void JewelPainter3D::AimCamera() {
  if (!camera_) return;
  camera_->LookAt(eye_base + eye_offset, target);
}

void JewelPainter3D::ApplyBackgroundCamera(const BackgroundDefinition& background) {
  const sg::DisplaySize size = DisplayInUse();
  // Viewport and aspect ratio come from the same size, so the picture is not stretched: 1920 by
  // 1080 gives 1.78. Dividing the whole numbers without the casts would give 1.
  camera_->SetViewport(sg::Viewport{0, 0, size.width, size.height, 0.0f, 0.0f});
  camera_->SetPerspective(background.scene.camera.field_of_view,
                          static_cast<float>(size.width) / static_cast<float>(size.height));
}

// Fits the camera to the display mode now in use, keeping the background, eye and offset. Before a
// background is chosen the name is empty, the lookup gives null and nothing happens.
void JewelPainter3D::UpdateProjection() {
  const BackgroundDefinition* background = LookupBackground(current_background_.c_str());
  if (background == nullptr || !camera_) return;
  ApplyBackgroundCamera(*background);
  AimCamera();
}

// --- backgrounds --------------------------------------------------------------------------------

void JewelPainter3D::SelectBackground(const char* name) {
  current_background_ = name != nullptr ? name : "";
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return;
  const BackgroundDefinition* background = definitions->FindBackground(name);
  if (background == nullptr) return;
  const SceneObject3D* interface_object = definitions->FindObject3D(name, "interface");
  const SceneObject3D* logo_object = definitions->FindObject3D(name, "logo");
  // Checked before the first change, so a background that lacks either object does not leave the
  // scene half switched.
  if (interface_object == nullptr || logo_object == nullptr) return;

  if (interface_node_) PlaceByObject(*interface_node_, *interface_object);
  if (logo_node_) PlaceByObject(*logo_node_, *logo_object);

  // The base without the eye offset; AimCamera adds the current offset again.
  eye_base = background->scene.camera.eye;
  target = background->scene.camera.target;
  ApplyBackgroundCamera(*background);
  AimCamera();

  // Plane 0 carries the interface, 1 the message boxes and 2 the tooltips; all three get the
  // camera that was just set.
  const BackgroundScene& scene = background->scene;
  UI::SetUIPlane(0, scene.interface_plane.corner_a, scene.interface_plane.corner_b,
                 scene.interface_plane.depth, camera_);
  UI::SetUIPlane(1, scene.msgbox_plane.corner_a, scene.msgbox_plane.corner_b,
                 scene.msgbox_plane.depth, camera_);
  UI::SetUIPlane(2, scene.tooltip_plane.corner_a, scene.tooltip_plane.corner_b,
                 scene.tooltip_plane.depth, camera_);
}

void JewelPainter3D::EnterMenuScene() {
  SelectBackground("menu");
  // Does nothing while the shine is already there, so entering the menu again does not add a
  // second one.
  StartShineEffect();
  if (Definitions() != nullptr && lightmap_flash_ && lightmap_flash_->enabled != 0) {
    lightmap_flash_->StartMenuCycle();
  }
}

// --- models and lightmaps -----------------------------------------------------------------------

void JewelPainter3D::SetLightmap(int32_t index) {
  // Only -1 (the default) and the mode's own lightmaps exist.
  if (index < -1 || index >= lightmap_count_) return;
  std::shared_ptr<Graphics::Model> board = GetBoardModel(SelectedMode.load());
  if (!board) return;
  board->SetLightMapTexture(LightmapTexture(index));
  shown_lightmap_ = index;
}

std::shared_ptr<Graphics::Texture2D> JewelPainter3D::LightmapTexture(int32_t index) const {
  if (index == -1) return default_lightmap_;
  return index >= 0 && static_cast<size_t>(index) < lightmaps_.size()
             ? lightmaps_[static_cast<size_t>(index)]
             : nullptr;
}

// Only notes the request; the next Draw carries it out. Of several requests before that, the last
// one counts.
void JewelPainter3D::KeepLightmapAhead(int32_t index) {
  if (index < -1 || index >= lightmap_count_) return;
  ahead_lightmap_ = index;
}

void JewelPainter3D::KeepBoardAhead() {
  // Emptied before the checks, so a request that cannot be met is dropped and not tried again in
  // each frame. kNoLightmapAhead has to differ from -1, which is a real request for the default
  // look.
  const int32_t index = std::exchange(ahead_lightmap_, kNoLightmapAhead);
  std::shared_ptr<Graphics::Model> board = GetBoardModel(SelectedMode.load());
  const std::shared_ptr<Graphics::Texture2D> ahead = LightmapTexture(index);
  // The one shown goes back on: without it (a mode's lightmaps loaded since) nothing is kept.
  const std::shared_ptr<Graphics::Texture2D> shown = LightmapTexture(shown_lightmap_);
  if (index == shown_lightmap_ || !ahead || !shown || !board || !board_node_) return;
  // The board wears the coming texture just for KeepBaseAhead and gets the shown one back before
  // the scene is rendered, so the change never reaches the screen.
  board->SetLightMapTexture(ahead);
  renderer_->KeepBaseAhead(scene_.get(), *board_node_);
  board->SetLightMapTexture(shown);
}

// Replaces the board node with one for the given mode; the new node has no place of its own and so
// is placed straight away. A mode without a model still gets a node, with a null model.
void JewelPainter3D::ShowBoardModel(int32_t mode) {
  if (!root_) return;
  RemoveNode(board_node_);
  board_node_ = MakeFixedNode(GetBoardModel(mode));
  AddToRoot(board_node_);
  PlaceBoardModel();
  hidden_draws_pending_ = true;
}

void JewelPainter3D::PlaceBoardModel() {
  GameDefinitions* definitions = Definitions();
  if (!board_node_ || definitions == nullptr) return;
  // Looked up under the fixed scene name "game", so the board's place depends neither on the mode
  // nor on the current background.
  if (const SceneObject3D* object = definitions->FindObject3D("game", "background")) {
    PlaceByObject(*board_node_, *object);
  }
}

void JewelPainter3D::ShowModePreviewModel() {
  if (!root_) return;
  RemoveNode(preview_node_);
  preview_node_ = MakeFixedNode(GetPreviewModel(SelectedMode.load()));
  // Angle zero gives the node its defined place before it enters the scene.
  TurnModePreviewModel(0.0f);
  AddToRoot(preview_node_);
}

void JewelPainter3D::TurnModePreviewModel(float radians) {
  GameDefinitions* definitions = Definitions();
  const SceneObject3D* object =
      definitions != nullptr ? definitions->FindObject3D("game", "preview") : nullptr;
  if (!preview_node_ || object == nullptr) return;
  // Starts again from the defined place, so the angle is absolute: calling twice with 0.1 leaves
  // the badge at 0.1, not 0.2.
  PlaceByObject(*preview_node_, *object);
  // Row vectors: the badge turns about its own centre before it is placed.
  preview_node_->local = Math::RotationY(radians) * preview_node_->local;
}

void JewelPainter3D::RemoveModePreviewModel() {
  RemoveNode(preview_node_);
}

std::shared_ptr<Graphics::Model> JewelPainter3D::GetGridModel() const {
  return grid_model_;
}

// The material is shared, not copied: a change to it shows on whatever else uses that kind's
// material.
std::shared_ptr<sg::Material> JewelPainter3D::GetJewelMaterial(int32_t kind) const {
  if (kind < 0 || static_cast<size_t>(kind) >= jewel_materials_.size()) return nullptr;
  return jewel_materials_[static_cast<size_t>(kind)];
}

// Null covers both a kind out of range and a model that did not load, so callers need one check.
std::shared_ptr<Graphics::Model> JewelPainter3D::GetJewelModel(int32_t kind) const {
  if (kind < 0 || static_cast<size_t>(kind) >= jewel_models_.size()) return nullptr;
  return jewel_models_[static_cast<size_t>(kind)];
}

std::shared_ptr<Graphics::AnimationClips> JewelPainter3D::GetJewelClips() const {
  return jewel_clips_;
}

// Unlike LightmapTexture, this gives null for -1 and not the default lightmap.
std::shared_ptr<Graphics::Texture2D> JewelPainter3D::GetLightmap(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= lightmaps_.size()) return nullptr;
  return lightmaps_[static_cast<size_t>(index)];
}

std::shared_ptr<Graphics::Model> JewelPainter3D::GetBoardModel(int32_t mode) const {
  if (mode < 0 || static_cast<size_t>(mode) >= board_models_.size()) return nullptr;
  return board_models_[static_cast<size_t>(mode)];
}

std::shared_ptr<Graphics::Model> JewelPainter3D::GetPreviewModel(int32_t mode) const {
  if (mode < 0 || static_cast<size_t>(mode) >= preview_models_.size()) return nullptr;
  return preview_models_[static_cast<size_t>(mode)];
}

// --- particle effects ---------------------------------------------------------------------------

void JewelPainter3D::StartEffect(const char* name, std::shared_ptr<sg::EmitterNode>& emitter) {
  GameDefinitions* definitions = Definitions();
  if (emitter || definitions == nullptr || !root_) return;
  const SceneParticle* particle = definitions->FindBackgroundParticle(name);
  if (particle == nullptr) return;
  emitter = std::make_shared<sg::EmitterNode>(ParticlePath(particle->effect));
  emitter->local =
      Math::Translation(particle->position.x, particle->position.y, particle->position.z);
  emitter->position = particle->position;
  emitter->changed = true;
  AddToRoot(emitter);
}

void JewelPainter3D::StartShineEffect() {
  StartEffect("shine", shine_emitter_);
}

void JewelPainter3D::StartFlashEffect() {
  StartEffect("flash", flash_emitter_);
}

void JewelPainter3D::RemoveFlashEffect() {
  if (!flash_emitter_) return;
  if (root_) {
    std::lock_guard lock(root_mutex_);
    root_->RemoveChild(flash_emitter_);
  }
  flash_emitter_.reset();
}

// Meant to be called repeatedly: it waits for the flash to end and then empties flash_emitter_,
// without which StartFlashEffect would not start another.
void JewelPainter3D::RemoveFinishedFlashEffect() {
  if (flash_emitter_ && flash_emitter_->IsFinished()) RemoveFlashEffect();
}

// --- menu-screen controls -----------------------------------------------------------------------

void JewelPainter3D::SetLogoVisible(bool visible) {
  if (logo_node_) logo_node_->enabled = visible;
}

// Covers the board and the interface together. To show the board without the interface, call this
// with true first and SetInterfaceVisible(false) after it; the last call decides for the
// interface.
void JewelPainter3D::SetBackgroundVisible(bool visible) {
  if (board_node_) board_node_->enabled = visible;
  if (interface_node_) interface_node_->enabled = visible;
}

void JewelPainter3D::SetInterfaceVisible(bool visible) {
  if (interface_node_) interface_node_->enabled = visible;
}

void JewelPainter3D::SetShineVisible(bool visible) {
  if (shine_emitter_) shine_emitter_->enabled = visible;
}

// Overrides the place from the background definition until the next SelectBackground puts the logo
// back. The rotation is in degrees.
void JewelPainter3D::SetLogoTransform(const Math::Vec3& scale, const Math::Vec3& position,
                                      const Math::Vec3& rotation) {
  if (logo_node_) PlaceNode(*logo_node_, scale, position, rotation);
}

}  // namespace detail
}  // namespace VeltraQuorn
