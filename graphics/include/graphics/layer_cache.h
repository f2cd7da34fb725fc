#pragma once
// The kept layers of the 3D scene: which models draw exactly as in the frame before, which kept
// layer each of them goes to, and a frame drawn through those layers, put back from the copies
// the device keeps instead of drawing the same models again. Main thread.
//
// Three layers are kept. The lasting one holds the models that have drawn the same for long; the
// passing one is a copy of it with the models that have drawn the same for a few frames drawn
// over (the board while the menu's lightmaps take turns); the base holds the leading opaque
// models alone (background, board, logo), and a layer drawn again over the same opaque models
// starts from it. A fourth place holds a base kept ahead of a change of the board's textures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/gpu.h"
#include "scene/model_interface.h"

namespace sg {
class Camera;
class ModelNode;
}  // namespace sg

namespace Graphics {

class LayerCache {
 public:
  // Draws one model with the frame's camera: the renderer's own draw, with its effect.
  using DrawModel = std::function<void(sg::ModelNode&, sg::Camera&)>;

  // Frames in a row a model must draw the same before it joins the lasting layer: one animated
  // below the frame rate (a clip of 24 frames a second) would otherwise join and leave it over
  // and over, each time at the cost of drawing the layer again.
  static constexpr uint32_t kFramesToJoinLayer = 8;
  // The same for the passing layer, kept over the lasting one for models that settle for a few
  // frames at a time. Short enough for a lightmap shown for nine frames to be put back for five
  // of them, long enough that a clip stepping every second or third frame never costs a copy.
  static constexpr uint32_t kFramesToJoinPassingLayer = 3;

  // What a frame drawn through the layers took from them.
  struct Drawn {
    size_t models = 0;     // models put back from a kept layer
    bool rebuilt = false;  // a layer was drawn and kept again
  };

  // The device keeps the copies; without one (null) the cache must not be used.
  LayerCache(platform::gpu::Device* device, DrawModel draw);

  // What changed: records what each model of the frame would draw (the draw order, its first
  // opaque_count models opaque), without drawing it, against what it drew in the frame before.
  void Record(sg::Camera& camera, std::span<sg::ModelNode* const> draw_order, size_t opaque_count);
  // Which layer each recorded model goes to, in a scene cleared with these flags and colour
  // (0xAARRGGBB). False when none goes to any: nothing is to be put back, the caller clears and
  // draws the frame in full.
  bool Assign(uint32_t clear_flags, uint32_t clear_argb);
  // Draws the assigned frame whole: puts back its layer (or draws it and keeps it again), then
  // draws every model left out over it, in the draw order.
  Drawn Draw();

  // Whether the node's model is one of the kept base's.
  bool InBase(const sg::ModelNode& node) const;
  // Keeps ahead the base the frames get once the node (in the base) samples what it samples now:
  // the node drawn over the kept base. False when nothing was kept (another shape, the same
  // look, a copy that failed).
  bool KeepBaseAhead(sg::ModelNode& node, sg::Camera& camera);

 private:
  enum Kept : size_t { kLasting = 0, kPassing = 1 };

  // One model of a frame, named across frames by its node's serial: a new node may take a gone
  // one's address.
  struct Model {
    sg::ModelNode* node = nullptr;  // this frame's
    uint64_t serial = 0;
    uint64_t key = 0;              // the fingerprint of its draws
    uint64_t shape = 0;            // the same without what they sample
    uint64_t depth = 0;            // the same of its draws that write depth, 0 for none
    uint32_t frames = 1;           // frames in a row it has drawn so
    bool retextured = false;       // of the base's shape, with other textures
    bool stays = false;            // kept in the layers through a change of textures
    bool opaque = false;           // one of the leading opaque models
    std::array<bool, 2> in{};      // in the lasting and the passing layer
    std::array<bool, 2> was_in{};  // last frame, drawing the same
    bool bound_known = false;      // bound found this frame (found only where it is needed)
    sg::ScreenRect bound;          // where its pixels can be
    bool operator<(const Model& other) const {
      return serial != other.serial ? serial < other.serial : key < other.key;
    }
  };
  // A layer being made up: its key, the key of its depth and its models, and the models before
  // that stay out of it.
  struct Layer {
    explicit Layer(uint64_t clear = 0) : key(clear), depth(clear) {}
    uint64_t key;
    uint64_t depth;
    size_t models = 0;
    std::vector<Model*> out;
    void Add(const Model& model);
  };
  // A model of a kept layer, with where its pixels can be.
  struct LayerModel {
    uint64_t serial = 0;
    uint64_t key = 0;
    sg::ScreenRect bound;
  };
  // One of the base's models.
  struct BaseModel {
    uint64_t serial = 0;
    uint64_t key = 0;
    uint64_t shape = 0;
  };
  // How a layer drawn again begins: over the kept base or from the clear, and whether its base
  // is new.
  struct Rebuild {
    Kept layer = kLasting;
    bool over_base = false;
    bool anew = false;
  };

  // The last frame's entry of that serial; null unless exactly one.
  const Model* Previous(uint64_t serial) const;
  // Frames the same, and what a model of the base that only samples other textures keeps.
  void Compare(Model& model, const Model* before);
  const sg::ScreenRect& Bound(Model& model);
  // Whether every model of the base draws as kept or only samples other textures.
  bool BaseStands() const;
  // Adds the model to the layer when it has drawn the same long enough and, blended, meets no
  // model before it that stays out; answers whether it joined.
  bool Join(Layer& layer, Model& model, bool stable);
  // Remembers this frame's layers and where their models' pixels are, for the next frame.
  void RememberLayers();

