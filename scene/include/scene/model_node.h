#pragma once
// A node that draws a model and steps its animation clip.

#include <cstdint>
#include <memory>
#include <string>

#include "scene/model_interface.h"
#include "scene/node.h"

namespace sg {

class ModelNode : public Node {
 public:
  static constexpr TypeRecord kType{"sg.ModelNode", &Node::kType};

  enum PlayMode : int32_t {
    kPlayOnce = 0,  // hold the clip's last frame
    kLoop = 1,
    // any other value plays on without bound
  };

  // Copies the model's box and sphere into the node; a null model draws nothing, keeps no
  // bounds and does not animate.
  explicit ModelNode(std::shared_ptr<ModelInterface> model_resource);

  const TypeRecord* GetTypeName() const override { return &kType; }
  void Accept(NodeTraverser& traverser) override;
  // The bound-sphere centre follows the world matrix (per-frame spheres for animated models).
  void UpdateBounds() override;

  // One animation step of dt seconds (a negative dt takes the frame clock's capped delta).
  // Called by the update pass.
  void Animate(float dt);
  // Hands the node's effect to the model and draws it with the world matrix, frame and material.
  void Draw(Camera& camera);
  // The model's ScreenBound for the node's world matrix and frame; false without a model.
  bool ScreenBound(Camera& camera, ScreenRect& out);
  // Never the same for two nodes of the process, unlike an address a new node may take again:
  // what names a node from one frame to the next.
  uint64_t Serial() const { return serial_; }

  // The per-frame bounds entry for the current frame: the frame truncated and kept inside the
  // model's frames. Only meaningful while the model has per-frame bounds.
  std::size_t BoundsFrameIndex() const;

  float speed = 1.0f;
  float frame = 0.0f;
  int32_t play_mode = kPlayOnce;
  std::shared_ptr<ModelInterface> model;
  // The current clip: frames clip_first .. clip_end - 1. Starting a clip means writing these,
  // the clip name, frame = clip_first, speed and play mode.
  uint32_t clip_first = 0;
  uint32_t clip_end = 0;
  std::string clip_name;               // the game waits for animations by this name
  std::shared_ptr<Material> material;  // null: default render state
  ModelEffect* effect = nullptr;       // written by the renderer before it draws the node

 private:
  uint64_t serial_;
};

}  // namespace sg
