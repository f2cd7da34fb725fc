#include "scene/scene.h"

#include <cmath>
#include <limits>

#include "core/saturating.h"
#include "scene/display_size.h"
#include "scene/particle_layer.h"

namespace sg {

namespace {}  // namespace

bool MBXSorter::Sort(RenderLists&) {
  return true;
}

Scene::Scene() : cull_traverser_(&render_lists_), sorter_(std::make_unique<MBXSorter>()) {}

void Scene::SetCamera(const std::shared_ptr<Camera>& camera) {
  camera_ = camera;
  cull_traverser_.camera = camera;
  pick_traverser_.camera = camera;
}

void Scene::Update(float dt) {
  if (!root) return;
  if (ParticleLayer* particles = GetParticleLayer()) {
    particles->BeginFrame();
    particles->ResetQuadBuckets();
  }
  app_traverser_.emitters.clear();
  app_traverser_.dt = dt;
  root->Accept(app_traverser_);
  UpdateEmitters();
}

void Scene::UpdateEmitters() {
  for (EmitterNode* emitter : app_traverser_.emitters) emitter->Update(app_traverser_.dt);
}

void Scene::Cull() {
  if (!root) return;
  render_lists_.models.clear();
  render_lists_.lights.clear();
  render_lists_.camera = camera_.get();
  root->Accept(cull_traverser_);
}

bool Scene::Pick(float x, float y, float width, float height, PickResult& result) {
  if (!root) return false;
  const int32_t ix = SaturatingInt32(x);
  const int32_t iy = SaturatingInt32(y);
  const int32_t iwidth = SaturatingInt32(width);
  const int32_t iheight = SaturatingInt32(height);
  PickTraverser& pick = pick_traverser_;
  if (pick.camera) {
    // The scale follows the display mode in use now, so a resolution change applies at once.
    const DisplaySize display = CurrentDisplaySize();
    pick.scale_x = static_cast<float>(display.width) * PickTraverser::kWidthScale;
    pick.scale_y = static_cast<float>(display.height) * PickTraverser::kHeightScale;
    // The left and top edges move by (1 - s) x half the size; right and bottom stay put.
    const float shift_x = (1.0f - pick.scale_x) * static_cast<float>(iwidth) * 0.5f;
    const float shift_y = (1.0f - pick.scale_y) * static_cast<float>(iheight) * 0.5f;
    pick.x = SaturatingInt32(static_cast<float>(ix) + shift_x);
    pick.y = SaturatingInt32(static_cast<float>(iy) + shift_y);
    pick.width = SaturatingInt32(static_cast<float>(iwidth) - shift_x);
    pick.height = SaturatingInt32(static_cast<float>(iheight) - shift_y);
    pick.pick_group = kPickGroup;
  }
  // Without a camera nothing can be hit, and hits of an earlier pick must not be reported again.
  pick.result.hits.clear();
  root->Accept(pick);
  if (pick.result.hits.empty()) return false;
  result = pick.result;
  return true;
}

}  // namespace sg
