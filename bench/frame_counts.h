#pragma once
// Counters of the scene benchmarks: what each frame of the timed loop cost the device on
// average, as the driver counts it (fragments are GALLIUM_HUD's ps-invocations under llvmpipe).

#include <benchmark/benchmark.h>

#include "platform/gpu.h"
#include "platform/gpu/draw_counter.h"

// Wall time a frame, with the whole process's CPU time (llvmpipe's threads included) beside it.
inline void TimedAsFrames(benchmark::internal::Benchmark* benchmark) {
  benchmark->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Call before the timed loop; FinishFrameCounts after it.
inline void StartFrameCounts(platform::gpu::Device& device) {
  device.Counter().Start();
}

inline void FinishFrameCounts(benchmark::State& state, platform::gpu::Device& device) {
  const platform::gpu::DrawCounts counts = device.Counter().Stop();
  const double frames = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
  state.counters["draws"] = static_cast<double>(counts.draws) / frames;
  state.counters["copies"] = static_cast<double>(counts.copies) / frames;
  if (!counts.driver_statistics) return;
  state.counters["primitives"] = static_cast<double>(counts.primitives) / frames;
  state.counters["fragments"] = static_cast<double>(counts.fragments) / frames;
  state.counters["samples_passed"] = static_cast<double>(counts.samples_passed) / frames;
}
