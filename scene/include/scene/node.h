#pragma once
// The scene graph's base classes and its groups. Nodes are held by shared pointer; a group holds a
// shared pointer to each child, so a node lives while some group or game object holds it. The
// graph is used on the main thread (the board painter's load tasks may build nodes on pool
// workers before the first update).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math3d.h"

namespace sg {

class Group;
class NodeTraverser;

// One static record per class: its type name and its base class's record. Callers recognise a
// class by comparing the record's address with the class's kType.
struct TypeRecord {
  const char* name;
  const TypeRecord* base;
};

class Object3D {
 public:
  static constexpr TypeRecord kType{"sg.Object3D", nullptr};

  Object3D() = default;
  Object3D(const Object3D&) = delete;
  Object3D& operator=(const Object3D&) = delete;
  virtual ~Object3D() = default;

  // The record of the object's own class.
  virtual const TypeRecord* GetTypeName() const { return &kType; }
};

// Placement: local and world matrices with the values kept beside them.
class Transformable : public Object3D {
 public:
  static constexpr TypeRecord kType{"sg.Transformable", &Object3D::kType};

  const TypeRecord* GetTypeName() const override { return &kType; }

  Math::Matrix4 local = Math::Matrix4::Identity();  // relative to the parent
  Math::Matrix4 world = Math::Matrix4::Identity();  // local x parent world, set by the update pass
  Math::Vec3 scale{1.0f, 1.0f, 1.0f};               // kept in step with scalings of local
  Math::Vec3 position;                              // local translation as last set
  Math::Vec3 world_position;                        // the world matrix's fourth row
  bool changed = false;  // set by every edit of local and every world refresh
};

class Node : public Transformable {
 public:
  static constexpr TypeRecord kType{"sg.Node", &Transformable::kType};

  Node() = default;
  explicit Node(std::string node_name) : name(std::move(node_name)) {}

  const TypeRecord* GetTypeName() const override { return &kType; }

  // Calls the traverser's visit operation for the node's own class.
  virtual void Accept(NodeTraverser& traverser);
  // Called after every world-matrix refresh; only model nodes keep bounds that are read.
  virtual void UpdateBounds() {}

  // The group that last took the node as a child; null for a root or after removal.
  Group* Parent() const { return parent_; }

  std::string name;
  bool pickable = true;
  // A disabled model node is not drawn, a disabled emitter not stepped, and a disabled group or
  // switch keeps the update and cull passes out of its children. Picking ignores it.
  bool enabled = true;
  bool cull_tested = true;  // false: always listed for drawing
  bool culled = false;      // result of the last cull pass
  int32_t pick_group = 0;   // picking considers only nodes of the wanted group
  Math::Vec3 box_min;       // model space
  Math::Vec3 box_max;
  Math::Vec3 sphere_centre;  // world space for model nodes, refreshed with the world matrix
  float sphere_radius = 0.0f;
  // The game's own object behind the node (a jewel, a grid cell), found again after a pick. Not
  // owned.
  void* user_value = nullptr;

 private:
  friend class Group;
  Group* parent_ = nullptr;
};

class Group : public Node {
 public:
  static constexpr TypeRecord kType{"sg.Group", &Node::kType};

  Group() = default;
  explicit Group(std::string group_name) : Node(std::move(group_name)) {}
  ~Group() override;

  const TypeRecord* GetTypeName() const override { return &kType; }
  void Accept(NodeTraverser& traverser) override;

  // Appends the child (no duplicate check) and makes this group its parent; null is ignored.
  void AddChild(const std::shared_ptr<Node>& child);
  // Removes the first entry holding this node and clears its parent; false when it is no child.
  bool RemoveChild(const std::shared_ptr<Node>& child);

  // Front to back, in insertion order.
  const std::vector<std::shared_ptr<Node>>& Children() const { return children_; }

 private:
  std::vector<std::shared_ptr<Node>> children_;
};

// A group whose children are traversed only while their bit is set.
class Switch : public Group {
 public:
  static constexpr TypeRecord kType{"sg.Switch", &Group::kType};

  const TypeRecord* GetTypeName() const override { return &kType; }
  void Accept(NodeTraverser& traverser) override;

  using Group::AddChild;
  // Adds the child with its bit; returns the new number of bits. (RemoveChild leaves the bits.)
  unsigned AddChild(const std::shared_ptr<Node>& child, bool visible);
  void HideAll();
  // Sets only bit index; false and nothing changed when index is not below the number of bits.
  bool ShowOnly(unsigned index);
  // Whether child index is traversed; a child without a bit is not.
  bool IsShown(std::size_t index) const { return index < bits_.size() && bits_[index]; }

  const std::vector<bool>& Bits() const { return bits_; }

 private:
  std::vector<bool> bits_;
};

}  // namespace sg
