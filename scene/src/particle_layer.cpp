#include "scene/particle_layer.h"

namespace sg {

namespace {
ParticleLayer* installed_layer = nullptr;
}  // namespace

void SetParticleLayer(ParticleLayer* layer) {
  installed_layer = layer;
}

ParticleLayer* GetParticleLayer() {
  return installed_layer;
}

}  // namespace sg
