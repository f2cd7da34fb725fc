/*
 * Reads layout XML into UI::UIWindowView and checks the widgets, links and draw calls that come
 * out. The reader tests pass XML from memory through Read, and the file tests write a file into a
 * temporary folder and load it by path. The view owns the widgets it creates in one flat list, in
 * document order, even when their elements are nested; part images are the exception and belong to
 * the button, slider or area that takes them. A new load replaces the elements of the previous
 * one, so pointers from before it must not be used afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/recorders.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/object3d.h"
#include "ui/slider.h"
#include "ui/table.h"
#include "ui/text_area.h"
#include "ui/window_view.h"
#include "ui_test_support.h"

namespace {

using testing_support::DrawCall;
using testing_support::MakeFakeTexture;

class LayoutReaderTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (const char* name : {"back.png", "press.png", "hover.png", "odd.png", "bar.png"}) {
      // Each texture is found by its file name but carries the name without the ".png", so
      // "back.png" shows up as "back" in recorded draws. The size of 64 x 32 is what an image
      // without its own size takes over.
      draw_.textures[name] =
          MakeFakeTexture(std::string(name).substr(0, std::strlen(name) - 4), 64, 32);
    }
  }

  void Read(UI::UIWindowView& view, const std::string& body) {
    // Wraps the body in a root element so that several elements can stand side by side in one
    // document.
    std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory("<layout>" + body + "</layout>");
    view.ReadLayout(*reader);
  }

  static std::vector<std::string> Names(const UI::UIWindowView& view) {
    std::vector<std::string> names;
    // Lists the view's own elements. An image taken by a button, slider or area is missing here,
    // which is how the tests tell where an image went.
    for (const auto& element : view.elements) names.push_back(element->name);
    return names;
  }

  template <class Widget>
  static Widget* Find(const UI::UIWindowView& view, const std::string& name) {
    for (const auto& element : view.elements) {
      // Stops at the first element with the name and gives null when it has another type, so a
      // non-null result proves the kind of widget as well. Derived types pass: a combo box can be
      // found as a UILabel.
      if (element->name == name) return dynamic_cast<Widget*>(element.get());
    }
    return nullptr;
  }
};

TEST_F(LayoutReaderTest, EveryElementKindCreatesItsWidget) {
  GlobalLanguageTable().Merge({{"help", u"Translated help"}});
  struct Case {
    const char* xml;
    std::function<void(const UI::UIWindowView&)> check;
  };
  // One entry per element kind, each with the attributes whose effect its check reads.
  const std::vector<Case> cases = {
      {R"(<image name="i" file="back.png" posx="3" posy="4"/>)",
       [](const UI::UIWindowView& v) {
         auto* image = Find<UI::UIImage>(v, "i");
         ASSERT_NE(image, nullptr);
         EXPECT_EQ(image->pos.x, 3.0f);
         // No size was given, so the texture's width of 64 is used.
         EXPECT_EQ(image->size.x, 64.0f);
       }},
      {R"(<button name="b" text="Play" font="test.fnt" radioGrp="2" tintPress="1 2 3"/>)",
       [](const UI::UIWindowView& v) {
         auto* button = Find<UI::UIButton>(v, "b");
         ASSERT_NE(button, nullptr);
         // The "text" attribute makes the button create a label of its own for the caption; it is
         // not an element of the view.
         ASSERT_NE(button->caption, nullptr);
         EXPECT_EQ(button->caption->displayText, u"Play");
         EXPECT_EQ(button->radioGroup, 2);
         EXPECT_EQ(button->tints[UI::kLookPressed].g, 2);
       }},
      {R"(<combobutton name="cb" chkBox="1"/>)",
       [](const UI::UIWindowView& v) {
         auto* button = Find<UI::UIComboBoxButton>(v, "cb");
         ASSERT_NE(button, nullptr);
         // Outside a combo box the button is still made, just without a link to one.
         EXPECT_EQ(button->comboBox, nullptr);
         EXPECT_TRUE(button->isCheckBox);
       }},
      {R"(<slider name="s" xposin="5" xsizein="50"/><progress name="p"/>)",
       [](const UI::UIWindowView& v) {
         auto* slider = Find<UI::UISlider>(v, "s");
         auto* progress = Find<UI::UISlider>(v, "p");
         // Both elements produce the same widget class and differ in isProgress.
         ASSERT_TRUE(slider && progress);
         EXPECT_FALSE(slider->isProgress);
         EXPECT_EQ(slider->travelLength, 50.0f);
         EXPECT_TRUE(progress->isProgress);
       }},
      {R"(<area name="a" font="test.fnt" lineH="25" sizex="100" sizey="40" text="one two three"
           valign="bottom" halign="right" usescissor="0"/>)",
       [](const UI::UIWindowView& v) {
         auto* area = Find<UI::UIScrollableTextArea>(v, "a");
         ASSERT_NE(area, nullptr);
         EXPECT_EQ(area->lineH, 25);
         // The area is 100 wide: "one two" takes 70, but adding " three" would take 130, so the
         // line breaks there. Two lines of 25 are 50 high in an area of 40, which leaves a scroll
         // range of 10.
         EXPECT_EQ(area->lines, (std::vector<std::u16string>{u"one two", u"three"}));
         EXPECT_EQ(area->scrollRange, 10);
         EXPECT_EQ(area->valign, UI::kValignBottom);
         EXPECT_EQ(area->halign, UI::kHalignRight);
         EXPECT_FALSE(area->useScissor);
       }},
      {R"(<area name="a" font="test.fnt" sizex="300" text="plain" texttr="help" valign="Center"/>)",
       [](const UI::UIWindowView& v) {
         auto* area = Find<UI::UIScrollableTextArea>(v, "a");
         ASSERT_NE(area, nullptr);
         EXPECT_EQ(area->lineH, 20);  // the font's line height
         EXPECT_EQ(area->lines, (std::vector<std::u16string>{u"Translated help"}));
         // Values match with their case, so "Center" is not recognised and the text stays at the
         // top.
         EXPECT_EQ(area->valign, UI::kValignTop);
         EXPECT_TRUE(area->useScissor);
       }},
      {R"(<area name="a" lineH="25" text="ignored without a font"/>)",
       [](const UI::UIWindowView& v) {
         auto* area = Find<UI::UIScrollableTextArea>(v, "a");
         ASSERT_NE(area, nullptr);
         // Without a font the line height from the attribute is dropped together with the text.
         EXPECT_EQ(area->lineH, 0);
         EXPECT_TRUE(area->lines.empty());
       }},
      {R"(<combolist name="cl" font="test.fnt" lineH="20"/>)",
       [](const UI::UIWindowView& v) {
         auto* list = Find<UI::UIComboBoxList>(v, "cl");
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list->comboBox, nullptr);
         // A list outside a combo box has nothing that would open it, so it is not hidden.
         EXPECT_TRUE(list->visible);
       }},
      {R"(<text name="t" font="test.fnt" text="Hello" maxLen="8"/>)",
       [](const UI::UIWindowView& v) {
         auto* label = Find<UI::UILabel>(v, "t");
         ASSERT_NE(label, nullptr);
         EXPECT_EQ(label->displayText, u"Hello");
         EXPECT_EQ(label->maxLen, 8);
       }},
      {R"(<combobox name="c" font="test.fnt" text="Pick"/>)",
       [](const UI::UIWindowView& v) {
         auto* combo = Find<UI::UIComboBox>(v, "c");
         ASSERT_NE(combo, nullptr);
         EXPECT_EQ(combo->displayText, u"Pick");
         // The combo box refers to the view that is being filled.
         EXPECT_EQ(combo->view, &v);
       }},
      {R"(<table name="tb" font="test.fnt" columnsx="10 90"/>)",
       [](const UI::UIWindowView& v) {
         auto* table = Find<UI::UITable>(v, "tb");
         ASSERT_NE(table, nullptr);
         EXPECT_EQ(table->columnX, (std::vector<int32_t>{10, 90}));
       }},
      {R"(<object3d name="Logo3D" useCoords="1" trx="1.5" sz="2"/>)",
       [](const UI::UIWindowView& v) {
         auto* object = Find<UI::UIObject3D>(v, "Logo3D");
         ASSERT_NE(object, nullptr);
         EXPECT_EQ(object->translation.x, 1.5f);
         EXPECT_EQ(object->scale.z, 2.0f);
       }},
      {R"(<ToolTip Font="test.fnt" WaitTime="30" BackgroundColor="#255" DepthPlaneID="2"/>)",
       [](const UI::UIWindowView& v) {
         // Sets the view's tooltip style and adds no widget.
         EXPECT_TRUE(v.elements.empty());
         EXPECT_NE(v.toolTipStyle.font, nullptr);
         EXPECT_EQ(v.toolTipStyle.waitTime, 30u);
         EXPECT_EQ(v.toolTipStyle.backgroundColor.b, 255);
         EXPECT_EQ(v.toolTipStyle.depthPlane, 2);
       }},
      {R"(<window usescissor="0"/>)",
       [](const UI::UIWindowView& v) {
         EXPECT_TRUE(v.elements.empty());
         EXPECT_FALSE(v.useScissor);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // A new view for each case, so no setting such as useScissor carries over to the next.
    UI::UIWindowView view;
    Read(view, c.xml);
    // An ASSERT that fails inside a check leaves just that lambda, so the remaining cases still
    // run.
    c.check(view);
  }

  // Only "usescissor" 1 switches the view's clipping on; without the attribute it stays.
  UI::UIWindowView view;
  Read(view, R"(<window usescissor="2"/>)");
  EXPECT_FALSE(view.useScissor);
  Read(view, R"(<window usescissor="1"/>)");
  EXPECT_TRUE(view.useScissor);
  // A load replaces the elements but not this setting, so the value from the previous read must
  // survive.
  Read(view, R"(<window/>)");
  EXPECT_TRUE(view.useScissor);
}

TEST_F(LayoutReaderTest, NamesMatchExactlyAndUnknownElementsAreSkippedButNotTheirChildren) {
  UI::UIWindowView view;
  // Element names are case-sensitive, so "Image", "BUTTON" and "Text" count as unknown. An unknown
  // "group" does not hide its content: "inner" is read as if it stood at the top level.
  Read(view, R"(<Image name="capital"/><BUTTON name="shout"/><group name="g">
    <image name="inner"/><Text name="no"/></group><image name="after"/>)");
  EXPECT_EQ(Names(view), (std::vector<std::string>{"inner", "after"}));
}

TEST_F(LayoutReaderTest, ImagesGoToTheFirstOpenContainerThatTakesThem) {
  UI::UIWindowView view;
  // The button sits inside the area, so its images have two open containers around them. The
  // innermost one decides: "odd" with state 5 fits neither look and is dropped instead of being
  // offered to the area.
  Read(view, R"(
    <area name="area" font="test.fnt">
      <button name="btn">
        <image name="pressed" state="0" file="press.png"/>
        <image name="hovered" state="1" file="hover.png"/>
        <image name="nostate" file="back.png"/>
        <image name="odd" state="5" file="odd.png"/>
      </button>
      <image name="track" type="0" file="bar.png"/>
      <image name="thumb" type="1" file="bar.png"/>
      <image name="nohighlight" type="2" file="odd.png"/>
      <image name="oddtype" type="3" file="odd.png"/>
    </area>
    <slider name="sl">
      <image name="strack" type="0" file="bar.png"/>
      <image name="sthumb" type="1" file="bar.png"/>
      <image name="stype" type="4" file="odd.png"/>
    </slider>
    <image name="free" file="back.png"/>)");
  // The nested button is an element of the view like the others, while the images inside
  // containers are not. "free" comes after the last end tag and so belongs to the view.
  EXPECT_EQ(Names(view), (std::vector<std::string>{"area", "btn", "sl", "free"}));

  auto* button = Find<UI::UIButton>(view, "btn");
  ASSERT_TRUE(button->pressImage && button->hoverImage);
  // An image without "state" reads state 0, so the later one replaced the first press image.
  EXPECT_EQ(button->pressImage->name, "nostate");
  EXPECT_EQ(button->hoverImage->name, "hovered");

  auto* area = Find<UI::UIScrollableTextArea>(view, "area");
  // Type 0 is the track and type 1 the thumb. A plain area has no highlight, so its image of type
  // 2 is dropped.
  ASSERT_TRUE(area->barTrack && area->barThumb);
  EXPECT_EQ(area->barTrack->name, "track");
  EXPECT_EQ(area->barThumb->name, "thumb");

  auto* slider = Find<UI::UISlider>(view, "sl");
  ASSERT_TRUE(slider->track && slider->thumb);
  EXPECT_EQ(slider->thumb->name, "sthumb");

  // Images that no container takes are never made: their textures are not even loaded.
  EXPECT_EQ(std::count(draw_.loads.begin(), draw_.loads.end(), "odd.png"), 0);
  // The first press image was created and loaded before "nostate" took its place.
  EXPECT_EQ(std::count(draw_.loads.begin(), draw_.loads.end(), "press.png"), 1);
}

TEST_F(LayoutReaderTest, EmptyElementsOpenNoContainer) {
  UI::UIWindowView view;
  // An element written as "<button/>" has no end tag that could close it. If it opened a
  // container, the images after it would be taken by a widget that was already complete.
  Read(view, R"(<button name="b"/><image name="i1" state="1"/>
    <area name="a"/><image name="i2" type="0"/>
    <slider name="s"/><image name="i3" type="1"/>
    <combobox name="c"/><image name="i4"/>)");
  EXPECT_EQ(Names(view), (std::vector<std::string>{"b", "i1", "a", "i2", "s", "i3", "c", "i4"}));
  // An image inside an open combo box would have been hidden and listed in attached.
  EXPECT_TRUE(Find<UI::UIImage>(view, "i4")->visible);
  EXPECT_TRUE(Find<UI::UIComboBox>(view, "c")->attached.empty());

  // The end tag, not the start tag, closes: an image after "</button>" is the view's.
  Read(view, R"(<button name="b"></button><image name="i" state="0"/>)");
  EXPECT_EQ(Names(view), (std::vector<std::string>{"b", "i"}));
}

TEST_F(LayoutReaderTest, ComboBoxPartsLinkAndItsImagesHideUntilOpen) {
  UI::UIWindowView view;
  // Covers the three kinds of child: a plain image, the button and the list, which has part images
  // of its own.
  Read(view, R"(<combobox name="c" font="test.fnt">
      <image name="shade" file="back.png"/>
      <combobutton name="cb" chkBox="1" default="1"/>
      <combolist name="cl" font="test.fnt" lineH="20">
        <image name="hl" type="2" file="bar.png"/>
        <image name="bar" type="0" file="bar.png"/>
      </combolist>
    </combobox>
    <area name="plain" font="test.fnt"><image name="nohl" type="2" file="odd.png"/></area>
    <image name="outside" file="back.png"/>)");
  // "hl" and "bar" are missing because the list took them: it is the innermost open container, so
  // they do not become images of the combo box.
  EXPECT_EQ(Names(view), (std::vector<std::string>{"c", "shade", "cb", "cl", "plain", "outside"}));
  auto* combo = Find<UI::UIComboBox>(view, "c");
  auto* list = Find<UI::UIComboBoxList>(view, "cl");
  auto* shade = Find<UI::UIImage>(view, "shade");
  EXPECT_EQ(combo->button, Find<UI::UIComboBoxButton>(view, "cb"));
  EXPECT_EQ(combo->list, list);
  // What appears and disappears with the open list, in document order. The button is left out
  // because it must stay visible to open the list.
  EXPECT_EQ(combo->attached, (std::vector<UI::UIElement*>{shade, list}));
  EXPECT_FALSE(shade->visible);
  EXPECT_FALSE(list->visible);
  ASSERT_TRUE(list->highlight && list->barTrack);
  EXPECT_EQ(list->highlight->name, "hl");
  // The "default" attribute works on a button inside a combo box too.
  EXPECT_EQ(view.defaultElement, combo->button);
  // The highlight type belongs to the combo box's list; a plain area neither takes such an image
  // nor uses it as a track.
  EXPECT_EQ(Find<UI::UIScrollableTextArea>(view, "plain")->barTrack, nullptr);
  EXPECT_TRUE(Find<UI::UIImage>(view, "outside")->visible);
  EXPECT_EQ(std::count(draw_.loads.begin(), draw_.loads.end(), "odd.png"), 0);
}

TEST_F(LayoutReaderTest, TheRussianBackgroundRule) {
  struct Case {
    int32_t language;
    const char* body;
    std::vector<std::string> loaded;
  };
  // The outcome depends on document order. In language 5 the Russian image suppresses a
  // "background" that comes after it, but one read earlier has already been created and stays. In
  // the other languages tried here, "backgroundRUS" is dropped and "background" loads wherever it
  // stands.
  const std::vector<Case> cases = {
      {5,
       R"(<image name="background"/><image name="backgroundRUS"/>)",
       {"background", "backgroundRUS"}},
      {5,
       R"(<image name="backgroundRUS"/><image name="background"/><image name="logo"/>)",
       {"backgroundRUS", "logo"}},
      {0,
       R"(<image name="background"/><image name="backgroundRUS"/><image name="logo"/>)",
       {"background", "logo"}},
      {3, R"(<image name="backgroundRUS"/><image name="background"/>)", {"background"}},
      {kLanguageNotChosen, R"(<image name="backgroundRUS"/>)", {}},
      // Only images follow the rule.
      {0, R"(<button name="backgroundRUS"/>)", {"backgroundRUS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Set before the read, because the choice is made while the images are read.
    SetCurrentLanguage(c.language);
    UI::UIWindowView view;
    Read(view, c.body);
    EXPECT_EQ(Names(view), c.loaded);
  }

  // Seeing the Russian background lasts for one load only.
  SetCurrentLanguage(5);
  UI::UIWindowView view;
  Read(view, R"(<image name="backgroundRUS"/>)");
  // The same view is used again, so a flag left over from the first read would drop this image.
  Read(view, R"(<image name="background"/>)");
  EXPECT_EQ(Names(view), (std::vector<std::string>{"background"}));
}

TEST_F(LayoutReaderTest, FocusListDefaultElementAndFocusedField) {
  UI::UIWindowView view;
  // Two traps: "plain" asks for the focus without being editable, and "cancel" has a default value
  // other than 1.
  Read(view, R"(<text name="plain" font="test.fnt" focused="1"/>
    <text name="name" font="test.fnt" editable="1"/>
    <button name="ok" default="1"/>
    <combobox name="mail" font="test.fnt" editable="1" focused="1"/>
    <text name="pass" font="test.fnt" editable="1" focused="0"/>
    <button name="cancel" default="2"/>)");
  std::vector<std::string> focus;
  for (UI::UILabel* label : view.focusList) focus.push_back(label->name);
  // Editable fields in document order, the combo box among them because it is a label as well.
  EXPECT_EQ(focus, (std::vector<std::string>{"name", "mail", "pass"}));
  // The later "pass" has focused="0" and must not take the focus away from "mail".
  EXPECT_EQ(UI::UIState().FocusedLabel, Find<UI::UILabel>(view, "mail"));
  EXPECT_EQ(view.defaultElement, Find<UI::UIButton>(view, "ok"));

  // A non-editable field asking for the focus does not get it.
  UI::UIState().FocusedLabel = nullptr;
  Read(view, R"(<text name="shown" font="test.fnt" editable="0" focused="1"/>)");
  EXPECT_EQ(UI::UIState().FocusedLabel, nullptr);
  // The earlier fields and the default button went with their elements, and this layout brings no
  // replacements.
  EXPECT_TRUE(view.focusList.empty());
  EXPECT_EQ(view.defaultElement, nullptr);
}

TEST_F(LayoutReaderTest, LoadingAgainReplacesTheElementsInsteadOfDoublingThem) {
  const std::string body = R"(<image name="bg" file="back.png"/>
    <text name="field" font="test.fnt" editable="1" focused="1"/><button name="go" default="1"/>)";
  UI::UIWindowView view;
  Read(view, body);
  ASSERT_EQ(view.elements.size(), 3u);
  UI::UILabel* first_field = Find<UI::UILabel>(view, "field");
  ASSERT_EQ(UI::UIState().FocusedLabel, first_field);
  // Counted with the first set of widgets alive, so the second load has to remove as many
  // listeners as it adds.
  const size_t listeners = CharListeners().Size();

  // Destroys the elements of the first load; first_field must not be used from here on, which is
  // why the checks look the widgets up again.
  Read(view, body);
  EXPECT_EQ(Names(view), (std::vector<std::string>{"bg", "field", "go"}));
  EXPECT_EQ(view.focusList.size(), 1u);
  EXPECT_EQ(view.focusList[0], Find<UI::UILabel>(view, "field"));
  EXPECT_EQ(UI::UIState().FocusedLabel, view.focusList[0]);
  EXPECT_EQ(view.defaultElement, Find<UI::UIButton>(view, "go"));
  // The old labels took their key listeners with them.
  EXPECT_EQ(CharListeners().Size(), listeners);
}

// --- Layout files ----------------------------------------------------------------------------

// A layout folder in the working folder, with lower-case names as the pack stores them.
class LayoutFileTest : public LayoutReaderTest {
 protected:
  void SetUp() override {
    LayoutReaderTest::SetUp();
    // The process id keeps test programs that run at the same time in the same folder apart. The
    // name has to be lower case, because the loader lower-cases the whole path, folder included.
    folder_ = "layout-files-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // Also removes what a failed test has written, since TearDown runs after a failed assertion
    // too.
    std::filesystem::remove_all(folder_);
    LayoutReaderTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next load. Binary mode keeps the line ends as written. Use a lower-case name, or the loader
    // will not find the file.
    std::ofstream(folder_ + name, std::ios::binary) << text;
  }
  std::string folder_;
};

TEST_F(LayoutFileTest, ThePathIsLowerCasedAndAMissingOrBrokenFileKeepsWhatItHas) {
  Write("optionswindow.xml", R"(<layout><image name="a"/><button name="b"/></layout>)");
  UI::UIWindowView view;
  view.LoadLayout(folder_ + "OptionsWindow.XML");
  EXPECT_EQ(Names(view), (std::vector<std::string>{"a", "b"}));

  // A missing file: nothing reported, no elements.
  view.LoadLayout(folder_ + "NoSuchWindow.xml");
  EXPECT_TRUE(view.elements.empty());

  // A file broken off in the middle: the elements read before the fault.
  Write("broken.xml", R"(<layout><image name="a"/><text name="t" font="test.fnt"/><button na)");
  view.LoadLayout(folder_ + "Broken.xml");
  EXPECT_EQ(Names(view), (std::vector<std::string>{"a", "t"}));
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// A one-letter slip in a layout loses its widgets: every element and attribute the reader does
// not know is logged with the file and its lines, once a run. The document's root may have any
// name.
TEST_F(LayoutFileTest, UnknownElementsAndAttributesAreLoggedWithTheirLinesOncePerFile) {
  // Each slip tests a different rule: an unknown element twice, a misspelt attribute, an attribute
  // that other elements have but "text" does not, and one that "window" lacks. The comment holds a
  // valid button that must be neither created nor reported, and its two lines have to count in the
  // line numbers.
  Write("slips.xml", R"(<?xml version="1.0"?>
<screen>
  <buttom name="a"/>
  <image name="b" file="back.png" sizx="3"/>
  <!-- <button name="in a comment" posx="1"/>
       over two lines -->
  <buttom name="c"
          posx="4"/>
  <text name="d" font="test.fnt" editable="1" chkBox="1"/>
  <window usescissor="1" posx="3"/>
</screen>
)");
  const std::string file = folder_ + "slips.xml";
  // Both "buttom" elements share one message with their lines, the second given by the line on
  // which its tag starts. The "posx" of an unknown element gets no message of its own. The path
  // appears in lower case, as it was opened.
  const std::string expected[] = {
      "Layout " + file + ": unknown element <buttom> at lines 3, 7 is ignored",
      "Layout " + file + ": unknown attribute sizx of <image> at line 4 is ignored",
      "Layout " + file + ": unknown attribute chkBox of <text> at line 9 is ignored",
      "Layout " + file + ": unknown attribute posx of <window> at line 10 is ignored",
  };
  auto reported = [](const std::string& log) {
    size_t count = 0;
    // Counts messages by their first word. The search is case-sensitive, so the folder name
    // "layout-files-" inside a message is not counted again.
    for (size_t at = log.find("Layout "); at != std::string::npos; at = log.find("Layout ", at + 1))
      ++count;
    return count;
  };
  // Has to exist before the first load in order to catch its messages. It keeps collecting, so the
  // counts below are totals for the whole test.
  testing_support::DebugRecorder log;
  UI::UIWindowView view;
  view.LoadLayout(folder_ + "Slips.xml");
  // A wrong attribute costs just itself: the image and the text are still created, while the
  // unknown elements are left out.
  EXPECT_EQ(Names(view), (std::vector<std::string>{"b", "d"}));
  for (const std::string& line : expected)
    EXPECT_NE(log.Text().find(line), std::string::npos) << line << "\n" << log.Text();
  EXPECT_EQ(reported(log.Text()), std::size(expected)) << log.Text();

  view.LoadLayout(folder_ + "Slips.xml");
  EXPECT_EQ(reported(log.Text()), std::size(expected)) << "told once a run";

  Write("clean.xml", R"(<layout><image name="a" file="back.png" posx="1"/></layout>)");
  view.LoadLayout(folder_ + "Clean.xml");
  EXPECT_EQ(reported(log.Text()), std::size(expected)) << "nothing to tell";
}

// A layout the screen cannot go without: loaded when whole, otherwise refused with the check's
// reason and the view emptied, whatever it held and however much of the file would read.
TEST_F(LayoutFileTest, AWholeLayoutLoadsAndAnyOtherIsRefusedWithItsReason) {
  Write("whole.xml", R"(<layout><image name="a"/><button name="b"/></layout>)");
  Write("empty.xml", "");
  // Both widgets are complete and just the root's end tag is missing. LoadLayout keeps the
  // elements it reads before a fault, whereas LoadWholeLayout has to refuse this file.
  Write("unclosed.xml", R"(<layout><image name="a"/><button name="b"/>)");
  Write("cut.xml", R"(<layout><image name="a"/><button na)");
  const struct {
    const char* file;
    const char* problem;
  } cases[] = {
      {"NoSuchWindow.xml", "it is missing"},
      {"Empty.xml", "it is empty"},
      {"Unclosed.xml", "it ends before its elements are closed (truncated)"},
      {"Cut.xml", "it breaks off inside a node (truncated or no XML)"},
  };
  for (const auto& c : cases) {
    UI::UIWindowView view;
    // Fills the view first, so that the checks below show the refused load emptying it. If this
    // fails, the test stops, because those checks would prove nothing.
    ASSERT_EQ(view.LoadWholeLayout(folder_ + "Whole.xml"), "");
    EXPECT_EQ(Names(view), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(view.LoadWholeLayout(folder_ + c.file), c.problem) << c.file;
    EXPECT_TRUE(view.elements.empty()) << c.file;
    EXPECT_TRUE(view.focusList.empty()) << c.file;
    // The default element points into the element list, so it has to be cleared together with it.
    EXPECT_EQ(view.defaultElement, nullptr) << c.file;
  }
}

// A screen with one element of each kind, read from its file and drawn through the recording
// 2D backend: which draws happen, in which order, where and how large.
TEST_F(LayoutFileTest, OneOfEachElementDrawsInLayoutOrder) {
  // Smaller than the other textures, so the thumb's centring on the track can be read from its
  // position.
  draw_.textures["knob.png"] = MakeFakeTexture("knob", 16, 16);
  Write("everything.xml", R"(<?xml version="1.0"?>
<layout>
  <ToolTip Font="test.fnt" BackgroundColor="0 0 0 200"/>
  <window usescissor="1"/>
  <image name="bg" file="back.png" posx="0" posy="0" sizex="1024" sizey="768"/>
  <button name="play" file="press.png" posx="100" posy="100" sizex="200" sizey="50" text="Play" font="test.fnt"/>
  <slider name="volume" posx="100" posy="200" sizex="200" sizey="20">
    <image type="0" file="bar.png" posx="100" posy="200" sizex="200" sizey="20"/>
    <image type="1" file="knob.png"/>
  </slider>
  <progress name="load" posx="100" posy="250" sizex="200" sizey="20">
    <image type="0" file="bar.png" posx="100" posy="250" sizex="200" sizey="20"/>
  </progress>
  <area name="help" posx="400" posy="100" sizex="100" sizey="40" font="test.fnt" text="one two three"/>
  <text name="title" posx="400" posy="300" font="test.fnt" text="Title"/>
  <combobox name="res" posx="400" posy="400" sizex="200" sizey="20" font="test.fnt">
    <combobutton name="resbtn" file="hover.png" posx="600" posy="400" sizex="20" sizey="20" chkBox="1"/>
    <combolist name="reslist" posx="400" posy="420" sizex="200" sizey="60" font="test.fnt" lineH="20"/>
  </combobox>
  <table name="scores" file="back.png" posx="700" posy="100" sizex="300" sizey="200" font="test.fnt" columnsx="10 150"/>
  <object3d name="Logo3D" useCoords="1" trx="1"/>
</layout>)");
  UI::UIWindowView view;
  view.LoadLayout(folder_ + "EveryThing.xml");
  // Checked first because the lookups below are used without a null test.
  ASSERT_EQ(Names(view),
            (std::vector<std::string>{"bg", "play", "volume", "load", "help", "title", "res",
                                      "resbtn", "reslist", "scores", "Logo3D"}));
  // The layout gives no values or rows, so they are set here. Half and a quarter make the drawn
  // parts of the 200 wide tracks 100 and 50.
  Find<UI::UISlider>(view, "volume")->value = 0.5f;
  Find<UI::UISlider>(view, "load")->value = 0.25f;
  Find<UI::UITable>(view, "scores")->rows = {{"Ann", "100"}};

  // Drops whatever was recorded before this point, so that index 0 is the start of the view's own
  // drawing.
  draw_.calls.clear();
  view.Draw();
  struct Expected {
    DrawCall::Kind kind;
    std::string what;  // texture name or text
    float x, y, width, height;
  };
  std::vector<Expected> drawn;
  for (const DrawCall& call : draw_.calls) {
    if (call.kind == DrawCall::kImage) {
      drawn.push_back({call.kind, call.texture, call.x, call.y, call.width, call.height});
    } else if (call.kind == DrawCall::kText) {
      // Cutting the characters to bytes is enough here, as the texts drawn are plain ASCII. The
      // zeros stand for width and height, which are not compared for text.
      drawn.push_back(
          {call.kind, std::string(call.text.begin(), call.text.end()), call.x, call.y, 0, 0});
    } else {
      // Other calls keep their kind and place in the order; the text area's rectangle is checked
      // separately at the end.
      drawn.push_back({call.kind, "", 0, 0, 0, 0});
    }
  }
  // The thumb is centred on the value: 100 + 100 - 8 = 192 across and 200 + (20 - 16) / 2 = 202
  // down. Table cells start at 700 plus their column, so at 710 and 850. The closed list, the
  // tooltip and the 3D object add no entry, and the combo box without a text adds just its scissor
  // calls.
  const std::vector<Expected> expected = {
      {DrawCall::kBeginFlat, "", 0, 0, 0, 0},
      {DrawCall::kImage, "back", 0, 0, 1024, 768},
      {DrawCall::kImage, "press", 100, 100, 200, 50},
      {DrawCall::kText, "Play", 100, 100, 0, 0},
      {DrawCall::kImage, "bar", 100, 200, 100, 20},            // half the track
      {DrawCall::kImage, "knob", 100 + 100 - 8, 202, 16, 16},  // thumb on the value
      {DrawCall::kImage, "bar", 100, 250, 50, 20},             // a quarter of the progress bar
      {DrawCall::kScissorTest, "", 0, 0, 0, 0},
      {DrawCall::kScissorRect, "", 0, 0, 0, 0},
      {DrawCall::kText, "one two\rthree\r", 400, 100, 0, 0},
      {DrawCall::kScissorTest, "", 0, 0, 0, 0},
      {DrawCall::kText, "Title", 400, 300, 0, 0},
      {DrawCall::kScissorTest, "", 0, 0, 0, 0},  // the combo box's text is always clipped
      {DrawCall::kScissorRect, "", 0, 0, 0, 0},
      {DrawCall::kScissorTest, "", 0, 0, 0, 0},
      {DrawCall::kImage, "hover", 600, 400, 20, 20},
      {DrawCall::kImage, "back", 700, 100, 300, 200},
      {DrawCall::kText, "Ann", 710, 100, 0, 0},
      {DrawCall::kText, "100", 850, 100, 0, 0},
      {DrawCall::kEnd, "", 0, 0, 0, 0},
  };
  // Stops here on a different count, since the loop indexes both lists with the same number.
  ASSERT_EQ(drawn.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drawn[i].kind, expected[i].kind);
    EXPECT_EQ(drawn[i].what, expected[i].what);
    EXPECT_EQ(drawn[i].x, expected[i].x);
    EXPECT_EQ(drawn[i].y, expected[i].y);
    EXPECT_EQ(drawn[i].width, expected[i].width);
    EXPECT_EQ(drawn[i].height, expected[i].height);
  }
  // The text area clips to its own rectangle.
  EXPECT_EQ(draw_.calls[8].scissor, (Graphics::ScissorRect{400, 100, 500, 140}));
}

}  // namespace
