/*
 * Walks the scene graph in three passes, each node's Accept calling back the matching Visit method
 * and groups passing the traverser on to their children. The update pass advances animation,
 * derives world matrices from parent to child and collects emitters. The cull and pick passes read
 * those matrices and bounds, so they rely on an earlier update. Culling lists the models to draw;
 * picking gathers models whose projected sphere centre lies inside a rectangle.
 */
#include "scene/traversers.h"

#include "scene/camera.h"
#include "scene/emitter_node.h"
#include "scene/model_node.h"
#include "scene/node.h"

namespace sg {

namespace {

// The world-matrix refresh; a parent is always visited before its children, so its world
// matrix is already this frame's.
void RefreshWorld(Node& node) {
  const Group* parent = node.Parent();
  // Translation sits in row 3, so local goes on the left: a child at x 1 under an unrotated,
  // unscaled parent at x 10 lands at 11.
  node.world = parent ? node.local * parent->world : node.local;
  node.world_position = {node.world(3, 0), node.world(3, 1), node.world(3, 2)};
  node.changed = true;
  // Must come after the matrix, which a model node uses to place its sphere centre.
  node.UpdateBounds();
}

}  // namespace

// ---- update ----

void AppTraverser::VisitNode(Node& node) {
  RefreshWorld(node);
}

void AppTraverser::VisitCamera(Camera& node) {
  RefreshWorld(node);
}

void AppTraverser::VisitGroup(Group& node) {
  RefreshWorld(node);
  // The children of a disabled group keep the world matrices of their last visit.
  if (!node.enabled) return;
  for (const auto& child : node.Children()) child->Accept(*this);
}

void AppTraverser::VisitSwitch(Switch& node) {
  RefreshWorld(node);
  if (!node.enabled) return;
  const auto& children = node.Children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (node.IsShown(i)) children[i]->Accept(*this);
  }
}

void AppTraverser::VisitModelNode(ModelNode& node) {
  if (!node.model) return;
  // Advance first, since the bounds refresh chooses its sphere by the new frame.
  node.Animate(dt);
  RefreshWorld(node);
}

void AppTraverser::VisitEmitterNode(EmitterNode& node) {
  RefreshWorld(node);
  node.emitter_world_position = node.world_position;
  // Only collected here; the scene updates the emitters once the whole walk is done.
  emitters.push_back(&node);
}

// ---- cull ----

void CullTraverser::VisitNode(Node&) {}

void CullTraverser::VisitCamera(Camera&) {}

void CullTraverser::VisitGroup(Group& node) {
  if (!node.enabled) return;
  for (const auto& child : node.Children()) child->Accept(*this);
}

void CullTraverser::VisitSwitch(Switch& node) {
  if (!node.enabled) return;
  const auto& children = node.Children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (node.IsShown(i)) children[i]->Accept(*this);
  }
}

void CullTraverser::VisitEmitterNode(EmitterNode& node) {
  // The particle layer tests each effect's bounds itself when it queues quads.
  node.culled = false;
}

void CullTraverser::VisitModelNode(ModelNode& node) {
  if (!node.model) return;
  if (!node.enabled) {
    node.culled = true;
    return;
  }
  if (!camera) {
    // Nothing is in view of no camera.
    node.culled = true;
    return;
  }
  camera->Refresh();
  if (!node.cull_tested) {
    node.culled = false;
    lists_->models.push_back(&node);
    return;
  }
  const Math::Matrix4 m = node.world * camera->ViewProjection();
  const ModelBounds& bounds = node.model->Bounds();
  // With per-frame bounds, frame 2.7 takes entry 2, and a frame past the end takes the last entry.
  const Math::Box8& box =
      bounds.frames.empty() ? bounds.box : bounds.frames[node.BoundsFrameIndex()].box;
  node.culled = !Math::IsBoxVisible(box, m);
  if (!node.culled) lists_->models.push_back(&node);
}

// ---- pick ----

void PickTraverser::VisitNode(Node&) {}

void PickTraverser::VisitCamera(Camera&) {}

void PickTraverser::VisitEmitterNode(EmitterNode&) {}

void PickTraverser::VisitGroup(Group& node) {
  for (const auto& child : node.Children()) child->Accept(*this);
}

void PickTraverser::VisitSwitch(Switch& node) {
  const auto& children = node.Children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (node.IsShown(i)) children[i]->Accept(*this);
  }
}

void PickTraverser::VisitModelNode(ModelNode& node) {
  if (!camera || !node.model || !node.pickable || node.pick_group != pick_group) return;
  Math::Vec3 screen;
  camera->Project(node.sphere_centre, screen);
  const float left = static_cast<float>(x);
  const float top = static_cast<float>(y);
  // Both edges count: x 100 with width 4 accepts 100 through 104.
  if (left <= screen.x && screen.x <= left + static_cast<float>(width) && top <= screen.y &&
      screen.y <= top + static_cast<float>(height)) {
    result.hits.push_back(&node);
  }
}

}  // namespace sg
