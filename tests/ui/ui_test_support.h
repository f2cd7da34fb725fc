#pragma once
// What the UI tests share: a fixture that resets the process-wide input, UI and 2D state around
// each test and records the 2D layer's calls; a loaded test font behind a real font loader; layout
// elements read from XML text; and scripted frames of pointer input.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/input.h"
#include "core/language.h"
#include "core/services.h"
#include "core/xml.h"
#include "graphics/font_test_support.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "support/draw2d_recorder.h"
#include "support/recorders.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"
#include "ui/window_view.h"

namespace ui_test {

// Every printable ASCII character 10 units wide (8 drawn), lines 20 high.
inline std::string TestFontText() {
  std::string text =
      "info face=\"Test\" size=20\n"
      "common lineHeight=20 base=16 scaleW=256 scaleH=256 pages=1\n"
      "page id=0 file=\"test.png\"\n";
  for (int c = 32; c < 127; ++c) {
    text += "char id=" + std::to_string(c) +
            " x=0 y=0 width=8 height=16 xoffset=0 yoffset=0 xadvance=10 page=0\n";
  }
  return text;
}

// A reader standing on the first element of the XML text.
inline std::unique_ptr<XmlReader> ReaderOn(const std::string& xml) {
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(xml);
  while (reader->Read()) {
    if (reader->NodeType() == XmlNodeType::Element) break;
  }
  return reader;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UI::UIState().NumLockOn = [] { return num_lock_; };
    num_lock_ = false;
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
    CurrentDisplayMode().width = 1024;
    CurrentDisplayMode().height = 768;

    folder_.Write("fonts/test.fnt", TestFontText());
    font_loader_ =
        std::make_unique<Content::ContentLoader<Graphics::SpriteFont>>(folder_.Path("fonts/"));
    Services::FontLoaderSlot.Register(font_loader_.get());
    // The recorder answers the texture loads; the slot only has to be filled.
    Services::UiTextureLoaderSlot.Register(
        reinterpret_cast<Content::ContentLoader<Graphics::Texture2D>*>(&texture_loader_stand_in_));
  }

  void TearDown() override { font_loader_.reset(); }

  // The loaded test font, through the font loader as the widgets get it.
  std::shared_ptr<Graphics::SpriteFont> Font() { return font_loader_->Load("test.fnt"); }

  static std::unique_ptr<XmlReader> ReaderOn(const std::string& xml) {
    return ui_test::ReaderOn(xml);
  }

  // One frame's pointer event at a UI position; the cursor follows it.
  static void Pointer(PointerPhase phase, float ui_x, float ui_y,
                      PointerButton button = PointerButton::kLeft) {
    PointerEvent event;
    event.x = ui_x / 1024.0f;
    event.y = ui_y / 768.0f;
    event.phase = phase;
    event.button = button;
    Input().pointer_events = {event};
    Input().cursor_ui_x = ui_x;
    Input().cursor_ui_y = ui_y;
  }
  static void NoPointer() { Input().pointer_events.clear(); }

  static void SetNumLock(bool on) { num_lock_ = on; }

  font_test::ScopedFakePages pages_;
  font_test::ScratchFolder folder_{
      "ui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  std::unique_ptr<Content::ContentLoader<Graphics::SpriteFont>> font_loader_;
  testing_support::RecordingDraw2D draw_;
  testing_support::BoxRecorder boxes_;
  int texture_loader_stand_in_ = 0;
  static inline bool num_lock_ = false;
};

}  // namespace ui_test
