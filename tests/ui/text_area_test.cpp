/*
 * Checks a scrollable text area by feeding it text or layout, touches, wheel turns and frame
 * times, then comparing its public fields and the recorded draw calls. SetText turns text into
 * lines, lineWidths and scrollRange; the tests of pure motion fill those three by hand instead.
 * Drawing is not passive: Draw also moves the scroll position by the current velocity and places
 * the scrollbar thumb, so the number of draws matters. Scroll positions run from 0 to scrollRange,
 * and a negative range means that the content is shorter than the area.
 */
#include "ui/text_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/window_view.h"
#include "ui_test_support.h"

namespace {

using testing_support::DrawCall;
using testing_support::MakeFakeTexture;

// The test font: every printable character 10 units wide, a CR (no glyph) 16, lines 20 high.
class TextAreaTest : public ui_test::UiTest {
 protected:
  // The area spans x 100 to 100 + width and y 100 to 100 + height, which the pointer positions and
  // expected draw positions below rely on. It holds no lines yet, so a test must call SetText or
  // fill the line fields and scrollRange itself.
  std::unique_ptr<UI::UIScrollableTextArea> Area(float width, float height, int32_t line_h = 20) {
    auto area = std::make_unique<UI::UIScrollableTextArea>();
    area->font = Font();
    area->lineH = line_h;
    area->pos = {100, 100};
    area->size = {width, height};
    return area;
  }

  // Begin2D and End2D are recorded too, so a draw that emits nothing still answers two calls. With
  // clipping on, two scissor calls follow the first one and the text comes at index 3. The calls
  // also stay in draw_, where draw_.Of and draw_.Kinds can read them afterwards.
  std::vector<DrawCall> DrawAlone(UI::UIElement& element) {
    draw_.calls.clear();
    Graphics::Begin2D(1024.0f, 768.0f);
    element.Draw();
    Graphics::End2D();
    return draw_.calls;
  }

