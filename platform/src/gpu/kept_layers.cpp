/*
 * Stores drawn layers under keys, puts them back, and lets a layer be drawn straight into its own
 * framebuffer. The layers themselves are held by LayerPlaces and the copies of their boxes by
 * KeptLooks; the code here decides when keeping is possible and tells the scaled scene what was
 * stored, restored or drawn over. BeginDrawing and EndDrawing form a pair around the draws of one
 * layer: the target, clip control and row order changed by the first stay so until the second.
 */
#include "platform/gpu/kept_layers.h"

#include <epoxy/gl.h>

#include <optional>

#include "draw_state.h"
#include "kept_looks.h"
#include "layer_places.h"
#include "render_targets.h"
#include "scaled_scene.h"

namespace platform::gpu {

KeptLayers::KeptLayers(Window& window, RenderTargets& targets, DrawState& state, ScaledScene& scene,
                       bool clip_control)
    : targets_(targets),
      state_(state),
      scene_(scene),
      clip_control_(clip_control),
      places_(std::make_unique<LayerPlaces>(window, targets, state)),
      looks_(std::make_unique<KeptLooks>(window, targets)) {}

// Defined here, where LayerPlaces and KeptLooks are complete types, as their unique_ptrs need to
// delete them.
KeptLayers::~KeptLayers() = default;

bool KeptLayers::CanKeep() const {
  // Multisampled targets stand in the way only while the scene is not scaled.
  const bool multisampled = !scene_.Scaled() && targets_.Multisampled();
  return targets_.CanDraw() && !multisampled;
}

bool KeptLayers::Store(uint64_t key, uint64_t spare, uint64_t ahead, uint64_t depth,
                       const DrawnOver* over) {
  if (!CanKeep()) return false;
  const bool stored = over != nullptr
                          ? places_->Store(key, spare, ahead, depth, over->layer, &over->area)
                          : places_->Store(key, spare, ahead, depth, 0, nullptr);
  if (stored) scene_.Stored(key);
  return stored;
}

bool KeptLayers::Restore(uint64_t key, const ScissorRect* area) {
  if (!places_->Restore(key, area)) return false;
  // A part put back counts as drawing over that area; only a whole layer is reported as the key
  // restored.
  if (area != nullptr) {
    scene_.Drawn(*area);
  } else {
    scene_.Restored(key);
  }
  return true;
}

bool KeptLayers::BeginDrawing(uint64_t key, uint64_t from, uint64_t spare, uint64_t ahead,
                              uint64_t depth) {
  // Layers do not nest: a second call before EndDrawing is refused.
  if (targets_.LayerFramebuffer() != 0 || scene_.Scaled()) return false;
  // Asked before the layer becomes the target; 0 is GL's name for the window's own framebuffer.
  const bool of_window = targets_.Current() == 0;
  if (of_window && !clip_control_) return false;
  if (!CanKeep()) return false;
  const uint32_t framebuffer = places_->StartOver(key, from, spare, ahead, depth);
  if (framebuffer == 0) return false;
  // Every refusal lies above this line, so a false answer needs no EndDrawing.
  targets_.SetLayerFramebuffer(framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  if (of_window) {
    // Upside down, as the layer holds the window's rows: each pixel then is what the window's
    // drawn the same would be.
    glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    state_.SetRowsFromTop();
  }
  // Applied after the row order is set, since both depend on it and on the target.
  state_.ApplyViewport();
  state_.ApplyScissor();
  return true;
}

void KeptLayers::EndDrawing() {
  if (targets_.LayerFramebuffer() == 0) return;
  targets_.SetLayerFramebuffer(0);
  // Taking the flag also clears it, which must happen before the viewport and scissor are applied
  // again below.
  if (state_.TakeRowsFromTop()) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  glBindFramebuffer(GL_FRAMEBUFFER, targets_.Current());
  state_.ApplyViewport();
  state_.ApplyScissor();
}

bool KeptLayers::Keeps(uint64_t key) const {
  return places_->Keeps(key);
}

bool KeptLayers::Any() const {
  return places_->Any();
}

void KeptLayers::DropAll() {
  places_->DropAll();
}

void KeptLayers::Drop(uint64_t key) {
  places_->Drop(key);
}

bool KeptLayers::KeepLook(uint64_t key, const ScissorRect& area) {
  const std::optional<KeptLooks::Place> place = places_->LookPlace(key, area);
  return place && looks_->Keep(key, *place);
}

bool KeptLayers::Turn(uint64_t from, uint64_t to, const ScissorRect& area) {
  return places_->Turn(from, to, area, *looks_);
}

void KeptLayers::DropLooks() {
  looks_->DropAll();
}

size_t KeptLayers::Bytes() const {
  return places_->Bytes() + looks_->Bytes();
}

void KeptLayers::EndFrame() {
  places_->EndFrame();
  looks_->EndFrame();
}

}  // namespace platform::gpu
