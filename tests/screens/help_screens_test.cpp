// The help, credits and description screens, driven through the machine as the game object
// drives it, from the main menu on.

#include "screens/help_screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <typeindex>
#include <vector>

#include "core/clocks.h"
#include "core/files.h"
#include "core/game_random.h"
#include "core/input.h"
#include "core/language.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "gameview/run_context.h"
#include "gameview/services.h"
#include "gameview/sound_events.h"
#include "platform/web_link.h"
#include "screens/menu_screens.h"
#include "sound_request.h"
#include "support/recorders.h"
#include "ui/label.h"
#include "ui/text_area.h"
#include "ui/ui_state.h"

namespace {

namespace fs = std::filesystem;

// The screen's handlers are found by these element names, so a renamed button makes Press fail its
// assertion.
constexpr const char* kHelpLayout = R"(<layout>
  <button name="Back"/><button name="Tutorial"/><button name="Credits"/>
  <button name="Tournament"/><button name="More"/><button name="Twitter"/>
  <button name="Facebook"/><button name="GooglePlus"/>
</layout>)";

constexpr const char* kCreditsLayout = R"(<layout><button name="Back"/></layout>)";

// Each mode's page has three steps with their texts, except: mode 1 has no steps, mode 5 has a
// text fewer than images. Names that make no page, and one that makes a page outside 0..5, are
// mixed in; the layout shows them all.
std::string DescriptionLayout() {
  // The arrows come before the tutorial elements, and ShownSteps reports in layout order, so
  // expected lists start with the arrows.
  std::string layout = R"(<layout>
  <text name="ModeTitle" text="layout title"/>
  <area name="ModeDescription" sizex="400" sizey="100"/>
  <button name="back_arrow"/><button name="next_arrow"/><button name="Back"/>
  <image name="6_Tutorial_a"/><image name="-1_Tutorial_a"/><image name="x_Tutorial_a"/>
  <image name="Tutorial_a"/>
)";
  // Page 0, for example, gets images a, b and c, each followed by its text, six elements in all.
  // Page 5 gets five, because its step c has no text.
  for (int page = 0; page < 6; ++page) {
    if (page == 1) continue;
    for (const char* step : {"a", "b", "c"}) {
      const std::string p = std::to_string(page);
      layout += "<image name=\"" + p + "_Tutorial_" + step + "\"/>";
      if (page != 5 || std::string(step) != "c")
        layout += "<area name=\"" + p + "_TutorialTxt_" + step + "\"/>";
    }
    layout += "\n";
  }
  return layout + "</layout>";
}

using screens_testing::SoundRequest;

