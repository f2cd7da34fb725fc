// Load time of every exporter-made POD fixture from memory, and the per-frame matrix work of a
// skinned draw.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pod.h"

namespace {

namespace pod = platform::pod;

// This must stay above kRegistered: both are set up at start-up in order of definition, and that
// initialiser already reads this path.
const std::filesystem::path kFixtures = std::filesystem::path(ZANTHELO_FIXTURES_DIR) / "pod";

// A file that can't be opened gives an empty vector rather than an error, because an iterator on a
// failed stream equals the end iterator at once.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ReadFixture(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    // The scene is destroyed at the end of each pass, so the time covers freeing it as well as
    // parsing it.
    auto scene = pod::ReadScene(bytes);
    if (!scene) state.SkipWithError("fixture refused");
    benchmark::DoNotOptimize(scene);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Every bone matrix of every batch of every skinned mesh at one frame, as a skinned draw needs.
void BoneMatricesOfAFrame(benchmark::State& state, const pod::Scene& scene) {
  float frame = 0.0f;
  const float frames = float(scene.numFrames);
  for (auto _ : state) {
    for (size_t n = 0; n < scene.numMeshNodes; ++n) {
      // Node n reaches its mesh through its index, since several nodes may share one mesh. The
      // loop relies on the mesh nodes being the first numMeshNodes entries.
      const pod::BoneBatches& batches = scene.meshes[scene.nodes[n].index].boneBatches;
      for (size_t b = 0; b < batches.Count(); ++b) {
        for (size_t j = 0; j < batches.boneCounts[b]; ++j) {
          // The bones lie in one flat table with maxBones slots per batch, of which only the first
          // boneCounts[b] are used. With maxBones at 8, bone 3 of batch 2 is entry 2 * 8 + 3 = 19.
          benchmark::DoNotOptimize(
              pod::BoneMatrix(scene, n, batches.bones[b * batches.maxBones + j], frame));
        }
      }
    }
    // The step of 0.37 lands mostly between whole frames, and the wrap keeps frame below
    // numFrames. With one frame the values run 0, 0.37, 0.74 and then 0 again.
    frame = frame + 0.37f < frames ? frame + 0.37f : 0.0f;
  }
}

void WorldMatricesOfAFrame(benchmark::State& state, const pod::Scene& scene) {
  float frame = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pod::WorldMatrices(scene, frame));
    frame = frame + 0.37f < float(scene.numFrames) ? frame + 0.37f : 0.0f;
  }
}

// Registered at start-up, one benchmark per file found, so a missing folder registers none.
const bool kRegistered = [] {
  // Without this test the directory iterator would throw on a missing folder, and an exception
  // during start-up ends the program before main.
  if (!std::filesystem::is_directory(kFixtures)) return false;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
    files.push_back(entry.path());
  // Directory order is unspecified, so sorting keeps the list of benchmarks the same from run to
  // run.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    // The benchmark runs long after this initialiser has returned. The lambda's shared pointer
    // keeps the bytes alive until then, and disk reading stays out of the timing.
    const auto bytes = std::make_shared<std::vector<uint8_t>>(ReadBytes(path));
    benchmark::RegisterBenchmark(("BM_ReadPod/" + path.filename().string()).c_str(),
                                 [bytes](benchmark::State& s) { ReadFixture(s, *bytes); })
        ->Unit(benchmark::kMicrosecond);
  }
  // Being static, the scene outlives this initialiser and the two lambdas can use it without a
  // capture. If it holds no scene, neither matrix benchmark is registered.
  static const std::optional<pod::Scene> man = pod::ReadScene(ReadBytes(kFixtures / "man.pod"));
  if (man) {
    benchmark::RegisterBenchmark("BM_BoneMatrices/man.pod", [](benchmark::State& s) {
      BoneMatricesOfAFrame(s, *man);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_WorldMatrices/man.pod", [](benchmark::State& s) {
      WorldMatricesOfAFrame(s, *man);
    })->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