  // Sets the phase alone, since HandleTouch gets the position as separate arguments.
  static PointerEvent Event(PointerPhase phase) {
    PointerEvent event;
    event.phase = phase;
    return event;
  }
};

TEST_F(TextAreaTest, WrapsWordsAndNormalisesBreaks) {
  struct Case {
    const char* label;
    std::u16string text;
    float width;
    bool wrap;
    std::vector<std::u16string> lines;
  };
  // With 10 units a character, "one two" takes 70 of 100 and " three" would bring it to 130, so
  // the line wraps there. In the case of a wrap before a paragraph, nine letters take 90 units,
  // and the expected line lacks the blank that a break otherwise leaves behind.
  const std::vector<Case> cases = {
      {"words wrap at the width", u"one two three", 100, true, {u"one two", u"three"}},
      {"a bar breaks the line, leaving a blank before the break",
       u"ab|cd",
       100,
       true,
       {u"ab ", u"cd"}},
      {"CR breaks like a bar", u"ab\rcd", 100, true, {u"ab ", u"cd"}},
      {"LF breaks like a bar", u"ab\ncd", 100, true, {u"ab ", u"cd"}},
      {"CR LF is one break", u"ab\r\ncd", 100, true, {u"ab ", u"cd"}},
      {"two breaks leave a line of one blank", u"ab||cd", 100, true, {u"ab ", u" ", u"cd"}},
      {"a word wider than the area keeps a line of its own, uncut",
       u"a abcdefghijklmno b",
       100,
       true,
       {u"a", u"abcdefghijklmno", u"b"}},
      {"a first word wider than the area", u"abcdefghijkl x", 100, true, {u"abcdefghijkl", u"x"}},
      {"a wrap right before a paragraph leaves no empty line",
       u"aaaaaaaaa|b",
       100,
       true,
       {u"aaaaaaaaa", u"b"}},
      {"runs of blanks are kept", u"a  b", 100, true, {u"a  b"}},
      {"an empty text has no lines", u"", 100, true, {}},
      {"unwrapped text splits at every break and keeps empty lines",
       u"x\n\ny\rz",
       10,
       false,
       {u"x", u"", u"y", u"z"}},
      {"unwrapped text never wraps", u"one two three four", 10, false, {u"one two three four"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto area = Area(c.width, 40);
    // The wrap mode has to be in place before SetText, which is the call that splits the text.
    area->wrapText = c.wrap;
    area->SetText(c.text);
    EXPECT_EQ(area->lines, c.lines);
    // Stops the test on a mismatch, because the loop below indexes lineWidths by the number of
    // expected lines.
    ASSERT_EQ(area->lineWidths.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // Blanks count as well: "ab " is 30 wide, not 20.
      EXPECT_EQ(area->lineWidths[i], static_cast<int32_t>(c.lines[i].size()) * 10);
    }
    // The range is content height less area height. Three lines give 60 - 40 = 20, while an empty
    // text gives -40.
    EXPECT_EQ(area->scrollRange, static_cast<int32_t>(c.lines.size()) * 20 - 40);
  }
}

// Chinese and Japanese have no blanks between words: their lines break between characters, with
// no blank added, and a closing mark stays with the character before it. Each of these characters
// has no glyph in the test font and so counts the base width, 16.
TEST_F(TextAreaTest, WrapsTextWithoutBlanksBetweenItsCharacters) {
  struct Case {
    const char* label;
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  // At width 50 three characters of 16 fit, 48 in all, and a fourth would need 64. In the full
  // stop case the stop would be that fourth character, so it takes the one before it down with it,
  // leaving 32 on the first line and 48 on the second. "ab " and one ideograph make 30 + 16 = 46.
  const std::vector<Case> cases = {
      {"ideographs fill each line",
       u"\u7532\u4e59\u4e19\u4e01\u620a\u5df1\u5e9a",
       {u"\u7532\u4e59\u4e19", u"\u4e01\u620a\u5df1", u"\u5e9a"}},
      {"a full stop never begins a line",
       u"\u7532\u4e59\u4e19\u3002\u4e01",
       {u"\u7532\u4e59", u"\u4e19\u3002\u4e01"}},
      {"after a Latin word the blank stays", u"ab \u7532\u4e59", {u"ab \u7532", u"\u4e59"}},
      {"kana break like ideographs",
       u"\u3042\u3044\u3046\u3048",
       {u"\u3042\u3044\u3046", u"\u3048"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto area = Area(50, 40);
    area->SetText(c.text);
    EXPECT_EQ(area->lines, c.lines);
    for (int32_t width : area->lineWidths) EXPECT_LE(width, 50);
  }
}

TEST_F(TextAreaTest, SettingTextScrollsBackAndStopsTheDrag) {
  auto area = Area(100, 40);
  area->SetText(u"a|b|c|d|e");
  // Five lines of 20 in a height of 40 give a range of 60, so 30 is a valid position that only a
  // reset can bring to 0.
  area->scrollY = 30;
  area->velocity = 200;
  area->dragging = true;
  area->SetText(u"f|g|h|i");
  EXPECT_EQ(area->scrollY, 0.0f);
  EXPECT_EQ(area->velocity, 0.0f);
  EXPECT_FALSE(area->dragging);
  EXPECT_EQ(area->scrollRange, 4 * 20 - 40);
}

TEST_F(TextAreaTest, DrawsTheVisibleLinesAsOneTextWithOffsetsAndAdvance) {
  // The display has twice the 1024 x 768 units of the 2D space in both directions, so the scissor
  // rectangle must come out in doubled coordinates.
  CurrentDisplayMode().width = 2048;
  CurrentDisplayMode().height = 1536;
  auto area = Area(100, 45, 25);
  area->halign = UI::kHalignCenter;
  area->wrapText = false;
  area->SetText(u"aaaaaaaaaa\nbbbbbb\ncc\ndddd");
  ASSERT_EQ(area->lines.size(), 4u);
  area->scrollY = 30;  // line 0 lies above, line 1 shows its lower part, line 3 lies below

  const std::vector<DrawCall> calls = DrawAlone(*area);
  ASSERT_EQ(draw_.Kinds(), (std::vector<DrawCall::Kind>{
                               DrawCall::kBeginFlat, DrawCall::kScissorTest, DrawCall::kScissorRect,
                               DrawCall::kText, DrawCall::kScissorTest, DrawCall::kEnd}));
  EXPECT_TRUE(calls[1].flag);
  // These are edges, not a corner with a size: x 100 to 200 and y 100 to 145, all doubled.
  EXPECT_EQ(calls[2].scissor, (Graphics::ScissorRect{200, 200, 400, 290}));
  const DrawCall& text = calls[3];
  EXPECT_EQ(text.text, u"bbbbbb\rcc\r");
  EXPECT_EQ(text.x, 100.0f);
  EXPECT_EQ(text.y, 100.0f - 30.0f + 25.0f);
  // Half the spare width for each drawn line: (100 - 60) / 2 = 20 and (100 - 20) / 2 = 40.
  EXPECT_EQ(text.line_offsets, (std::vector<int32_t>{20, 40}));
  EXPECT_EQ(text.line_advance, 25);
  EXPECT_FALSE(calls[4].flag);
  // The draw used the offsets up.
  EXPECT_TRUE(Graphics::TextLineOffsets().empty());

  // Right alignment: the whole spare width. Left alignment: no offsets. No clipping asked for.
  area->halign = UI::kHalignRight;
  EXPECT_EQ(DrawAlone(*area)[3].line_offsets, (std::vector<int32_t>{40, 80}));
  area->halign = UI::kHalignLeft;
  area->useScissor = false;
  const std::vector<DrawCall> left = DrawAlone(*area);
  // Only begin, text and end remain, which moves the text to index 1.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(left[1].line_offsets.empty());
}

TEST_F(TextAreaTest, ShortTextsAlignVerticallyAndDoNotScroll) {
  auto area = Area(100, 100);
  area->SetText(u"one|two");  // 40 of 100 units
  ASSERT_EQ(area->scrollRange, -60);
  const std::vector<std::pair<int32_t, float>> cases = {
      {UI::kValignTop, 100.0f}, {UI::kValignCenter, 130.0f}, {UI::kValignBottom, 160.0f}};
  // The spare height is 100 - 40 = 60: top alignment adds none of it, centring adds 30 and bottom
  // alignment adds 60 to the area's y of 100.
  for (const auto& [valign, y] : cases) {
    area->valign = valign;
    EXPECT_EQ(DrawAlone(*area)[3].y, y) << valign;
  }

  // Neither a drag nor the wheel moves it.
  area->HandleTouch(true, 150, 150, Event(PointerPhase::kBegan));
  area->HandleTouch(true, 150, 100, Event(PointerPhase::kMoved));
  area->HandleWheel(3);
  area->HandleTouch(true, 150, 90, Event(PointerPhase::kEnded));
  EXPECT_EQ(area->scrollY, 0.0f);
  EXPECT_EQ(area->velocity, 0.0f);
}

TEST_F(TextAreaTest, OneDrawNeverHoldsMoreThanTheGlyphLimit) {
  // 60 visible lines of 40 characters: 2,460 characters with their CRs, drawn in three texts.
  auto area = Area(1000, 60, 1);
  std::u16string text;
  for (int i = 0; i < 60; ++i) {
    if (i > 0) text += u'\n';
    // The letter changes from line to line, so a line lost, repeated or swapped where one text
    // ends and the next begins shows up in the final comparison.
    text += std::u16string(40, static_cast<char16_t>(u'A' + i % 26));
  }
  area->wrapText = false;
  area->SetText(text);
  ASSERT_EQ(area->lines.size(), 60u);
  std::u16string drawn;
  float y = 0.0f;
  int texts = 0;
  for (const DrawCall& call : DrawAlone(*area)) {
    if (call.kind != DrawCall::kText) continue;
    ++texts;
    EXPECT_LE(call.text.size(), static_cast<size_t>(Graphics::kMaxTextGlyphs));
    // Each text starts where the previous one's lines ended.
    if (texts > 1) {
      EXPECT_EQ(call.y, y);
    }
    // Lines are 1 unit high here, so the number of CRs is also the height that this text covers.
    y = call.y + static_cast<float>(std::count(call.text.begin(), call.text.end(), u'\r'));
    drawn += call.text;
  }
  EXPECT_EQ(texts, 3);
  std::u16string expected;
  for (const std::u16string& line : area->lines) expected += line + u"\r";
  EXPECT_EQ(drawn, expected);

  // A single line past the limit shows its beginning only.
  area->SetText(std::u16string(5000, u'x'));
  DrawAlone(*area);
  const std::vector<DrawCall> texts_only = draw_.Of(DrawCall::kText);
  ASSERT_EQ(texts_only.size(), 1u);
  // The closing CR counts towards the limit, so one character fewer than kMaxTextGlyphs is left
  // for the x's.
  EXPECT_EQ(texts_only[0].text.size(), static_cast<size_t>(Graphics::kMaxTextGlyphs));
  EXPECT_EQ(texts_only[0].text.back(), u'\r');
}

TEST_F(TextAreaTest, ReleaseSpeedCarriesOnAsInertia) {
  FrameClock::Instance().SetDelta(0.016f);
  auto area = Area(100, 100);
  area->lines.assign(200, u"line");
  area->lineWidths.assign(200, 40);
  // Must be set by hand because SetText is bypassed. At 3900 it leaves room for the whole throw of
  // about 500 units, so clamping cannot disturb the figures.
  area->scrollRange = 200 * 20 - 100;

  // A press, then the release 30 units higher one 0.016 s frame later.
  area->HandleTouch(true, 150, 300, Event(PointerPhase::kBegan));
  EXPECT_TRUE(area->dragging);
  area->HandleTouch(true, 150, 270, Event(PointerPhase::kEnded));
  EXPECT_FALSE(area->dragging);
  // The speed is the last step over the frame time, times 0.8: 30 / 0.016 x 0.8 = 1500.
  EXPECT_NEAR(area->velocity, 1500.0f, 0.5f);

  // Each drawn frame scrolls by velocity x dt and loses 3 x dt of the velocity.
  DrawAlone(*area);
  // The scroll uses the speed from before the loss: 1500 x 0.016 = 24. Starting from 0, this also
  // shows that the release itself did not scroll.
  EXPECT_NEAR(area->scrollY, 24.0f, 0.01f);
  EXPECT_NEAR(area->velocity, 1428.0f, 0.5f);
  int frames = 1;
  // The cap on frames ends the loop even if the velocity never reaches 0.
  while (area->velocity != 0.0f && frames < 1000) {
    DrawAlone(*area);
    ++frames;
  }
  // It stops once below 0.5 units per second, about 500 units on.
  EXPECT_GE(frames, 162);
  // Each frame keeps 1 - 3 x 0.016 = 0.952 of the speed, and 1500 falls below 0.5 after about 163
  // frames. The distance approaches 1500 / 3 = 500.
  EXPECT_LE(frames, 164);
  EXPECT_NEAR(area->scrollY, 500.0f, 1.0f);

  // The frame step is held within 0.001..0.1 s, and the speed within 3000.
  FrameClock::Instance().SetDelta(0.0f);
  area->HandleTouch(true, 150, 300, Event(PointerPhase::kBegan));
  area->HandleTouch(true, 150, 200, Event(PointerPhase::kEnded));
  // A delta of 0 counts as 0.001 s, so the 100 units would give 80000, which is cut to 3000.
  EXPECT_EQ(area->velocity, 3000.0f);
  FrameClock::Instance().SetDelta(5.0f);
  area->HandleTouch(true, 150, 300, Event(PointerPhase::kBegan));
  area->HandleTouch(true, 150, 290, Event(PointerPhase::kEnded));
  // The 5 s delta counts as 0.1 s, which gives 80.
  EXPECT_NEAR(area->velocity, 10.0f / 0.1f * 0.8f, 0.01f);
}

TEST_F(TextAreaTest, DraggingFollowsThePointerAndClampsAtBothEnds) {
  auto area = Area(100, 100);
  area->lines.assign(10, u"line");
  area->lineWidths.assign(10, 40);
  area->scrollRange = 100;

  area->HandleTouch(true, 150, 150, Event(PointerPhase::kBegan));
  area->HandleTouch(true, 150, 120, Event(PointerPhase::kMoved));
  EXPECT_EQ(area->scrollY, 30.0f);
  area->HandleTouch(true, 150, 10, Event(PointerPhase::kMoved));
  // The pointer is now 140 units above the press, and the position stops at the range of 100.
  EXPECT_EQ(area->scrollY, 100.0f);
  area->HandleTouch(true, 150, 400, Event(PointerPhase::kMoved));
  EXPECT_EQ(area->scrollY, 0.0f);
  // While dragging there is no inertia.
  EXPECT_EQ(area->velocity, 0.0f);

  // Inertia clamps too.
  area->HandleTouch(true, 150, 400, Event(PointerPhase::kEnded));
  area->velocity = -2000.0f;
  area->scrollY = 5.0f;
  DrawAlone(*area);
  EXPECT_EQ(area->scrollY, 0.0f);
  area->velocity = 3000.0f;
  area->scrollY = 95.0f;
  DrawAlone(*area);
  EXPECT_EQ(area->scrollY, 100.0f);
}

TEST_F(TextAreaTest, ThroughTheViewAReleaseOutsideStillThrowsAndTheWheelScrollsFourLines) {
  FrameClock::Instance().SetDelta(0.016f);
  UI::UIWindowView view;
  // The view takes ownership of the area, so this pointer is good only as long as the view lives.
  UI::UIScrollableTextArea* area = view.AddElement(Area(100, 100));
  area->lines.assign(20, u"line");
  area->lineWidths.assign(20, 40);
  area->scrollRange = 20 * 20 - 100;

  Pointer(PointerPhase::kBegan, 150, 180);
  view.HandleInput();
  Pointer(PointerPhase::kMoved, 150, 160);
  view.HandleInput();
  EXPECT_EQ(area->scrollY, 20.0f);
  // Released beside the area: the drag still ends and its last step sets the speed.
  Pointer(PointerPhase::kEnded, 250, 165);
  view.HandleInput();
  EXPECT_FALSE(area->dragging);
  // The pointer came down by 5 units since the last move, hence a negative speed of -250, towards
  // the top of the text.
  EXPECT_NEAR(area->velocity, (160.0f - 165.0f) / 0.016f * 0.8f, 0.01f);

  // One notch towards the player scrolls 4 lines of 20 down; away from the player, up.
  area->velocity = 0.0f;
  area->scrollY = 0.0f;
  NoPointer();
  // The cursor must lie over the area for the view to pass the wheel on to it.
  Input().cursor_ui_x = 150;
  Input().cursor_ui_y = 150;
  Input().wheel_position = -1.0f;
  view.HandleInput();
  EXPECT_EQ(area->scrollY, 80.0f);
  Input().wheel_position = 2.0f;
  view.HandleInput();
  // The turn asks for more than the 80 units there are to go back, so the position stops at 0.
  EXPECT_EQ(area->scrollY, 0.0f);
}

TEST_F(TextAreaTest, ATallImageScrollsItsWindowAndTheThumbShowsTheShare) {
  auto area = std::make_unique<UI::UIScrollableTextArea>();
  draw_.textures["tall.png"] = MakeFakeTexture("tall", 300, 1000);
  std::unique_ptr<XmlReader> reader =
      ReaderOn(R"(<area name="a" file="tall.png" posx="100" posy="50" sizey="400"/>)");
  area->ReadAttributes(*reader);
  ASSERT_EQ(area->scrollRange, 600);
  EXPECT_EQ(area->contentSize.y, 1000.0f);

  area->barTrack = std::make_unique<UI::UIImage>();
  area->barTrack->pos = {400, 100};
  area->barTrack->size = {10, 200};
  area->barThumb = std::make_unique<UI::UIImage>();
  area->barThumb->pos = {400, 100};
  // The height of 10 is only a starting value: drawing replaces the thumb's y and height with ones
  // worked out from the track.
  area->barThumb->size = {10, 10};
  area->scrollY = 300;
  const std::vector<DrawCall> images = [&] {
    DrawAlone(*area);
    return draw_.Of(DrawCall::kImage);
  }();
  // The two bar images have no texture file, and the content is the only image expected among the
  // calls.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].texture, "tall");
  EXPECT_EQ(images[0].y, 50.0f);
  EXPECT_EQ(images[0].height, 400.0f);
  EXPECT_EQ(images[0].source_y, 300.0f);
  EXPECT_EQ(images[0].source_height, 400.0f);
  // 1000 units of content over a 200-unit track: the 400 shown are 80 units, from 300 on at 60.
  EXPECT_EQ(area->barThumb->pos.y, 160.0f);
  EXPECT_EQ(area->barThumb->size.y, 80.0f);

  // With a source rectangle the window starts at its corner.
  std::unique_ptr<XmlReader> cut = ReaderOn(
      R"(<area name="a" file="tall.png" x0="20" y0="100" x1="220" y1="900" sizey="300"/>)");
  auto sub = std::make_unique<UI::UIScrollableTextArea>();
  sub->ReadAttributes(*cut);
  // The content height is that of the source rectangle, 900 - 100 = 800, not the texture's 1000.
  EXPECT_EQ(sub->scrollRange, 800 - 300);
  sub->scrollY = 50;
  DrawAlone(*sub);
  const DrawCall image = draw_.Of(DrawCall::kImage).at(0);
  EXPECT_EQ(image.source_x, 20.0f);
  // The scroll position is added to the rectangle's top: 100 + 50.
  EXPECT_EQ(image.source_y, 150.0f);
}

TEST_F(TextAreaTest, AContentOfNoHeightDoesNotDivideByZero) {
  // A negative area height with no text height still counts as scrollable.
  auto area = Area(100, -10, 0);
  area->SetText(u"a|b");
  // Two lines of height 0 less a height of -10 give 10, so the bar is worked out with a content
  // height of 0 as divisor.
  ASSERT_EQ(area->scrollRange, 10);
  area->barTrack = std::make_unique<UI::UIImage>();
  area->barThumb = std::make_unique<UI::UIImage>();
  area->barThumb->pos = {7, 7};
  area->barThumb->size = {5, 5};
  DrawAlone(*area);
  // The thumb keeps the odd values given above, which shows that it was left alone rather than set
  // to some default.
  EXPECT_EQ(area->barThumb->pos.y, 7.0f);
  EXPECT_EQ(area->barThumb->size.y, 5.0f);
}

TEST_F(TextAreaTest, NothingIsDrawnOrSteppedWhileHidden) {
  auto area = Area(100, 40);
  area->SetText(u"a|b|c|d");
  // Four lines in a height of 40 leave a range of 40, so this speed would move the text if a
  // hidden area were stepped.
  area->velocity = 500.0f;
  area->visible = false;
  EXPECT_EQ(DrawAlone(*area).size(), 2u);
  EXPECT_EQ(area->velocity, 500.0f);
  EXPECT_EQ(area->scrollY, 0.0f);
}

}  // namespace
