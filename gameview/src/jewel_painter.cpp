#include "gameview/jewel_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/files.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/tasks.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "gameview/services.h"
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
#include "scene/scene.h"
#include "ui/ui_planes.h"

namespace VeltraQuorn {

namespace {

// The game's scene values were tuned with this single-precision factor.
constexpr float kDegreesToRadians = 0.017453292f;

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

const char* PublishedBackgroundName() {
  JewelPainter3D* painter = Services::JewelPainter3DSlot.Get();
  return painter != nullptr ? painter->CurrentBackgroundName().c_str() : nullptr;
}

void PlaceByObject(sg::Node& node, const SceneObject3D& object) {
  PlaceNode(node, object.scale, object.position, object.rotation);
}

std::shared_ptr<sg::ModelNode> MakeFixedNode(const std::shared_ptr<Graphics::Model>& model) {
  auto node = std::make_shared<sg::ModelNode>(model);
  // Scenery is always drawn and never answers a pick.
  node->cull_tested = false;
  node->pickable = false;
  return node;
}

}  // namespace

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
  node.position = {node.local(3, 0), node.local(3, 1), node.local(3, 2)};
  node.changed = true;
}

// --- LightmapFlash ------------------------------------------------------------------------------

LightmapFlash::LightmapFlash(bool is_enabled, LightmapTarget* target)
    : enabled(is_enabled ? 1 : 0), target_(target) {}

void LightmapFlash::Start(int32_t new_state, float new_interval, int32_t new_index) {
  if (enabled == 0 || Definitions() == nullptr || target_ == nullptr) return;
  state = new_state;
  end_readied_ = false;
  timer = new_interval;
  interval = new_interval;
  index = new_index;
  Show(index);
}

void LightmapFlash::ShowMatch(int32_t place) {
  GameDefinitions* definitions = Definitions();
  const int32_t lightmap = MatchLightmap(place);
  if (definitions == nullptr || lightmap < 0) return;
  Start(kMatchFlash, definitions->defines.LightmapFlashInterval, lightmap);
}

void LightmapFlash::ExpectMatch(int32_t place) {
  const int32_t lightmap = MatchLightmap(place);
  if (enabled != 0 && Definitions() != nullptr && lightmap >= 0) {
    target_->KeepLightmapAhead(lightmap);
  }
}

int32_t LightmapFlash::MatchLightmap(int32_t place) const {
  if (target_ == nullptr || place < 0) return -1;
  // A mode may list fewer lightmaps than kinds come into play: no such lightmap, no flash.
  return place < target_->LightmapCount() ? place : -1;
}

void LightmapFlash::StartMenuCycle() {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return;
  Start(kMenuCycle, definitions->defines.LightmapFlashInterval, -1);
}

void LightmapFlash::StartGameOverCycle() {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return;
  Start(kGameOverCycle, definitions->defines.LightmapFlashInterval, -1);
}

void LightmapFlash::Stop() {
  state = kIdle;
  index = -1;
  Show(-1);
}

