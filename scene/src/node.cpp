#include "scene/node.h"

#include <algorithm>

#include "scene/traversers.h"

namespace sg {

void Node::Accept(NodeTraverser& traverser) {
  traverser.VisitNode(*this);
}

Group::~Group() {
  // Children that outlive the group must not keep pointing at it.
  for (const auto& child : children_) {
    if (child->parent_ == this) child->parent_ = nullptr;
  }
}

void Group::Accept(NodeTraverser& traverser) {
  traverser.VisitGroup(*this);
}

void Group::AddChild(const std::shared_ptr<Node>& child) {
  if (!child) return;
  child->parent_ = this;
  children_.push_back(child);
}

bool Group::RemoveChild(const std::shared_ptr<Node>& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (!child || it == children_.end()) return false;
  child->parent_ = nullptr;
  children_.erase(it);
  return true;
}

void Switch::Accept(NodeTraverser& traverser) {
  traverser.VisitSwitch(*this);
}

unsigned Switch::AddChild(const std::shared_ptr<Node>& child, bool visible) {
  // A bit without a child would shift every later child's bit by one.
  if (!child) return static_cast<unsigned>(bits_.size());
  Group::AddChild(child);
  bits_.push_back(visible);
  return static_cast<unsigned>(bits_.size());
}

void Switch::HideAll() {
  std::fill(bits_.begin(), bits_.end(), false);
}

bool Switch::ShowOnly(unsigned index) {
  if (index >= bits_.size()) return false;
  HideAll();
  bits_[index] = true;
  return true;
}

}  // namespace sg