// Runs the real machine from the main menu and records what leaves the screens: sounds, posted
// events and opened links. Tests reach a screen through OpenFromMainMenu or OpenDescription, act
// with Press or ReleaseEscape, and advance with Frame or single update and draw events when the
// moment of a change matters.
class HelpScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed frame time makes the fades advance by the same amount on every run, whatever the
    // speed of the computer.
    FrameClock::Instance().SetDelta(kStep);
    saved_base_ = FileBasePath(FileLocation::Resources);
    // The test's name in the path keeps the folders of this fixture's tests apart.
    folder_ = fs::temp_directory_path() /
              ("help_screens_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_ / "ui");
    SetFileBasePath(FileLocation::Resources, folder_.string() + "/");
    paths_[ResourceFolder::Ui] = "ui/";
    // All three layouts must be on disk before the machine opens the screens that use them. Each
    // temporary stream closes its file at the end of its statement.
    std::ofstream(folder_ / "ui" / "helpwindow.xml") << kHelpLayout;
    std::ofstream(folder_ / "ui" / "creditswindow.xml") << kCreditsLayout;
    std::ofstream(folder_ / "ui" / "descriptionwindow.xml") << DescriptionLayout();

    definitions_.defines.MoreLink = "https://example.com/more";
    definitions_.defines.TwitterLink = "https://example.com/twitter";
    definitions_.defines.FacebookLink = "http://example.com/facebook";
    definitions_.defines.GooglePlusLink = "https://example.com/community";
    std::vector<LanguageEntry> texts;
    // The mode records hold language keys, not texts. Mode 4 gets the key "Title4", which the
    // table turns into "Mode E", so a test can tell a looked-up text from a raw key.
    for (int mode = 0; mode < 6; ++mode) {
      ModeDefinition record;
      record.title = "Title" + std::to_string(mode);
      record.description = "Description" + std::to_string(mode);
      definitions_.modes.push_back(record);
      texts.push_back({record.title, u"Mode " + std::u16string(1, u'A' + mode)});
      texts.push_back({record.description, u"About mode " + std::u16string(1, u'A' + mode)});
    }
    // Merged into the global table, so the entries are not tied to this fixture's lifetime.
    GlobalLanguageTable().Merge(std::move(texts));

    Services::ResourcePathsSlot.Register(&paths_);

    context_.paths = &paths_;
    Services::GameDefinitionsSlot.Register(&definitions_);
    context_.definitions = &definitions_;
    context_.SetSoundEvents(&sound_events_);
    // The three observers capture nothing and receive the fixture as their user pointer, so they
    // must be removed before it is destroyed.
    SetScreenSoundObserver(
        [](void* user, ScreenSoundKind kind, int32_t code) {
          static_cast<HelpScreensTest*>(user)->sounds.push_back({kind, code});
        },
        this);
    SetScreenEventObserver(
        [](void* user, const boost::statechart::event_base& event) {
          // The event arrives as its base class, which is polymorphic, so typeid gives the
          // concrete event type that the tests compare with.
          static_cast<HelpScreensTest*>(user)->posted.emplace_back(typeid(event));
        },
        this);
    platform::SetLinkLauncher(
        [](void* user, const std::string& url) {
          // Only stores the address and reports success, so opened lists the links that got as far
          // as the launcher.
          static_cast<HelpScreensTest*>(user)->opened.push_back(url);
          return true;
        },
        this);
  }

  void TearDown() override {
    // Ends the current screen first, while the observers, the services' objects and the resource
    // folder are still in place.
    machine.terminate();
    platform::SetLinkLauncher(nullptr, nullptr);
    SetScreenSoundObserver(nullptr, nullptr);
    SetScreenEventObserver(nullptr, nullptr);
    SetFileBasePath(FileLocation::Resources, saved_base_);
    fs::remove_all(folder_);
  }

  // The main menu, then the event that leads on from it; the record of what happened so far is
  // cleared.
  void OpenFromMainMenu(const boost::statechart::event_base& event) {
    // Drops whatever screen an earlier call left open, so a test can call this repeatedly, for
    // instance once per table row.
    machine.terminate();
    SetCurrentLanguage(0);
    machine.initiate();
    // Gives the machine a few frames to arrive at the main menu. The assertion that follows
    // catches a start that takes longer.
    for (int frame = 0; frame < 3; ++frame) Frame();
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
    machine.process_event(event);
    Frame();
    // The opened links are not cleared, so a test that loops over several links checks them
    // cumulatively.
    sounds.clear();
    posted.clear();
  }
  void OpenDescription(int32_t mode) {
    // Set before the machine starts, so that the description screen finds the wanted mode when it
    // opens.
    SelectedMode() = mode;
    OpenFromMainMenu(EvDescriptionPressed());
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kDescription);
  }
  void Frame() {
    // Update comes before draw. A leave requested by a button or by Escape takes effect in the
    // draw, so one Frame after a Press is enough to change screens.
    machine.process_event(EvUpdate());
    machine.process_event(EvDraw());
  }
  void ReleaseEscape() {
    // Down in the previous frame and up in this one is a release. Only an update is sent, so the
    // caller decides when the draw completes the leave.
    Input().previous_key_state[kKeyEscape] = 1;
    Input().key_state[kKeyEscape] = 0;
    machine.process_event(EvUpdate());
    // Without this, the next Frame would still see a release and could leave the following screen
    // as well.
    Input().previous_key_state[kKeyEscape] = 0;
  }

  UI::UIElement* Element(const std::string& name) const {
    // Returns the first element of that name, or null. The screen owns it, so the pointer must not
    // be kept across a screen change.
    for (const auto& element : machine.CurrentScreen()->elements) {
      if (element->name == name) return element.get();
    }
    return nullptr;
  }
  void Press(const std::string& name) {
    // A missing element or handler fails the test instead of passing silently. Visibility is not
    // checked, so hidden arrows can be pressed too.
    UI::UIElement* element = Element(name);
    ASSERT_NE(element, nullptr) << name;
    ASSERT_TRUE(static_cast<bool>(element->OnPress)) << name;
    element->OnPress(*element);
  }
  // The names of the visible tutorial elements and arrows, in layout order.
  std::vector<std::string> ShownSteps() const {
    std::vector<std::string> shown;
    for (const auto& element : machine.CurrentScreen()->elements) {
      const std::string& name = element->name;
      // Uses the screen's own name parser, so names that make no page, such as "6_Tutorial_a", are
      // left out even though they are visible.
      const bool tutorial = DescriptionWindow::ParseTutorialName(name).has_value();
      const bool arrow = name == "back_arrow" || name == "next_arrow";
      if ((tutorial || arrow) && element->visible) shown.push_back(name);
    }
    return shown;
  }
  std::vector<SoundRequest> Clicks(int count, int32_t code) const {
    return std::vector<SoundRequest>(static_cast<size_t>(count), {ScreenSoundKind::kUiSound, code});
  }

  // A power of two, so that the fade sums are exact.
  static constexpr float kStep = 0.0625f;

  ResourcePaths paths_;
  GameDefinitions definitions_;
  GameRandom random_;
  VeltraQuorn::RunContext context_;
  SoundEvents sound_events_{context_};
  testing_support::BoxRecorder boxes;
  std::vector<SoundRequest> sounds;
  std::vector<std::type_index> posted;
  std::vector<std::string> opened;
  // Declared after the context it is built from and after the recorders, so it is destroyed before
  // them.
  GameMachine machine{context_};

 private:
  std::string saved_base_;
  fs::path folder_;
};

