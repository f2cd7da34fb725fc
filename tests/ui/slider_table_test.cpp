#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "scene/camera.h"
#include "ui/slider.h"
#include "ui/table.h"
#include "ui/window_view.h"
#include "ui_test_support.h"

namespace {

using testing_support::DrawCall;
using testing_support::MakeFakeTexture;

class SliderTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    draw_.textures["track.png"] = MakeFakeTexture("track", 256, 16);
    draw_.textures["knob.png"] = MakeFakeTexture("knob", 16, 24);
  }

  // Reads the layout into the view and answers its first element as a slider.
  UI::UISlider* Load(const std::string& xml) {
    std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory("<layout>" + xml + "</layout>");
    view_.ReadLayout(*reader);
    auto* slider = dynamic_cast<UI::UISlider*>(view_.elements.at(0).get());
    if (slider != nullptr) {
      slider->OnValueChanged = {&reports_, [](void* context, float value) {
                                  static_cast<std::vector<float>*>(context)->push_back(value);
                                }};
    }
    return slider;
  }

  void Frame(PointerPhase phase, float x, float y) {
    Pointer(phase, x, y);
    view_.HandleInput();
  }

  std::vector<DrawCall> Drawn(UI::UIElement& element) {
    draw_.calls.clear();
    Graphics::Begin2D(1024.0f, 768.0f);
    element.Draw();
    Graphics::End2D();
    return draw_.Of(DrawCall::kImage);
  }

  UI::UIWindowView view_;
  std::vector<float> reports_;
};

// A track 200 wide at x 100, no travel given: the travel comes from the track.
constexpr const char* kSlider = R"(<slider name="vol" posx="100" posy="50" sizex="200" sizey="20">
  <image name="t" type="0" file="track.png" posx="100" posy="50" sizex="200" sizey="20"/>
  <image name="k" type="1" file="knob.png"/>
</slider>)";

TEST_F(SliderTest, TheEndTagTakesTheTravelAndThumbCentreFromTheImages) {
  UI::UISlider* slider = Load(kSlider);
  ASSERT_NE(slider, nullptr);
  ASSERT_TRUE(slider->track && slider->thumb);
  EXPECT_EQ(view_.elements.size(), 1u);
  EXPECT_EQ(slider->travelStart, 100.0f);
  EXPECT_EQ(slider->travelLength, 200.0f);
  EXPECT_EQ(slider->thumbCentre.x, 8.0f);
  EXPECT_EQ(slider->thumbCentre.y, 12.0f);
  EXPECT_EQ(slider->value, 1.0f);

  // What the layout gives wins; a track without width gives a travel of 100.
  slider = Load(R"(<slider name="s" xposin="40" xsizein="60" bcx="3" bcy="4">
    <image type="0" posx="100" sizex="200"/><image type="1" file="knob.png"/></slider>)");
  EXPECT_EQ(slider->travelStart, 40.0f);
  EXPECT_EQ(slider->travelLength, 60.0f);
  EXPECT_EQ(slider->thumbCentre.x, 3.0f);
  EXPECT_EQ(slider->thumbCentre.y, 4.0f);
  slider = Load(R"(<slider name="s"><image type="0" posx="100" sizex="0"/></slider>)");
  EXPECT_EQ(slider->travelLength, 100.0f);

  // An empty element is never resolved: its flat value is (x + 1) / -1, held at 0.
  slider = Load(R"(<slider name="s" sizex="400"/>)");
  EXPECT_EQ(slider->travelStart, -1.0f);
  EXPECT_EQ(slider->travelLength, -1.0f);
  Frame(PointerPhase::kBegan, 150, 10);
  EXPECT_EQ(slider->value, 0.0f);
  EXPECT_EQ(reports_, (std::vector<float>{0.0f}));
}

