#pragma once
// One running particle effect: the running system of one effect definition, stepped in fixed
// steps of 1/30 s of the time it is given, with the world box its particles may occupy. Owned by
// the effect's emitter node (through particles/scene_particle_layer.h). Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "particles/emitter_runtime.h"
#include "particles/entity.h"
#include "particles/particle_math.h"

namespace Particles {

// The most steps one update runs; time beyond them is dropped, not queued.
inline constexpr int32_t kMaxStepsPerUpdate = 16;
// Milliseconds the wall-clock mode counts as one step.
inline constexpr uint32_t kStepMilliseconds = 33;

struct ParticleEffect {
  Box4 box;                                   // world box of the effect, from its last update
  std::unique_ptr<CParticlesEmitter> system;  // always set once CreateParticleEffect returned
  CSEntityParticle* owner = nullptr;          // not owned
  bool finished = false;                      // a step reported that nothing runs any more
  bool autoRestart = false;                   // drawing restarts a finished effect; nothing sets it
  uint32_t tickBase = 0;       // millisecond tick of the last step; 0 before the first
  float stepRemainder = 0.0f;  // seconds not yet turned into steps

  // Runs the steps due for dt seconds (0: none at all; -1: as many as the wall clock says since
  // the last step), at most kMaxStepsPerUpdate, then recomputes the box and, in view, places the
  // lights and mesh particles.
  void Update(float dt);
  // Queues the effect's particles for this frame's flush when its box is in view, then restarts
  // a finished effect whose autoRestart is set.
  void Draw();
  // The box lies in the view of the current camera.
  bool IsVisible() const;
  // Some emitter repeats forever.
  bool IsLooping() const;
  // The system back to the start of its cycles; not finished.
  void Restart();
};

// Fills the record for the effect file at path (lower-cased, joined to the particles folder):
// the definition from the cache, a system bound to it and the owner. Returns the record.
ParticleEffect* CreateParticleEffect(const std::string& path, ParticleEffect* effect,
                                     CSEntityParticle* owner);

}  // namespace Particles