TEST_F(HelpScreensTest, HelpButtonsClickThenLeaveWithTheirEventAtTheNextDraw) {
  struct Case {
    const char* button;
    int32_t sound;
    std::type_index event;
    ScreenId after;
  };
  // Each row gives the button, its sound, the event it must post and the screen expected after the
  // draw.
  const Case cases[] = {
      {"Back", kMenuSoundBack, typeid(EvBackPressed), ScreenId::kPlay},
      {"Credits", kMenuSoundInfoCredits, typeid(EvCreditsPressed), ScreenId::kCredits},
      // No screen takes these: the help screen stays and can leave again.
      {"Tutorial", kMenuSoundDefault, typeid(EvTutorialPressed), ScreenId::kHelp},
      {"Tournament", kMenuSoundDefault, typeid(EvTournamentPressed), ScreenId::kHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    OpenFromMainMenu(EvInfoPressed());
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kHelp);
    Press(c.button);
    EXPECT_EQ(sounds, Clicks(1, c.sound));
    // An update alone must not post the event. Splitting the frame here shows that the draw does
    // it.
    machine.process_event(EvUpdate());
    EXPECT_TRUE(posted.empty()) << "nothing before the draw";
    machine.process_event(EvDraw());
    EXPECT_EQ(posted, (std::vector<std::type_index>{c.event}));
    EXPECT_EQ(machine.CurrentScreenId(), c.after);
    // An event that no screen takes must leave the window usable: the action code is back at 0, so
    // pressing Credits starts a new leave. If the old code stayed set, the window would be stuck.
    if (c.after == ScreenId::kHelp) {
      EXPECT_EQ(machine.CurrentScreen()->actionCode, 0);
      Press("Credits");
      Frame();
      EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kCredits);
    }
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HelpScreensTest, LinksClickAndOpenTheirDefinedPageWhileTheScreenStays) {
  const std::pair<const char*, int32_t> buttons[] = {{"More", kMenuSoundInfoWebsite},
                                                     {"Twitter", kMenuSoundInfoTwitter},
                                                     {"Facebook", kMenuSoundInfoFacebook},
                                                     {"GooglePlus", kMenuSoundInfoGooglePlus}};
  OpenFromMainMenu(EvInfoPressed());
  // All four are pressed without a frame in between, so the sounds and addresses must come out in
  // press order.
  for (const auto& [button, sound] : buttons) Press(button);
  std::vector<SoundRequest> expected;
  for (const auto& [button, sound] : buttons)
    expected.push_back({ScreenSoundKind::kUiSound, sound});
  EXPECT_EQ(sounds, expected);
  EXPECT_EQ(opened, (std::vector<std::string>{
                        "https://example.com/more", "https://example.com/twitter",
                        "http://example.com/facebook", "https://example.com/community"}));
  // A code of 0 means that no leave is pending, so the frame that follows must keep the help
  // screen and post nothing.
  EXPECT_EQ(machine.CurrentScreen()->actionCode, 0);
  Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kHelp);
  EXPECT_TRUE(posted.empty());
}

TEST_F(HelpScreensTest, LinksThatAreNotWebPagesClickButOpenNothing) {
  // The links come from a data file: only http and https reach the browser.
  for (const char* link : {"", "file:///etc/passwd", "javascript:alert(1)", "-x https://a.b",
                           "https://example.com/a b", "ftp://example.com/", "https://"}) {
    SCOPED_TRACE(link);
    definitions_.defines.FacebookLink = link;
    OpenFromMainMenu(EvInfoPressed());
    Press("Facebook");
    // The click does not depend on the link, so it is heard even when the address is refused.
    EXPECT_EQ(sounds, Clicks(1, kMenuSoundInfoFacebook));
    EXPECT_TRUE(opened.empty());
    Frame();
    EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kHelp);
  }
}