TEST_F(SliderTest, ValuesFollowThePointerClampedAndEachReportedOnce) {
  UI::UISlider* slider = Load(kSlider);
  struct Step {
    PointerPhase phase;
    float x;
    float value;
  };
  const std::vector<Step> steps = {
      {PointerPhase::kBegan, 150, 0.25f},  // a press jumps to the pointer
      {PointerPhase::kMoved, 150, 0.25f},  // unchanged: no report
      {PointerPhase::kMoved, 200, 0.5f},
      {PointerPhase::kMoved, 400, 1.0f},  // beyond the end, outside the slider
      {PointerPhase::kMoved, 500, 1.0f},  // still 1: no report
      {PointerPhase::kMoved, 20, 0.0f},
      {PointerPhase::kEnded, 700, 0.0f},  // released outside: the drag ends there
      {PointerPhase::kBegan, 700, 0.0f},  // a press outside does nothing
      {PointerPhase::kMoved, 250, 0.0f},
      {PointerPhase::kEnded, 250, 0.0f},
  };
  for (const Step& step : steps) {
    Frame(step.phase, step.x, 60);
    EXPECT_FLOAT_EQ(slider->value, step.value) << step.x;
  }
  EXPECT_EQ(reports_, (std::vector<float>{0.25f, 0.5f, 1.0f, 0.0f}));
  EXPECT_FALSE(slider->dragging);
}

TEST_F(SliderTest, AProgressBarNeverReacts) {
  UI::UISlider* bar = Load(R"(<progress name="p" posx="100" posy="50" sizex="200" sizey="20">
    <image type="0" file="track.png" posx="100" posy="50" sizex="200" sizey="20"/></progress>)");
  ASSERT_TRUE(bar->isProgress);
  bar->value = 0.3f;
  int presses = 0;
  bar->OnPress = {&presses, [](void* context, UI::UIElement&) { ++*static_cast<int*>(context); }};
  Frame(PointerPhase::kBegan, 150, 60);
  Frame(PointerPhase::kMoved, 250, 60);
  Frame(PointerPhase::kEnded, 250, 60);
  EXPECT_EQ(bar->value, 0.3f);
  EXPECT_FALSE(bar->dragging);
  EXPECT_TRUE(reports_.empty());
  // The view still calls back; the bar itself lets every event through.
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(bar->HandleTouch(true, 150, 60, PointerEvent{}));
}

TEST_F(SliderTest, ASliderWithoutTravelKeepsItsValue) {
  // An empty element with a zero travel: nothing resolves it, and nothing may divide by it.
  UI::UISlider* slider =
      Load(R"(<slider name="s" posx="100" sizex="200" sizey="20" xposin="100" xsizein="0"/>)");
  ASSERT_EQ(slider->travelLength, 0.0f);
  slider->value = 0.4f;
  for (float x : {100.0f, 150.0f, 90.0f}) {
    Frame(x == 100.0f ? PointerPhase::kBegan : PointerPhase::kMoved, x, 10);
    EXPECT_EQ(slider->value, 0.4f);
  }
  EXPECT_TRUE(reports_.empty());
}

// A plane seen straight from above: UI (0, 0) at the screen's top left, (1024, 768) at its
// bottom right.
void SetStraightPlane() {
  auto camera = std::make_shared<sg::Camera>();
  camera->LookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  camera->SetPerspective(90.0f, 4.0f / 3.0f);
  const float half_height = 10.0f * std::tan(90.0f * sg::Camera::kDegreesToRadians / 2.0f);
  const float half_width = half_height * 4.0f / 3.0f;
  UI::SetUIPlane(0, {half_width, 0.0f, half_height}, {-half_width, 0.0f, -half_height}, 0.0f,
                 camera);
}

