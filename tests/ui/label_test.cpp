/*
 * Drives UI::UILabel through keyboard events, attribute reading, pointer presses and a recording
 * 2D backend, and checks the state and draw calls that result. Key tests focus a field through the
 * shared UIState().FocusedLabel, send events with DispatchChar, and then read the label's public
 * fields. Layout numbers can be worked out by hand because the test font gives every character 10
 * units. The label recomputes its scroll and cursor position while handling SetText and keys, not
 * while drawing, so position, size and editability have to be set before the text.
 */
#include "ui/label.h"

#include <gtest/gtest.h>

#include "graphics/services.h"
#include "platform/virtual_keys.h"
#include "ui/button.h"
#include "ui/window_view.h"
#include "ui_test_support.h"

namespace {

using testing_support::DrawCall;
using testing_support::MakeFakeTexture;

class LabelTest : public ui_test::UiTest {
 protected:
  // An editable field of the test font (every character 10 units wide).
  UI::UILabel* AddField(float width = 300, int32_t max_len = 50) {
    // The view owns the label, so the raw pointer returned here stays usable for as long as view_
    // lives, which is the whole test.
    UI::UILabel* label = view_.AddElement(std::make_unique<UI::UILabel>(&view_));
    label->font = Font();
    label->editable = true;
    label->pos = label->layoutPos = {100, 100};
    label->size = {width, 30};
    // Comes last because SetText lays the field out from the size, position and editability set
    // above. With a maximum of 50 the edit buffer gets 51 characters.
    label->SetText(max_len, u"");
    return label;
  }

