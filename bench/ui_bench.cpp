// One frame of a menu screen's UI work: the input pass and the draw of a view of buttons, flat
// and on the 3D planes, with the 2D layer's backend doing nothing (the GPU side is not measured).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/clocks.h"
#include "core/input.h"
#include "core/xml.h"
#include "graphics/sprite_font.h"
#include "scene/camera.h"
#include "ui/button.h"
#include "ui/text_area.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"
#include "ui/window_view.h"

namespace {

// Lays the buttons out in rows of eight, 120 units apart across and 80 down, so the 100 by 50
// boxes never overlap. Button 9 is in column 1 of row 1, at (160, 120).
void FillView(UI::UIWindowView& view, int count) {
  for (int i = 0; i < count; ++i) {
    auto button = std::make_unique<UI::UIButton>();
    button->pos = {static_cast<float>(40 + (i % 8) * 120), static_cast<float>(40 + (i / 8) * 80)};
    button->size = {100, 50};
    button->toolTipText = u"Tip";
    view.AddElement(std::move(button));
  }
}

// Gives planes 0 to 2 the same rectangle and one shared camera, which looks down from a height of
// 10. Half the height is 10 * tan(45 degrees) = 10 and half the width is 10 * 4 / 3, about 13.33,
// so the corners are (13.33, 0, 10) and (-13.33, 0, -10).
void SetPlanes() {
  auto camera = std::make_shared<sg::Camera>();
  camera->LookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  camera->SetPerspective(90.0f, 4.0f / 3.0f);
  const float h = 10.0f * std::tan(90.0f * sg::Camera::kDegreesToRadians / 2.0f);
  const float w = h * 4.0f / 3.0f;
  for (int i = 0; i < 3; ++i) UI::SetUIPlane(i, {w, 0.0f, h}, {-w, 0.0f, -h}, 0.0f, camera);
}

// Input, UI state and planes outlive a single run, so all three are reset before the view is
// built; otherwise one run would start from what the last one left.
void ViewFrame(benchmark::State& state, bool on_planes) {
  ResetInput();
  UI::ResetUIState();
  UI::ResetUIPlanes();
  if (on_planes) SetPlanes();
  // A fixed step of a 60th of a second keeps anything that depends on time independent of how fast
  // the loop runs.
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
    // Presses and releases alternate, starting with a press, so a full click takes two iterations.
    event.phase = pressed ? PointerPhase::kEnded : PointerPhase::kBegan;
    pressed = !pressed;
    // Assigning the list replaces the previous frame's event, so each update starts with exactly
    // one.
    Input().pointer_events = {event};
    view.Update();
    view.Draw();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The planes would otherwise stay set for later benchmarks, and BM_ReadLayout does not reset
  // them itself.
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

// --- Layouts and text areas ---------------------------------------------------------------------

namespace {

// A layout of count elements of the kinds without fonts or images (no loader services needed).
std::string LayoutOf(int count) {
  std::string xml = "<layout>\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // The four kinds take turns, so a count of 16 gives four of each. The index in the name keeps
    // every name unique.
    switch (i % 4) {
      case 0:
        xml += "<button name=\"b" + n +
               "\" posx=\"10\" posy=\"20\" sizex=\"100\" sizey=\"40\" "
               "tintPress=\"255 0 0\" radioGrp=\"2\"/>\n";
        break;
      case 1:
        xml +=
            "<image name=\"i" + n + "\" posx=\"5\" posy=\"6\" tint=\"1 2 3 4\" fadeSpeed=\"2\"/>\n";
        break;
      case 2:
        xml += "<slider name=\"s" + n +
               "\" posx=\"100\"><image type=\"0\" posx=\"100\" "
               "sizex=\"200\"/><image type=\"1\" sizex=\"16\" sizey=\"16\"/></slider>\n";
        break;
      default:
        xml += "<object3d name=\"o" + n + "\" useCoords=\"1\" trx=\"1.5\" roty=\"90\"/>\n";
        break;
    }
  }
  return xml + "</layout>\n";
}

void BM_ReadLayout(benchmark::State& state) {
  UI::ResetUIState();
  const std::string xml = LayoutOf(static_cast<int>(state.range(0)));
  UI::UIWindowView view;
  for (auto _ : state) {
    // A new reader is made in each pass because reading consumes it, so its creation is part of
    // the measured time.
    std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(xml);
    view.ReadLayout(*reader);
    benchmark::DoNotOptimize(view.elements.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadLayout)->Arg(16)->Arg(64);

// Wrapping a help text of count words of 3 to 9 letters into a 400-unit area.
void BM_TextAreaSetText(benchmark::State& state) {
  std::string font_text = "common lineHeight=20 base=16 scaleW=256 scaleH=256 pages=1\n";
  for (int c = 32; c < 127; ++c) {
    // Advances run from 6 to 12 units, so line widths depend on the letters and not just on their
    // number: a space (32) takes 10, "a" (97) takes 12.
    font_text += "char id=" + std::to_string(c) +
                 " width=8 height=16 xadvance=" + std::to_string(6 + c % 7) + "\n";
  }
  UI::UIScrollableTextArea area;
  area.font = Graphics::SpriteFont::ReadBmFont(font_text, "bench.fnt");
  area.lineH = 20;
  area.size = {400, 300};
  std::u16string text;
  for (int i = 0; i < state.range(0); ++i) {
    // Word 27, for example, is nine times "b": 3 + 27 % 7 = 9 letters, and 27 % 26 = 1.
    text += std::u16string(static_cast<size_t>(3 + i % 7), static_cast<char16_t>(u'a' + i % 26));
    text += i % 50 == 49 ? u"|" : u" ";
  }
  for (auto _ : state) {
    area.SetText(text);
    benchmark::DoNotOptimize(area.lines.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextAreaSetText)->Arg(200)->Arg(2000);

}  // namespace
