#include "graphics/graphics_device.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "core/diagnostics.h"
#include "core/display_settings.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "graphics/draw2d_gl.h"
#include "graphics/font_pages.h"
#include "graphics/services.h"
#include "scene/material.h"
#include "scene/model_node.h"
#include "scene/particle_layer.h"
#include "scene/scene.h"

namespace Graphics {

namespace {

using platform::gpu::DeclType;
using platform::gpu::DeclUsage;
using platform::gpu::RenderState;
using platform::gpu::VertexDeclaration;
using platform::gpu::VertexElement;

bool g_multisample_on = false;
ParticleRenderDevice g_particle_device;
std::shared_ptr<platform::gpu::VertexBuffer> g_particle_vertices;
std::shared_ptr<platform::gpu::IndexBuffer> g_particle_indices;

std::shared_ptr<VertexDeclaration> Declare(std::initializer_list<VertexElement> elements) {
  return VertexDeclaration::Create(
      std::span<const VertexElement>(elements.begin(), elements.size()));
}

void CreateParticleVertexBuffer() {
  if (!g_particle_vertices) {
    g_particle_vertices = platform::gpu::VertexBuffer::Create(kParticleVertexBufferBytes, true);
  }
}

void CreateParticleIndexBuffer() {
  if (g_particle_indices) return;
  g_particle_indices = platform::gpu::IndexBuffer::Create(kParticleIndexBufferBytes,
                                                          platform::gpu::IndexFormat::k16, false);
  if (!g_particle_indices) return;
  std::vector<uint16_t> indices;
  indices.reserve(kParticleQuadsPerBatch * 6);
  for (uint32_t quad = 0; quad < kParticleQuadsPerBatch; ++quad) {
    const auto base = static_cast<uint16_t>(quad * 4);
    for (uint16_t offset : {0, 1, 2, 1, 3, 2}) indices.push_back(base + offset);
  }
  g_particle_indices->Write(0, std::span(reinterpret_cast<const uint8_t*>(indices.data()),
                                         indices.size() * sizeof(uint16_t)));
}

// A model that neither blends nor leaves depth alone: its pixels end up the same whichever order
// such models are drawn in, so they can go nearest first.
bool DrawsOpaque(const sg::ModelNode& node) {
  if (!node.material) return true;
  const int32_t flags = node.material->flags;
  return (flags & sg::Material::kAlphaBlend) == 0 && (flags & sg::Material::kDepthTest) != 0 &&
         (flags & sg::Material::kDepthWrite) != 0;
}

float DistanceSquared(const Math::Vec3& a, const Math::Vec3& b) {
  const float x = a.x - b.x;
  const float y = a.y - b.y;
  const float z = a.z - b.z;
  return x * x + y * y + z * z;
}

uint32_t DisplayWidthOr(platform::gpu::Device* device) {
  const DisplayMode& mode = CurrentDisplayMode();
  if (mode.width > 0) return mode.width;
  return device != nullptr ? device->Parameters().back_buffer_width : 1024;
}

uint32_t DisplayHeightOr(platform::gpu::Device* device) {
  const DisplayMode& mode = CurrentDisplayMode();
  if (mode.height > 0) return mode.height;
  return device != nullptr ? device->Parameters().back_buffer_height : 768;
}

// The pixels of the viewport a screen bound covers, widened by two each side for what the
// rounding onto a scaled target may take; nothing when it lies off the viewport.
std::optional<platform::gpu::ScissorRect> PixelsOf(const sg::ScreenRect& bound,
                                                   const platform::gpu::Viewport& viewport) {
  const auto across = [](float ndc, uint32_t start, uint32_t size) {
    return static_cast<float>(start) + (std::clamp(ndc, -1.0f, 1.0f) + 1.0f) * 0.5f * size;
  };
  const auto down = [](float ndc, uint32_t start, uint32_t size) {
    return static_cast<float>(start) + (1.0f - std::clamp(ndc, -1.0f, 1.0f)) * 0.5f * size;
  };
  const auto left =
      static_cast<int32_t>(std::floor(across(bound.left, viewport.x, viewport.width)));
  const auto right =
      static_cast<int32_t>(std::ceil(across(bound.right, viewport.x, viewport.width)));
  const auto top = static_cast<int32_t>(std::floor(down(bound.top, viewport.y, viewport.height)));
  const auto bottom =
      static_cast<int32_t>(std::ceil(down(bound.bottom, viewport.y, viewport.height)));
  if (right <= left || bottom <= top) return std::nullopt;
  constexpr int32_t kRounding = 2;
  const auto x0 = static_cast<int32_t>(viewport.x);
  const auto y0 = static_cast<int32_t>(viewport.y);
  const auto x1 = x0 + static_cast<int32_t>(viewport.width);
  const auto y1 = y0 + static_cast<int32_t>(viewport.height);
  return platform::gpu::ScissorRect{std::max(x0, left - kRounding), std::max(y0, top - kRounding),
                                    std::min(x1, right + kRounding),
                                    std::min(y1, bottom + kRounding)};
}

// A layer's key with one more model's fingerprint folded in.
uint64_t FoldKey(uint64_t key, uint64_t model_key) {
  key = (key ^ model_key) * 0x9e3779b97f4a7c15ULL;
  return key ^ (key >> 29);
}

}  // namespace

bool MultisampleAntialiasOn() {
  return g_multisample_on;
}

const ParticleRenderDevice& GetParticleRenderDevice() {
  return g_particle_device;
}

const std::shared_ptr<platform::gpu::VertexBuffer>& ParticleVertexBuffer() {
  return g_particle_vertices;
}

const std::shared_ptr<platform::gpu::IndexBuffer>& ParticleQuadIndexBuffer() {
  return g_particle_indices;
}

// --- GraphicsDevice -----------------------------------------------------------------------------

GraphicsDevice::GraphicsDevice() : GraphicsDevice(Shell::D3DDevice()) {}

GraphicsDevice::GraphicsDevice(platform::gpu::Device* device) : device_(device) {
  ReadScreenSize();
  uber_effect_ = LoadUberEffect(device_);
  CreateDeclarations();
  draw2d_ = std::make_unique<Draw2DGL>(*this);
  g_particle_device = {Shell::D3DObject(), this, device_};
  CreateParticleVertexBuffer();
  CreateParticleIndexBuffer();
  static_layers_ = device_ != nullptr && device_->SoftwareRenderer();
}

GraphicsDevice::~GraphicsDevice() {
  if (&GetDraw2DBackend() == draw2d_.get()) SetDraw2DBackend(nullptr);
  ReleaseDeclarations();
  g_particle_indices.reset();
  g_particle_vertices.reset();
  uber_effect_.reset();
  if (g_particle_device.device == this) g_particle_device = {};
}

void GraphicsDevice::ReadScreenSize() {
  screen_width_ = static_cast<float>(DisplayWidthOr(device_));
  screen_height_ = static_cast<float>(DisplayHeightOr(device_));
  aspect_ = screen_height_ > 0.0f ? screen_width_ / screen_height_ : 1.0f;
}

void GraphicsDevice::CreateDeclarations() {
  declaration_2d_ = Declare({{0, 0, DeclType::kFloat4, DeclUsage::kPosition, 0},
                             {0, 16, DeclType::kFloat2, DeclUsage::kTexCoord, 0}});
  declaration_particle_ = Declare({{0, 0, DeclType::kFloat4, DeclUsage::kPosition, 0},
                                   {0, 16, DeclType::kColor, DeclUsage::kColor, 0},
                                   {0, 20, DeclType::kFloat2, DeclUsage::kTexCoord, 0}});
  declaration_static_ = Declare({{0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
                                 {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
                                 {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
                                 {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
                                 {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0}});
  declaration_lightmapped_ = Declare({{0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
                                      {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
                                      {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
                                      {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
                                      {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
                                      {0, 56, DeclType::kFloat2, DeclUsage::kTexCoord, 1}});
  declaration_skinned_ = Declare({{0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
                                  {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
                                  {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
                                  {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
                                  {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
                                  {0, 56, DeclType::kFloat2, DeclUsage::kBlendWeight, 0},
                                  {0, 64, DeclType::kUByte4, DeclUsage::kBlendIndices, 0}});
}

void GraphicsDevice::ReleaseDeclarations() {
  declaration_2d_.reset();
  declaration_particle_.reset();
  declaration_static_.reset();
  declaration_lightmapped_.reset();
  declaration_skinned_.reset();
}

void GraphicsDevice::RenderScene(sg::Scene* scene) {
  if (scene == nullptr || !scene->GetCamera() || device_ == nullptr) return;
  BeginScene(*scene);
  sg::Camera& camera = *scene->GetCamera();
  uint32_t flags = 0;
  if (scene->clear_target) flags |= platform::gpu::kClearTarget;
  if (scene->clear_depth_stencil)
    flags |= platform::gpu::kClearZBuffer | platform::gpu::kClearStencil;
  const Color& c = scene->clear_color;
  const uint32_t argb = (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;

  // The opaque models the list starts with go nearest first, so that what they hide of each
  // other fails the depth test before it is shaded (the background behind the board). From the
  // first blended model on, the list's order holds.
  const std::vector<sg::ModelNode*>& models = scene->GetRenderLists().models;
  draw_order_.assign(models.begin(), models.end());
  auto opaque_end = std::find_if(draw_order_.begin(), draw_order_.end(), [](sg::ModelNode* node) {
    return node != nullptr && !DrawsOpaque(*node);
  });
  const Math::Vec3 eye = camera.WorldEye();
  std::stable_sort(draw_order_.begin(), opaque_end, [&eye](sg::ModelNode* a, sg::ModelNode* b) {
    if (a == nullptr || b == nullptr) return b == nullptr && a != nullptr;
    return DistanceSquared(a->sphere_centre, eye) < DistanceSquared(b->sphere_centre, eye);
  });
  const auto opaque_count = static_cast<size_t>(opaque_end - draw_order_.begin());
  layer_models_ = 0;
  layer_rebuilt_ = false;
  size_t drawn = 0;
  // A scene drawn over what the target holds cannot come back from a copy of an older frame.
  const bool clears_all = scene->clear_target && scene->clear_depth_stencil;
  if (static_layers_ && clears_all) drawn = DrawLayered(camera, opaque_count, flags, argb);
  if (drawn == 0 && flags != 0) {
    device_->Clear(flags, argb, 1.0f, 0);
  }
  for (size_t i = drawn; i < draw_order_.size(); ++i) {
    if (draw_order_[i] != nullptr) DrawNode(*draw_order_[i], camera);
  }
  if (sg::ParticleLayer* particles = sg::GetParticleLayer()) particles->FlushQuadBuckets();
}

void GraphicsDevice::BeginScene(sg::Scene& scene) {
  scene_ = &scene;
  sg::Camera& camera = *scene.GetCamera();
  device_->SetViewport({0, 0, DisplayWidthOr(device_), DisplayHeightOr(device_), 0.0f, 1.0f});
  camera.Refresh();
  if (uber_effect_ && uber_effect_->Compiled()) {
    const Math::Vec3& eye = camera.WorldEye();
    const float position[3] = {eye.x, eye.y, eye.z};
    uber_effect_->Compiled()->SetFloats(uber_effect_->cam_pos, position, 3);
  }
  // The light list holds no light records (no node class feeds it), so no light is set here.
}

bool GraphicsDevice::KeepBaseAhead(sg::Scene* scene, sg::ModelNode& node) {
  if (!static_layers_ || scene == nullptr || !scene->GetCamera() || device_ == nullptr ||
      !scene->clear_target || !scene->clear_depth_stencil) {
    return false;
  }
  const auto of_node =
      std::find_if(base_models_.begin(), base_models_.end(),
                   [&node](const BaseModel& model) { return model.serial == node.Serial(); });
  if (of_node == base_models_.end()) return false;
  BeginScene(*scene);
  sg::Camera& camera = *scene->GetCamera();
  device_->BeginRecording();
  DrawNode(node, camera);
  const uint64_t node_key = device_->EndRecording();
  if (device_->RecordedShape() != of_node->shape || node_key == of_node->key) return false;
  // The key the frame of the change gives the base (see put_back in DrawLayered).
  uint64_t key = last_clear_key_;
  for (const BaseModel& model : base_models_) {
    key = FoldKey(key, model.serial == node.Serial() ? node_key : model.key);
  }
  if (device_->KeepsLayer(key)) {
    ahead_key_ = key;
    return true;
  }
  // Same depths and LESSEQUAL: each pixel goes to the nearest of them, as in a full draw.
  if (!device_->RestoreLayer(base_key_)) return false;
  DrawNode(node, camera);
  if (!device_->StoreLayer(key, base_key_, key)) return false;
  ahead_key_ = key;
  return true;
}

void GraphicsDevice::SetStaticLayers(bool on) {
  // What was learnt stays right while off: a fingerprint names its pixels, not a frame.
  static_layers_ = on;
}

void GraphicsDevice::DrawNode(sg::ModelNode& node, sg::Camera& camera) {
  node.effect = uber_effect_.get();
  node.Draw(camera);
}

size_t GraphicsDevice::DrawLayered(sg::Camera& camera, size_t opaque_count, uint32_t clear_flags,
                                   uint32_t clear_argb) {
  // What each model would draw, found without drawing it.
  keys_.clear();
  for (size_t i = 0; i < draw_order_.size(); ++i) {
    sg::ModelNode* node = draw_order_[i];
    if (node == nullptr) continue;
    device_->BeginRecording();
    DrawNode(*node, camera);
    ModelKey& entry = keys_.emplace_back();
    entry.node = node;
    entry.serial = node->Serial();
    entry.key = device_->EndRecording();
    entry.shape = device_->RecordedShape();
    entry.opaque = i < opaque_count;
  }
  // A model goes into a layer once it has drawn the same for a while: one that changes every
  // frame (an animation, a moving camera) never costs a copy. Opaque models hide each other by
  // depth alone, so any of them can be in one; a blended one shows what was drawn before it, so
  // it can only join where no model before it that stays out of the layer (drawn after it, over
  // the copy) may touch its pixels: their screen bounds keep apart.
  // Two layers are kept. The lasting one holds the models that have drawn the same for long; the
  // passing one is a copy of it with the models that have drawn the same for a few frames drawn
  // over (the board while the lightmaps take turns), put back until one of them changes. Every
  // model out of the passing layer is out of the lasting one, so the passing models drawn over
  // the lasting copy keep apart from the lasting ones after them too.
  const auto bound = [&camera](ModelKey& entry) -> const sg::ScreenRect& {
    if (!entry.bound_known) {
      entry.bound_known = true;
      if (!entry.node->ScreenBound(camera, entry.bound))
        entry.bound = {-1e30f, -1e30f, 1e30f, 1e30f};
    }
    return entry.bound;
  };
  struct Layer {
    explicit Layer(uint64_t clear) : key(clear) {}
    uint64_t key;
    size_t models = 0;
    std::vector<ModelKey*> out;  // the models before that stay out
    bool Join(ModelKey& entry, bool stable, decltype(bound)& bound_of) {
      bool joins = stable;
      if (joins && !entry.opaque) {
        joins = std::none_of(out.begin(), out.end(), [&](ModelKey* left) {
          return bound_of(*left).Meets(bound_of(entry));
        });
      }
      if (!joins) {
        out.push_back(&entry);
        return false;
      }
      Add(entry);
      return true;
    }
    void Add(const ModelKey& entry) {
      ++models;
      key = FoldKey(key, entry.key);
    }
  };
  const auto in_base = [this](const ModelKey& entry) {
    return std::any_of(base_models_.begin(), base_models_.end(), [&](const BaseModel& model) {
      return model.serial == entry.serial && model.key == entry.key;
    });
  };
  std::sort(previous_keys_.begin(), previous_keys_.end());
  const uint64_t clear_key = (uint64_t{clear_flags} << 32) | clear_argb;
  Layer lasting{clear_key};
  Layer passing{clear_key};
  for (ModelKey& entry : keys_) {
    auto before = std::lower_bound(
        previous_keys_.begin(), previous_keys_.end(), entry.serial,
        [](const ModelKey& earlier, uint64_t serial) { return earlier.serial < serial; });
    const bool found = before != previous_keys_.end() && before->serial == entry.serial &&
                       (before + 1 == previous_keys_.end() || (before + 1)->serial != entry.serial);
    const bool same = found && before->key == entry.key;
    // A model of the base that only samples other textures (the board under another lightmap)
    // covers the very pixels at the very depths: drawn over the base, it makes the new base.
    entry.retextured =
        entry.opaque && std::any_of(base_models_.begin(), base_models_.end(), [&](const auto& m) {
          return m.serial == entry.serial && m.shape == entry.shape && m.key != entry.key;
        });
    // So one that had settled in the layer stays in it, instead of waiting to join it again;
    // one that changes again at once waits.
    const bool stays = found && !same && entry.retextured && before->in_layer &&
                       before->shape == entry.shape && before->frames > kFramesToJoinPassingLayer;
    if (same) {
      entry.frames = std::min(before->frames, kFramesToJoinLayer) + 1;
      entry.was_in_layer = before->in_layer;
      entry.was_in_passing_layer = before->in_passing_layer;
      entry.stays = before->stays;
    }
    if (same || stays) {
      // Equal fingerprints draw equal pixels, and equal shapes cover the same ones: the bound
      // holds.
      entry.bound_known = before->bound_known;
      entry.bound = before->bound;
      entry.stays = entry.stays || stays;
    }
    entry.in_layer = lasting.Join(entry, entry.stays || entry.frames > kFramesToJoinLayer, bound);
    entry.in_passing_layer =
        passing.Join(entry, entry.stays || entry.frames > kFramesToJoinPassingLayer, bound);
  }
  previous_keys_.swap(keys_);
  // Last frame's two layers: a layer that only gains models can start from one of them.
  const std::array<std::pair<uint64_t, size_t>, 2> last_layers = last_layers_;
  const bool same_clear = last_clear_key_ == clear_key;
  last_layers_ = {std::pair{lasting.key, lasting.models}, std::pair{passing.key, passing.models}};
  last_clear_key_ = clear_key;
  // Where each layer model's pixels are, for a layer that loses some in a later frame.
  earlier_layer_models_.swap(last_layer_models_);
  const std::array<std::vector<LayerModel>, 2>& earlier_models = earlier_layer_models_;
  for (std::vector<LayerModel>& models : last_layer_models_) models.clear();
  for (ModelKey& entry : previous_keys_) {
    if (entry.in_layer) last_layer_models_[0].push_back({entry.serial, entry.key, bound(entry)});
    if (entry.in_passing_layer) {
      last_layer_models_[1].push_back({entry.serial, entry.key, bound(entry)});
    }
  }
  if (passing.models == 0) return 0;

  auto draw_where = [this, &camera](auto wanted) {
    for (const ModelKey& entry : previous_keys_) {
      if (wanted(entry)) DrawNode(*entry.node, camera);
    }
  };
  // Puts back the layer, or draws its models and keeps them. Its leading opaque models (the
  // background, the board: most of the pixels) are also kept as a layer of their own, the base,
  // and a layer drawn again over the same opaque models starts from that copy: a jewel that
  // starts or stops moving then costs the jewels' pixels, not the whole scene's. Opaque models
  // lead the draw order, so the copy is the very state a full draw has there.
  // Puts back a layer of last frame that the layer holds whole and draws the models it gains
  // over it, when no gained model comes before a kept one that it may touch: the gained models'
  // pixels then come after theirs, as in the draw order.
  auto grow = [&](const Layer& layer, auto in_layer) {
    if (!same_clear) return false;
    for (size_t which = 0; which < last_layers.size(); ++which) {
      const auto was_in = [which](const ModelKey& entry) {
        return which == 0 ? entry.was_in_layer : entry.was_in_passing_layer;
      };
      const auto [key, models] = last_layers[which];
      if (models == 0 || models >= layer.models) continue;
      // Its models, still drawing the same and in the same order, name it again.
      Layer kept{clear_key};
      bool fits = true;
      for (auto entry = previous_keys_.begin(); fits && entry != previous_keys_.end(); ++entry) {
        if (!was_in(*entry)) {
          if (!in_layer(*entry)) continue;
          // Gained: a blended model apart from every kept one after it. An opaque one is left
          // to a layer drawn again, which takes it into the base.
          fits =
              !entry->opaque && std::none_of(entry + 1, previous_keys_.end(), [&](ModelKey& later) {
                return was_in(later) && bound(later).Meets(bound(*entry));
              });
        } else {
          fits = in_layer(*entry);
          kept.Add(*entry);
        }
      }
      if (!fits || kept.key != key || !device_->RestoreLayer(key)) continue;
      draw_where([&](const ModelKey& entry) { return in_layer(entry) && !was_in(entry); });
      layer_rebuilt_ = device_->StoreLayer(layer.key, base_key_, ahead_key_) || layer_rebuilt_;
      return true;
    }
    return false;
  };
  // Puts back a layer of last frame that held the layer's models and a few more, then, where
  // each of those was, the base (or a clear target) and the layer's models that meet it: a
  // jewel that starts to move costs its own area, not every jewel's.
  auto shrink = [&](const Layer& layer, auto in_layer) {
    if (!same_clear) return false;
    size_t base_found = 0;
    for (const ModelKey& entry : previous_keys_) {
      if (in_layer(entry) && in_base(entry)) ++base_found;
    }
    const bool over_base = !base_models_.empty() && base_found == base_models_.size();
    const platform::gpu::Viewport viewport = device_->GetViewport();
    for (size_t which = 0; which < last_layers.size(); ++which) {
      const auto [key, models] = last_layers[which];
      const std::vector<LayerModel>& had = earlier_models[which];
      if (models <= layer.models || had.size() != models) continue;
      // The layer's models must come in the same order among the ones it had.
      std::vector<std::pair<sg::ScreenRect, platform::gpu::ScissorRect>>& gone = shrink_areas_;
      gone.clear();
      size_t at = 0;
      bool fits = true;
      // Bounds that meet are taken as one, so that no pixel is drawn twice.
      const auto lose = [&](const LayerModel& model) {
        sg::ScreenRect joined = model.bound;
        for (auto other = gone.begin(); other != gone.end();) {
          if (!other->first.Meets(joined)) {
            ++other;
            continue;
          }
          joined = {std::min(joined.left, other->first.left),
                    std::min(joined.bottom, other->first.bottom),
                    std::max(joined.right, other->first.right),
                    std::max(joined.top, other->first.top)};
          gone.erase(other);
          other = gone.begin();
        }
        gone.emplace_back(joined, platform::gpu::ScissorRect{});
      };
      for (const ModelKey& entry : previous_keys_) {
        if (!fits) break;
        if (!in_layer(entry)) continue;
        while (at < had.size() && (had[at].serial != entry.serial || had[at].key != entry.key)) {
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
      if (!fits || area > kMostArea || !device_->RestoreLayer(key)) continue;
      const platform::gpu::ScissorRect scissor = device_->GetScissorRect();
      const uint32_t scissoring =
          device_->GetRenderState(platform::gpu::RenderState::kScissorTestEnable);
      device_->SetRenderState(platform::gpu::RenderState::kScissorTestEnable, 1);
      bool restored = true;
      for (const auto& area : gone) {
        // Plain references: clang 14 lets no lambda capture a structured binding.
        const sg::ScreenRect& where = area.first;
        const platform::gpu::ScissorRect& pixels = area.second;
        device_->SetScissorRect(pixels);
        if (over_base) {
          restored = device_->RestoreLayer(base_key_, &pixels);
          if (!restored) break;
        } else if (clear_flags != 0) {
          device_->Clear(clear_flags, clear_argb, 1.0f, 0);
        }
        // Every layer model's bound is known (kept for the next frame above).
        draw_where([&](const ModelKey& entry) {
          return in_layer(entry) && !(over_base && in_base(entry)) && entry.bound.Meets(where);
        });
      }
      device_->SetScissorRect(scissor);
      device_->SetRenderState(platform::gpu::RenderState::kScissorTestEnable, scissoring);
      if (!restored) return false;
      layer_rebuilt_ = device_->StoreLayer(layer.key, base_key_, ahead_key_) || layer_rebuilt_;
      return true;
    }
    return false;
  };
  // The base's models as they draw now: those that sample other textures with their new
  // fingerprints; and the key that names that look of the base.
  const auto key_now = [this](const BaseModel& model) {
    for (const ModelKey& entry : previous_keys_) {
      if (entry.serial == model.serial && entry.retextured) return entry.key;
    }
    return model.key;
  };
  const auto base_key_now = [&] {
    uint64_t key = clear_key;
    for (const BaseModel& model : base_models_) key = FoldKey(key, key_now(model));
    return key;
  };
  bool base_drawn = false;  // put_back kept the base anew or drew over it
  auto put_back = [&](const Layer& layer, auto in_layer) {
    if (device_->RestoreLayer(layer.key) || grow(layer, in_layer) || shrink(layer, in_layer)) {
      return;
    }
    base_drawn = true;
    size_t base_found = 0;
    size_t retextured = 0;
    for (const ModelKey& entry : previous_keys_) {
      if (entry.opaque && in_layer(entry) && in_base(entry)) ++base_found;
      if (entry.retextured && in_layer(entry)) ++retextured;
    }
    const bool base_models_drawn =
        !base_models_.empty() && base_found + retextured == base_models_.size();
    // The base of the new look, when it was kept ahead (KeepBaseAhead), comes back whole.
    const uint64_t key_of_look = base_models_drawn && retextured > 0 ? base_key_now() : 0;
    const bool base_ahead = key_of_look != 0 && device_->RestoreLayer(key_of_look);
    const bool over_base = base_ahead || (base_models_drawn && device_->RestoreLayer(base_key_));
    if (over_base && retextured > 0) {
      // Same depths and LESSEQUAL: each pixel goes to the nearest of them, as in a full draw.
      if (!base_ahead) {
        draw_where([&](const ModelKey& entry) { return entry.retextured && in_layer(entry); });
      }
      for (BaseModel& model : base_models_) model.key = key_now(model);
      if (base_ahead) base_key_ = key_of_look;
    }
    if (!over_base && clear_flags != 0) device_->Clear(clear_flags, clear_argb, 1.0f, 0);
    // The new base: the last one grown by the layer's other opaque models, or what stayed of it
    // when one of its models changed; a model that changed once (the logo's shine) is not taken
    // again, or each change would draw the base anew. All of them when none stayed (a new scene).
    const bool anew = !over_base && base_found == 0;
    if (anew) {
      changed_base_models_.clear();
    } else if (!over_base) {
      for (const auto& model : base_models_) {
        const bool stayed =
            std::any_of(previous_keys_.begin(), previous_keys_.end(), [&](const ModelKey& entry) {
              return entry.opaque && in_layer(entry) && entry.serial == model.serial &&
                     (entry.key == model.key || entry.retextured);
            });
        if (!stayed) changed_base_models_.push_back(model.serial);
      }
    }
    const auto in_new_base = [&](const ModelKey& entry) {
      if (!entry.opaque || !in_layer(entry)) return false;
      if (in_base(entry) || entry.retextured) return true;
      if (anew) return true;
      return over_base && std::find(changed_base_models_.begin(), changed_base_models_.end(),
                                    entry.serial) == changed_base_models_.end();
    };
    Layer base{clear_key};
    std::vector<BaseModel> base_models;
    for (ModelKey& entry : previous_keys_) {
      if (base.Join(entry, in_new_base(entry), bound)) {
        base_models.push_back({entry.serial, entry.key, entry.shape});
      }
    }
    draw_where([&](const ModelKey& entry) {
      return in_new_base(entry) && !(over_base && in_base(entry));
    });
    if (base.key != base_key_ || !over_base) {
      base_models_.swap(base_models);
      base_key_ = base.key;
      if (base.models < layer.models &&
          (base.models == 0 || !device_->StoreLayer(base_key_, 0, ahead_key_))) {
        base_models_.clear();
      }
    }
    draw_where([&](const ModelKey& entry) { return in_layer(entry) && !in_new_base(entry); });
    layer_rebuilt_ = device_->StoreLayer(layer.key, base_key_, ahead_key_) || layer_rebuilt_;
  };
  const auto in_lasting = [](const ModelKey& entry) { return entry.in_layer; };
  const Layer* used = &lasting;
  if (passing.models == lasting.models) {
    put_back(lasting, in_lasting);
  } else if (lasting.models == 0) {
    put_back(passing, [](const ModelKey& entry) { return entry.in_passing_layer; });
    used = &passing;
  } else if (!device_->RestoreLayer(passing.key) &&
             !grow(passing, [](const ModelKey& entry) { return entry.in_passing_layer; })) {
    put_back(lasting, in_lasting);
    draw_where([](const ModelKey& entry) { return entry.in_passing_layer && !entry.in_layer; });
    layer_rebuilt_ = device_->StoreLayer(passing.key, base_key_, ahead_key_) || layer_rebuilt_;
    used = &passing;
  } else {
    used = &passing;
  }
  const bool passing_used = used == &passing;
  layer_models_ = used->models;
  // A layer put back whole over another look of the base stands on that look's base.
  const bool retextured_in_layer = std::any_of(
      previous_keys_.begin(), previous_keys_.end(), [passing_used](const ModelKey& entry) {
        return entry.retextured && (passing_used ? entry.in_passing_layer : entry.in_layer);
      });
  if (!base_drawn && retextured_in_layer) {
    base_key_ = base_key_now();
    for (BaseModel& model : base_models_) model.key = key_now(model);
  }
  // The base kept ahead is spared until it is the base.
  if (ahead_key_ == base_key_) ahead_key_ = 0;
  // The models left out are drawn over it, in the draw order.
  draw_where([passing_used](const ModelKey& entry) {
    return !(passing_used ? entry.in_passing_layer : entry.in_layer);
  });
  return draw_order_.size();
}

void GraphicsDevice::SetLight(const Light* light) {
  if (light == nullptr || !light->enabled || !uber_effect_) return;
  uber_effect_->SetLightAmbient(light->ambient);
  uber_effect_->SetLightDiffuse(light->diffuse);
  uber_effect_->SetLightSpecular(light->specular, static_cast<float>(light->specular.a));
  if (CompiledEffect* compiled = uber_effect_->Compiled()) {
    const float direction[3] = {light->direction.x, light->direction.y, light->direction.z};
    compiled->SetFloats(uber_effect_->light_dir, direction, 3);
  }
}

void GraphicsDevice::OnDeviceLost() {
  ReleaseDeclarations();
  if (uber_effect_) uber_effect_->OnLostDevice();
  draw2d_->ReleaseTextBuffer();
  g_particle_vertices.reset();
}

void GraphicsDevice::OnDeviceReset() {
  CreateDeclarations();
  if (uber_effect_) uber_effect_->OnResetDevice();
  draw2d_->CreateTextBuffer();
  CreateParticleVertexBuffer();
}

// --- Renderer -----------------------------------------------------------------------------------

Renderer::Renderer() : GraphicsDevice() {
  Install();
}

Renderer::Renderer(platform::gpu::Device* device) : GraphicsDevice(device) {
  Install();
}

void Renderer::Install() {
  back_buffer_ = GpuDevice() != nullptr ? GpuDevice()->BackBufferFramebuffer() : 0;
  // An unreadable file leaves the effect without a compiled effect and says nothing; that one
  // and those after it are not kept.
  for (auto [slot, file] : {std::pair{&light_prepass_, kLightPrepassEffectFile},
                            std::pair{&shadow_mapping_, kShadowMappingEffectFile},
                            std::pair{&post_process_, kPostProcessEffectFile}}) {
    // Nothing draws with them: linked, their programs would hold some 6 MB of the driver's
    // memory. The file is read and checked now; a pass is built if it is ever drawn.
    auto effect =
        std::make_unique<Effect>(GpuDevice(), file, [](std::string_view) { return true; });
    if (effect->Compiled() == nullptr && effect->Messages().empty()) break;
    *slot = std::move(effect);
  }
  Set2DDevice(this);
  InstallFontPageHooks();
}

Renderer::~Renderer() {
  back_buffer_ = 0;
}

template <class Draw>
void Renderer::InScenePass(Draw draw) {
  platform::gpu::Device* device = GpuDevice();
  if (device == nullptr) return;
  // On whatever the sample count, 0 included: the back buffer decides whether it has samples.
  if (!g_multisample_on) {
    device->SetRenderState(RenderState::kMultisampleAntialias, 1);
    g_multisample_on = true;
  }
  draw();
  if (g_multisample_on) {
    device->SetRenderState(RenderState::kMultisampleAntialias, 0);
    g_multisample_on = false;
  }
}

void Renderer::RenderScene(sg::Scene* scene) {
  // GL draws into the device's back-buffer framebuffer; it is the target already.
  InScenePass([&] { GraphicsDevice::RenderScene(scene); });
}

bool Renderer::KeepBaseAhead(sg::Scene* scene, sg::ModelNode& node) {
  bool kept = false;
  InScenePass([&] { kept = GraphicsDevice::KeepBaseAhead(scene, node); });
  return kept;
}

void Renderer::SetLight(const Light* light) {
  GraphicsDevice::SetLight(light);
}

void Renderer::OnDeviceLost() {
  GraphicsDevice::OnDeviceLost();
  back_buffer_ = 0;
  for (Effect* effect : {light_prepass_.get(), shadow_mapping_.get(), post_process_.get()}) {
    if (effect != nullptr) effect->OnLostDevice();
  }
}

void Renderer::OnDeviceReset() {
  GraphicsDevice::OnDeviceReset();
  back_buffer_ = GpuDevice() != nullptr ? GpuDevice()->BackBufferFramebuffer() : 0;
  for (Effect* effect : {light_prepass_.get(), shadow_mapping_.get(), post_process_.get()}) {
    if (effect != nullptr) effect->OnResetDevice();
  }
}

// --- Particles ----------------------------------------------------------------------------------

uint32_t DrawParticleQuadBatch(const void* quad_vertices,
                               std::shared_ptr<platform::gpu::Texture> texture, uint32_t quad_count,
                               bool additive) {
  GraphicsDevice* device = g_particle_device.device;
  platform::gpu::Device* gpu = g_particle_device.d3d_device;
  if (device == nullptr || gpu == nullptr || quad_vertices == nullptr || quad_count == 0 ||
      !g_particle_vertices || !g_particle_indices || !device->UberEffect()) {
    return 0;
  }
  const uint32_t quads = std::min(quad_count, kParticleQuadsPerBatch);
  const size_t bytes = size_t{quads} * 4 * kParticleVertexStride;
  uint8_t* target = g_particle_vertices->Lock(0, bytes, 0);
  if (target == nullptr) return 0;
  std::memcpy(target, quad_vertices, bytes);
  g_particle_vertices->Unlock();

  gpu->SetRenderState(RenderState::kZWriteEnable, 0);
  gpu->SetRenderState(RenderState::kZEnable, 1);
  gpu->SetRenderState(RenderState::kCullMode, platform::gpu::kCullNone);
  gpu->SetRenderState(RenderState::kAlphaBlendEnable, 1);
  gpu->SetRenderState(RenderState::kBlendOp, platform::gpu::kBlendOpAdd);
  gpu->SetRenderState(RenderState::kSrcBlend,
                      additive ? platform::gpu::kBlendOne : platform::gpu::kBlendSrcAlpha);
  gpu->SetRenderState(RenderState::kDestBlend,
                      additive ? platform::gpu::kBlendOne : platform::gpu::kBlendInvSrcAlpha);

  GDEffect& effect = *device->UberEffect();
  effect.SetDiffuseTexture(std::move(texture));
  sg::Scene* scene = device->LastScene();
  if (scene != nullptr && scene->GetCamera()) {
    scene->GetCamera()->Refresh();
    effect.SetMatrix(effect.wvp_matrix, scene->GetCamera()->ViewProjection());
  }
  gpu->SetVertexDeclaration(device->DeclarationParticle());
  gpu->SetStreamSource(0, g_particle_vertices, 0, kParticleVertexStride);
  gpu->SetIndices(g_particle_indices);
  effect.current_technique = effect.particles;
  effect.SetTechnique(effect.particles);
  effect.Begin(nullptr, 0);
  effect.BeginPass(0);
  effect.CommitChanges();
  gpu->DrawIndexedPrimitive(platform::gpu::PrimitiveType::kTriangleList, 0, 0, quads * 4, 0,
                            quads * 2);
  effect.EndPass();
  effect.End();
  gpu->SetRenderState(RenderState::kAlphaBlendEnable, 0);
  return quads;
}

// --- Display changes ----------------------------------------------------------------------------

namespace {

Shell::Host* RunningShell() {
  const Shell::LinkState& link = Shell::Link();
  return link.current_game != nullptr ? link.instance : nullptr;
}

}  // namespace

bool ChangeMultisample(uint32_t samples) {
  Shell::Host* host = RunningShell();
  if (host == nullptr) return false;
  Shell::PostAppCommand(kCommandDeviceLost);
  const bool changed = host->ResetMultisample(samples);
  if (!changed) ERROR_HERE("Multisampling with %u samples refused; the old setting stays", samples);
  // The lost command released the device objects; the reset makes them again either way.
  Shell::PostAppCommand(kCommandDeviceReset);
  return changed;
}

bool ChangeDisplayMode(uint32_t width, uint32_t height, bool fullscreen) {
  Shell::Host* host = RunningShell();
  if (host == nullptr) return false;
  const DisplayMode old_mode = CurrentDisplayMode();
  const bool old_fullscreen = FullscreenFlag() != 0;
  if (!host->ResizeMainWindow(width, height, fullscreen)) {
    ERROR_HERE("The window cannot take the display mode %ux%u", width, height);
    return false;
  }
  Shell::PostAppCommand(kCommandDeviceLost);
  const bool changed = host->ResetDisplayMode(width, height, fullscreen);
  if (!changed) {
    ERROR_HERE("Display mode %ux%u refused; the old mode stays", width, height);
    if (old_mode.width > 0 && old_mode.height > 0) {
      host->ResizeMainWindow(old_mode.width, old_mode.height, old_fullscreen);
    }
  }
  Shell::PostAppCommand(kCommandDeviceReset);
  if (!changed) return false;
  if (Renderer* renderer = Services::RendererSlot.Get()) renderer->ReadScreenSize();
  Shell::PostAppCommand(kCommandDisplayModeChanged);
  return true;
}

}  // namespace Graphics
