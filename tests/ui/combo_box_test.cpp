#include "ui/combo_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/window_view.h"
#include "ui_test_support.h"

namespace {

using testing_support::DrawCall;
using testing_support::MakeFakeTexture;

// A combo box of five resolutions over a list of three visible rows (20 units each, so it
// scrolls by 40), a scroll bar right of the list, a shade image shown while open, and a button
// elsewhere on the screen.
constexpr const char* kLayout = R"(<layout>
<combobox name="res" posx="100" posy="100" sizex="200" sizey="20" font="test.fnt">
  <combobutton name="resbtn" posx="320" posy="100" sizex="20" sizey="20" chkBox="1"/>
  <combolist name="reslist" posx="100" posy="120" sizex="200" sizey="60" font="test.fnt" lineH="20">
    <image name="track" type="0" posx="310" posy="120" sizex="10" sizey="60"/>
    <image name="thumb" type="1" posx="310" posy="120" sizex="10" sizey="20"/>
    <image name="hl" type="2" file="hl.png" posx="100" posy="120" sizex="200" sizey="20"/>
  </combolist>
  <image name="shade" file="shade.png" posx="90" posy="90" sizex="260" sizey="100"/>
</combobox>
<button name="ok" posx="500" posy="500" sizex="50" sizey="20"/>
</layout>)";

class ComboBoxTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    draw_.textures["hl.png"] = MakeFakeTexture("hl", 200, 20);
    draw_.textures["shade.png"] = MakeFakeTexture("shade", 260, 100);
    std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(kLayout);
    view_.ReadLayout(*reader);
    combo_ = Find<UI::UIComboBox>("res");
    button_ = Find<UI::UIComboBoxButton>("resbtn");
    list_ = Find<UI::UIComboBoxList>("reslist");
    shade_ = Find<UI::UIImage>("shade");
    ASSERT_NE(combo_, nullptr);
    ASSERT_NE(button_, nullptr);
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(shade_, nullptr);
    combo_->SetItems({u"640x480", u"800x600", u"1024x768", u"1280x720", u"1920x1080"});
  }

  template <class Widget>
  Widget* Find(const std::string& name) {
    for (const auto& element : view_.elements) {
      if (element->name == name) return dynamic_cast<Widget*>(element.get());
    }
    return nullptr;
  }

  // One press and its release at a UI point, each in its own frame.
  void Click(float x, float y) {
    Pointer(PointerPhase::kBegan, x, y);
    view_.HandleInput();
    Pointer(PointerPhase::kEnded, x, y);
    view_.HandleInput();
    NoPointer();
  }
  void Frame(PointerPhase phase, float x, float y) {
    Pointer(phase, x, y);
    view_.HandleInput();
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& element : view_.elements) names.push_back(element->name);
    return names;
  }

  UI::UIWindowView view_;
  UI::UIComboBox* combo_ = nullptr;
  UI::UIComboBoxButton* button_ = nullptr;
  UI::UIComboBoxList* list_ = nullptr;
  UI::UIImage* shade_ = nullptr;
};

TEST_F(ComboBoxTest, TheLayoutLinksThePartsAndHidesTheDropDown) {
  EXPECT_EQ(Names(), (std::vector<std::string>{"res", "resbtn", "reslist", "shade", "ok"}));
  EXPECT_EQ(combo_->button, button_);
  EXPECT_EQ(combo_->list, list_);
  EXPECT_EQ(button_->comboBox, combo_);
  EXPECT_EQ(list_->comboBox, combo_);
  EXPECT_EQ(combo_->attached, (std::vector<UI::UIElement*>{list_, shade_}));
  EXPECT_FALSE(list_->visible);
  EXPECT_FALSE(shade_->visible);
  ASSERT_TRUE(list_->barTrack && list_->barThumb && list_->highlight);
  EXPECT_FALSE(list_->wrapText);
  EXPECT_TRUE(combo_->scrolled);
  // Items became the list's lines, and the first one was selected.
  EXPECT_EQ(list_->lines.size(), 5u);
  EXPECT_EQ(list_->scrollRange, 40);
  EXPECT_EQ(combo_->GetSelectedIndex(), 0);
  EXPECT_EQ(combo_->displayText, u"640x480");
}

