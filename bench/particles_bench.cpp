// The particle layer without GL: reading effect files into the definition cache (and the memory
// the cached definitions take), and one simulation step of a system with 1,000 and 10,000 live
// particles.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "effect_source.h"
#include "particles/effect_archive.h"
#include "particles/effect_cache.h"
#include "particles/emitter_runtime.h"
#include "particles/particle_random.h"

namespace {

namespace fs = std::filesystem;

// The compiled effects under a folder, in name order.
std::vector<std::string> EffectFiles(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".part") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Reads every file into the cache and drops it again; reports the bytes the cached definitions
// held and the files' bytes.
void ReadEffects(benchmark::State& state, const std::vector<std::string>& files) {
  if (files.empty()) {
    state.SkipWithError("no effect files: build the content pack first");
    return;
  }
  size_t held = 0;
  size_t file_bytes = 0;
  for (const std::string& file : files) file_bytes += fs::file_size(file);
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    std::vector<Particles::CParticlesMesh*> definitions;
    for (const std::string& file : files)
      definitions.push_back(Particles::AcquireParticleMesh(file.c_str()));
    held = mallinfo2().uordblks - before;
    for (Particles::CParticlesMesh* d : definitions) Particles::ReleaseParticleMesh(d);
    Particles::PurgeParticleMeshCache(true);
  }
  state.counters["effects"] = static_cast<double>(files.size());
  state.counters["file_bytes"] = static_cast<double>(file_bytes);
  state.counters["cache_bytes"] = static_cast<double>(held);
}

void BM_ReadPackEffects(benchmark::State& state) {
  ReadEffects(state, EffectFiles(fs::path(ZANTHELO_BINARY_DIR) / "content-particles" /
                                 "res-common" / "particles"));
}
BENCHMARK(BM_ReadPackEffects)->Unit(benchmark::kMicrosecond);

void BM_ReadFixtureEffects(benchmark::State& state) {
  ReadEffects(state, EffectFiles(ZANTHELO_PARTICLE_FIXTURES));
}
BENCHMARK(BM_ReadFixtureEffects)->Unit(benchmark::kMicrosecond);

// A fountain that keeps about `count` particles alive: every step a new cycle emits count / 31
// particles that live 31 steps, with the per-step costs of moving particles switched on (a speed
// curve, gravity, jitter, heading from velocity, timed frames).
std::string Fountain(int64_t count) {
  return "<effect><emitter cycleSteps='0' shape='0' shapeValues='0.2 0 0 0 0 0 0 0' "
         "motionFlags='8'>"
         "<param name='emissionRate' base='" +
         std::to_string(count / 31.0) +
         "' noVariation='1'/>"
         "<param name='speedScale' base='1' variation='0.5'/>"
         "<param name='sizeScale' base='1' variation='0.5'/>"
         "<param name='lifeScale' base='1' noVariation='1'/>"
         "<param name='headingMax' base='256'/><param name='pitchMin' base='-64'/>"
         "<param name='pitchMax' base='64'/></emitter>"
         "<particle lifeSteps='30' space='2' renderType='1' speed='3' gravity='2' jitter='1' "
         "headingFromVelocity='1' animMode='1' framesPerSecond='12' frameColumns='4' "
         "frameRows='4' lastFrame='15'>"
         "<textureNames value='spark.dds'/>"
         "<param name='speedOverLife' baseSamples='1 0.8 0.6 0.4 0.2'/></particle>"
         "<entry emiterIndex='0' particleIndex='0' repeatMode='2'/></effect>";
}

void BM_SimulationStep(benchmark::State& state) {
  effc::EffectSource source;
  std::string error;
  std::vector<uint8_t> bytes;
  if (!effc::ParseEffectSource(Fountain(state.range(0)), source, error) ||
      !effc::EncodeEffect(*source.definition, source.revision, source.tag, bytes, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Particles::CParticlesMesh definition("fountain.part");
  Particles::CSArchive archive(bytes.data(), bytes.size());
  if (!definition.Read(archive)) return state.SkipWithError("the effect does not read back");
  definition.ResolveResources();
  Particles::ResetParticleRandom();
  Particles::CParticlesEmitter system;
  system.Bind(nullptr, &definition);
  for (int i = 0; i < 40; ++i) system.Update(true);  // to the steady count
  for (auto _ : state) benchmark::DoNotOptimize(system.Update(true));
  state.counters["live"] = static_cast<double>(system.LiveParticles());
  state.SetItemsProcessed(state.iterations() * system.LiveParticles());
  system.emitters.clear();
}
BENCHMARK(BM_SimulationStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