TEST_F(SliderTest, OnAPlaneTheValueComesFromTheSlidersOwnRectangle) {
  SetStraightPlane();
  // The travel fields play no part on a plane.
  UI::UISlider* slider = Load(R"(<slider name="s" posx="256" posy="300" sizex="512" sizey="20"
      xposin="0" xsizein="10"/>)");
  Frame(PointerPhase::kBegan, 512, 310);
  EXPECT_NEAR(slider->value, 0.5f, 0.01f);
  Frame(PointerPhase::kMoved, 384, 310);
  EXPECT_NEAR(slider->value, 0.25f, 0.01f);
  Frame(PointerPhase::kMoved, 1000, 310);
  EXPECT_EQ(slider->value, 1.0f);
  EXPECT_EQ(reports_.size(), 3u);
  Frame(PointerPhase::kEnded, 1000, 310);

  // A slider without width on the plane has no travel there: its value stays.
  slider->size.x = 0.0f;
  slider->value = 0.6f;
  EXPECT_TRUE(slider->HandleTouch(true, 256, 310, [] {
    PointerEvent event;
    event.phase = PointerPhase::kBegan;
    return event;
  }()));
  EXPECT_EQ(slider->value, 0.6f);

  // A plane behind the camera gives 0.
  UI::SetUIPlane(0, {5, 20, 5}, {-5, 20, -5}, 20.0f, UI::UIPlanes()[0].camera);
  slider->size.x = 512.0f;
  Frame(PointerPhase::kBegan, 512, 310);
  EXPECT_EQ(slider->value, 0.0f);
}

TEST_F(SliderTest, TheTrackShowsTheFilledPartAndTheThumbSitsOnTheValue) {
  UI::UISlider* slider = Load(R"(<slider name="s" posx="100" posy="50">
    <image type="0" file="track.png" posx="100" posy="50" x0="0" y0="0" x1="256" y1="16" sizex="200"/>
    <image type="1" file="knob.png" tint="1 2 3"/></slider>)");
  slider->value = 0.5f;
  const std::vector<DrawCall> images = Drawn(*slider);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].texture, "track");
  EXPECT_EQ(images[0].x, 100.0f);
  EXPECT_EQ(images[0].width, 100.0f);
  EXPECT_EQ(images[0].height, 16.0f);
  EXPECT_EQ(images[0].source_width, 128.0f);
  EXPECT_EQ(images[1].texture, "knob");
  EXPECT_EQ(images[1].x, 100.0f + 0.5f * 200.0f - 8.0f);
  EXPECT_EQ(images[1].y, 50.0f + 8.0f - 12.0f);
  EXPECT_EQ(images[1].width, 16.0f);
  EXPECT_EQ(images[1].colour.r, 1);

  // Hidden, or without a track, nothing is drawn.
  slider->visible = false;
  EXPECT_TRUE(Drawn(*slider).empty());
  slider->visible = true;
  slider->track.reset();
  EXPECT_TRUE(Drawn(*slider).empty());
}

// --- Tables -----------------------------------------------------------------------------------

class TableTest : public ui_test::UiTest {
 protected:
  std::unique_ptr<UI::UITable> Read(const std::string& xml) {
    auto table = std::make_unique<UI::UITable>();
    table->ReadAttributes(*ReaderOn(xml));
    return table;
  }
  std::vector<DrawCall> Drawn(UI::UIElement& element) {
    draw_.calls.clear();
    Graphics::Begin2D(1024.0f, 768.0f);
    element.Draw();
    Graphics::End2D();
    std::vector<DrawCall> drawn(draw_.calls.begin() + 1, draw_.calls.end() - 1);
    return drawn;
  }
};

TEST_F(TableTest, AttributesAndTheirDefaults) {
  auto table = Read(R"(<table name="t" font="test.fnt"/>)");
  EXPECT_NE(table->font, nullptr);
  EXPECT_EQ(table->rowHeight, 30);
  EXPECT_EQ(table->columnX, (std::vector<int32_t>{100}));
  EXPECT_EQ(table->columnAlign, (std::vector<int32_t>{0}));
  EXPECT_EQ(table->textColour.r, 255);

  table = Read(R"(<table name="t" font="test.fnt" rowHeight="0" ofsx="3" ofsy="4" colBorderR="7"
      rectClrHl="1 2 3" textClr="4 5 6 7" textClrHl="8 9" columnsx="10 200 300" colAligns="1"/>)");
  EXPECT_EQ(table->rowHeight, 30);
  EXPECT_EQ(table->textOffset.x, 3.0f);
  EXPECT_EQ(table->textOffset.y, 4.0f);
  EXPECT_EQ(table->colBorderR, 7);
  EXPECT_EQ(table->highlightColour.b, 3);
  EXPECT_EQ(table->textColour.a, 7);
  EXPECT_EQ(table->highlightTextColour.r, 255);  // two numbers leave the white default
  EXPECT_EQ(table->columnX, (std::vector<int32_t>{10, 200, 300}));
  EXPECT_EQ(table->columnAlign, (std::vector<int32_t>{1, 0, 0}));

  // Alignments beyond the columns are dropped.
  table = Read(R"(<table name="t" columnsx="5" colAligns="1 1 1"/>)");
  EXPECT_EQ(table->columnAlign, (std::vector<int32_t>{1}));
}

