// A small view of a button with its caption, a label and an image drawn through the renderer on
// a real GL device, and the pixels read back where the layout puts them.

#include <gtest/gtest.h>

#include "core/clocks.h"
#include "graphics/renderer_gl_fixture.h"
#include "ui/button.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"
#include "ui/window_view.h"

namespace {

using renderer_testing::RendererGl;

class UiPixels : public RendererGl {
 protected:
  void SetUp() override {
    RendererGl::SetUp();
    UI::ResetUIState();
    UI::ResetUIPlanes();
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
  }
  void TearDown() override {
    UI::ResetUIState();
    UI::ResetUIPlanes();
    RendererGl::TearDown();
  }
};

TEST_F(UiPixels, ASmallViewDrawsItsWidgetsWhereTheLayoutPutsThem) {
  auto font = PackFont("quorn_20.fnt");
  ASSERT_TRUE(font);
  UI::UIWindowView view;
  UI::UIButton* button = view.AddElement(std::make_unique<UI::UIButton>());
  button->texture = Solid(8, {255, 0, 0, 255});  // blue
  button->pos = {100, 100};
  button->size = {128, 32};
  button->caption = std::make_unique<UI::UILabel>(&view);
  button->caption->font = font;
  button->caption->pos = {110, 106};
  button->caption->SetTextNarrow("Play");

  UI::UILabel* label = view.AddElement(std::make_unique<UI::UILabel>(&view));
  label->font = font;
  label->pos = {100, 200};
  label->tint = {255, 255, 0, 255};
  label->SetTextNarrow("Score 10");

  UI::UIImage* image = view.AddElement(std::make_unique<UI::UIImage>());
  image->texture = Solid(8, {0, 255, 0, 255});  // green
  image->pos = {300, 300};
  image->size = {64, 64};

  Clear(0xFF000000u);
  view.Draw();

  // Half scale on the 512 x 384 back buffer. The button: pixels 50..114 x 50..66.
  EXPECT_TRUE(Near(Pixel(52, 52), {0, 0, 254})) << "the button's corner";
  EXPECT_TRUE(Near(Pixel(110, 64), {0, 0, 254})) << "the button's far corner";
  EXPECT_TRUE(Near(Pixel(118, 58), {0, 0, 0})) << "right of the button";
  // The image: pixels 150..182 x 150..182.
  EXPECT_TRUE(Near(Pixel(166, 166), {0, 254, 0})) << "the image";
  EXPECT_TRUE(Near(Pixel(186, 166), {0, 0, 0})) << "right of the image";
  // The label's yellow text from (50, 100); its caption's text over the button.
  int yellow = 0;
  for (int y = 98; y < 115; ++y) {
    for (int x = 48; x < 110; ++x) {
      auto p = Pixel(x, y);
      if (p[0] > 128 && p[1] > 128 && p[2] < 64) ++yellow;
    }
  }
  EXPECT_GT(yellow, 20) << "the label's text";
  EXPECT_GT(BrightPixels(52, 52, 112, 66), 10) << "the caption on the button";
  EXPECT_EQ(BrightPixels(0, 120, 140, 384), 0) << "nothing below the label";
}

}  // namespace
