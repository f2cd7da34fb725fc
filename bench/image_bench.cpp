// Decoding speed of the texture formats the game loads most: a 1024x1024 DXT1 DDS with its mip
// chain, and a PNG of the same size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace {

constexpr uint32_t kEdge = 1024;

// Texels that vary like a real picture (gradients and noise), so the PNG compresses realistically.
platform::Image SourceTexels() {
  platform::Image image = platform::Image::Bgra(kEdge, kEdge);
  uint32_t noise = 12345;
  std::vector<uint8_t>& bytes = image.levels[0].bytes;
  for (uint32_t y = 0; y < kEdge; ++y) {
    for (uint32_t x = 0; x < kEdge; ++x) {
      noise = noise * 214013 + 2531011;
      uint8_t* t = &bytes[(size_t{y} * kEdge + x) * 4];
      t[0] = static_cast<uint8_t>(x / 4 + ((noise >> 16) & 7));
      t[1] = static_cast<uint8_t>(y / 4);
      t[2] = static_cast<uint8_t>((x + y) / 8);
      t[3] = 255;
    }
  }
  return image;
}

std::vector<uint8_t> Dxt1File() {
  platform::Image image;
  image.format = platform::PixelFormat::Dxt1;
  image.info.width = image.info.height = kEdge;
  image.info.mip_levels = 11;
  image.info.format = platform::StoredFormat::Dxt1;
  uint32_t noise = 1;
  for (uint32_t mip = 0; mip < image.info.mip_levels; ++mip) {
    platform::ImageLevel level;
    level.width = level.height = std::max(1u, kEdge >> mip);
    level.pitch = (level.width + 3) / 4 * 8;
    level.bytes.resize(level.pitch * ((level.height + 3) / 4));
    for (uint8_t& b : level.bytes) b = static_cast<uint8_t>((noise = noise * 214013 + 2531011) >> 16);
    image.levels.push_back(std::move(level));
  }
  return platform::EncodeDds(image);
}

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
  decoded.image.levels.resize(1);
  decoded.image.info.mip_levels = 1;
  for (auto _ : state) {
    platform::Image texels = platform::DecompressToBgra(decoded.image);
    benchmark::DoNotOptimize(texels.levels.data());
  }
}
BENCHMARK(BM_DecompressDxt1ToBgra)->Unit(benchmark::kMicrosecond);

void BM_DecodePng(benchmark::State& state) {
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
  rows.bottom_up = true;
  for (auto _ : state) {
    std::vector<uint8_t> file = platform::EncodeTga(rows, platform::TgaDepth::Bgra32);
    benchmark::DoNotOptimize(file.data());
  }
}
BENCHMARK(BM_EncodeTgaScreenshot)->Unit(benchmark::kMicrosecond);

}  // namespace