TEST_F(TableTest, IntegerListsStopAtTheFirstNonNumber) {
  struct Case {
    const char* text;
    std::vector<int32_t> values;
  };
  const std::vector<Case> cases = {
      {"10 20 x 30", {10, 20}},
      {"", {}},
      {"  -5\t7", {-5, 7}},
      {"1.5 2", {1}},
      {"1 2 3 4 5 6 7 8 9 10 11 12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"99999999999 -99999999999", {INT32_MAX, INT32_MIN}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UI::ParseIntegerList(c.text, UI::kMaxTableColumns), c.values) << c.text;
  }
  EXPECT_TRUE(UI::ParseIntegerList(nullptr, UI::kMaxTableColumns).empty());
}

TEST_F(TableTest, CellsFollowTheirColumnsAndTheHighlightedRowStandsOut) {
  draw_.textures["back.png"] = MakeFakeTexture("back", 400, 100);
  auto table = Read(R"(<table name="t" file="back.png" font="test.fnt" posx="50" posy="20"
      rowHeight="25" ofsx="2" ofsy="3" colBorderR="4" columnsx="10 200 300" colAligns="0 1 0"
      rectClrHl="9 9 9" textClr="1 1 1" textClrHl="2 2 2"/>)");
  table->rows = {{"ab", "cde", "f", "extra"}, {"g"}};
  table->highlightRow = 1;

  const std::vector<DrawCall> calls = Drawn(*table);
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].texture, "back");
  // Row 0: left at its column; right-aligned ending at the next column less the border; the
  // extra cell has no column.
  EXPECT_EQ(calls[1].text, u"ab");
  EXPECT_EQ(calls[1].x, 50.0f + 10.0f + 2.0f);
  EXPECT_EQ(calls[1].y, 20.0f + 3.0f);
  EXPECT_EQ(calls[1].colour.r, 1);
  EXPECT_EQ(calls[2].text, u"cde");
  EXPECT_EQ(calls[2].x, 50.0f + 300.0f - 4.0f - 30.0f + 2.0f);
  EXPECT_EQ(calls[3].text, u"f");
  // Row 1, highlighted: the rectangle from the first to the last column, then its text.
  EXPECT_EQ(calls[4].kind, DrawCall::kRect);
  EXPECT_TRUE(calls[4].flag);
  EXPECT_EQ(calls[4].x, 60.0f);
  EXPECT_EQ(calls[4].y, 45.0f);
  EXPECT_EQ(calls[4].width, 290.0f);
  EXPECT_EQ(calls[4].height, 25.0f);
  EXPECT_EQ(calls[4].colour.r, 9);
  EXPECT_EQ(calls[5].text, u"g");
  EXPECT_EQ(calls[5].colour.r, 2);
}

TEST_F(TableTest, ARightAlignedLastColumnAndOtherAlignmentsDrawNothing) {
  auto table = Read(R"(<table name="t" font="test.fnt" columnsx="10 200" colAligns="0 1"/>)");
  table->rows = {{"first", "second"}};
  std::vector<DrawCall> calls = Drawn(*table);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, u"first");
  EXPECT_EQ(calls[0].x, 10.0f);

  table->columnAlign = {2, 0};
  calls = Drawn(*table);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, u"second");

  // Without a font there is nothing to draw cells with, not even the image.
  table->font.reset();
  EXPECT_TRUE(Drawn(*table).empty());
}

}  // namespace