TEST_F(ComboBoxTest, TheButtonOpensAPickClosesAndTheButtonAgainClosesWithoutAChange) {
  Click(330, 110);
  EXPECT_TRUE(combo_->IsOpen());
  EXPECT_TRUE(list_->visible);
  EXPECT_TRUE(shade_->visible);
  EXPECT_TRUE(button_->ticked);
  EXPECT_EQ(button_->look, UI::kLookPressed);
  // The shown elements went on top, and stay there.
  EXPECT_EQ(Names(), (std::vector<std::string>{"res", "resbtn", "ok", "reslist", "shade"}));

  // Row 1 lies at 140..160.
  Click(150, 150);
  EXPECT_FALSE(combo_->IsOpen());
  EXPECT_FALSE(list_->visible);
  EXPECT_FALSE(shade_->visible);
  EXPECT_FALSE(button_->ticked);
  EXPECT_EQ(button_->look, UI::kLookNormal);
  EXPECT_EQ(combo_->GetSelectedIndex(), 1);
  EXPECT_EQ(combo_->displayText, u"800x600");
  EXPECT_EQ(Names(), (std::vector<std::string>{"res", "resbtn", "ok", "reslist", "shade"}));

  Click(330, 110);
  EXPECT_TRUE(combo_->IsOpen());
  Click(330, 110);
  EXPECT_FALSE(combo_->IsOpen());
  EXPECT_EQ(combo_->GetSelectedIndex(), 1);
}

TEST_F(ComboBoxTest, APressOnTheBoxOpensItAndTheSamePressReachesTheList) {
  // Outside the list: the list closes the drop-down again in the same pass.
  Frame(PointerPhase::kBegan, 150, 105);
  EXPECT_FALSE(combo_->IsOpen());
  EXPECT_FALSE(list_->visible);
  EXPECT_EQ(combo_->GetSelectedIndex(), 0);
  Frame(PointerPhase::kEnded, 150, 105);

  // On the list's top edge, which the box shares: the same press picks row 0 and closes.
  combo_->Select(2);
  Frame(PointerPhase::kBegan, 150, 120);
  EXPECT_FALSE(combo_->IsOpen());
  EXPECT_EQ(combo_->GetSelectedIndex(), 0);
}

TEST_F(ComboBoxTest, APressOutsideClosesUnlessAnElementBeforeTheListTakesIt) {
  Click(330, 110);
  ASSERT_TRUE(combo_->IsOpen());
  // The button "ok" now stands before the list and consumes the press.
  Click(520, 510);
  EXPECT_TRUE(combo_->IsOpen());
  Click(800, 700);
  EXPECT_FALSE(combo_->IsOpen());
  EXPECT_EQ(combo_->GetSelectedIndex(), 0);
}

TEST_F(ComboBoxTest, TheTrackPagesAndTheThumbDrags) {
  Click(330, 110);
  // Below the thumb (120..140): one page of 60 - 20 down, held at the range.
  Click(315, 170);
  EXPECT_EQ(list_->scrollY, 40.0f);
  EXPECT_TRUE(combo_->IsOpen());
  list_->scrollY = 10.0f;
  list_->barThumb->pos.y = 150.0f;
  Click(315, 130);
  EXPECT_EQ(list_->scrollY, 0.0f);

  // The draw places the thumb: 60 of 100 units shown over a 60-unit track.
  list_->scrollY = 0.0f;
  Graphics::Begin2D(1024.0f, 768.0f);
  list_->Draw();
  Graphics::End2D();
  EXPECT_EQ(list_->barThumb->pos.y, 120.0f);
  EXPECT_FLOAT_EQ(list_->barThumb->size.y, 36.0f);

  // Grabbed 5 units below its top and moved 20 down: (145 - 5 - 120) / 60 of 100 units.
  Frame(PointerPhase::kBegan, 315, 125);
  EXPECT_TRUE(list_->thumbDragging);
  Frame(PointerPhase::kMoved, 315, 145);
  EXPECT_NEAR(list_->scrollY, 20.0f / 60.0f * 100.0f, 0.001f);
  Frame(PointerPhase::kMoved, 315, 400);
  EXPECT_EQ(list_->scrollY, 40.0f);
  Frame(PointerPhase::kEnded, 315, 400);
  EXPECT_FALSE(list_->thumbDragging);
  EXPECT_TRUE(combo_->IsOpen());

  // Closing forgets a drag in progress.
  Frame(PointerPhase::kBegan, 315, 150);
  list_->thumbDragging = true;
  list_->wasHit = true;
  combo_->SetOpen(false);
  EXPECT_FALSE(list_->thumbDragging);
  EXPECT_FALSE(list_->wasHit);
}

