/*
 * Copies the current render target into a fixed set of framebuffers, each under a key, and blits
 * them back later. Store and StartOver run the same course: PlaceFor picks a place, Fit gives it
 * colour storage, TakePlane attaches depth and stencil, the copy follows, and Keep records the key
 * only once all that worked. Restore, LookPlace and Turn reach a layer through Find, which sees
 * only layers that match the current target's size and kind. Drop empties a place, and
 * DeleteUnused frees a depth-stencil plane once no layer refers to it.
 */
#include "layer_places.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>

#include "draw_state.h"
#include "platform/window.h"

namespace platform::gpu {

LayerPlaces::LayerPlaces(Window& window, RenderTargets& targets, const DrawState& state)
    : window_(window), targets_(targets), state_(state) {}

bool LayerPlaces::Copy(Layer& layer, bool store, bool depth, const ScissorRect* area) {
  const uint32_t target = targets_.Current();
  const auto width = static_cast<GLint>(layer.width);
  const auto height = static_cast<GLint>(layer.height);
  GLbitfield buffers = GL_COLOR_BUFFER_BIT;
  if (depth && layer.plane != kNoPlane) buffers |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  // The window's rows lie in memory the other way up from a framebuffer's. A layer of the window
  // is kept upside down, as the window's memory holds it, so that the driver can copy what has
  // the same format on both sides (depth and stencil) as plain memory instead of a pixel at a
  // time. Only the window gets such a layer back.
  const uint32_t from = store ? target : layer.target.framebuffer;
  const uint32_t to = store ? layer.target.framebuffer : target;
  if (area == nullptr) {
    const GLint top = layer.flipped ? height : 0;
    return targets_.Blit(from, to, {0, top, width, height - top}, {0, 0, width, height}, buffers);
  }
  const std::array<int32_t, 4> box = state_.TargetBox(*area);
  // TargetBox gives x, y, width and height, the blit wants corners: {10, 20, 100, 50} becomes {10,
  // 20, 110, 70}. On a flipped layer 720 high, y 20 to 70 then becomes 700 to 650, kept in that
  // order so that the blit mirrors it.
  const std::array<GLint, 4> on_target{box[0], box[1], box[0] + box[2], box[1] + box[3]};
  std::array<GLint, 4> on_layer = on_target;
  if (layer.flipped) {
    on_layer[1] = height - on_target[1];
    on_layer[3] = height - on_target[3];
  }
  return store ? targets_.Blit(from, to, on_target, on_layer, buffers)
               : targets_.Blit(from, to, on_layer, on_target, buffers);
}

bool LayerPlaces::CopyOver(Layer& layer, const Layer& under, const ScissorRect& area) {
  // Both of the same size and way up: the driver copies the colour as plain memory.
  const std::array<GLint, 4> whole{0, 0, static_cast<GLint>(layer.width),
                                   static_cast<GLint>(layer.height)};
  // When the place being refilled is the other layer itself, its colour is already there.
  if (&under != &layer && !targets_.Blit(under.target.framebuffer, layer.target.framebuffer, whole,
                                         whole, GL_COLOR_BUFFER_BIT)) {
    return false;
  }
  const std::array<int32_t, 4> box = state_.TargetBox(area);
  // An empty box is a success with nothing left to copy. Depth is left out because both callers
  // come here only once the layer's plane holds the right depth.
  return box[2] == 0 || box[3] == 0 || Copy(layer, true, false, &area);
}

LayerPlaces::Layer& LayerPlaces::PlaceFor(uint64_t key, uint64_t spare, uint64_t ahead) {
  // The last place is made only for a layer kept ahead.
  const auto kept_count =
      static_cast<size_t>(std::count_if(layers_.begin(), layers_.end(), [](const Layer& layer) {
        return layer.target.framebuffer != 0;
      }));
  // Were kKeptLayers 4 with three layers kept, a store without an ahead key would get 3 + 1 < 4,
  // false, and reuse a kept place; with one, 3 + 0 < 4 opens the last place.
  const bool free_place = kept_count + (ahead != 0 ? 0 : 1) < Device::kKeptLayers;
  Layer* layer = nullptr;
  for (Layer& candidate : layers_) {
    const bool kept = candidate.target.framebuffer != 0;
    // The key's own place wins over whatever the scan has chosen so far, so storing a key again
    // replaces its copy instead of adding a second.
    if (kept && candidate.key == key) return candidate;
    if (kept ? candidate.key == spare || candidate.key == ahead : !free_place) continue;
    // An empty place beats a kept one, and among kept ones the lowest use count wins: of 5, 3 and
    // 9 the place with 3 is refilled.
    if (layer == nullptr || !kept ||
        (layer->target.framebuffer != 0 && candidate.used < layer->used)) {
      layer = &candidate;
    }
  }
  return layer != nullptr ? *layer : layers_[0];
}

bool LayerPlaces::Store(uint64_t key, uint64_t spare, uint64_t ahead, uint64_t depth,
                        uint64_t over_layer, const ScissorRect* over_area) {
  window_.MakeCurrent();
  const Layer* under = over_area != nullptr ? Find(over_layer) : nullptr;
  Layer& layer = PlaceFor(key, spare, ahead);
  // PlaceFor may hand back the very layer to build on. If Fit is about to drop it, its colour goes
  // too, and the whole target has to be copied instead.
  if (under == &layer && !Fits(layer)) under = nullptr;
  if (!Fit(layer)) return false;
  bool shared = false;
  // Over a layer of the same depth only the colour of the area drawn over it differs from that
  // layer's: the window's colour has no alpha, so its copy into a layer is drawn a pixel at a
  // time, and the area's is the smaller.
  const bool copied = TakePlane(layer, depth, shared) &&
                      (under != nullptr && shared ? CopyOver(layer, *under, *over_area)
                                                  : Copy(layer, true, !shared));
  // The plane it held may be no layer's now.
  DeleteUnused();
  if (!copied) {
    // Until Keep runs the place still bears its old key, so a half-filled one must be emptied or
    // Find could return it under that key.
    Drop(layer);
    return false;
  }
  Keep(layer, key, spare, ahead);
  return true;
}

uint32_t LayerPlaces::StartOver(uint64_t key, uint64_t from, uint64_t spare, uint64_t ahead,
                                uint64_t depth) {
  window_.MakeCurrent();
  const Layer* under = Find(from);
  if (under == nullptr || Find(key) != nullptr) return 0;
  Layer& layer = PlaceFor(key, spare, ahead);
  // The layer started from must stay whole, so its own place is refused before Fit can touch it.
  if (&layer == under || !Fit(layer)) return 0;
  bool shared = false;
  // Only over the very depth and stencil of that layer: its colour alone is copied.
  const bool started = TakePlane(layer, depth, shared) && shared && layer.plane == under->plane &&
                       CopyOver(layer, *under, {});
  DeleteUnused();
  if (!started) {
    Drop(layer);
    return 0;
  }
  Keep(layer, key, spare, ahead);
  return layer.target.framebuffer;
}

bool LayerPlaces::Fits(const Layer& layer) const {
  // Made once at the back buffer's size: a change of scene scale then needs no new memory.
  return layer.target.framebuffer != 0 && state_.TargetWidth() <= layer.target.width &&
         state_.TargetHeight() <= layer.target.height &&
         layer.target.like_window == (targets_.Current() == 0);
}

bool LayerPlaces::Fit(Layer& layer) {
  const uint32_t width = state_.TargetWidth();
  const uint32_t height = state_.TargetHeight();
  const bool of_window = targets_.Current() == 0;
  if (!Fits(layer)) {
    Drop(layer);
    // Each side takes the larger of target and back buffer: a 2048 by 512 target with a 1280 by
    // 720 back buffer gets 2048 by 720.
    if (!targets_.MakePlain(layer.target, std::max(width, targets_.Parameters().back_buffer_width),
                            std::max(height, targets_.Parameters().back_buffer_height), of_window,
                            false)) {
      return false;
    }
  }
  layer.width = width;
  layer.height = height;
  layer.flipped = of_window;
  return true;
}

void LayerPlaces::Keep(Layer& layer, uint64_t key, uint64_t spare, uint64_t ahead) {
  layer.key = key;
  Use(layer);
  spare_ = spare;
  ahead_ = ahead;
}

void LayerPlaces::Use(Layer& layer) {
  layer.used = ++uses_;
  layer.frame = last_use_ = frames_;
}

// TakePlane clears the layer's own plane number before this runs, so a plane counts as used here
// only when another layer holds it. A depth of 0 skips the search and never shares.
size_t LayerPlaces::PlaneFor(const Layer& layer, size_t had, uint64_t depth, bool& shared) const {
  const auto used = [this](size_t plane) {
    return std::any_of(layers_.begin(), layers_.end(),
                       [plane](const Layer& other) { return other.plane == plane; });
  };
  for (size_t i = 0; i < planes_.size() && depth != 0; ++i) {
    const Plane& plane = planes_[i];
    shared = plane.renderbuffer != 0 && plane.depth == depth && plane.width == layer.width &&
             plane.height == layer.height && plane.flipped == layer.flipped &&
             (i == had || used(i));
    if (shared) return i;
  }
  shared = false;
  // A plane another layer still uses can't be refilled, as that would overwrite the depth it
  // relies on.
  if (had != kNoPlane && !used(had)) return had;
  // With one plane a layer at most, the others leave one unused.
  size_t spare_plane = 0;
  while (spare_plane + 1 < planes_.size() && used(spare_plane)) ++spare_plane;
  return spare_plane;
}

bool LayerPlaces::TakePlane(Layer& layer, uint64_t depth, bool& shared) {
  const size_t had = layer.plane;
  layer.plane = kNoPlane;
  shared = false;
  // Without a depth-stencil the layer keeps colour alone: kNoPlane makes Copy leave out the depth
  // bits, and shared stays false, so StartOver gives up.
  if (!targets_.Parameters().auto_depth_stencil) return true;
  const size_t chosen = PlaneFor(layer, had, depth, shared);
  Plane& plane = planes_[chosen];
  const size_t bytes = size_t{layer.target.width} * layer.target.height * 4;
  if (!shared && plane.renderbuffer != 0 && plane.bytes != bytes) {
    glDeleteRenderbuffers(1, &plane.renderbuffer);
    plane = Plane{};
  }
  if (plane.renderbuffer == 0) {
    // Errors left by earlier calls are cleared first, or the check below would take them for a
    // failed allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenRenderbuffers(1, &plane.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, plane.renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8,
                          static_cast<GLsizei>(layer.target.width),
                          static_cast<GLsizei>(layer.target.height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    plane.bytes = bytes;
  }
  // Recorded before the attachment is checked, so that after a failure the caller's Drop also lets
  // go of this plane.
  layer.plane = chosen;
  glBindFramebuffer(GL_FRAMEBUFFER, layer.target.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            plane.renderbuffer);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                        glGetError() == GL_NO_ERROR;
  glBindFramebuffer(GL_FRAMEBUFFER, targets_.Current());
  if (!complete) return false;
  // Labelled before the caller copies the depth in. If that copy fails, Drop deletes the plane
  // with its label, as no other layer uses an unshared one.
  plane.depth = depth;
  plane.width = layer.width;
  plane.height = layer.height;
  plane.flipped = layer.flipped;
  return true;
}

// Needs the context current. Entries are cleared in place and not moved, because layers refer to
// planes by index.
void LayerPlaces::DeleteUnused() {
  for (size_t i = 0; i < planes_.size(); ++i) {
    const bool used = std::any_of(layers_.begin(), layers_.end(),
                                  [i](const Layer& layer) { return layer.plane == i; });
    if (used || planes_[i].renderbuffer == 0) continue;
    glDeleteRenderbuffers(1, &planes_[i].renderbuffer);
    planes_[i] = Plane{};
  }
}

// A layer of another size or way up is passed over but not dropped, and can be found again if the
// target returns to that form.
const LayerPlaces::Layer* LayerPlaces::Find(uint64_t key) const {
  if (!targets_.CanDraw()) return nullptr;
  for (const Layer& layer : layers_) {
    if (layer.target.framebuffer != 0 && layer.key == key && layer.width == state_.TargetWidth() &&
        layer.height == state_.TargetHeight() && layer.flipped == (targets_.Current() == 0)) {
      return &layer;
    }
  }
  return nullptr;
}

LayerPlaces::Layer* LayerPlaces::Find(uint64_t key) {
  return const_cast<Layer*>(std::as_const(*this).Find(key));
}

bool LayerPlaces::Keeps(uint64_t key) const {
  return Find(key) != nullptr;
}

bool LayerPlaces::Restore(uint64_t key, const ScissorRect* area) {
  Layer* layer = Find(key);
  if (layer == nullptr) return false;
  window_.MakeCurrent();
  if (!Copy(*layer, false, true, area)) {
    Drop(*layer);
    return false;
  }
  Use(*layer);
  return true;
}

std::optional<KeptLooks::Place> LayerPlaces::LookPlace(uint64_t key,
                                                       const ScissorRect& area) const {
  const Layer* layer = Find(key);
  if (layer == nullptr) return std::nullopt;
  const std::array<int32_t, 4> box = state_.TargetBox(area);
  const auto width = static_cast<int32_t>(layer->width);
  const auto height = static_cast<int32_t>(layer->height);
  // As the layer's memory holds it: a layer of the window upside down.
  const int32_t low = layer->flipped ? height - box[1] - box[3] : box[1];
  KeptLooks::Place place{
      layer->target.framebuffer,
      layer->width,
      layer->height,
      layer->flipped,
      {std::clamp(box[0], 0, width), std::clamp(low, 0, height),
       std::clamp(box[0] + box[2], 0, width), std::clamp(low + box[3], 0, height)}};
  if (place.box[2] <= place.box[0] || place.box[3] <= place.box[1]) return std::nullopt;
  return place;
}

bool LayerPlaces::Turn(uint64_t from, uint64_t to, const ScissorRect& area, KeptLooks& looks) {
  const std::optional<KeptLooks::Place> place = LookPlace(from, area);
  // All these refusals come before the layer is altered, so a false from here leaves it as it was.
  if (!place || Find(to) != nullptr || !looks.Holds(to, *place)) return false;
  Layer& layer = *Find(from);
  if (!looks.Turn(to, *place)) {
    Drop(layer);
    return false;
  }
  layer.key = to;
  Use(layer);
  return true;
}

void LayerPlaces::EndFrame() {
  ++frames_;
  // Were kFramesUnused 60, a layer last used in frame 100 would go at frame 161.
  const auto idle = [this](uint64_t since) { return frames_ - since > Device::kFramesUnused; };
  // The spared ones stand under the layers in use (the base), or wait for theirs (kept ahead).
  const bool in_use = !idle(last_use_);
  for (Layer& layer : layers_) {
    const bool spared = in_use && layer.key != 0 && (layer.key == spare_ || layer.key == ahead_);
    if (layer.target.framebuffer != 0 && idle(layer.frame) && !spared) Drop(layer);
  }
}

bool LayerPlaces::Any() const {
  return std::any_of(layers_.begin(), layers_.end(),
                     [](const Layer& layer) { return layer.target.framebuffer != 0; });
}

// Counts storage as made, not the part in use, and a shared plane once: two 1280 by 720 layers on
// one plane take 3 * 3,686,400 = 11,059,200 bytes.
size_t LayerPlaces::Bytes() const {
  size_t bytes = 0;
  for (const Layer& layer : layers_) {
    if (layer.target.colour != 0) bytes += size_t{layer.target.width} * layer.target.height * 4;
  }
  for (const Plane& plane : planes_) bytes += plane.bytes;
  return bytes;
}

void LayerPlaces::DropAll() {
  for (Layer& layer : layers_) Drop(layer);
}

void LayerPlaces::Drop(uint64_t key) {
  for (Layer& layer : layers_) {
    if (layer.target.framebuffer != 0 && layer.key == key) Drop(layer);
  }
}

void LayerPlaces::Drop(Layer& layer) {
  if (layer.target.framebuffer != 0 || layer.target.colour != 0 || layer.plane != kNoPlane) {
    window_.MakeCurrent();
  }
  RenderTargets::DeletePlain(layer.target);
  // The reset comes before DeleteUnused, which would otherwise still count this layer's plane as
  // used.
  layer = Layer{};
  DeleteUnused();
}

}  // namespace platform::gpu
