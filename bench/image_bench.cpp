// Decoding speed of the texture formats the game loads most: a 1024x1024 DXT1 DDS with its mip
// chain, and a PNG of the same size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench_images.h"
#include "platform/image.h"

namespace {

using bench_images::Dxt1File;
using bench_images::kEdge;
using bench_images::SourceTexels;

// The file is made once, outside the timing. The byte rate counts the compressed file, not the
// decoded texels.
void BM_DecodeDxt1Dds(benchmark::State& state) {
  std::vector<uint8_t> file = Dxt1File();
  for (auto _ : state) {
    platform::ImageResult result = platform::DecodeImage(file);
    benchmark::DoNotOptimize(result.image.levels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DecodeDxt1Dds)->Unit(benchmark::kMicrosecond);

void BM_DecompressDxt1ToBgra(benchmark::State& state) {
  platform::ImageResult decoded = platform::DecodeImage(Dxt1File());
  // Drops the smaller mips so that the time is for the 1024x1024 level alone. The level list and
  // mip_levels change together to keep the image's description in step with its data.
  decoded.image.levels.resize(1);
  decoded.image.info.mip_levels = 1;
  for (auto _ : state) {
    platform::Image texels = platform::DecompressToBgra(decoded.image);
    benchmark::DoNotOptimize(texels.levels.data());
  }
}
BENCHMARK(BM_DecompressDxt1ToBgra)->Unit(benchmark::kMicrosecond);

void BM_DecodePng(benchmark::State& state) {
  // The PNG is encoded from the top level before the loop, so encoding stays out of the decode
  // time; file_bytes reports how large the compressed input came out.
  std::vector<uint8_t> file = platform::EncodePng(platform::RowsOf(SourceTexels().levels[0]));
  state.counters["file_bytes"] = static_cast<double>(file.size());
  for (auto _ : state) {
    platform::ImageResult result = platform::DecodeImage(file);
    benchmark::DoNotOptimize(result.image.levels.data());
  }
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_EncodeTgaScreenshot(benchmark::State& state) {
  platform::Image frame = SourceTexels();
  platform::BgraRows rows = platform::RowsOf(frame.levels[0]);
  // Sets the row order flag and moves no pixels here. Since the vector is created inside the loop,
  // each iteration also pays for allocating and releasing the output file.
  rows.bottom_up = true;
  for (auto _ : state) {
    std::vector<uint8_t> file = platform::EncodeTga(rows, platform::TgaDepth::Bgra32);
    benchmark::DoNotOptimize(file.data());
  }
}
BENCHMARK(BM_EncodeTgaScreenshot)->Unit(benchmark::kMicrosecond);

}  // namespace