  // Owns the fields made by AddField. Google Test builds a new fixture for each test, so no field
  // carries over into the next one.
  UI::UIWindowView view_;
};

// One event of the character listeners: a typed character, or a key press with the virtual key
// that sends it (the ordinary key, or the numeric keypad's key as it comes with Num Lock on).
struct Event {
  int character;
  int key;
  unsigned virtual_key;
};
Event Ch(int c) {
  // Key 0 marks a plain character, which the event loop sends without a key press before it.
  return {c, 0, 0};
}
Event Key(int key) {
  namespace vk = platform::vk;
  const struct {
    int code;
    unsigned key;
  } keys[] = {{kKeyHome, vk::kHome},      {kKeyLeft, vk::kLeft},     {kKeyRight, vk::kRight},
              {kKeyEnd, vk::kEnd},        {kKeyInsert, vk::kInsert}, {kKeyDelete, vk::kDelete},
              {kKeyBackspace, vk::kBack}, {kKeyA, vk::kA},           {kKey0, vk::k0}};
  for (const auto& k : keys) {
    if (k.code == key) return {0, key, k.key};
  }
  // A code missing from the table, such as 255, still goes out as a key event, with virtual key 0.
  return {0, key, 0};
}
Event KeypadKey(int key) {
  namespace vk = platform::vk;
  // The keypad's digit keys double as editing keys: 7 is Home, 4 Left, 6 Right, 1 End and 0
  // Insert. Any other code falls through to the decimal key, which is Delete, so pass just these
  // six codes.
  const unsigned virtual_key = key == kKeyHome     ? vk::kNumpad0 + 7
                               : key == kKeyLeft   ? vk::kNumpad0 + 4
                               : key == kKeyRight  ? vk::kNumpad0 + 6
                               : key == kKeyEnd    ? vk::kNumpad0 + 1
                               : key == kKeyInsert ? vk::kNumpad0
                                                   : vk::kDecimal;
  return {0, key, virtual_key};
}

TEST_F(LabelTest, EditSequences) {
  struct Case {
    const char* label;
    const char16_t* initial;
    int32_t max_len;
    bool num_lock;
    std::vector<Event> events;
    const char16_t* text;
    int32_t cursor;
    // Number of OnTextChanged calls expected. It can be lower than the number of edits, since
    // Backspace changes the text without a call.
    int changes;
  };
  // The cursor starts behind the initial text. Example with Num Lock on and "abc": Home and Delete
  // give "bc", End and Left put the cursor at 1, Insert switches to overwriting, so 'x' replaces
  // 'c'. Right then has nowhere to go, and 'y' appends to give "bxy" with the cursor at 3 after 3
  // changes.
  const Case cases[] = {
      {"insert in the middle",
       u"",
       50,
       false,
       {Ch('a'), Ch('b'), Key(kKeyLeft), Ch('X')},
       u"aXb",
       2,
       3},
      {"overwrite in the middle",
       u"",
       50,
       false,
       {Ch('a'), Ch('b'), Key(kKeyLeft), Key(kKeyInsert), Ch('X')},
       u"aX",
       2,
       3},
      {"overwrite at the end appends", u"ab", 50, false, {Key(kKeyInsert), Ch('c')}, u"abc", 3, 1},
      {"a full field ignores characters", u"abcde", 5, false, {Ch('f'), Ch('g')}, u"abcde", 5, 0},
      {"a full field still overwrites",
       u"abcde",
       5,
       false,
       {Key(kKeyInsert), Key(kKeyHome), Ch('z')},
       u"zbcde",
       1,
       1},
      {"Num Lock leaves the keypad only Backspace",
       u"abc",
       50,
       true,
       {KeypadKey(kKeyHome), KeypadKey(kKeyLeft), KeypadKey(kKeyDelete), KeypadKey(kKeyInsert),
        KeypadKey(kKeyEnd), KeypadKey(kKeyRight), Key(kKeyBackspace), Ch('x')},
       u"abx",
       3,
       1},
      {"Num Lock leaves the arrows and editing keys working",
       u"abc",
       50,
       true,
       {Key(kKeyHome), Key(kKeyDelete), Key(kKeyEnd), Key(kKeyLeft), Key(kKeyInsert), Ch('x'),
        Key(kKeyRight), Ch('y')},
       u"bxy",
       3,
       3},
      {"without Num Lock the keypad edits",
       u"abc",
       50,
       false,
       {KeypadKey(kKeyHome), KeypadKey(kKeyDelete), KeypadKey(kKeyEnd), Ch('x')},
       u"bcx",
       3,
       2},
      {"Backspace in an empty field", u"", 50, false, {Key(kKeyBackspace)}, u"", 0, 0},
      {"Backspace at the start",
       u"ab",
       50,
       false,
       {Key(kKeyHome), Key(kKeyBackspace)},
       u"ab",
       0,
       0},
      {"Backspace is no change, Delete is",
       u"abc",
       50,
       false,
       {Key(kKeyBackspace), Key(kKeyHome), Key(kKeyDelete)},
       u"b",
       0,
       1},
      {"Delete at the end", u"ab", 50, false, {Key(kKeyDelete)}, u"ab", 2, 0},
      {"only the allowed characters",
       u"",
       50,
       false,
       {Ch('!'), Ch(0xE9), Ch('\t'), Ch('#'), Ch(0x1F600), Ch('A'), Ch('@'), Ch('_'), Ch('/'),
        Ch('.'), Ch('-'), Ch('\''), Ch(' '), Ch('9')},
       u"A@_/.-' 9",
       9,
       9},
      {"the cursor stops at both ends",
       u"ab",
       50,
       false,
       {Key(kKeyRight), Key(kKeyLeft), Key(kKeyLeft), Key(kKeyLeft), Key(kKeyRight)},
       u"ab",
       1,
       0},
      {"End and Home",
       u"abc",
       50,
       false,
       {Key(kKeyHome), Ch('x'), Key(kKeyEnd), Ch('y')},
       u"xabcy",
       5,
       2},
      {"keys outside the numbering and letters' key codes do nothing",
       u"ab",
       50,
       false,
       {Key(255), Key(kKeyA), Key(kKey0)},
       u"ab",
       2,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UI::UILabel* label = AddField();
    label->SetText(c.max_len, c.initial);
    int changes = 0;
    // Set after the initial text, so the count covers the events alone. The lambda captures
    // nothing; the counter's address reaches it as the context.
    label->OnTextChanged = {&changes,
                            [](void* context, UI::UILabel&) { ++*static_cast<int*>(context); }};
    // Fields from earlier cases remain in view_ and keep listening. Moving the focus is what keeps
    // this case's events away from them.
    UI::UIState().FocusedLabel = label;
    SetNumLock(c.num_lock);
    for (const Event& event : c.events) {
      // The window procedure's order: the key press, then its character event.
      if (event.key != 0) DispatchKeyDown(event.virtual_key);
      DispatchChar(event.character, event.key);
    }
    EXPECT_EQ(label->displayText, c.text);
    EXPECT_EQ(label->textLength, static_cast<int32_t>(std::u16string(c.text).size()));
    EXPECT_EQ(label->cursor, c.cursor);
    EXPECT_EQ(changes, c.changes);
    // Everything after the text stays zero.
    for (size_t i = label->displayText.size(); i < label->editBuffer.size(); ++i) {
      ASSERT_EQ(label->editBuffer[i], u'\0') << i;
    }
  }
}

TEST_F(LabelTest, OnlyTheFocusedLabelTakesKeys) {
  UI::UILabel* focused = AddField();
  UI::UILabel* other = AddField();
  UI::UIState().FocusedLabel = focused;
  // Both labels listen for characters, so the event reaches both and the focus decides which one
  // takes it.
  DispatchChar('a', 0);
  EXPECT_EQ(focused->displayText, u"a");
  EXPECT_EQ(other->displayText, u"");
}

TEST_F(LabelTest, BackspaceWithNothingToRemoveDoesNotRefresh) {
  UI::UILabel* label = AddField();
  UI::UIState().FocusedLabel = label;
  // Moves the field without laying it out again. cursorAt still holds the old 100, which makes a
  // later refresh visible.
  label->pos = {500, 500};
  DispatchChar(0, kKeyBackspace);
  EXPECT_EQ(label->cursorAt.x, 100.0f);
  // The cursor is already at 0 and cannot move, yet Left refreshes the layout and picks up the new
  // position.
  DispatchChar(0, kKeyLeft);
  EXPECT_EQ(label->cursorAt.x, 500.0f);
}

TEST_F(LabelTest, ScrollKeepsTheCursorInView) {
  // 100 units wide, no offset: visible width 100 - 5 - 2 x 10 ("_") = 75.
  UI::UILabel* label = AddField(100);
  label->SetText(-1, u"abcdefghijabcdefghijabcdefghij");  // 300 units
  EXPECT_TRUE(label->scrolled);
  EXPECT_EQ(label->scrollX, 300 - 75);
  // cursorAt leaves the scroll out: field position 100 plus 300 units of text. Drawing subtracts
  // scrollX.
  EXPECT_EQ(label->cursorAt.x, 400.0f);

  UI::UIState().FocusedLabel = label;
  // Each jump comes when the cursor passes the left edge of the view: at 220 (below 225), 180
  // (below 187), 140 (below 149) and 110 (below 111). The last position, 100, is still right of
  // 73, so the view stays.
  for (int i = 0; i < 20; ++i) DispatchChar(0, kKeyLeft);
  // Cursor at 100 units: from 225 the view jumps left by 37.5 (truncated) until the cursor
  // shows: 187, 149, 111, 73.
  EXPECT_EQ(label->scrollX, 73);
  DispatchChar(0, kKeyHome);
  // From 73 a single jump of 37.5 would stop short of 0, so one Home press has to move the view
  // further than one Left press does.
  EXPECT_EQ(label->scrollX, 0);
  // The flag tells that the text is wider than the field, not that the offset differs from 0.
  EXPECT_TRUE(label->scrolled);

  // A text that fits, or a label that does not edit, never scrolls.
  label->SetText(-1, u"short");
  EXPECT_FALSE(label->scrolled);
  label->editable = false;
  label->SetText(-1, u"abcdefghijabcdefghijabcdefghij");
  EXPECT_FALSE(label->scrolled);
  EXPECT_EQ(label->scrollX, 0);
}

TEST_F(LabelTest, PasswordFieldsShowTheirMask) {
  UI::UILabel* label = AddField(100);
  label->passChar = u'*';
  label->SetText(-1, u"secret");
  EXPECT_EQ(label->maskedText, u"******");
  EXPECT_EQ(label->ShownText(), u"******");
  // The mask affects what is shown; reading the text back still gives what was entered.
  EXPECT_EQ(label->GetTextNarrow(), "secret");
  Graphics::Begin2D(1024.0f, 768.0f);
  label->Draw();
  Graphics::End2D();
  // One text draw means no cursor: the label was not given the focus.
  ASSERT_EQ(draw_.Of(DrawCall::kText).size(), 1u);
  EXPECT_EQ(draw_.Of(DrawCall::kText)[0].text, u"******");
}

TEST_F(LabelTest, AScrolledFieldDrawsClippedWithItsCursor) {
  // Twice the 1024 x 768 of the 2D space in both directions, so scissor pixels are twice the
  // layout units and a missing conversion would show.
  CurrentDisplayMode().width = 2048;
  CurrentDisplayMode().height = 1536;
  UI::UILabel* label = AddField(100);
  label->textOffset = {4, 2};
  label->texture = MakeFakeTexture("field", 16, 16);
  label->SetText(-1, u"abcdefghijabcdefghijabcdefghij");
  UI::UIState().FocusedLabel = label;
  // Visible width 100 - 4 - 5 - 20 = 71: scrolled by 229.
  ASSERT_EQ(label->scrollX, 229);

  Graphics::Begin2D(1024.0f, 768.0f);
  label->Draw();
  Graphics::End2D();
  ASSERT_EQ(draw_.Kinds(), (std::vector<DrawCall::Kind>{
                               DrawCall::kBeginFlat, DrawCall::kImage, DrawCall::kScissorTest,
                               DrawCall::kScissorRect, DrawCall::kText, DrawCall::kScissorTest,
                               DrawCall::kText, DrawCall::kEnd}));
  const std::vector<DrawCall>& c = draw_.calls;
  EXPECT_EQ(c[1].texture, "field");
  EXPECT_TRUE(c[2].flag);
  // In layout units the rectangle runs from x 104 to 196 and from y 100 to 130. The text offset of
  // 4 narrows it on both sides, while the vertical offset leaves it alone; doubling gives the
  // pixels.
  EXPECT_EQ(c[3].scissor, (Graphics::ScissorRect{208, 200, 392, 260}));
  EXPECT_EQ(c[4].x, 100.0f + 4.0f - 229.0f);
  EXPECT_EQ(c[4].y, 102.0f);
  EXPECT_FALSE(c[5].flag);
  EXPECT_EQ(c[6].text, u"|");
  // This is 175, exactly the end of the visible width (104 + 71). The cursor is drawn after the
  // scissor test is off again, so the clip cannot cut it.
  EXPECT_EQ(c[6].x, 400.0f + 4.0f - 229.0f);
  EXPECT_EQ((std::array<int, 4>{c[6].colour.r, c[6].colour.g, c[6].colour.b, c[6].colour.a}),
            (std::array<int, 4>{255, 80, 80, 123}));

  // On a plane the pixel rectangle would clip the wrong area: no scissor there. Overwrite mode
  // draws its cursor as "_"; the blink goes on.
  draw_.calls.clear();
  label->insertMode = UI::kOverwriteMode;
  Graphics::Begin2DOnPlane({1, 0, 1}, {-1, 0, -1}, 0.0f, nullptr);
  // Draws the text and cursor without the field's texture, which is why no image call is expected
  // although the label still has one.
  label->DrawWithColor({1, 2, 3, 4});
  Graphics::End2DOnPlane();
  ASSERT_EQ(draw_.Kinds(), (std::vector<DrawCall::Kind>{DrawCall::kBeginOnPlane, DrawCall::kText,
                                                        DrawCall::kText, DrawCall::kEnd}));
  EXPECT_EQ(draw_.calls[1].colour.r, 1);
  EXPECT_EQ(draw_.calls[2].text, u"_");
  // The previous draw had alpha 123. The given colour's alpha of 4 applies to the text and not to
  // the cursor.
  EXPECT_EQ(draw_.calls[2].colour.a, 126);
}

TEST_F(LabelTest, NothingIsDrawnWithoutALoadedFont) {
  UI::UILabel* label = AddField();
  label->SetText(-1, u"text");
  // A font object with a header but nothing loaded; the null font follows below. Both must leave
  // just the begin and end calls.
  label->font = Graphics::SpriteFont::ReadBmFont("common lineHeight=20\n", "unloaded");
  Graphics::Begin2D(1024.0f, 768.0f);
  label->Draw();
  label->font.reset();
  label->Draw();
  label->DrawWithColor({});
  Graphics::End2D();
  EXPECT_EQ(draw_.Kinds(), (std::vector<DrawCall::Kind>{DrawCall::kBeginFlat, DrawCall::kEnd}));
}

TEST_F(LabelTest, SetTextReallocatesWithinTheGlyphLimit) {
  UI::UILabel* label = AddField();
  // Cuts the text to the first five characters; the buffer's sixth place holds the closing zero.
  label->SetText(5, u"abcdefgh");
  EXPECT_EQ(label->displayText, u"abcde");
  EXPECT_EQ(label->editBuffer.size(), 6u);
  // The return value is the maximum now in force, not the length of the text, which is 8.
  EXPECT_EQ(label->SetText(80, u"abcdefgh"), 80);
  EXPECT_EQ(label->maxLen, 80);
  EXPECT_EQ(label->editBuffer.size(), 81u);
  EXPECT_EQ(label->cursor, 8);
  // -1 (or 0) keeps the maximum.
  label->SetText(0, u"xy");
  EXPECT_EQ(label->maxLen, 80);
  EXPECT_EQ(label->cursor, 2);

  // One text draw holds at most 1024 glyphs: no label holds more characters.
  const std::u16string long_text(2000, u'a');
  label->SetText(5000, long_text);
  EXPECT_EQ(label->maxLen, 1024);
  EXPECT_EQ(label->textLength, 1024);
  GlobalLanguageTable().Merge({{"long", long_text}});
  UI::UILabel read(&view_);
  // The attribute path has to respect the same limit as SetText, both for a translated text of
  // 2000 characters and for a larger maxLen.
  read.ReadAttributes(*ReaderOn("<text texttr='long' maxLen='99999'/>"));
  EXPECT_EQ(read.maxLen, 1024);
  EXPECT_EQ(read.textLength, 1024);
}

TEST_F(LabelTest, EveryLabelHasItsOwnNarrowText) {
  UI::UILabel* first = AddField();
  UI::UILabel* second = AddField();
  first->SetText(-1, u"first\u0141");
  second->SetText(-1, u"second");
  // Read after the second label got its text, so storage shared between labels and filled by
  // SetText would give "second" here.
  const std::string a = first->GetTextNarrow();
  const std::string b = second->GetTextNarrow();
  EXPECT_EQ(a, "first\x41");  // each character cut to its low byte
  EXPECT_EQ(b, "second");
}

TEST_F(LabelTest, Attributes) {
  GlobalLanguageTable().Merge({{"greet", u"Hey"}});
  struct Case {
    const char* xml;
    const char16_t* text;
    float x, y;
    int32_t max_len;
    bool editable;
  };
  // Alignment follows from the text width. "Hello" centred on 500, 300 starts at 500 - 25 and 300
  // - 10; "Hi" is 20 wide, so right alignment gives 100 + 200 - 20 = 280 and centring 100 + 90 =
  // 190. A translated text wins over "text" and sets the maximum to its own length, 3 for "Hey",
  // whereas a plain text keeps the default 50.
  const Case cases[] = {
      // "Hello" is 50 wide and the font's lines 20 high.
      {"<text font='test.fnt' text='Hello' posx='500' posy='300' centered='1'/>", u"Hello", 475,
       290, 50, false},
      {"<text font='test.fnt' text='Hi' posx='100' sizex='200' halign='right'/>", u"Hi", 280, 0, 50,
       false},
      {"<text font='test.fnt' text='Hi' posx='100' sizex='200' halign='center'/>", u"Hi", 190, 0,
       50, false},
      {"<text font='test.fnt' text='abcdefg' maxLen='5' editable='1'/>", u"abcde", 0, 0, 5, true},
      {"<text font='test.fnt' text='ignored' texttr='greet'/>", u"Hey", 0, 0, 3, false},
      // A key the table lacks gives an empty text and keeps the maximum.
      {"<text font='test.fnt' text='ignored' texttr='nokey' editable='0.5'/>", u"", 0, 0, 50,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    UI::UILabel label(&view_);
    label.ReadAttributes(*ReaderOn(c.xml));
    EXPECT_EQ(label.displayText, c.text);
    EXPECT_EQ(label.pos.x, c.x);
    EXPECT_EQ(label.pos.y, c.y);
    EXPECT_EQ(label.maxLen, c.max_len);
    EXPECT_EQ(label.editable, c.editable);
    // The same font object, not a second copy loaded for the label.
    EXPECT_EQ(label.font, Font());
  }
  EXPECT_EQ(Font()->State(), 0);

  UI::UILabel masked(&view_);
  masked.ReadAttributes(*ReaderOn("<text passChar='*x' ofsx='3' ofsy='4'/>"));
  EXPECT_EQ(masked.passChar, u'*');
  EXPECT_EQ(masked.textOffset.x, 3.0f);
  EXPECT_EQ(masked.textOffset.y, 4.0f);

  // A prefilled field is laid out with its final offset and editability.
  UI::UILabel prefilled(&view_);
  // The attributes stand in a different order from the one layout needs: "text" comes last but
  // "editable" and "sizex" decide the scroll. The result is 300 - 75 = 225.
  prefilled.ReadAttributes(
      *ReaderOn("<text font='test.fnt' editable='1' sizex='100' "
                "maxLen='40' text='abcdefghijabcdefghijabcdefghij'/>"));
  EXPECT_TRUE(prefilled.scrolled);
  EXPECT_EQ(prefilled.scrollX, 225);
  EXPECT_TRUE(boxes_.Boxes().empty());

  // Without the font loader the missing-service box shows and the label has no font.
  Services::FontLoaderSlot.Reset();
  UI::UILabel orphan(&view_);
  orphan.ReadAttributes(*ReaderOn("<text font='test.fnt' text='x'/>"));
  EXPECT_FALSE(orphan.font);
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
}

TEST_F(LabelTest, PressesMoveTheFocus) {
  UI::UIWindowView view;
  auto add_button = [&view](float y) {
    UI::UIButton* button = view.AddElement(std::make_unique<UI::UIButton>());
    button->pos = {0, y};
    button->size = {100, 30};
    return button;
  };
  UI::UIButton* before = add_button(0);
  UI::UILabel* field = view.AddElement(std::make_unique<UI::UILabel>(&view));
  field->editable = true;
  field->pos = {0, 100};
  field->size = {100, 30};
  UI::UILabel* plain = view.AddElement(std::make_unique<UI::UILabel>(&view));
  plain->pos = {0, 200};
  plain->size = {100, 30};
  add_button(300);
  // A reference to the shared pointer, so each check below sees the focus as it is at that moment.
  UI::UILabel*& focused = UI::UIState().FocusedLabel;
  // A full press needs an update after each phase, because the view handles the pointer state in
  // Update.
  auto press = [&view](float y) {
    Pointer(PointerPhase::kBegan, 50, y);
    view.Update();
    Pointer(PointerPhase::kEnded, 50, y);
    view.Update();
  };

  press(110);
  EXPECT_EQ(focused, field);
  // A button earlier in the list consumes the press: the field never sees it.
  press(10);
  EXPECT_EQ(focused, field);
  EXPECT_EQ(before->look, UI::kLookNormal);
  // A button later in the list: the field sees the press without a hit and lets the focus go.
  press(310);
  EXPECT_EQ(focused, nullptr);
  // Gives the field the focus again, so the next press proves that it is lost rather than that it
  // was never there.
  press(110);
  press(210);  // a label that does not edit takes no focus either
  EXPECT_EQ(focused, nullptr);
}

TEST_F(LabelTest, ALabelRemovesItsOwnListenerAndFocus) {
  const size_t before = CharListeners().Size();
  // Held outside the view so the test decides when the label dies. The constructor alone registers
  // the listener.
  auto label = std::make_unique<UI::UILabel>(&view_);
  auto other = std::make_unique<UI::UILabel>(&view_);
  EXPECT_EQ(CharListeners().Size(), before + 2);
  UI::UIState().FocusedLabel = label.get();
  label.reset();
  EXPECT_EQ(UI::UIState().FocusedLabel, nullptr);
  EXPECT_EQ(CharListeners().Size(), before + 1);
  UI::UIState().FocusedLabel = other.get();
  // With the first label gone, the event must still reach the listener that remains.
  DispatchChar('q', 0);
  EXPECT_EQ(other->displayText, u"q");
}

}  // namespace
