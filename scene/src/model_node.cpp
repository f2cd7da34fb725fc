#include "scene/model_node.h"

#include <atomic>
#include <utility>

#include "core/clip_frames.h"
#include "core/clocks.h"
#include "scene/camera.h"
#include "scene/traversers.h"

namespace sg {

namespace {
// Nodes are also made on the load's pool workers.
std::atomic<uint64_t> g_last_serial{0};
}  // namespace

ModelNode::ModelNode(std::shared_ptr<ModelInterface> model_resource)
    : model(std::move(model_resource)),
      serial_(g_last_serial.fetch_add(1, std::memory_order_relaxed) + 1) {
  if (!model) return;
  const ModelBounds& bounds = model->Bounds();
  box_min = bounds.box_min;
  box_max = bounds.box_max;
  sphere_centre = bounds.sphere.centre;
  sphere_radius = bounds.sphere.radius;
}

void ModelNode::Accept(NodeTraverser& traverser) {
  traverser.VisitModelNode(*this);
}

std::size_t ModelNode::BoundsFrameIndex() const {
  std::size_t count = model ? model->Bounds().frames.size() : 0;
  // The frame can run past the bounds file (a clip longer than the file, a play mode without a
  // limit) or below 0; keep the index on a real entry. The comparisons also catch NaN.
  if (count == 0 || !(frame >= 1.0f)) return 0;
  if (!(frame < static_cast<float>(count))) return count - 1;
  return static_cast<std::size_t>(frame);
}

void ModelNode::UpdateBounds() {
  if (!model) return;
  const ModelBounds& bounds = model->Bounds();
  if (!bounds.frames.empty()) {
    const Math::Sphere& sphere = bounds.frames[BoundsFrameIndex()].sphere;
    sphere_centre = Math::TransformPoint(sphere.centre, world);
    sphere_radius = sphere.radius;
  } else {
    sphere_centre = Math::TransformPoint(bounds.sphere.centre, world);
  }
}

void ModelNode::Animate(float dt) {
  if (!model) return;
  std::optional<float> fps = model->ClipFramesPerSecond();
  if (!fps) return;
  if (*fps <= 0.0f || speed <= 0.0f) return;
  float step_seconds = dt >= 0.0f ? dt : FrameClock::Instance().ClampedDelta();
  const float frames = speed * step_seconds * *fps;
  if (play_mode == kLoop || play_mode == kPlayOnce) {
    frame = ClipFrames::Advance(frame, frames, clip_first, clip_end, play_mode == kLoop);
  } else {
    frame += frames;
  }
}

void ModelNode::Draw(Camera& camera) {
  if (!model) return;
  model->SetEffect(effect);
  model->Draw(camera, world, frame, material);
}

bool ModelNode::ScreenBound(Camera& camera, ScreenRect& out) {
  return model && model->ScreenBound(camera, world, frame, out);
}

}  // namespace sg
