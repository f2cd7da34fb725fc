// Costs of the game definitions: the start-up load from the pack, and the lookups the game makes
// while it plays (clip speeds on every jewel animation, scene records by name).

#include <benchmark/benchmark.h>

#include "core/files.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"

namespace {

// The built pack mounted, its resource paths read and published.
struct Pack {
  Pack() {
    mounted = VfsInit() && VfsMount(std::string(ZANTHELO_BINARY_DIR) + "/resources.vfs") &&
              LoadResourcePaths(paths, "config.xml");
    Services::ResourcePathsSlot.Register(&paths);
  }
  ~Pack() {
    Services::ResourcePathsSlot.Clear(&paths);
    VfsDeinit();
  }
  ResourcePaths paths;
  bool mounted = false;
};

void BM_LoadFromPack(benchmark::State& state) {
  Pack pack;
  if (!pack.mounted) state.SkipWithError("no resources.vfs beside the benchmarks");
  for (auto _ : state) {
    GameDefinitions definitions;
    Services::GameDefinitionsSlot.Register(&definitions);
    benchmark::DoNotOptimize(definitions.Load(pack.paths));
    Services::GameDefinitionsSlot.Clear(&definitions);
  }
}
BENCHMARK(BM_LoadFromPack)->Unit(benchmark::kMillisecond);

const char* GameBackground() {
  return "game";
}

void BM_Lookups(benchmark::State& state) {
  Pack pack;
  GameDefinitions definitions;
  Services::GameDefinitionsSlot.Register(&definitions);
  if (!pack.mounted || !definitions.Load(pack.paths)) {
    state.SkipWithError("no definitions from resources.vfs beside the benchmarks");
  }
  SetCurrentBackgroundNameSource(GameBackground);
  const std::string clip = "cascade7";
  for (auto _ : state) {
    benchmark::DoNotOptimize(definitions.FindAnimation(clip));
    benchmark::DoNotOptimize(definitions.FindBackgroundParticle("gravity_right_on"));
    benchmark::DoNotOptimize(definitions.FindObject3D("game", "logo"));
  }
  SetCurrentBackgroundNameSource(nullptr);
  Services::GameDefinitionsSlot.Clear(&definitions);
}
BENCHMARK(BM_Lookups);

}  // namespace
