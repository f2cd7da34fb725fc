#include "graphics/layer_cache.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "graphics/screen_area.h"
#include "platform/gpu/draw_recorder.h"
#include "platform/gpu/kept_layers.h"
#include "scene/model_node.h"

namespace Graphics {

namespace {

// A layer's key with one more model's fingerprint folded in.
uint64_t FoldKey(uint64_t key, uint64_t model_key) {
  key = (key ^ model_key) * 0x9e3779b97f4a7c15ULL;
  return key ^ (key >> 29);
}

// Where the node's pixels can be; anywhere when that is not known.
sg::ScreenRect BoundOf(sg::ModelNode& node, sg::Camera& camera) {
  sg::ScreenRect bound;
  if (!node.ScreenBound(camera, bound)) bound = {-1e30f, -1e30f, 1e30f, 1e30f};
  return bound;
}

// The bound of both.
sg::ScreenRect Joined(const sg::ScreenRect& a, const sg::ScreenRect& b) {
  return {std::min(a.left, b.left), std::min(a.bottom, b.bottom), std::max(a.right, b.right),
          std::max(a.top, b.top)};
}

}  // namespace

void LayerCache::Layer::Add(const Model& model) {
  ++models;
  key = FoldKey(key, model.key);
  if (model.depth != 0) depth = FoldKey(depth, model.depth);
}

LayerCache::LayerCache(platform::gpu::Device* device, DrawModel draw)
    : device_(device), draw_(std::move(draw)) {}

// --- What changed -------------------------------------------------------------------------------

void LayerCache::Record(sg::Camera& camera, std::span<sg::ModelNode* const> draw_order,
                        size_t opaque_count) {
  camera_ = &camera;
  models_.swap(last_models_);
  models_.clear();
  for (size_t i = 0; i < draw_order.size(); ++i) {
    sg::ModelNode* node = draw_order[i];
    if (node == nullptr) continue;
    device_->Recorder().Begin();
    draw_(*node, camera);
    Model& model = models_.emplace_back();
    model.node = node;
    model.serial = node->Serial();
    model.key = device_->Recorder().End();
    model.shape = device_->Recorder().Shape();
    model.depth = device_->Recorder().Depth();
    model.opaque = i < opaque_count;
  }
  std::sort(last_models_.begin(), last_models_.end());
  for (Model& model : models_) Compare(model, Previous(model.serial));
  // The base's looks hold for it alone: a moving camera or another scene lets them go at once,
  // before the frames it takes to make a new base.
  if (!BaseStands()) device_->Layers().DropLooks();
}

bool LayerCache::BaseStands() const {
  return std::all_of(base_models_.begin(), base_models_.end(), [&](const BaseModel& base) {
    return std::any_of(models_.begin(), models_.end(), [&](const Model& model) {
      return model.serial == base.serial && (model.key == base.key || model.retextured);
    });
  });
}

const LayerCache::Model* LayerCache::Previous(uint64_t serial) const {
  auto before = std::lower_bound(
      last_models_.begin(), last_models_.end(), serial,
      [](const Model& earlier, uint64_t wanted) { return earlier.serial < wanted; });
  const bool found = before != last_models_.end() && before->serial == serial &&
                     (before + 1 == last_models_.end() || (before + 1)->serial != serial);
  return found ? &*before : nullptr;
}

void LayerCache::Compare(Model& model, const Model* before) {
  const bool same = before != nullptr && before->key == model.key;
  // A model of the base that only samples other textures (the board under another lightmap)
  // covers the very pixels at the very depths: drawn over the base, it makes the new base.
  model.retextured =
      model.opaque && std::any_of(base_models_.begin(), base_models_.end(), [&](const auto& m) {
        return m.serial == model.serial && m.shape == model.shape && m.key != model.key;
      });
  // So one that had settled in the layer stays in it, instead of waiting to join it again;
  // one that changes again at once waits.
  const bool stays = before != nullptr && !same && model.retextured && before->in[kLasting] &&
                     before->shape == model.shape && before->frames > kFramesToJoinPassingLayer;
  if (same) {
    model.frames = std::min(before->frames, kFramesToJoinLayer) + 1;
    model.was_in = before->in;
    model.stays = before->stays;
  }
  if (same || stays) {
    // Equal fingerprints draw equal pixels, and equal shapes cover the same ones: the bound
    // holds.
    model.bound_known = before->bound_known;
    model.bound = before->bound;
    model.stays = model.stays || stays;
  }
}

const sg::ScreenRect& LayerCache::Bound(Model& model) {
  if (!model.bound_known) {
    model.bound_known = true;
    model.bound = BoundOf(*model.node, *camera_);
  }
  return model.bound;
}

// --- Which layer a model goes to ----------------------------------------------------------------

// A model goes into a layer once it has drawn the same for a while: one that changes every frame
// (an animation, a moving camera) never costs a copy. Opaque models hide each other by depth
// alone, so any of them can be in one; a blended one shows what was drawn before it, so it can
// only join where no model before it that stays out of the layer (drawn after it, over the copy)
// may touch its pixels: their screen bounds keep apart. Every model out of the passing layer is
// out of the lasting one, so the passing models drawn over the lasting copy keep apart from the
// lasting ones after them too.
bool LayerCache::Assign(uint32_t clear_flags, uint32_t clear_argb) {
  clear_flags_ = clear_flags;
  clear_argb_ = clear_argb;
  clear_key_ = (uint64_t{clear_flags} << 32) | clear_argb;
  for (Layer& layer : layers_) {
    layer.key = clear_key_;
    layer.depth = clear_key_;
    layer.models = 0;
    layer.out.clear();
  }
  for (Model& model : models_) {
    model.in[kLasting] =
        Join(layers_[kLasting], model, model.stays || model.frames > kFramesToJoinLayer);
    model.in[kPassing] =
        Join(layers_[kPassing], model, model.stays || model.frames > kFramesToJoinPassingLayer);
  }
  RememberLayers();
  return layers_[kPassing].models != 0;
}

bool LayerCache::Join(Layer& layer, Model& model, bool stable) {
  bool joins = stable;
  if (joins && !model.opaque) {
    joins = std::none_of(layer.out.begin(), layer.out.end(),
                         [&](Model* left) { return Bound(*left).Meets(Bound(model)); });
  }
  if (!joins) {
    layer.out.push_back(&model);
    return false;
  }
  layer.Add(model);
  return true;
}

void LayerCache::RememberLayers() {
  // Last frame's two layers: a layer that only gains models can start from one of them.
  earlier_layers_ = last_layers_;
  same_clear_ = last_clear_key_ == clear_key_;
  for (size_t which : {kLasting, kPassing}) {
    last_layers_[which] = {layers_[which].key, layers_[which].models};
  }
  last_clear_key_ = clear_key_;
  // Where each layer model's pixels are, for a layer that loses some in a later frame.
  earlier_layer_models_.swap(last_layer_models_);
  for (std::vector<LayerModel>& models : last_layer_models_) models.clear();
  for (Model& model : models_) {
    for (size_t which : {kLasting, kPassing}) {
      if (model.in[which]) {
        last_layer_models_[which].push_back({model.serial, model.key, Bound(model)});
      }
    }
  }
}

// --- Drawing ------------------------------------------------------------------------------------

template <class Wanted>
void LayerCache::DrawWhere(Wanted wanted) {
  const platform::gpu::Viewport viewport = device_->GetViewport();
  for (Model& model : models_) {
    if (!wanted(model)) continue;
    DrawWithin(*model.node, *camera_, Bound(model), viewport);
    DrawnIn(Bound(model));
  }
}

void LayerCache::DrawWithin(sg::ModelNode& node, sg::Camera& camera, const sg::ScreenRect& bound,
                            const platform::gpu::Viewport& viewport) {
  device_->BeginChangedArea(PixelsOf(bound, viewport).value_or(platform::gpu::ScissorRect{}));
  draw_(node, camera);
  device_->EndChangedArea();
}

bool LayerCache::PutBackWhole(uint64_t key) {
  if (!device_->Layers().Restore(key)) return false;
  drawn_over_ = key;
  drawn_area_.reset();
  return true;
}

void LayerCache::DrawnIn(const sg::ScreenRect& where) {
  drawn_area_ = drawn_area_ ? Joined(*drawn_area_, where) : where;
}

LayerCache::Drawn LayerCache::Draw() {
  rebuilt_ = false;
  base_drawn_ = false;
  drawn_over_ = 0;
  const Layer& lasting = layers_[kLasting];
  const Layer& passing = layers_[kPassing];
  Kept used = kPassing;
  if (passing.models == lasting.models) {
    PutBack(kLasting);
    used = kLasting;
  } else if (lasting.models == 0) {
    PutBack(kPassing);
  } else if (!PutBackWhole(passing.key) && !Grow(kPassing)) {
    PutBack(kLasting);
    DrawWhere([](const Model& model) { return model.in[kPassing] && !model.in[kLasting]; });
    rebuilt_ = KeepLayer(passing) || rebuilt_;
  }
  // A layer put back whole over another look of the base stands on that look's base.
  const bool retextured_in_layer =
      std::any_of(models_.begin(), models_.end(),
                  [used](const Model& model) { return model.retextured && model.in[used]; });
  if (!base_drawn_ && retextured_in_layer) {
    base_key_ = BaseKeyNow();
    for (BaseModel& model : base_models_) model.key = KeyNow(model);
  }
  // The base kept ahead is spared until it is the base.
  if (ahead_key_ == base_key_) ahead_key_ = 0;
  // The models left out are drawn over it, in the draw order, each within its bound: a reduced
  // scene is stretched again only where they are.
  const platform::gpu::Viewport viewport = device_->GetViewport();
  for (Model& model : models_) {
    if (!model.in[used]) DrawWithin(*model.node, *camera_, Bound(model), viewport);
  }
  DropGoneBase();
  return {layers_[used].models, rebuilt_};
}

// A base another has taken the place of is not put back again (its models drew otherwise), so
// its copy goes at once rather than after the frames unused: at a game's start it stood beside
// the new base and both layers over it.
void LayerCache::DropGoneBase() {
  const uint64_t gone = std::exchange(gone_base_, 0);
  const bool in_use = gone == 0 || gone == base_key_ || gone == ahead_key_ ||
                      gone == layers_[kLasting].key || gone == layers_[kPassing].key;
  if (!in_use) device_->Layers().Drop(gone);
}

// Its leading opaque models (the background, the board: most of the pixels) are also kept as a
// layer of their own, the base, and a layer drawn again over the same opaque models starts from
// that copy: a jewel that starts or stops moving then costs the jewels' pixels, not the whole
// scene's. Opaque models lead the draw order, so the copy is the very state a full draw has there.
void LayerCache::PutBack(Kept layer) {
  if (PutBackWhole(layers_[layer].key) || Grow(layer) || Shrink(layer)) return;
  base_drawn_ = true;
  const Rebuild rebuild = StartLayer(layer);
  MakeBase(rebuild, layers_[layer].models);
  DrawWhere([&](const Model& model) { return model.in[layer] && !InNewBase(model, rebuild); });
  rebuilt_ = KeepLayer(layers_[layer]) || rebuilt_;
}

// The gained models must not come before a kept one they may touch: their pixels then come
// after theirs, as in the draw order.
bool LayerCache::Grow(Kept layer) {
  if (!same_clear_) return false;
  for (size_t which : {kLasting, kPassing}) {
    const auto [key, models] = earlier_layers_[which];
    if (models == 0 || models >= layers_[layer].models) continue;
    // Its models, still drawing the same and in the same order, name it again.
    Layer kept{clear_key_};
    bool fits = true;
    for (auto model = models_.begin(); fits && model != models_.end(); ++model) {
      if (!model->was_in[which]) {
        if (!model->in[layer]) continue;
        // Gained: a blended model apart from every kept one after it. An opaque one is left to
        // a layer drawn again, which takes it into the base.
        fits = !model->opaque && std::none_of(model + 1, models_.end(), [&](Model& later) {
          return later.was_in[which] && Bound(later).Meets(Bound(*model));
        });
      } else {
        fits = model->in[layer];
        kept.Add(*model);
      }
    }
    if (!fits || kept.key != key || !PutBackWhole(key)) continue;
    DrawWhere([&](const Model& model) { return model.in[layer] && !model.was_in[which]; });
    rebuilt_ = KeepLayer(layers_[layer]) || rebuilt_;
    return true;
  }
  return false;
}

// Where each lost model was, the base (or a clear target) is put back and the layer's models that
// meet it drawn: a jewel that starts to move costs its own area, not every jewel's.
bool LayerCache::Shrink(Kept layer) {
  if (!same_clear_) return false;
  size_t base_found = 0;
  for (const Model& model : models_) {
    if (model.in[layer] && InBase(model)) ++base_found;
  }
  const bool over_base = !base_models_.empty() && base_found == base_models_.size();
  const platform::gpu::Viewport viewport = device_->GetViewport();
  for (size_t which : {kLasting, kPassing}) {
    const auto [key, models] = earlier_layers_[which];
    const std::vector<LayerModel>& had = earlier_layer_models_[which];
    if (models <= layers_[layer].models || had.size() != models) continue;
    if (!FindGone(had, layer, viewport) || !PutBackWhole(key)) continue;
    if (!RedrawGone(layer, over_base)) return false;
    rebuilt_ = KeepLayer(layers_[layer]) || rebuilt_;
    return true;
  }
  return false;
}

bool LayerCache::FindGone(const std::vector<LayerModel>& had, Kept layer,
                          const platform::gpu::Viewport& viewport) {
  std::vector<std::pair<sg::ScreenRect, platform::gpu::ScissorRect>>& gone = shrink_areas_;
  gone.clear();
  // Bounds that meet are taken as one, so that no pixel is drawn twice.
  const auto lose = [&](const LayerModel& model) {
    sg::ScreenRect joined = model.bound;
    for (auto other = gone.begin(); other != gone.end();) {
      if (!other->first.Meets(joined)) {
        ++other;
        continue;
      }
      joined = Joined(joined, other->first);
      gone.erase(other);
      other = gone.begin();
    }
    gone.emplace_back(joined, platform::gpu::ScissorRect{});
  };
  // The layer's models must come in the same order among the ones it had.
  size_t at = 0;
  bool fits = true;
  for (const Model& model : models_) {
    if (!fits) break;
    if (!model.in[layer]) continue;
    while (at < had.size() && (had[at].serial != model.serial || had[at].key != model.key)) {
      lose(had[at++]);
    }
    fits = at < had.size();
    ++at;
  }
  while (fits && at < had.size()) lose(had[at++]);
  float area = 0.0f;
  for (auto& [where, pixels] : gone) {
    area += std::max(0.0f, std::min(where.right, 1.0f) - std::max(where.left, -1.0f)) *
            std::max(0.0f, std::min(where.top, 1.0f) - std::max(where.bottom, -1.0f));
    pixels = PixelsOf(where, viewport).value_or(platform::gpu::ScissorRect{});
  }
  // Past half the screen, drawing the layer again costs no more.
  constexpr float kMostArea = 2.0f;
  return fits && area <= kMostArea;
}

bool LayerCache::RedrawGone(Kept layer, bool over_base) {
  using platform::gpu::RenderState;
  const platform::gpu::ScissorRect scissor = device_->GetScissorRect();
  const uint32_t scissoring = device_->GetRenderState(RenderState::kScissorTestEnable);
  device_->SetRenderState(RenderState::kScissorTestEnable, 1);
  bool restored = true;
  for (const auto& area : shrink_areas_) {
    // Plain references: clang 14 lets no lambda capture a structured binding.
    const sg::ScreenRect& where = area.first;
    const platform::gpu::ScissorRect& pixels = area.second;
    device_->SetScissorRect(pixels);
    DrawnIn(where);
    if (over_base) {
      restored = device_->Layers().Restore(base_key_, &pixels);
      if (!restored) break;
    } else if (clear_flags_ != 0) {
      device_->Clear(clear_flags_, clear_argb_, 1.0f, 0);
    }
    // Every layer model's bound is known (kept for the next frame by RememberLayers).
    DrawWhere([&](const Model& model) {
      return model.in[layer] && !(over_base && InBase(model)) && model.bound.Meets(where);
    });
  }
  device_->SetScissorRect(scissor);
  device_->SetRenderState(RenderState::kScissorTestEnable, scissoring);
  return restored;
}

LayerCache::Rebuild LayerCache::StartLayer(Kept layer) {
  size_t base_found = 0;
  size_t retextured = 0;
  for (const Model& model : models_) {
    if (model.opaque && model.in[layer] && InBase(model)) ++base_found;
    if (model.retextured && model.in[layer]) ++retextured;
  }
  const bool base_models_drawn =
      !base_models_.empty() && base_found + retextured == base_models_.size();
  // The base of the new look, when it was kept ahead (KeepBaseAhead), comes back whole.
  const uint64_t key_of_look = base_models_drawn && retextured > 0 ? BaseKeyNow() : 0;
  const bool base_ahead =
      key_of_look != 0 &&
      (PutBackWhole(key_of_look) || TurnBase(key_of_look, layer) || DrawLook(key_of_look, layer));
  const bool over_base = base_ahead || (base_models_drawn && PutBackWhole(base_key_));
  if (over_base && retextured > 0) {
    // Same depths and LESSEQUAL: each pixel goes to the nearest of them, as in a full draw.
    if (!base_ahead) {
      DrawWhere([&](const Model& model) { return model.retextured && model.in[layer]; });
    }
    for (BaseModel& model : base_models_) model.key = KeyNow(model);
    if (base_ahead) base_key_ = key_of_look;
  }
  if (!over_base && clear_flags_ != 0) {
    device_->Clear(clear_flags_, clear_argb_, 1.0f, 0);
    drawn_over_ = 0;
  }
  // All of the layer's opaque models make the base when none of the base stayed (a new scene).
  return {layer, over_base, !over_base && base_found == 0};
}

bool LayerCache::TurnBase(uint64_t key, Kept layer) {
  const std::optional<platform::gpu::ScissorRect> area = RetexturedArea(layer);
  return area && device_->Layers().Turn(base_key_, key, *area) && PutBackWhole(key);
}

// A base whose looks are not told ahead (the menu's cycle of lightmaps) comes back to them: the
// area each changes is kept, so that the next time the base turns into it with one copy.
bool LayerCache::DrawLook(uint64_t key, Kept layer) {
  const bool drawn = DrawOverBase(key, ahead_key_, [&] {
    DrawWhere([&](const Model& model) { return model.retextured && model.in[layer]; });
  });
  if (!drawn) return false;
  const std::optional<platform::gpu::ScissorRect> area =
      looks_wanted_ ? RetexturedArea(layer) : std::nullopt;
  if (area) static_cast<void>(device_->Layers().KeepLook(key, *area));
  return PutBackWhole(key);
}

std::optional<platform::gpu::ScissorRect> LayerCache::RetexturedArea(Kept layer) {
  std::optional<sg::ScreenRect> area;
  for (Model& model : models_) {
    if (!model.retextured || !model.in[layer]) continue;
    area = area ? Joined(*area, Bound(model)) : Bound(model);
  }
  if (!area) return std::nullopt;
  return PixelsOf(*area, device_->GetViewport());
}

template <class Drawing>
bool LayerCache::DrawOverBase(uint64_t key, uint64_t ahead, Drawing draw) {
  if (!device_->Layers().BeginDrawing(key, base_key_, base_key_, ahead, base_depth_)) return false;
  draw();
  device_->Layers().EndDrawing();
  return true;
}

// The new base: the last one grown by the layer's other opaque models, or what stayed of it when
// one of its models changed; a model that changed once (the logo's shine) is not taken again, or
// each change would draw the base anew.
void LayerCache::MakeBase(const Rebuild& rebuild, size_t layer_models) {
  if (rebuild.anew) {
    changed_base_models_.clear();
  } else if (!rebuild.over_base) {
    for (const BaseModel& base : base_models_) {
      const bool stayed = std::any_of(models_.begin(), models_.end(), [&](const Model& model) {
        return model.opaque && model.in[rebuild.layer] && model.serial == base.serial &&
               (model.key == base.key || model.retextured);
      });
      if (!stayed) changed_base_models_.push_back(base.serial);
    }
  }
  Layer base{clear_key_};
  std::vector<BaseModel> base_models;
  for (Model& model : models_) {
    if (Join(base, model, InNewBase(model, rebuild))) {
      base_models.push_back({model.serial, model.key, model.shape});
    }
  }
  DrawWhere([&](const Model& model) {
    return InNewBase(model, rebuild) && !(rebuild.over_base && InBase(model));
  });
  if (base.key != base_key_ || !rebuild.over_base) {
    // Another base: its looks are learnt again, whether told ahead or not.
    device_->Layers().DropLooks();
    looks_wanted_ = true;
    if (base.key != base_key_) gone_base_ = base_key_;
    base_models_.swap(base_models);
    base_key_ = base.key;
    base_depth_ = base.depth;
    if (base.models < layer_models && (base.models == 0 || !KeepBase())) base_models_.clear();
  }
}

bool LayerCache::InNewBase(const Model& model, const Rebuild& rebuild) const {
  if (!model.opaque || !model.in[rebuild.layer]) return false;
  if (InBase(model) || model.retextured) return true;
  if (rebuild.anew) return true;
  return rebuild.over_base && std::find(changed_base_models_.begin(), changed_base_models_.end(),
                                        model.serial) == changed_base_models_.end();
}

bool LayerCache::InBase(const Model& model) const {
  return std::any_of(base_models_.begin(), base_models_.end(), [&](const BaseModel& base) {
    return base.serial == model.serial && base.key == model.key;
  });
}

uint64_t LayerCache::KeyNow(const BaseModel& base) const {
  for (const Model& model : models_) {
    if (model.serial == base.serial && model.retextured) return model.key;
  }
  return base.key;
}

uint64_t LayerCache::BaseKeyNow() const {
  uint64_t key = clear_key_;
  for (const BaseModel& base : base_models_) key = FoldKey(key, KeyNow(base));
  return key;
}

bool LayerCache::KeepLayer(const Layer& layer) {
  return Keep(layer.key, base_key_, ahead_key_, layer.depth);
}

bool LayerCache::KeepBase() {
  return Keep(base_key_, 0, ahead_key_, base_depth_);
}

bool LayerCache::Keep(uint64_t key, uint64_t spare, uint64_t ahead, uint64_t depth) {
  std::optional<platform::gpu::KeptLayers::DrawnOver> over;
  if (drawn_over_ != 0) {
    over = {drawn_over_, {}};
    if (drawn_area_) {
      over->area = PixelsOf(*drawn_area_, device_->GetViewport()).value_or(over->area);
    }
  }
  if (!device_->Layers().Store(key, spare, ahead, depth, over ? &*over : nullptr)) return false;
  // The target is now that layer as it is kept.
  drawn_over_ = key;
  drawn_area_.reset();
  return true;
}

// --- The base kept ahead ------------------------------------------------------------------------

bool LayerCache::InBase(const sg::ModelNode& node) const {
  return std::any_of(base_models_.begin(), base_models_.end(),
                     [&node](const BaseModel& base) { return base.serial == node.Serial(); });
}

bool LayerCache::KeepBaseAhead(sg::ModelNode& node, sg::Camera& camera) {
  const auto of_node =
      std::find_if(base_models_.begin(), base_models_.end(),
                   [&node](const BaseModel& base) { return base.serial == node.Serial(); });
  if (of_node == base_models_.end()) return false;
  device_->Recorder().Begin();
  draw_(node, camera);
  const uint64_t node_key = device_->Recorder().End();
  if (device_->Recorder().Shape() != of_node->shape || node_key == of_node->key) return false;
  // Looks told ahead are kept ahead whole: kept looks would only hold memory.
  device_->Layers().DropLooks();
  looks_wanted_ = false;
  // The key the frame of the change gives the base (see StartLayer).
  uint64_t key = last_clear_key_;
  for (const BaseModel& base : base_models_) {
    key = FoldKey(key, base.serial == node.Serial() ? node_key : base.key);
  }
  if (device_->Layers().Keeps(key)) {
    ahead_key_ = key;
    return true;
  }
  // Same depths and LESSEQUAL: each pixel goes to the nearest of them, as in a full draw.
  if (!DrawOverBase(key, key, [&] { draw_(node, camera); })) {
    if (!PutBackWhole(base_key_)) return false;
    const sg::ScreenRect bound = BoundOf(node, camera);
    DrawWithin(node, camera, bound, device_->GetViewport());
    DrawnIn(bound);
    if (!Keep(key, base_key_, key, base_depth_)) return false;
  }
  ahead_key_ = key;
  return true;
}

}  // namespace Graphics
