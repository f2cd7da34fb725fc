#pragma once
// The random generators of the particle layer: the same linear congruential form as the game's
// (x = x * 214013 + 2531011, value (x >> 16) & 0x7fff). One process-wide layer generator, and two
// per emitter (its main generator and its frame generator) held by the emitter. Main thread only.

#include <cstdint>

namespace Particles {

struct ParticleRandomGenerator {
  uint32_t state = 0;

  // One draw, 0..32767.
  int32_t Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7fffu);
  }
};

// The layer generator: state 0 at program start, never reseeded.
ParticleRandomGenerator& ParticleRandom();
// One draw of the layer generator.
int32_t NextParticleRandom();
// Tests: the layer generator back to its start.
void ResetParticleRandom();

}  // namespace Particles
