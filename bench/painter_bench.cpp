// The board painter over the content pack under Xvfb and Mesa: its construction (the parallel
// load) with the pool's workers on every processor and on one, and one frame of the menu scene
// at 1024 x 768.
// Run: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_painter

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "core/clocks.h"
#include "core/threading.h"
#include "game/jewel_painter.h"
#include "painter_gl_fixture.h"
#include "ui/ui_planes.h"

namespace {

painter_gl::GameServices& Services() {
  static painter_gl::GameServices services;
  return services;
}

// Arg: pool workers (0: one per processor).
void BM_PainterConstruction(benchmark::State& state) {
  painter_gl::GameServices& services = Services();
  if (!services.Ready()) {
    state.SkipWithError("no GL device or pack");
    return;
  }
  const int workers = state.range(0) == 0 ? -1 : static_cast<int>(state.range(0));
  Threading::StopThreadPool();
  Threading::StartThreadPool(workers);
  for (auto _ : state) {
    state.PauseTiming();
    services.UnloadCaches();
    state.ResumeTiming();
    auto painter = std::make_unique<VeltraQuorn::detail::JewelPainter3D>();
    glFinish();
    state.PauseTiming();
    painter.reset();
    state.ResumeTiming();
  }
  state.counters["workers"] = Threading::GetThreadPool()->WorkerCount();
  Threading::StopThreadPool();
  Threading::StartThreadPool(-1);
  UI::ResetUIPlanes();
}
BENCHMARK(BM_PainterConstruction)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_MenuSceneFrame(benchmark::State& state) {
  painter_gl::GameServices& services = Services();
  if (!services.Ready()) {
    state.SkipWithError("no GL device or pack");
    return;
  }
  VeltraQuorn::detail::JewelPainter3D painter;
  painter.EnterMenuScene();
  FrameClock::Instance().SetDelta(1.0f / 60.0f);
  for (auto _ : state) {
    painter.Draw();
    glFinish();
  }
  UI::ResetUIPlanes();
}
BENCHMARK(BM_MenuSceneFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