TEST_F(HelpScreensTest, WithoutTheDefinitionsALinkDoesNothingAtAll) {
  OpenFromMainMenu(EvInfoPressed());
  // Removed while the screen is already open, so the press itself has to cope with missing
  // definitions. Unlike a refused link, this gives no click either.
  Services::GameDefinitionsSlot.Clear(&definitions_);
  context_.definitions = nullptr;
  Press("More");
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(HelpScreensTest, EscapeLeavesOnceCreditsForHelpAndHelpForTheMainMenu) {
  OpenFromMainMenu(EvInfoPressed());
  Press("Credits");
  Frame();
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kCredits);
  // Removes the click of the Credits button, so that only the sound of leaving is counted.
  sounds.clear();
  // Two releases before the draw start one leave.
  ReleaseEscape();
  ReleaseEscape();
  // The second release finds the screen already leaving and adds neither a sound nor a second step
  // back.
  EXPECT_EQ(sounds, Clicks(1, kMenuSoundBack));
  machine.process_event(EvDraw());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kHelp);

  // The help screen gets a full frame of its own before Escape is released again.
  Frame();
  ReleaseEscape();
  machine.process_event(EvDraw());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);

  // The credits' one button goes back too.
  OpenFromMainMenu(EvInfoPressed());
  Press("Credits");
  Frame();
  Press("Back");
  Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kHelp);
}

