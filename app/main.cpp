// Entry point of the game.

#include <cstdio>

#include "core/services.h"
#include "core/threading.h"
#include "particles/particle_system.h"

int main() {
  Threading::StartThreadPool();
  Particles::ResetParticleSystem();
  Threading::StopThreadPool();
  Services::ResetAll();
  return 0;
}
