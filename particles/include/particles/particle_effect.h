#pragma once
// One running particle effect, as the scene's emitter node drives it: created from an effect file,
// stepped and queued for drawing inside the scene update, destroyed with its node.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math3d.h"

namespace Particles {

// The owner entity of an effect: where the particle layer reads the placement of the scene node
// that owns it. Both are refreshed by the scene's update pass before the effect is stepped.
struct CSEntityParticle {
  static constexpr int32_t kEntityType = 3;

  int32_t entity_type = kEntityType;
  const Math::Matrix4* world_matrix = nullptr;  // the owning node's world matrix
  const Math::Vec3* world_position = nullptr;   // the owning node's world translation
};

// The emitter parameters the scene reads.
struct EmitterParameters {
  int32_t sort_layer = 0;  // particle quad buckets are drawn in ascending layer order
};

// The emitter system bound to an effect: its entries and their common flags.
struct EmitterSystem {
  static constexpr uint32_t kRepeatsForever = 0x10;  // some entry of the effect never ends

  uint32_t flags = 0;
  std::vector<EmitterParameters> entries;

  bool RepeatsForever() const { return (flags & kRepeatsForever) != 0; }
};

struct ParticleEffect {
  EmitterSystem* system = nullptr;    // always set once CreateParticleEffect returned
  CSEntityParticle* owner = nullptr;  // not owned
  uint8_t enabled = 1;
  uint8_t finished = 0;  // set by the particle layer when a one-shot effect ended
  uint8_t restart = 0;   // Draw restarts a finished effect when set

  // Advances the simulation in fixed steps of 1/30 s: 0 is no step, -1 the wall-clock mode in
  // 33 ms ticks, at most 16 steps per call. Seconds. Main thread.
  static void Update(ParticleEffect* effect, float dt);
  // Queues the effect's quads for this frame's particle flush when its bounds are in view.
  static void Draw(ParticleEffect* effect);
  // Deletes the emitter system and frees the record (allocated with new by the caller).
  static void Destroy(ParticleEffect* effect);
};

// Fills the caller's record for the effect file at path (already lower-cased and joined to the
// particles folder): cleared, owner stored, enabled 1, finished 0, restart 0, and an emitter
// system bound. Returns the record.
ParticleEffect* CreateParticleEffect(const std::string& path, ParticleEffect* effect,
                                     CSEntityParticle* owner);

// Until the particle layer is built, the seam's functions report their calls here so that the
// scene's callers can be tested; the particle layer removes this hook.
class StubEffectObserver {
 public:
  virtual ~StubEffectObserver() = default;
  // The record is already filled; the observer may shape its emitter system.
  virtual void OnCreate(const std::string& /*path*/, ParticleEffect& /*effect*/) {}
  virtual void OnUpdate(ParticleEffect& /*effect*/, float /*dt*/) {}
  virtual void OnDraw(ParticleEffect& /*effect*/) {}
  virtual void OnDestroy(ParticleEffect& /*effect*/) {}
  virtual void OnBeginParticleFrame() {}
  virtual void OnResetQuadBuckets() {}
};

// Installs the observer (null removes it). Not owned. Tests only.
void SetStubEffectObserver(StubEffectObserver* observer);

}  // namespace Particles