TEST_F(ComboBoxTest, ItemsAndSelection) {
  // Selecting scrolls the least that shows the row.
  combo_->Select(4);
  EXPECT_EQ(list_->scrollY, 40.0f);
  EXPECT_EQ(combo_->displayText, u"1920x1080");
  combo_->Select(2);
  EXPECT_EQ(list_->scrollY, 40.0f);
  combo_->Select(0);
  EXPECT_EQ(list_->scrollY, 0.0f);

  // Past the items: nothing; negative: the box is cleared.
  combo_->Select(5);
  EXPECT_EQ(combo_->GetSelectedIndex(), 0);
  combo_->Select(-1);
  EXPECT_EQ(combo_->GetSelectedIndex(), UI::kNoSelection);
  EXPECT_EQ(combo_->displayText, u"");

  // With nothing selected new items select the first.
  combo_->SetItems({u"a", u"b", u"c", u"d"});
  EXPECT_EQ(combo_->GetSelectedIndex(), 0);
  // A selection still within the items stays.
  combo_->Select(2);
  combo_->SetItems({u"x", u"y", u"z"});
  EXPECT_EQ(combo_->GetSelectedIndex(), 2);
  // One past the new items is dropped for the first item, not kept pointing at nothing.
  combo_->SetItems({u"p", u"q"});
  EXPECT_EQ(combo_->GetSelectedIndex(), 0);
  EXPECT_EQ(combo_->displayText, u"p");
  combo_->Select(1);
  combo_->SetItems({});
  EXPECT_EQ(combo_->GetSelectedIndex(), UI::kNoSelection);
  EXPECT_EQ(combo_->displayText, u"");

  // Items longer than the list stay on one line each.
  combo_->SetItems({u"a very long item that is far wider than the list", u"b"});
  EXPECT_EQ(list_->lines, (std::vector<std::u16string>{
                              u"a very long item that is far wider than the list", u"b"}));
}

TEST_F(ComboBoxTest, TheHighlightSitsOnTheSelectedRowClippedToTheList) {
  CurrentDisplayMode().width = 2048;
  CurrentDisplayMode().height = 1536;
  combo_->Select(1);
  list_->visible = true;
  list_->scrollY = 10.0f;
  draw_.calls.clear();
  Graphics::Begin2D(1024.0f, 768.0f);
  list_->Draw();
  Graphics::End2D();
  EXPECT_EQ(list_->highlight->pos.y, 120.0f - 10.0f + 20.0f);
  ASSERT_GE(draw_.calls.size(), 5u);
  EXPECT_EQ(draw_.calls[1].kind, DrawCall::kScissorTest);
  EXPECT_EQ(draw_.calls[2].scissor, (Graphics::ScissorRect{200, 240, 600, 360}));
  EXPECT_EQ(draw_.calls[3].kind, DrawCall::kImage);
  EXPECT_EQ(draw_.calls[3].texture, "hl");
  EXPECT_EQ(draw_.calls[3].y, 130.0f);
  EXPECT_FALSE(draw_.calls[4].flag);

  // A selected row scrolled out of the list is not drawn.
  list_->scrollY = 40.0f;
  combo_->selected = 0;
  draw_.calls.clear();
  Graphics::Begin2D(1024.0f, 768.0f);
  list_->Draw();
  Graphics::End2D();
  for (const DrawCall& call : draw_.Of(DrawCall::kImage)) EXPECT_NE(call.texture, "hl");
}

TEST_F(ComboBoxTest, PartsOutsideAComboBoxActOnNothing) {
  UI::UIWindowView view;
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(R"(<layout>
<combolist name="stray" posx="0" posy="0" sizex="100" sizey="40" font="test.fnt" lineH="20" text="a"/>
<combobutton name="loose" posx="200" posy="0" sizex="20" sizey="20" chkBox="1"/>
<button name="after" posx="300" posy="300" sizex="20" sizey="20"/>
</layout>)");
  view.ReadLayout(*reader);
  ASSERT_EQ(view.elements.size(), 3u);
  auto* list = dynamic_cast<UI::UIComboBoxList*>(view.elements[0].get());
  auto* button = dynamic_cast<UI::UIComboBoxButton*>(view.elements[1].get());
  ASSERT_TRUE(list && button);
  EXPECT_EQ(list->comboBox, nullptr);
  EXPECT_EQ(button->comboBox, nullptr);
  EXPECT_TRUE(list->visible);

  int after_presses = 0;
  view.elements[2]->OnPress = {
      &after_presses, [](void* context, UI::UIElement&) { ++*static_cast<int*>(context); }};
  // A press on the list is its own; one elsewhere goes on to the others.
  Pointer(PointerPhase::kBegan, 10, 10);
  view.HandleInput();
  Pointer(PointerPhase::kEnded, 10, 10);
  view.HandleInput();
  Pointer(PointerPhase::kBegan, 310, 310);
  view.HandleInput();
  EXPECT_EQ(after_presses, 1);
  Pointer(PointerPhase::kEnded, 310, 310);
  view.HandleInput();
  Pointer(PointerPhase::kBegan, 210, 10);
  view.HandleInput();
  EXPECT_TRUE(button->ticked);
}

}  // namespace
