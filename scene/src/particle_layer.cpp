/*
 * Holds one shared pointer to the installed particle layer, null until one is set; nothing here
 * deletes the layer.
 */
#include "scene/particle_layer.h"

#include "platform/process_state.h"

namespace sg {

namespace {
struct InstalledLayer {
  ParticleLayer* layer = nullptr;
};
}  // namespace

void SetParticleLayer(ParticleLayer* layer) {
  platform::ProcessState<InstalledLayer>().layer = layer;
}

ParticleLayer* GetParticleLayer() {
  return platform::ProcessState<InstalledLayer>().layer;
}

}  // namespace sg
