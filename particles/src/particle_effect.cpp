/*
 * Runs one particle effect for its owner: elapsed time is cut into fixed steps, the emitter system
 * advances by them, and a world box is rebuilt for culling. CreateParticleEffect has to come
 * first, as Update and Draw work through the system it makes. Update leaves behind the box and the
 * finished flag that Draw reads, so Draw culls against the box of the last Update.
 */
#include "particles/particle_effect.h"

#include <cmath>

#include "particles/drawing_transforms.h"
#include "particles/effect_cache.h"
#include "platform/clock.h"
#include "scene/camera.h"
#include "scene/node.h"

namespace Particles {

namespace {

// The owner's world position as a translation-only matrix.
Matrix4 PositionMatrix(const CSEntity* owner) {
  // Without an owner or node the identity stays, which puts the effect's box at the origin.
  Matrix4 m = Matrix4::Identity();
  if (owner && owner->node) {
    for (int c = 0; c < 4; ++c) m(3, c) = owner->node->world(3, c);
  }
  return m;
}

}  // namespace

ParticleEffect* CreateParticleEffect(const std::string& path, ParticleEffect* effect,
                                     CSEntityParticle* owner) {
  effect->box = Box4{};
  effect->owner = owner;
  effect->finished = false;
  effect->autoRestart = false;
  // Zero marks an effect that has not run yet; the first Update then takes one step whatever its
  // dt.
  effect->tickBase = 0;
  effect->stepRemainder = 0.0f;
  CParticlesMesh* definition = AcquireParticleMesh(path.c_str());
  effect->system = std::make_unique<CParticlesEmitter>();
  effect->system->Bind(owner, definition);
  // The system holds its own count now.
  ReleaseParticleMesh(definition);
  return effect;
}

void ParticleEffect::Update(float dt) {
  if (dt == 0.0f) return;
  const uint32_t now = platform::TickCount();
  uint32_t steps = 0;
  if (tickBase == 0) {
    steps = 1;
    tickBase = now;
    stepRemainder = 0.0f;
  } else {
    // A dt of -1 asks for the tick clock. The base moves on by whole steps only, so leftover
    // milliseconds count next time.
    if (dt == -1.0f) {
      steps = (now - tickBase) / kStepMilliseconds;
    } else {
      // Negative or undefined times run no step.
      const float x = stepRemainder + dt;
      // With no remainder, a dt of 0.05 gives 1.5 here: one step runs and 0.05 - kStepSeconds is
      // carried over.
      const float whole = x * 30.0f;
      steps =
          whole >= 1.0f && std::isfinite(whole) ? static_cast<uint32_t>(std::min(whole, 1e6f)) : 0;
      stepRemainder = x - static_cast<float>(steps) * kStepSeconds;
      if (!std::isfinite(stepRemainder)) stepRemainder = 0.0f;
    }
    tickBase += kStepMilliseconds * steps;
    // Steps above the limit are dropped, not carried over, so a long stall causes no burst of
    // catching up.
    if (steps > static_cast<uint32_t>(kMaxStepsPerUpdate)) {
      steps = kMaxStepsPerUpdate;
      tickBase = now;
    }
  }
  for (uint32_t i = 0; i < steps; ++i) {
    if (!system->Update(true)) {
      finished = true;
      break;
    }
  }

  // The box: the owner's position, grown by the beams' reach or the definition's box placed
  // there.
  const Matrix4 at = PositionMatrix(owner);
  box.lower = {1e8f, 1e8f, 1e8f, 1e8f};
  box.upper = {-1e8f, -1e8f, -1e8f, -1e8f};
  const Vec4 point{at(3, 0), at(3, 1), at(3, 2), at(3, 3)};
  ExpandBounds4(box, point);
  if (const CParticlesMesh* definition = system->definition) {
    bool merge = false;
    const bool own_box = system->ComputeBounds(point, box, merge);
    Box4 local{{definition->boxMin[0], definition->boxMin[1], definition->boxMin[2],
                definition->boxMin[3]},
               {definition->boxMax[0], definition->boxMax[1], definition->boxMax[2],
                definition->boxMax[3]}};
    // Equal corners mean the definition has no box worth merging.
    if ((!own_box || merge) && !Vec4NearlyEqual(local.lower, local.upper)) {
      TransformBounds4(at, local);
      MergeBounds4(box, local);
    }
  }
  if (IsVisible()) {
    system->EmitLights();
    system->DrawMeshParticles();
  }
}

bool ParticleEffect::IsVisible() const {
  sg::Camera* camera = GetCurrentCamera();
  return camera != nullptr && BoxInFrustum(camera->ViewProjection(), box);
}

void ParticleEffect::Draw() {
  if (IsVisible()) system->Draw();
  // Tested outside the visibility check, so an effect out of view restarts too.
  if (autoRestart && finished) Restart();
}

bool ParticleEffect::IsLooping() const {
  return (system->flags & CParticlesEmitter::kLooping) != 0;
}

void ParticleEffect::Restart() {
  system->Restart();
  finished = false;
}

}  // namespace Particles
