#pragma once
// Effects for the particle tests: compiled fixture files and sources compiled on the spot, read
// back as the game reads them, and a system bound to one with the generators reset.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effect_source.h"
#include "particles/effect_archive.h"
#include "particles/effect_definition.h"
#include "particles/emitter_runtime.h"
#include "particles/particle_random.h"

namespace particles_test {

inline std::string FixturePath(const std::string& name) {
  return std::string(ZANTHELO_PARTICLE_FIXTURES) + "/" + name + ".part";
}

inline std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(ZANTHELO_PARTICLE_SOURCES) + "/" + name + ".xml", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes the compiler makes of a source; fails the test on a compile error.
inline std::vector<uint8_t> Compile(const std::string& xml) {
  effc::EffectSource source;
  std::string error;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(effc::ParseEffectSource(xml, source, error)) << error;
  if (source.definition) {
    EXPECT_TRUE(effc::EncodeEffect(*source.definition, source.revision, source.tag, bytes, error))
        << error;
  }
  return bytes;
}

// A definition read from bytes as the cache reads a file, resources resolved.
inline std::unique_ptr<Particles::CParticlesMesh> ReadDefinition(
    const std::vector<uint8_t>& bytes) {
  auto definition = std::make_unique<Particles::CParticlesMesh>("test.part");
  Particles::CSArchive archive(bytes.data(), bytes.size());
  EXPECT_TRUE(definition->Read(archive));
  definition->AttachImage();
  definition->ResolveResources();
  return definition;
}

inline std::unique_ptr<Particles::CParticlesMesh> FromSource(const std::string& xml) {
  return ReadDefinition(Compile(xml));
}

inline std::unique_ptr<Particles::CParticlesMesh> FromFixture(const std::string& name) {
  auto definition = std::make_unique<Particles::CParticlesMesh>(name.c_str());
  Particles::CSArchive archive(FixturePath(name));
  EXPECT_TRUE(archive.IsOpen()) << FixturePath(name);
  EXPECT_TRUE(definition->Read(archive)) << name;
  definition->AttachImage();
  definition->ResolveResources();
  return definition;
}

// A system bound to a definition, with the layer's generator started afresh.
struct BoundSystem {
  explicit BoundSystem(std::unique_ptr<Particles::CParticlesMesh> d) : definition(std::move(d)) {
    Particles::ResetParticleRandom();
    system.Bind(nullptr, definition.get());
  }
  ~BoundSystem() { system.emitters.clear(); }

  // Live particles after each of count steps.
  std::vector<int32_t> CountsOverSteps(int count) {
    std::vector<int32_t> counts;
    for (int i = 0; i < count; ++i) {
      system.Update(true);
      counts.push_back(system.LiveParticles());
    }
    return counts;
  }
  const Particles::CParticle* First(size_t emitter = 0) const {
    return system.emitters.at(emitter).particles.Head();
  }

  std::unique_ptr<Particles::CParticlesMesh> definition;
  Particles::CParticlesEmitter system;
};

}  // namespace particles_test
