#pragma once
// The particle layer as the scene sees it (scene/particle_layer.h): emitter nodes get running
// particle effects, and the scene's frame steps reach the layer's. Main thread only.

namespace Particles {

// Installs the layer into the scene; emitter nodes made afterwards carry real effects.
void InstallSceneParticleLayer();
// Removes it again, when it is the one installed. Every emitter node must be gone by then.
void RemoveSceneParticleLayer();

}  // namespace Particles
