// One frame of a menu screen's UI work: the input pass and the draw of a view of buttons, flat
// and on the 3D planes, with the 2D layer's backend doing nothing (the GPU side is not measured).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/clocks.h"
#include "core/input.h"
#include "scene/camera.h"
#include "ui/button.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"
#include "ui/window_view.h"

namespace {

void FillView(UI::UIWindowView& view, int count) {
  for (int i = 0; i < count; ++i) {
    auto button = std::make_unique<UI::UIButton>();
    button->pos = {static_cast<float>(40 + (i % 8) * 120), static_cast<float>(40 + (i / 8) * 80)};
    button->size = {100, 50};
    button->toolTipText = u"Tip";
    view.AddElement(std::move(button));
  }
}

void SetPlanes() {
  auto camera = std::make_shared<sg::Camera>();
  camera->LookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  camera->SetPerspective(90.0f, 4.0f / 3.0f);
  const float h = 10.0f * std::tan(90.0f * sg::Camera::kDegreesToRadians / 2.0f);
  const float w = h * 4.0f / 3.0f;
  for (int i = 0; i < 3; ++i) UI::SetUIPlane(i, {w, 0.0f, h}, {-w, 0.0f, -h}, 0.0f, camera);
}

void ViewFrame(benchmark::State& state, bool on_planes) {
  ResetInput();
  UI::ResetUIState();
  UI::ResetUIPlanes();
  if (on_planes) SetPlanes();
  FrameClock::Instance().SetDelta(1.0f / 60.0f);
  UI::UIWindowView view;
  FillView(view, static_cast<int>(state.range(0)));
  PointerEvent event;
  event.x = 0.5f;
  event.y = 0.5f;
  Input().cursor_ui_x = 512;
  Input().cursor_ui_y = 384;
  Input().hover_timer = 100;
  bool pressed = false;
  for (auto _ : state) {
    event.phase = pressed ? PointerPhase::kEnded : PointerPhase::kBegan;
    pressed = !pressed;
    Input().pointer_events = {event};
    view.Update();
    view.Draw();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  UI::ResetUIPlanes();
}

void BM_ViewFrameFlat(benchmark::State& state) {
  ViewFrame(state, false);
}
void BM_ViewFrameOnPlanes(benchmark::State& state) {
  ViewFrame(state, true);
}

BENCHMARK(BM_ViewFrameFlat)->Arg(16)->Arg(64);
BENCHMARK(BM_ViewFrameOnPlanes)->Arg(16)->Arg(64);

}  // namespace