void LightmapFlash::Update() {
  if (enabled == 0) return;
  if (state == kMatchFlash) {
    timer -= CappedFrameDelta();
    if (timer < 0.0f) Show(-1);
    // Halfway, past the match's own busy frames: the default look that comes back at the end.
    if (!end_readied_ && timer < 0.5f * interval && target_ != nullptr) {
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
  index = NextInCycle();
  Show(index);
  timer = definitions->defines.GameOverFlashingInterval;
}

void LightmapFlash::ReadyNextTurn() {
  if (enabled == 0 || target_ == nullptr || Definitions() == nullptr) return;
  if (state != kMenuCycle && state != kGameOverCycle) return;
  target_->KeepLightmapAhead(NextInCycle());
}

int32_t LightmapFlash::NextInCycle() const {
  // After the last lightmap the default one (-1) comes back.
  return index + 1 < target_->LightmapCount() ? index + 1 : -1;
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
  if (definitions == nullptr) return;

  assets_.Load(*definitions);
  AddSceneryNodes();
  // After the loads: the board node needs the board models.
  Concrt::SpawnDelegateTask(
      this, [](void* self) { static_cast<JewelPainter3D*>(self)->ShowBoardModel(0); });
  Concrt::WaitAllTasks();

  HoldJewelEffects();
  // The tracker opens the webcam when tracking is switched on (its Start at the end of start-up).
  head_tracker_ = std::make_unique<RegisteredHeadTracker>(this);
  lightmap_flash_ = std::make_unique<LightmapFlash>(true, this);
  Services::JewelPainter3DSlot.Register(this);
  SetCurrentBackgroundNameSource(&PublishedBackgroundName);
}

JewelPainter3D::~JewelPainter3D() {
  RemoveNode(interface_node_);
  RemoveNode(board_node_);
  RemoveNode(logo_node_);
  RemoveFlashEffect();
  held_effects_.clear();
  first_frame_jewels_.clear();
  RemoveNode(preview_node_);
  assets_ = PainterAssets();
  head_tracker_.reset();
  lightmap_flash_.reset();
  if (renderer_) renderer_->ForgetScene(scene_.get());
  Services::JewelPainter3DSlot.Clear(this);
}

void JewelPainter3D::RemoveNode(std::shared_ptr<sg::ModelNode>& node) {
  if (!node) return;
  if (root_) root_->RemoveChild(node);
  node.reset();
}

std::string JewelPainter3D::ParticlePath(const std::string& effect_file) const {
  const ResourcePaths* paths = Services::ResourcePathsSlot.Get();
  // A name that would lead out of the folder gives an emitter without an effect.
  return ContentPath(paths != nullptr ? (*paths)[ResourceFolder::Particles] : std::string(),
                     effect_file)
      .value_or(std::string());
}

std::shared_ptr<sg::EmitterNode> JewelPainter3D::NewEffectNode(const std::string& effect_file,
                                                               const Math::Vec3& position) {
  if (effect_file.empty()) return nullptr;
  auto node = std::make_shared<sg::EmitterNode>(ParticlePath(effect_file));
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
  for (int32_t kind = 0; kind < assets_.KindCount(); ++kind) {
    std::shared_ptr<Graphics::Model> model = assets_.GetJewelModel(kind);
    if (!model) continue;
    auto node = std::make_shared<sg::ModelNode>(model);
    node->material = assets_.GetJewelMaterial(kind);
    node->cull_tested = false;
    PlaceNode(*node, {0.0f, 0.0f, 0.0f}, {}, {});
    first_frame_jewels_.push_back(std::move(node));
  }
}

void JewelPainter3D::AddToScene(const std::shared_ptr<sg::Node>& node) {
  if (node && root_) root_->AddChild(node);
}

void JewelPainter3D::RemoveFromScene(const std::shared_ptr<sg::Node>& node) {
  if (node && root_) root_->RemoveChild(node);
}

void JewelPainter3D::AddSceneryNodes() {
  // Without a model loader the scenery has no models, and so no nodes.
  if (Services::ModelLoaderSlot.Get() == nullptr) return;
  interface_node_ = MakeFixedNode(assets_.InterfaceModel());
  AddToScene(interface_node_);
  logo_node_ = MakeFixedNode(assets_.LogoModel());
  AddToScene(logo_node_);
}

// --- per frame ----------------------------------------------------------------------------------

void JewelPainter3D::Draw() {
  RemoveFinishedFlashEffect();
  if (renderer_ == nullptr || !scene_) return;
  float dt = CappedFrameDelta();
  // A paused or suspended game stands still but is still drawn.
  if (scene_held_) dt = 0.0f;
  // In the scene for the painter's first frame only.
  for (const auto& node : first_frame_jewels_) AddToScene(node);
  scene_->Update(dt);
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
  for (const auto& node : first_frame_jewels_) root_->RemoveChild(node);
  first_frame_jewels_.clear();
  if (HeadTracker* tracker = Services::HeadTrackerSlot.Get()) tracker->DrawPreview();
  if (scaled) device->EndScaledScene();
}

// --- camera -------------------------------------------------------------------------------------

std::shared_ptr<sg::Camera> JewelPainter3D::GetCamera() const {
  return camera_;
}

void JewelPainter3D::SetEyeOffset(float x, float y, float z) {
  eye_offset = {x, y, z};
  AimCamera();
}

void JewelPainter3D::AimCamera() {
  if (!camera_) return;
  camera_->LookAt(eye_base + eye_offset, target);
}

void JewelPainter3D::ApplyBackgroundCamera(const BackgroundDefinition& background) {
  const sg::Viewport& display = camera_->GetViewport();
  camera_->SetPerspective(background.scene.camera.field_of_view,
                          static_cast<float>(display.width) / static_cast<float>(display.height));
}

void JewelPainter3D::SetDisplaySize(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return;
  camera_->SetViewport(sg::Viewport{0, 0, width, height, 0.0f, 0.0f});
  const BackgroundDefinition* background = LookupBackground(current_background_.c_str());
  if (background == nullptr) return;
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
  if (interface_object == nullptr || logo_object == nullptr) return;

  if (interface_node_) PlaceByObject(*interface_node_, *interface_object);
  if (logo_node_) PlaceByObject(*logo_node_, *logo_object);

  eye_base = background->scene.camera.eye;
  target = background->scene.camera.target;
  ApplyBackgroundCamera(*background);
  AimCamera();

  const BackgroundScene& scene = background->scene;
  UI::SetUIPlane(0, scene.interface_plane.corner_a, scene.interface_plane.corner_b,
                 scene.interface_plane.depth, camera_);
  UI::SetUIPlane(1, scene.msgbox_plane.corner_a, scene.msgbox_plane.corner_b,
                 scene.msgbox_plane.depth, camera_);
  UI::SetUIPlane(2, scene.tooltip_plane.corner_a, scene.tooltip_plane.corner_b,
                 scene.tooltip_plane.depth, camera_);
}

// --- models and lightmaps -----------------------------------------------------------------------

void JewelPainter3D::SetLightmap(int32_t index) {
  // Only -1 (the default) and the mode's own lightmaps exist.
  if (index < -1 || index >= LightmapCount()) return;
  std::shared_ptr<Graphics::Model> board = assets_.GetBoardModel(SelectedMode().load());
  if (!board) return;
  board->SetLightMapTexture(assets_.LightmapTexture(index));
  shown_lightmap_ = index;
}

void JewelPainter3D::KeepLightmapAhead(int32_t index) {
  if (index < -1 || index >= LightmapCount()) return;
  ahead_lightmap_ = index;
}

void JewelPainter3D::KeepBoardAhead() {
  const int32_t index = std::exchange(ahead_lightmap_, kNoLightmapAhead);
  std::shared_ptr<Graphics::Model> board = assets_.GetBoardModel(SelectedMode().load());
  const std::shared_ptr<Graphics::Texture2D> ahead = assets_.LightmapTexture(index);
  // The one shown goes back on: without it (a mode's lightmaps loaded since) nothing is kept.
  const std::shared_ptr<Graphics::Texture2D> shown = assets_.LightmapTexture(shown_lightmap_);
  if (index == shown_lightmap_ || !ahead || !shown || !board || !board_node_) return;
  board->SetLightMapTexture(ahead);
  renderer_->KeepBaseAhead(scene_.get(), *board_node_);
  board->SetLightMapTexture(shown);
}

void JewelPainter3D::ShowBoardModel(int32_t mode) {
  if (!root_) return;
  RemoveNode(board_node_);
  board_node_ = MakeFixedNode(assets_.GetBoardModel(mode));
  AddToScene(board_node_);
  PlaceBoardModel();
  hidden_draws_pending_ = true;
}

void JewelPainter3D::PlaceBoardModel() {
  GameDefinitions* definitions = Definitions();
  if (!board_node_ || definitions == nullptr) return;
  if (const SceneObject3D* object = definitions->FindObject3D("game", "background")) {
    PlaceByObject(*board_node_, *object);
  }
}

void JewelPainter3D::ShowModePreviewModel() {
  if (!root_) return;
  RemoveNode(preview_node_);
  preview_node_ = MakeFixedNode(assets_.GetPreviewModel(SelectedMode().load()));
  TurnModePreviewModel(0.0f);
  AddToScene(preview_node_);
}

void JewelPainter3D::TurnModePreviewModel(float radians) {
  GameDefinitions* definitions = Definitions();
  const SceneObject3D* object =
      definitions != nullptr ? definitions->FindObject3D("game", "preview") : nullptr;
  if (!preview_node_ || object == nullptr) return;
  PlaceByObject(*preview_node_, *object);
  // Row vectors: the badge turns about its own centre before it is placed.
  preview_node_->local = Math::RotationY(radians) * preview_node_->local;
}

void JewelPainter3D::RemoveModePreviewModel() {
  RemoveNode(preview_node_);
}

// --- particle effects ---------------------------------------------------------------------------

std::shared_ptr<sg::EmitterNode> JewelPainter3D::NewBackgroundEffect(const char* name) {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr || !root_) return nullptr;
  const SceneParticle* particle = definitions->FindBackgroundParticle(name);
  if (particle == nullptr) return nullptr;
  auto emitter = std::make_shared<sg::EmitterNode>(ParticlePath(particle->effect));
  emitter->local =
      Math::Translation(particle->position.x, particle->position.y, particle->position.z);
  emitter->position = particle->position;
  emitter->changed = true;
  AddToScene(emitter);
  return emitter;
}

void JewelPainter3D::StartFlashEffect() {
  if (!flash_emitter_) flash_emitter_ = NewBackgroundEffect("flash");
}

void JewelPainter3D::RemoveFlashEffect() {
  if (!flash_emitter_) return;
  if (root_) root_->RemoveChild(flash_emitter_);
  flash_emitter_.reset();
}

void JewelPainter3D::RemoveFinishedFlashEffect() {
  if (flash_emitter_ && flash_emitter_->IsFinished()) RemoveFlashEffect();
}

}  // namespace detail
}  // namespace VeltraQuorn
