// Feeds arbitrary bytes to the effect file reader and, for a file it accepts, runs what the game
// does with a definition: the steps after reading, binding a system and a few seconds of its
// simulation.

#include <cstddef>
#include <cstdint>

#include "particles/effect_archive.h"
#include "particles/effect_definition.h"
#include "particles/emitter_runtime.h"
#include "particles/particle_random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Particles::CParticlesMesh definition("fuzz.part");
  Particles::CSArchive archive(data, size);
  if (!definition.Read(archive)) return 0;
  definition.AttachImage();
  definition.ResolveResources();
  Particles::ResetParticleRandom();
  {
    Particles::CParticlesEmitter system;
    system.Bind(nullptr, &definition);
    for (int step = 0; step < 40 && system.Update(true); ++step) {
    }
    system.Restart();
    system.Update(true);
  }
  return 0;
}