  // Draws the wanted models, each named to the device as changing only its bound (a reduced
  // scene is stretched again only there).
  template <class Wanted>
  void DrawWhere(Wanted wanted);
  void DrawWithin(sg::ModelNode& node, sg::Camera& camera, const sg::ScreenRect& bound,
                  const platform::gpu::Viewport& viewport);
  // Lets go of the base's copy that a new base took the place of this frame.
  void DropGoneBase();
  // Puts back the layer, or draws its models and keeps them.
  void PutBack(Kept layer);
  // Puts back a layer of last frame that this one holds whole, and draws the models it gains.
  bool Grow(Kept layer);
  // Puts back a layer of last frame that held this one's models and a few more, and draws
  // again only where those were.
  bool Shrink(Kept layer);
  // Where the models of had that the layer lost were (shrink_areas_); false when the layer's
  // models are not in had in the same order, or the areas cover too much.
  bool FindGone(const std::vector<LayerModel>& had, Kept layer,
                const platform::gpu::Viewport& viewport);
  // Puts back the base (or clears) where each lost model was and draws the layer's models there.
  bool RedrawGone(Kept layer, bool over_base);
  // The start of a layer drawn again: the kept base (of the new look, when kept ahead) or the
  // clear.
  Rebuild StartLayer(Kept layer);
  // Draws the layer's models of the new base and keeps the base.
  void MakeBase(const Rebuild& rebuild, size_t layer_models);
  bool InNewBase(const Model& model, const Rebuild& rebuild) const;
  bool InBase(const Model& model) const;
  // A base model's fingerprint as it draws now, and the key naming that look of the base.
  uint64_t KeyNow(const BaseModel& model) const;
  uint64_t BaseKeyNow() const;
  // The base's new look (its retextured models drawn over it) as a layer of that key, drawn
  // straight into the layer and put back whole, as one kept ahead is.
  bool DrawLook(uint64_t key, Kept layer);
  // The base's layer turned into its look of that key, whose area was kept (KeptLayers::Turn),
  // and put back whole.
  bool TurnBase(uint64_t key, Kept layer);
  // The pixels the layer's retextured models can change; none for none.
  std::optional<platform::gpu::ScissorRect> RetexturedArea(Kept layer);
  // Draws into a new layer of that key that starts as the base kept; false, nothing drawn,
  // where the device cannot.
  template <class Drawing>
  bool DrawOverBase(uint64_t key, uint64_t ahead, Drawing draw);
  // The device's copies: a layer keeps the base spared, the base spares nothing; both spare the
  // base kept ahead. Layers of the same depth key share the depth's copy.
  bool KeepLayer(const Layer& layer);
  bool KeepBase();
  // A layer kept from a target that is a kept layer drawn over takes from the target only the
  // area drawn (the new look of the board, not the whole screen).
  bool Keep(uint64_t key, uint64_t spare, uint64_t ahead, uint64_t depth);
  // Puts back that layer whole: the target is that layer, drawn over nowhere yet.
  bool PutBackWhole(uint64_t key);
  // Widens the area drawn since the target was a kept layer.
  void DrawnIn(const sg::ScreenRect& where);

  platform::gpu::Device* device_;
  DrawModel draw_;
  sg::Camera* camera_ = nullptr;  // the recorded frame's
  // This frame's models in the draw order, and last frame's (sorted while assigning).
  std::vector<Model> models_;
  std::vector<Model> last_models_;
  std::array<Layer, 2> layers_;
  uint32_t clear_flags_ = 0;
  uint32_t clear_argb_ = 0;
  uint64_t clear_key_ = 0;
  bool same_clear_ = false;
  // Last frame's lasting and passing layers (key, models), and the frame's before while drawing.
  std::array<std::pair<uint64_t, size_t>, 2> last_layers_{};
  std::array<std::pair<uint64_t, size_t>, 2> earlier_layers_{};
  uint64_t last_clear_key_ = 0;
  std::array<std::vector<LayerModel>, 2> last_layer_models_;
  std::array<std::vector<LayerModel>, 2> earlier_layer_models_;
  // Where the models a layer lost were: their bounds and pixels (kept for its memory).
  std::vector<std::pair<sg::ScreenRect, platform::gpu::ScissorRect>> shrink_areas_;
  bool rebuilt_ = false;
  bool base_drawn_ = false;  // the base was kept anew or drawn over this frame
  std::vector<BaseModel> base_models_;
  uint64_t base_key_ = 0;
  uint64_t base_depth_ = 0;  // another look of the base has the same
  uint64_t gone_base_ = 0;   // the base a new one took the place of this frame
  // Whether the areas of the base's looks are kept (KeptLayers::KeepLook): not once a look is kept
  // ahead.
  bool looks_wanted_ = true;
  // The base kept ahead for a coming change of textures: spared until it is the base.
  uint64_t ahead_key_ = 0;
  // Models that left the base once: it does not take them again.
  std::vector<uint64_t> changed_base_models_;
  // The kept layer the target was put back from (0: none, or cleared since) and where it has
  // been drawn over since (none: nowhere).
  uint64_t drawn_over_ = 0;
  std::optional<sg::ScreenRect> drawn_area_;
};

}  // namespace Graphics
