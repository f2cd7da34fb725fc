/*
 * Draws images, buttons and labels against a recording backend and compares the recorded calls
 * with expected textures, rectangles, colours and text. DrawAlone treats one element as a view
 * would in a single frame: it opens a flat pass, draws, and hands back the image and text calls.
 * Fading therefore advances by repeated calls, while pulsing follows the shared UI clock, which
 * the test sets itself. Button attributes are read from short markup strings, and the last test
 * draws through a real view to check list order and the pass around it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/button.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/window_view.h"
#include "ui_test_support.h"

namespace {

using testing_support::DrawCall;
using testing_support::MakeFakeTexture;

class WidgetTest : public ui_test::UiTest {
 protected:
  // Draws one widget in a flat pass and answers the image and text calls it made.
  std::vector<DrawCall> DrawAlone(UI::UIElement& element) {
    // Calls from an earlier draw must go first, or the result would hold them too; the fading test
    // draws the same image dozens of times.
    draw_.calls.clear();
    Graphics::Begin2D(1024.0f, 768.0f);
    element.Draw();
    Graphics::End2D();
    std::vector<DrawCall> drawn;
    for (const DrawCall& call : draw_.calls) {
      if (call.kind == DrawCall::kImage || call.kind == DrawCall::kText) drawn.push_back(call);
    }
    return drawn;
  }
};

std::array<int, 4> Rgba(const sg::Color& c) {
  return {c.r, c.g, c.b, c.a};
}

// --- Images -----------------------------------------------------------------------------------

TEST_F(WidgetTest, AHiddenImageFadesOutThenStopsDrawing) {
  UI::UIImage image;
  image.texture = MakeFakeTexture("fade", 64, 64);
  image.fadeSpeed = 2.0f;
  image.tint = {10, 20, 30, 99};
  // Opacity comes from the fade and not from the tint: the tint's alpha of 99 gives way to 255
  // while the image is fully shown.
  EXPECT_EQ(Rgba(DrawAlone(image).at(0).colour), (std::array<int, 4>{10, 20, 30, 255}));

  image.visible = false;
  std::vector<int> alphas;
  for (int frame = 0; frame < 60; ++frame) {
    std::vector<DrawCall> drawn = DrawAlone(image);
    if (drawn.empty()) break;
    alphas.push_back(drawn[0].colour.a);
  }
  // Half a second at 60 frames per second, the opacity falling every frame to the last draw.
  EXPECT_GE(alphas.size(), 30u);
  // Each frame takes off 2/60, about 0.0333, so 30 steps use up an opacity of 1; a rounding
  // remainder may give one more draw, hence 31. The last full step is drawn at 0.0333 * 255 = 8.5,
  // cut to 8.
  EXPECT_LE(alphas.size(), 31u);
  EXPECT_EQ(alphas.front(), 255);
  EXPECT_LE(alphas.back(), 8);
  // Read backwards the values must not fall, which means that they do not rise in draw order.
  EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend()));
  EXPECT_EQ(image.fadeAlpha, 0.0f);
  EXPECT_TRUE(DrawAlone(image).empty());

  // Shown again, it is drawn once at its old opacity before the first step.
  image.visible = true;
  EXPECT_EQ(DrawAlone(image).at(0).colour.a, 0);
  EXPECT_EQ(DrawAlone(image).at(0).colour.a, 8);
}

TEST_F(WidgetTest, ImagesWithoutFadingPulseWhileVisible) {
  UI::UIImage image;
  image.texture = MakeFakeTexture("pulse", 64, 64);
  image.visible = false;
  EXPECT_TRUE(DrawAlone(image).empty());

  image.visible = true;
  image.alphaSpeed = 3.0f;
  // Alpha is (sin(clock * alphaSpeed) * 0.5 + 0.5) * 255. At clock 0 that is 127.5, cut to 127; at
  // 0.5 the angle is 0.5 * 3 = 1.5 and the result about 254.7.
  UI::UIState().UIClock = 0.0f;
  EXPECT_EQ(DrawAlone(image).at(0).colour.a, 127);
  UI::UIState().UIClock = 0.5f;
  EXPECT_NEAR(DrawAlone(image).at(0).colour.a, (std::sin(1.5f) * 0.5f + 0.5f) * 255.0f, 1.0f);

  image.texture.reset();
  EXPECT_TRUE(DrawAlone(image).empty());
}

TEST_F(WidgetTest, ImagesDrawTheirSourceRectangleOrTheWholeTexture) {
  UI::UIImage image;
  image.texture = MakeFakeTexture("sheet", 256, 128);
  image.pos = {10, 20};
  image.size = {40, 50};
  DrawCall whole = DrawAlone(image).at(0);
  EXPECT_EQ((std::vector<float>{whole.x, whole.y, whole.width, whole.height, whole.source_x,
                                whole.source_y, whole.source_width, whole.source_height}),
            (std::vector<float>{10, 20, 40, 50, 0, 0, 256, 128}));
  // The arguments are two opposite corners, not a corner and a size: 48 - 16 = 32 wide and 40 - 8
  // = 32 high. The image is then drawn 32 x 32 in place of the 40 x 50 set above.
  image.SetSourceRect({16, 8}, {48, 40});
  DrawCall part = DrawAlone(image).at(0);
  EXPECT_EQ((std::vector<float>{part.width, part.height, part.source_x, part.source_y,
                                part.source_width, part.source_height}),
            (std::vector<float>{32, 32, 16, 8, 32, 32}));
}

// --- Buttons ----------------------------------------------------------------------------------

TEST_F(WidgetTest, ButtonLooks) {
  struct Case {
    const char* label;
    int32_t look;
    bool hovered;
    bool hover_image;
    bool press_image;
    const char* texture;      // what is drawn
    std::array<int, 4> rgba;  // its colour
  };
  // The look picks the tint by index: 0 normal, 1 pressed, 2 over. Hovering turns look 0 into the
  // over tint but leaves look 1 alone, and look 5, past the end of the three tints, is drawn with
  // the last one. Where hover and press images both exist, the state chooses one, drawn in its own
  // tint.
  const Case cases[] = {
      {"normal", 0, false, false, false, "button", {1, 1, 1, 255}},
      {"hovered draws the over tint", 0, true, false, false, "button", {255, 0, 0, 255}},
      {"pressed", 1, false, false, false, "button", {0, 255, 0, 255}},
      {"pressed wins over hovered", 1, true, false, false, "button", {0, 255, 0, 255}},
      {"hover image", 0, true, true, true, "hover", {7, 7, 7, 255}},
      {"press image", 1, false, true, true, "press", {8, 8, 8, 255}},
      {"look written out of range", 5, false, false, false, "button", {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UI::UIButton button;
    button.texture = MakeFakeTexture("button", 64, 32);
    button.tints = {sg::Color{1, 1, 1, 255}, sg::Color{0, 255, 0, 255}, sg::Color{255, 0, 0, 255}};
    button.look = c.look;
    button.hovered = c.hovered;
    if (c.hover_image) {
      button.hoverImage = std::make_unique<UI::UIImage>();
      button.hoverImage->texture = MakeFakeTexture("hover", 64, 32);
      button.hoverImage->tint = {7, 7, 7, 255};
    }
    if (c.press_image) {
      button.pressImage = std::make_unique<UI::UIImage>();
      button.pressImage->texture = MakeFakeTexture("press", 64, 32);
      button.pressImage->tint = {8, 8, 8, 255};
    }
    std::vector<DrawCall> drawn = DrawAlone(button);
    // A state image takes the place of the button's texture instead of lying on top of it, so each
    // row expects one call.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture, c.texture);
    EXPECT_EQ(Rgba(drawn[0].colour), c.rgba);
  }
}

TEST_F(WidgetTest, ButtonCaptionsDrawInTheLookTintEvenWithoutATexture) {
  UI::UIWindowView view;
  UI::UIButton button;
  button.tints[UI::kLookPressed] = {0, 0, 255, 255};
  button.look = UI::kLookPressed;
  button.caption = std::make_unique<UI::UILabel>(&view);
  button.caption->font = Font();
  button.caption->SetTextNarrow("Go");
  // The press image fits the look and has a texture, but the button itself has none, so just the
  // caption is drawn.
  button.pressImage = std::make_unique<UI::UIImage>();
  button.pressImage->texture = MakeFakeTexture("press", 8, 8);
  std::vector<DrawCall> drawn = DrawAlone(button);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].kind, DrawCall::kText);
  EXPECT_EQ(drawn[0].text, u"Go");
  EXPECT_EQ(Rgba(drawn[0].colour), (std::array<int, 4>{0, 0, 255, 255}));

  button.visible = false;
  EXPECT_TRUE(DrawAlone(button).empty());
}

TEST_F(WidgetTest, ButtonAttributes) {
  UI::UIWindowView view;
  // Registered under the name used in the markup, so that file='btn.png' finds it. Its 200 x 60
  // size also gives the captioned button its rectangle, because that element states none.
  draw_.textures["btn.png"] = MakeFakeTexture("btn", 200, 60);
  GlobalLanguageTable().Merge({{"play", u"Play"}});

  UI::UIButton radio;
  radio.ReadButtonAttributes(*ReaderOn("<button name='r' file='btn.png' tint='1 2 3' "
                                       "tintPress='4 5 6' tintOver='255 0 0' radioGrp='3' "
                                       "chkBox='1'/>"),
                             &view);
  EXPECT_EQ(Rgba(radio.tints[0]), (std::array<int, 4>{1, 2, 3, 255}));
  EXPECT_EQ(Rgba(radio.tints[1]), (std::array<int, 4>{4, 5, 6, 255}));
  EXPECT_EQ(Rgba(radio.tints[2]), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(radio.radioGroup, 3);
  EXPECT_FALSE(radio.isCheckBox);  // a radio button ignores "chkBox"
  EXPECT_FALSE(radio.caption);

  UI::UIButton check;
  check.ReadButtonAttributes(*ReaderOn("<button chkBox='1' tintPress='bad'/>"), &view);
  EXPECT_TRUE(check.isCheckBox);
  EXPECT_EQ(check.radioGroup, -1);
  // A tint that cannot be parsed comes out opaque white.
  EXPECT_EQ(Rgba(check.tints[1]), (std::array<int, 4>{255, 255, 255, 255}));

  // The caption reads the same element and centres its text in the button's rectangle.
  UI::UIButton captioned;
  captioned.ReadButtonAttributes(
      *ReaderOn("<button file='btn.png' posx='100' posy='50' text='OK' texttr='play' "
                "font='test.fnt' textcentered='1' ofsx='2' ofsy='3'/>"),
      &view);
  ASSERT_TRUE(captioned.caption);
  UI::UILabel& caption = *captioned.caption;
  EXPECT_EQ(caption.displayText, u"Play");
  EXPECT_EQ(caption.font, Font());
  // "Play" measures 40 x 20, so x is 100 + 80 = 180 and y is 50 + 20 = 70. The offset stays apart
  // in textOffset and is not added to pos.
  EXPECT_EQ(caption.pos.x, 100.0f + (200.0f - 40.0f) / 2.0f);
  EXPECT_EQ(caption.pos.y, 50.0f + (60.0f - 20.0f) / 2.0f);
  EXPECT_EQ(caption.textOffset.x, 2.0f);
  EXPECT_FALSE(caption.editable);
  EXPECT_EQ(caption.view, &view);
}

// A button, a label with text and an image drawn by a view: the draw calls and rectangles the
// renderer's backend receives.
TEST_F(WidgetTest, ASmallViewDraws) {
  UI::UIWindowView view;
  UI::UIButton* button = view.AddElement(std::make_unique<UI::UIButton>());
  button->texture = MakeFakeTexture("button", 128, 32);
  button->pos = {100, 100};
  button->size = {128, 32};
  button->caption = std::make_unique<UI::UILabel>(&view);
  button->caption->font = Font();
  // The caption's position is in view coordinates; the button's (100, 100) is not added to it.
  button->caption->pos = {110, 106};
  button->caption->SetTextNarrow("Play");

  UI::UILabel* label = view.AddElement(std::make_unique<UI::UILabel>(&view));
  label->font = Font();
  label->pos = {100, 200};
  label->tint = {255, 255, 0, 255};
  label->SetTextNarrow("Score 10");

  UI::UIImage* image = view.AddElement(std::make_unique<UI::UIImage>());
  image->texture = MakeFakeTexture("logo", 64, 64);
  image->pos = {300, 300};
  image->size = {64, 64};

  view.Draw();
  // One flat pass holds everything in the order added, each caption straight after its button's
  // image. A different count has to stop the test here, since the checks below index the calls
  // directly.
  ASSERT_EQ(draw_.Kinds(),
            (std::vector<DrawCall::Kind>{DrawCall::kBeginFlat, DrawCall::kImage, DrawCall::kText,
                                         DrawCall::kText, DrawCall::kImage, DrawCall::kEnd}));
  const std::vector<DrawCall>& c = draw_.calls;
  EXPECT_EQ(c[0].width, 1024.0f);
  EXPECT_EQ(c[0].height, 768.0f);
  EXPECT_EQ(c[1].texture, "button");
  EXPECT_EQ((std::vector<float>{c[1].x, c[1].y, c[1].width, c[1].height}),
            (std::vector<float>{100, 100, 128, 32}));
  EXPECT_EQ(c[2].text, u"Play");
  EXPECT_EQ((std::vector<float>{c[2].x, c[2].y}), (std::vector<float>{110, 106}));
  EXPECT_EQ(c[3].text, u"Score 10");
  EXPECT_EQ((std::vector<float>{c[3].x, c[3].y}), (std::vector<float>{100, 200}));
  EXPECT_EQ(Rgba(c[3].colour), (std::array<int, 4>{255, 255, 0, 255}));
  EXPECT_EQ(c[4].texture, "logo");
  EXPECT_EQ((std::vector<float>{c[4].x, c[4].y, c[4].width, c[4].height}),
            (std::vector<float>{300, 300, 64, 64}));
}

}  // namespace
