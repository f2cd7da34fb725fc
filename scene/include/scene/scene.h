#pragma once
// The scene: a root group, a camera and the three per-frame passes over the graph. The board
// painter owns the game's one scene and runs, every frame, Update, Cull, the sorter, then the
// renderer's scene pass; the mode states pick through it. Main thread only.

#include <cstdint>
#include <memory>

#include "scene/camera.h"
#include "scene/emitter_node.h"
#include "scene/material.h"
#include "scene/model_node.h"
#include "scene/node.h"
#include "scene/traversers.h"

namespace sg {

class Sorter {
 public:
  virtual ~Sorter() = default;
  // Orders the render lists for drawing; true on success.
  virtual bool Sort(RenderLists& lists) = 0;
};

// Leaves the lists in cull-traversal order.
class MBXSorter : public Sorter {
 public:
  bool Sort(RenderLists& lists) override;
};

class Scene {
 public:
  // Model nodes of this group answer Pick: the invisible cells of the board's path grid.
  static constexpr int32_t kPickGroup = 2;

  Scene();

  void SetCamera(const std::shared_ptr<Camera>& camera);
  const std::shared_ptr<Camera>& GetCamera() const { return camera_; }

  // World matrices, animation and particle effects; dt in seconds (0 while the game is paused).
  void Update(float dt);
  // Fills the render lists with the enabled model nodes in view of the camera.
  void Cull();
  // Model nodes of the pick group whose projected centre lies in the rectangle (pixels of the
  // camera's viewport, taken as given; edges inclusive). True and the result copied when something
  // was hit; otherwise false and the result untouched.
  bool Pick(float x, float y, float width, float height, PickResult& result);

  const RenderLists& GetRenderLists() const { return render_lists_; }
  RenderLists& GetRenderLists() { return render_lists_; }
  Sorter& GetSorter() { return *sorter_; }

  Color clear_color{0, 0, 0, 255};
  bool clear_target = true;
  bool clear_depth_stencil = true;
  std::shared_ptr<Group> root;  // set by the owner; every pass does nothing while it is null

 private:
  void UpdateEmitters();

  std::shared_ptr<Camera> camera_;
  RenderLists render_lists_;
  AppTraverser app_traverser_;
  CullTraverser cull_traverser_;
  PickTraverser pick_traverser_;
  std::unique_ptr<Sorter> sorter_;
};

}  // namespace sg
