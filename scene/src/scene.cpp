#include "scene/scene.h"

#include <cmath>
#include <limits>

#include "core/saturating.h"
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
  PickTraverser& pick = pick_traverser_;
  // The rectangle is in the viewport's pixels, as the pointer and the projection are: taken as
  // it is, so that the square around a pointer holds only the cell under it at any display size.
  pick.x = SaturatingInt32(x);
  pick.y = SaturatingInt32(y);
  pick.width = SaturatingInt32(width);
  pick.height = SaturatingInt32(height);
  pick.pick_group = kPickGroup;
  // Without a camera nothing can be hit, and hits of an earlier pick must not be reported again.
  pick.result.hits.clear();
  root->Accept(pick);
  if (pick.result.hits.empty()) return false;
  result = pick.result;
  return true;
}

}  // namespace sg
