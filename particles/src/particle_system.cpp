#include "particles/particle_system.h"
#include "particles/particle_effect.h"

// The particle layer is not built yet: until it is, these entry points have nothing to reset,
// begin, empty or draw, and do nothing. An effect gets an empty emitter system, so it neither
// loops nor finishes. Calls are reported to the stub observer, when one is installed.

namespace Particles {

namespace {
StubEffectObserver* stub_observer = nullptr;
}  // namespace

void SetStubEffectObserver(StubEffectObserver* observer) {
  stub_observer = observer;
}

void ResetParticleSystem() {}

void ClearQuadBatchCount() {}

void BeginParticleFrame() {
  if (stub_observer) stub_observer->OnBeginParticleFrame();
}

void ParticleQuadBuckets::Reset() {
  if (stub_observer) stub_observer->OnResetQuadBuckets();
}

void ParticleQuadBuckets::Flush() {}

ParticleEffect* CreateParticleEffect(const std::string& path, ParticleEffect* effect,
                                     CSEntityParticle* owner) {
  *effect = ParticleEffect{};
  effect->owner = owner;
  effect->system = new EmitterSystem;
  if (stub_observer) stub_observer->OnCreate(path, *effect);
  return effect;
}

void ParticleEffect::Update(ParticleEffect* effect, float dt) {
  if (stub_observer) stub_observer->OnUpdate(*effect, dt);
}

void ParticleEffect::Draw(ParticleEffect* effect) {
  if (stub_observer) stub_observer->OnDraw(*effect);
}

void ParticleEffect::Destroy(ParticleEffect* effect) {
  if (effect == nullptr) return;
  if (stub_observer) stub_observer->OnDestroy(*effect);
  delete effect->system;
  delete effect;
}

}  // namespace Particles