TEST(TutorialNames, PageIsTheLeadingNumberWithinTheSixModes) {
  struct Case {
    const char* name;
    int32_t page;  // -1: no tutorial element
    bool text;
  };
  // The number may have a leading zero ("03" is page 3) and other text may stand before the marker
  // ("4_x_Tutorial_7" is page 4). The marker is case-sensitive and needs its closing underscore,
  // but nothing has to follow it. A number too large for 32 bits is refused rather than wrapped
  // into range.
  const Case cases[] = {
      {"2_Tutorial_a", 2, false},      {"0_TutorialTxt_1", 0, true},
      {"5_Tutorial_", 5, false},       {"03_TutorialTxt_b", 3, true},
      {"4_x_Tutorial_7", 4, false},    {"6_Tutorial_a", -1, false},
      {"12_TutorialTxt_a", -1, false}, {"-1_Tutorial_a", -1, false},
      {"x_Tutorial_1", -1, false},     {"_Tutorial_1", -1, false},
      {"Tutorial_1", -1, false},       {"3_Tutorials", -1, false},
      {"1_tutorial_a", -1, false},     {"99999999999_Tutorial_", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = DescriptionWindow::ParseTutorialName(c.name);
    // Must hold before the result is read. Rows with page -1 expect no value and end at the
    // continue.
    ASSERT_EQ(parsed.has_value(), c.page >= 0);
    if (!parsed) continue;
    EXPECT_EQ(parsed->page, c.page);
    EXPECT_EQ(parsed->text, c.text);
  }
}

TEST_F(HelpScreensTest, ArrowsPageThroughTheStepsAndHideAtEitherEnd) {
  // The three steps are visited as a, b, c, c, b, a, a: a press beyond either end leaves the step
  // where it is.
  OpenDescription(4);
  using Shown = std::vector<std::string>;
  EXPECT_EQ(ShownSteps(), (Shown{"next_arrow", "4_Tutorial_a", "4_TutorialTxt_a"}));
  Press("next_arrow");
  EXPECT_EQ(ShownSteps(), (Shown{"back_arrow", "next_arrow", "4_Tutorial_b", "4_TutorialTxt_b"}));
  Press("next_arrow");
  const Shown last{"back_arrow", "4_Tutorial_c", "4_TutorialTxt_c"};
  EXPECT_EQ(ShownSteps(), last);
  // Past the last step: the click, and nothing else.
  Press("next_arrow");
  EXPECT_EQ(ShownSteps(), last);
  // Two steps forward and one press at the end make three clicks. The three presses of the back
  // arrow later bring the total to six.
  EXPECT_EQ(sounds, Clicks(3, kMenuSoundDefault));
  Press("back_arrow");
  Press("back_arrow");
  EXPECT_EQ(ShownSteps(), (Shown{"next_arrow", "4_Tutorial_a", "4_TutorialTxt_a"}));
  Press("back_arrow");
  EXPECT_EQ(ShownSteps(), (Shown{"next_arrow", "4_Tutorial_a", "4_TutorialTxt_a"}));
  EXPECT_EQ(sounds, Clicks(6, kMenuSoundDefault));
  // Elements whose names make no page keep the layout's visibility.
  for (const char* name : {"6_Tutorial_a", "-1_Tutorial_a", "x_Tutorial_a", "Tutorial_a"})
    EXPECT_TRUE(Element(name)->visible) << name;
}

TEST_F(HelpScreensTest, EachModeShowsItsOwnStepsTitleAndDescription) {
  struct Case {
    int32_t mode;
    std::vector<std::string> first_step;
    std::vector<std::string> last_step;
  };
  // Mode 4 is absent here because the paging test walks through it. The first and last lists
  // differ in which arrow is hidden.
  const Case cases[] = {
      {0,
       {"next_arrow", "0_Tutorial_a", "0_TutorialTxt_a"},
       {"back_arrow", "0_Tutorial_c", "0_TutorialTxt_c"}},
      // No pictures: no tutorial element and no arrow.
      {1, {}, {}},
      {2,
       {"next_arrow", "2_Tutorial_a", "2_TutorialTxt_a"},
       {"back_arrow", "2_Tutorial_c", "2_TutorialTxt_c"}},
      {3,
       {"next_arrow", "3_Tutorial_a", "3_TutorialTxt_a"},
       {"back_arrow", "3_Tutorial_c", "3_TutorialTxt_c"}},
      // A step without its text shows its picture alone.
      {5, {"next_arrow", "5_Tutorial_a", "5_TutorialTxt_a"}, {"back_arrow", "5_Tutorial_c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    OpenDescription(c.mode);
    EXPECT_EQ(ShownSteps(), c.first_step);
    // With three steps, two presses reach the last one. Mode 1 has no visible arrow, so it is not
    // paged and both of its lists are empty.
    if (Element("next_arrow")->visible) {
      Press("next_arrow");
      Press("next_arrow");
    }
    EXPECT_EQ(ShownSteps(), c.last_step);
    // The texts are members of the concrete element types, so the casts also check that the layout
    // created a label and a scrollable area.
    auto* title = dynamic_cast<UI::UILabel*>(Element("ModeTitle"));
    auto* description = dynamic_cast<UI::UIScrollableTextArea*>(Element("ModeDescription"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(description, nullptr);
    const std::u16string letter(1, u'A' + c.mode);
    EXPECT_EQ(title->displayText, u"Mode " + letter);
    EXPECT_TRUE(title->visible);
    // The text is short enough for the 400 wide area to keep it on a single line.
    EXPECT_EQ(description->lines, (std::vector<std::u16string>{u"About mode " + letter}));
    EXPECT_TRUE(description->visible);
  }
}

TEST_F(HelpScreensTest, MissingTextsHideTheirElementAndAnUnknownModeKeepsTheLayoutsTexts) {
  // This key has no entry in the language table. The title is hidden on its own, while the
  // description, whose key still resolves, stays visible.
  definitions_.modes[2].title = "NoSuchKey";
  OpenDescription(2);
  EXPECT_FALSE(Element("ModeTitle")->visible);
  EXPECT_TRUE(Element("ModeDescription")->visible);

  // Only three modes are defined: the fifth keeps what the layout says, and its steps still page.
  definitions_.modes.resize(3);
  // After the resize the valid indexes are 0 to 2, so mode 4 has no record to take keys from.
  OpenDescription(4);
  auto* title = dynamic_cast<UI::UILabel*>(Element("ModeTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->displayText, u"layout title");
  EXPECT_TRUE(title->visible);
  // The layout gives this area no text, so keeping the layout's state means no lines.
  EXPECT_TRUE(dynamic_cast<UI::UIScrollableTextArea*>(Element("ModeDescription"))->lines.empty());
  EXPECT_EQ(ShownSteps(),
            (std::vector<std::string>{"next_arrow", "4_Tutorial_a", "4_TutorialTxt_a"}));
}

TEST_F(HelpScreensTest, DescriptionBackAndEscapeAskForTheModeScreen) {
  OpenDescription(0);
  Press("Back");
  EXPECT_EQ(sounds, Clicks(1, kMenuSoundBack));
  // The draw alone completes the leave, as no update is needed after the button press.
  machine.process_event(EvDraw());
  EXPECT_EQ(posted, (std::vector<std::type_index>{typeid(EvBackPressed)}));

  OpenDescription(0);
  ReleaseEscape();
  ReleaseEscape();
  EXPECT_EQ(sounds, Clicks(1, kMenuSoundBack));
  machine.process_event(EvDraw());
  // Two releases still give one click and one event, since posted holds just this entry.
  EXPECT_EQ(posted, (std::vector<std::type_index>{typeid(EvBackPressed)}));
}

}  // namespace
