#pragma once
// The particle layer's handle on a scene object: the object's kind and its scene node.

#include <cstdint>

namespace sg {
class Node;
}  // namespace sg

namespace Particles {

class CSEntity {
 public:
  enum : int32_t { kObject = 1, kLight = 2, kParticle = 3 };

  // node may be null: mesh entities and lights have none in this system.
  CSEntity(int32_t entity_type, sg::Node* entity_node) : type(entity_type), node(entity_node) {}
  CSEntity(const CSEntity&) = delete;
  CSEntity& operator=(const CSEntity&) = delete;
  virtual ~CSEntity() = default;

  int32_t type;
  sg::Node* node;  // not owned
};

// The owner of a running effect: its emitter node.
class CSEntityParticle : public CSEntity {
 public:
  explicit CSEntityParticle(sg::Node* emitter_node) : CSEntity(kParticle, emitter_node) {}
};

// The entity a mesh particle places.
class CSEntityObject : public CSEntity {
 public:
  CSEntityObject() : CSEntity(kObject, nullptr) {}
};

}  // namespace Particles
