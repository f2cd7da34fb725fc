#pragma once
// The visitor interface of the scene graph and the three traversals behind the scene's passes:
// update (world matrices, animation, effects), cull (the models to draw) and pick (models under a
// screen rectangle).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math3d.h"

namespace sg {

class Node;
class Group;
class Switch;
class Camera;
class ModelNode;
class EmitterNode;

class NodeTraverser {
 public:
  virtual ~NodeTraverser() = default;
  virtual void VisitSwitch(Switch& node) = 0;
  virtual void VisitEmitterNode(EmitterNode& node) = 0;
  virtual void VisitCamera(Camera& node) = 0;
  virtual void VisitModelNode(ModelNode& node) = 0;
  virtual void VisitGroup(Group& node) = 0;
  virtual void VisitNode(Node& node) = 0;
};

// What the renderer draws after a cull pass. Plain pointers: the graph owns the nodes, and the
// lists live only until the next cull.
struct RenderLists {
  std::vector<ModelNode*> models;  // in cull-traversal order
  std::vector<Node*> lights;       // no node class feeds it
  Camera* camera = nullptr;        // the camera the lists were culled for
};

struct PickResult {
  Math::Vec3 ray_origin{0.0f, 0.0f, 0.0f};
  Math::Vec3 ray_direction{0.0f, 0.0f, 1.0f};
  std::vector<Node*> hits;  // in traversal order
};

// Refreshes world matrices, animates model nodes and collects the emitters it meets.
class AppTraverser : public NodeTraverser {
 public:
  void VisitSwitch(Switch& node) override;
  void VisitEmitterNode(EmitterNode& node) override;
  void VisitCamera(Camera& node) override;
  void VisitModelNode(ModelNode& node) override;
  void VisitGroup(Group& node) override;
  void VisitNode(Node& node) override;

  float dt = 0.0f;                     // seconds
  std::vector<EmitterNode*> emitters;  // met during the current pass
};

// Lists the model nodes in view of the camera.
class CullTraverser : public NodeTraverser {
 public:
  explicit CullTraverser(RenderLists* lists) : lists_(lists) {}

  void VisitSwitch(Switch& node) override;
  void VisitEmitterNode(EmitterNode& node) override;
  void VisitCamera(Camera& node) override;
  void VisitModelNode(ModelNode& node) override;
  void VisitGroup(Group& node) override;
  void VisitNode(Node& node) override;

  std::shared_ptr<Camera> camera;

 private:
  RenderLists* lists_;
};

// Collects pickable model nodes of the wanted group whose projected centre lies in the rectangle.
class PickTraverser : public NodeTraverser {
 public:
  void VisitSwitch(Switch& node) override;
  void VisitEmitterNode(EmitterNode& node) override;
  void VisitCamera(Camera& node) override;
  void VisitModelNode(ModelNode& node) override;
  void VisitGroup(Group& node) override;
  void VisitNode(Node& node) override;

  PickResult result;
  std::shared_ptr<Camera> camera;
  int32_t x = 0;  // the pick rectangle, screen pixels
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pick_group = 0;
};

}  // namespace sg
