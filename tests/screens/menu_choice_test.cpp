// The language screen, the main menu and the start-up screen's set-up, driven through the
// machine as the game object drives it.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/files.h"
#include "core/game_interface.h"
#include "core/game_random.h"
#include "core/input.h"
#include "core/language.h"
#include "core/player_profile.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "gameview/run_context.h"
#include "gameview/services.h"
#include "gameview/sound_events.h"
#include "graphics/font_test_support.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "online/banner.h"
#include "platform/image.h"
#include "screens/interface_texture.h"
#include "screens/menu_screens.h"
#include "sound_request.h"
#include "support/counting_store.h"
#include "support/draw2d_recorder.h"
#include "support/language_table.h"
#include "support/recorders.h"
#include "support/score_server_named.h"
#include "ui/button.h"
#include "ui/ui_state.h"

namespace {

using testing_support::LanguageTable;

using testing_support::CountingStore;
using testing_support::ScoreServerNamed;

// Colours as four numbers, so they compare and print.
std::array<int, 4> Rgba(const UI::Color& colour) {
  return {colour.r, colour.g, colour.b, colour.a};
}

using screens_testing::SoundRequest;

// Does nothing when called. The tests want the fields it inherits, the debug font and the debug
// text's switch and position, which the start-up screen fills in.
class NullGame : public Game::GameInterface {
 public:
  void Initialize() override {}
  void Shutdown() override {}
  void Update() override {}
  void Draw() override {}
  void HandleCommand(int) override {}
};

// Counts quit requests so that a test can tell one from two, and refuses the display changes by
// returning false.
class QuitHost : public Shell::Host {
 public:
  void SetQuitFlag() override { ++quits; }
  bool ResetMultisample(uint32_t) override { return false; }
  bool ResetDisplayMode(uint32_t, uint32_t, bool) override { return false; }
  bool ResizeMainWindow(uint32_t, uint32_t, bool) override { return false; }
  int quits = 0;
};

// Everything the two screens reach, published: resource folders on a scratch folder, the
// definitions, a profile that counts its saves, a font loader holding one font, a sound-event
// player (without an audio device it plays nothing; the hook sees what the screens ask), the
// banner.
class MenuChoiceTest : public ::testing::Test {
 protected:
  // Most services are made known twice, in their global slot and in context_, because code under
  // test may reach them either way; a test that takes a service away has to clear both. The base
  // path is redirected before the font loader is used, so that "fonts/" resolves inside the
  // scratch folder.
  void SetUp() override {
    // From here an update stands for 1/16 s whatever the real time, so the tests count updates
    // instead of waiting.
    FrameClock::Instance().SetDelta(kStep);
    // The base path is global state; TearDown puts this value back for the tests that follow.
    saved_base_ = FileBasePath(FileLocation::Resources);
    SetFileBasePath(FileLocation::Resources, folder_.Path("") + "/");
    paths_[ResourceFolder::Ui] = "ui/";
    paths_[ResourceFolder::Language] = "language/";
    paths_[ResourceFolder::UiTexture] = "uitextures/";
    definitions_.defines.MenuEncouragementInterval = 20.0f;
    definitions_.defines.BlinkTotalTime = 0.5f;
    definitions_.defines.BlinkColor1 = {0, 0, 0, 255};
    definitions_.defines.BlinkColor2 = {200, 100, 50, 255};
    definitions_.defines.InterfaceTexture = "interface.png";
    banner_.link = "https://example.com/banner";

    // The description has a header and one page line but no character lines: the tests ask whether
    // the font is loaded, not what it draws.
    folder_.Write("fonts/arial_15.fnt",
                  "info face=\"T\" size=15\ncommon lineHeight=15 base=12 "
                  "scaleW=64 scaleH=64 pages=1\npage id=0 file=\"t.png\"\n");
    fonts_ = std::make_unique<Content::ContentLoader<Graphics::SpriteFont>>("fonts/");
    // Loaded up front so that fonts_->Size() starts at 1 and a later 0 shows that a language
    // choice dropped the fonts.
    ASSERT_TRUE(fonts_->Load("arial_15.fnt"));

    Services::ResourcePathsSlot.Register(&paths_);

    context_.paths = &paths_;
    Services::GameDefinitionsSlot.Register(&definitions_);
    context_.definitions = &definitions_;
    Services::PlayerProfileSlot.Register(&profile_);
    context_.profile = &profile_;
    Services::FontLoaderSlot.Register(fonts_.get());
    context_.fonts = fonts_.get();
    context_.SetSoundEvents(&sound_events_);
    context_.banner = &banner_;

    // The lambda captures nothing, so the fixture travels through the user pointer and is cast
    // back inside.
    SetScreenSoundObserver(
        [](void* user, ScreenSoundKind kind, int32_t code) {
          static_cast<MenuChoiceTest*>(user)->sounds.push_back({kind, code});
        },
        this);
    // Only the event's type is kept, since the event need not outlive the call. typeid on the
    // reference gives the dynamic type, not event_base.
    SetScreenEventObserver(
        [](void* user, const boost::statechart::event_base& event) {
          static_cast<MenuChoiceTest*>(user)->posted.emplace_back(typeid(event));
        },
        this);
  }

  // The machine ends first, while the observers and the services its screens use are still in
  // place. The observers hold a pointer to this fixture, so they must be removed before it is
  // destroyed.
  void TearDown() override {
    machine.terminate();
    SetScreenSoundObserver(nullptr, nullptr);
    SetScreenEventObserver(nullptr, nullptr);
    ClearInterfaceTexture();
    SetFileBasePath(FileLocation::Resources, saved_base_);
  }

  void WriteLayout(const std::string& name, const std::string& body) {
    folder_.Write("ui/" + name, "<layout>" + body + "</layout>");
  }
  // Writes a table with a single text, MENU_HELLO. Reading that key back with GetText shows which
  // table is in force.
  void WriteLanguage(const std::string& file, const std::u16string& greeting) {
    folder_.Write("language/" + file, LanguageTable({{"MENU_HELLO", greeting}}));
  }

  // From the start to the screen the language leads to (the intro has no videos).
  void Start(int32_t language) {
    SetCurrentLanguage(language);
    machine.initiate();
    for (int frame = 0; frame < 3; ++frame) Frame();
  }
  // One turn of the game loop, update before draw. The order matters to the language screen, which
  // starts its leave in one event and completes it at the draw.
  void Frame() {
    machine.process_event(EvUpdate());
    machine.process_event(EvDraw());
  }
  // An update with no draw, for moving timers or for looking at a screen between the start of its
  // leave and its end.
  void Update() { machine.process_event(EvUpdate()); }

  // Returns the first element of that name on the current screen, or null when there is no screen
  // or no match. The screen owns the element, so the pointer must be fetched again after a change
  // of screen or a terminate.
  UI::UIElement* Element(const std::string& name) const {
    StateWindowView* screen = machine.CurrentScreen();
    if (screen == nullptr) return nullptr;
    for (const auto& element : screen->elements) {
      if (element->name == name) return element.get();
    }
    return nullptr;
  }
  // Calls the bound handler directly, with no mouse position or visibility involved, so a hidden
  // button can be pressed too. A failed ASSERT here returns from Press alone; the calling test
  // runs on.
  void Press(const std::string& name) {
    UI::UIElement* element = Element(name);
    ASSERT_NE(element, nullptr) << name;
    ASSERT_TRUE(static_cast<bool>(element->OnPress)) << name;
    element->OnPress(*element);
  }
  // Matches the exact type of a recorded event; an event derived from Event does not count. It
  // looks back to the last posted.clear().
  template <class Event>
  bool WasPosted() const {
    for (const std::type_index& type : posted) {
      if (type == typeid(Event)) return true;
    }
    return false;
  }
  // Counts voice requests since sounds was last cleared. In the main menu tests code 0 is the
  // greeting and code 1 the encouragement.
  int VoicesOf(int32_t code) const {
    int count = 0;
    for (const SoundRequest& request : sounds) {
      if (request.kind == ScreenSoundKind::kVoice && request.code == code) ++count;
    }
    return count;
  }

  // A power of two, so that timer sums are exact.
  static constexpr float kStep = 0.0625f;

  // Members are built from here down and destroyed in reverse, so the order below matters:
  // whatever takes a reference or pointer to another member has to follow it.
  font_test::ScopedFakePages pages_;
  // The running test's name is part of the folder name, so tests of this fixture do not see each
  // other's files.
  font_test::ScratchFolder folder_{
      "menu-choice-" +
      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  ResourcePaths paths_;
  GameDefinitions definitions_;
  // Declared before profile_, whose store receives its address and raises it on a save.
  int saves_ = 0;
  PlayerProfile profile_{std::make_unique<CountingStore>(&saves_)};
  std::unique_ptr<Content::ContentLoader<Graphics::SpriteFont>> fonts_;
  GameRandom random_;
  VeltraQuorn::RunContext context_;
  SoundEvents sound_events_{context_};
  Banner banner_;
  testing_support::RecordingDraw2D draw2d_;
  testing_support::BoxRecorder boxes;
  std::vector<SoundRequest> sounds;
  std::vector<std::type_index> posted;
  // Holds a reference to context_ and comes after the services, so it is destroyed before the
  // things its screens may use.
  GameMachine machine{context_};

 private:
  std::string saved_base_;
};

// Two entries are odd on purpose. ITAUnPressed is an image under a language button's name, to show
// that binding looks at the kind of element; KLINGONUnPressed is a real button whose name belongs
// to no language.
const char* const kLanguageLayout =
    R"(<button name="ENGUnPressed" posx="100" posy="100" sizex="200" sizey="50"/>)"
    R"(<button name="POLUnPressed" posx="100" posy="200" sizex="200" sizey="50"/>)"
    R"(<button name="CZUnPressed" posx="100" posy="300" sizex="200" sizey="50"/>)"
    R"(<button name="RUSUnPressed" posx="100" posy="400" sizex="200" sizey="50"/>)"
    R"(<button name="KLINGONUnPressed" posx="400" posy="100" sizex="200" sizey="50"/>)"
    R"(<image name="ITAUnPressed" posx="400" posy="200" sizex="200" sizey="50"/>)"
    R"(<button name="Back" posx="10" posy="700" sizex="100" sizey="50"/>)";

TEST(LanguageButtons, EachNameSelectsItsLanguage) {
  // The last three rows fix the edges: the match is case-sensitive, so "polunpressed" selects
  // nothing, and neither does an ordinary button or an empty name.
  const std::pair<const char*, int32_t> cases[] = {{"ENGUnPressed", 0},
                                                   {"FRAUnPressed", 1},
                                                   {"ITAUnPressed", 2},
                                                   {"GERUnPressed", 3},
                                                   {"SPAUnPressed", 4},
                                                   {"RUSUnPressed", 5},
                                                   {"POLUnPressed", 6},
                                                   {"CZUnPressed", 7},
                                                   {"JAPUnPressed", 8},
                                                   {"SCHINUnPressed", 9},
                                                   {"KOREAUnPressed", 10},
                                                   {"TCHINUnPressed", 11},
                                                   {"polunpressed", kLanguageNotChosen},
                                                   {"Back", kLanguageNotChosen},
                                                   {"", kLanguageNotChosen}};
  for (const auto& [name, index] : cases) {
    EXPECT_EQ(LanguageWindow::LanguageOfButton(name), index) << name;
  }
}

TEST_F(MenuChoiceTest, FirstRunChoiceLoadsSavesAndLeadsToTheMainMenu) {
  WriteLayout("languagewindow.xml", kLanguageLayout);
  WriteLanguage("pl.lan", u"Cze\u015b\u0107");
  Start(kLanguageNotChosen);
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kLanguage);
  // The screen asks for the music and nothing else; the greeting voice belongs to the main menu.
  EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kMenuMusic, 0}}));
  EXPECT_FALSE(Element("Back")->visible);
  EXPECT_FALSE(static_cast<bool>(Element("ITAUnPressed")->OnPress)) << "only buttons are bound";
  sounds.clear();

  Press("POLUnPressed");
  // The choice takes effect inside the press, before any update: language, text, dropped fonts and
  // save are all checked while the language screen is still up.
  EXPECT_EQ(CurrentLanguage(), 6);
  EXPECT_EQ(GetText("MENU_HELLO"), u"Cze\u015b\u0107");
  EXPECT_EQ(fonts_->Size(), 0u) << "fonts reload in the new language";
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(banner_.link, "https://example.com/banner") << "the first run keeps the banner link";
  EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kUiSound, kMenuSoundDefault}}));

  // The leave completes at the draw: the screen is drawn once more, "Back" still hidden.
  Update();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kLanguage);
  EXPECT_FALSE(Element("Back")->visible);
  machine.process_event(EvDraw());
  EXPECT_TRUE(WasPosted<EvLangPressed>());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
  // No message box has appeared, though this test writes no layout for the main menu it arrives
  // at.
  EXPECT_TRUE(boxes.Boxes().empty());
}

// What the game is told of a language table it cannot go on without, for the test that looks
// (the screens after the language screen have no layouts here).
std::vector<std::pair<std::string, std::string>>& LanguageFileFailures() {
  // A static inside a function, so that the handler set in the test below can reach the list
  // without capturing anything.
  static std::vector<std::pair<std::string, std::string>> failures;
  return failures;
}

// As at start, a table that cannot be used gives way to English and the choice holds; an
// unusable English is named as a file the game cannot go on without; a button of no language
// changes nothing.
TEST_F(MenuChoiceTest, AChoiceWhoseTableCannotBeUsedTakesEnglishOrNamesIt) {
  WriteLayout("languagewindow.xml", kLanguageLayout);
  const std::string english = LanguageTable({{"MENU_HELLO", u"Hello"}});
  // The first 20 bytes of a table: the file exists and opens, but is not whole. This differs from
  // cz.lan, which is not there at all.
  folder_.Write("language/ru.lan", LanguageTable({{"MENU_HELLO", u"x"}}).substr(0, 20));
  context_.required_file_failure = [](const std::string& name, const std::string& problem) {
    // Other files are missing here too, such as the later screens' layouts, so names outside
    // "language/" are left out of the count.
    if (name.starts_with("language/")) LanguageFileFailures().emplace_back(name, problem);
  };
  // A row with taken false expects language 0 because English was loaded before the press and the
  // failed choice leaves it as it was.
  const struct {
    const char* button;
    bool english_cut;     // en.lan cut short once the screen is up
    int32_t language;     // CurrentLanguage after the press
    bool taken;           // saved, fonts dropped, the screen left
    const char* failure;  // the file named, or null
  } cases[] = {
      {"CZUnPressed", false, 7, true, nullptr},  // cz.lan is missing
      {"RUSUnPressed", false, 5, true, nullptr},
      {"KLINGONUnPressed", false, 0, false, nullptr},
      {"ENGUnPressed", true, 0, false, "language/en.lan"},
      {"RUSUnPressed", true, 0, false, "language/en.lan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.english_cut ? " without English" : ""));
    machine.terminate();
    // Language state is global and outlives the machine, so a row would otherwise start with the
    // language the row before it chose.
    ResetLanguageState();
    folder_.Write("language/en.lan", english);
    // English is loaded from the whole file first. In the rows that cut en.lan afterwards, the old
    // text must survive the failed press, and this is that text.
    ASSERT_TRUE(LoadLanguage(0));
    // The flags belong to the machine object and can be changed by a run, so a row begins with
    // fresh ones and counts as a first run.
    machine.MenuScreenFlags() = MenuFlags();
    machine.initiate();
    // These events walk the machine to the language screen with no update or draw in between; the
    // ASSERT below confirms that it arrived.
    machine.process_event(EvNextPressed());
    machine.process_event(EvBackPressed());
    machine.process_event(EvNextPressed());
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kLanguage);
    // A row that was taken has dropped the fonts, so the font is loaded again to make Size() 1
    // before the press.
    ASSERT_TRUE(fonts_->Load("arial_15.fnt"));
    if (c.english_cut) folder_.Write("language/en.lan", english.substr(0, 20));
    saves_ = 0;
    posted.clear();
    LanguageFileFailures().clear();

    Press(c.button);
    // Enough frames for a leave to complete if one was started; a refused choice must post nothing
    // in that time.
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_EQ(CurrentLanguage(), c.language);
    // "Hello" holds in all rows for two reasons: the Czech and Russian choices fall back to the
    // English table, and the refused ones keep the text already loaded. A broken ru.lan must not
    // yield its "x".
    EXPECT_EQ(GetText("MENU_HELLO"), u"Hello");
    EXPECT_EQ(fonts_->Size(), c.taken ? 0u : 1u);
    EXPECT_EQ(saves_, c.taken ? 1 : 0);
    EXPECT_EQ(WasPosted<EvLangPressed>(), c.taken);
    if (c.failure == nullptr) {
      EXPECT_TRUE(LanguageFileFailures().empty());
    } else {
      // Exactly one report: for the Russian button both tables are cut, yet English alone is
      // named, since its failure is what stops the choice.
      ASSERT_EQ(LanguageFileFailures().size(), 1u);
      EXPECT_EQ(LanguageFileFailures()[0].first, c.failure);
      EXPECT_EQ(LanguageFileFailures()[0].second, "it is not a whole language table");
    }
  }
}

TEST_F(MenuChoiceTest, FromTheSettingsBackAndEscapeLeaveOnceAndAChoiceResetsTheBannerLink) {
  WriteLayout("languagewindow.xml", kLanguageLayout);
  WriteLanguage("en.lan", u"Hello");
  // With this flag off the screen counts as opened from the settings: "Back" is shown, leaving is
  // allowed, and a choice posts EvSettingsLangPressed instead of EvLangPressed.
  machine.MenuScreenFlags().LanguageFirstRun = false;
  struct Case {
    const char* how;
    int32_t sound;
  };
  for (const Case& c : {Case{"escape", kMenuSoundBack}, Case{"Back", kMenuSoundBack},
                        Case{"ENGUnPressed", kMenuSoundDefault}}) {
    SCOPED_TRACE(c.how);
    machine.terminate();
    banner_.link = "https://example.com/banner";
    machine.initiate();
    machine.process_event(EvNextPressed());
    machine.process_event(EvBackPressed());
    // Cleared just before the last step, so that the check after the press can tell a choice of
    // English, 0, from no choice.
    SetCurrentLanguage(kLanguageNotChosen);
    machine.process_event(EvNextPressed());
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kLanguage);
    EXPECT_TRUE(Element("Back")->visible);
    Frame();  // a drawn frame gives the UI its frame step
    sounds.clear();
    posted.clear();
    saves_ = 0;

    if (std::string(c.how) == "escape") {
      // Released in two frames running: the second release finds the leave started.
      for (int frame = 0; frame < 2; ++frame) {
        // Down in the previous frame and up in this one reads as a release. Both states are
        // written again on the second pass to produce a second release.
        Input().previous_key_state[kKeyEscape] = 1;
        Input().key_state[kKeyEscape] = 0;
        Update();
      }
    } else {
      Press(c.how);
    }
    // One sound even after two releases: the second must not start another leave.
    EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kUiSound, c.sound}}));
    machine.process_event(EvDraw());
    // Escape and "Back" share the back sound, so the sound alone separates the choosing case from
    // the two that leave without choosing.
    const bool chose = c.sound == kMenuSoundDefault;
    EXPECT_EQ(WasPosted<EvSettingsLangPressed>(), chose);
    EXPECT_EQ(WasPosted<EvBackPressed>(), !chose);
    EXPECT_EQ(CurrentLanguage(), chose ? 0 : kLanguageNotChosen);
    EXPECT_EQ(saves_, chose ? 1 : 0);
    // Comparing with chose checks both directions: the link is emptied after a choice and kept
    // after a plain leave.
    EXPECT_EQ(banner_.link.empty(), chose);
    EXPECT_EQ(posted.size(), 1u);
    // Input is global, so the key is released for the next case and for later tests.
    Input().previous_key_state[kKeyEscape] = 0;
  }
}

TEST_F(MenuChoiceTest, EscapeDoesNothingOnTheFirstRun) {
  WriteLayout("languagewindow.xml", kLanguageLayout);
  Start(kLanguageNotChosen);
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kLanguage);
  sounds.clear();
  posted.clear();
  // Marks Escape as held in the previous frame, the same start of a release that leaves the screen
  // when it is opened from the settings.
  Input().previous_key_state[kKeyEscape] = 1;
  Frame();
  Frame();
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kLanguage);
}

const char* const kMenuLayout =
    R"(<button name="StartNewGame" posx="100" posy="100" sizex="200" sizey="50"/>)"
    R"(<button name="Info" posx="100" posy="200" sizex="200" sizey="50"/>)"
    R"(<button name="Settings" posx="100" posy="300" sizex="200" sizey="50"/>)"
    R"(<button name="Upload" posx="100" posy="400" sizex="200" sizey="50"/>)"
    R"(<button name="Quit" posx="100" posy="500" sizex="200" sizey="50"/>)";

TEST_F(MenuChoiceTest, GreetingOncePerRunEncouragementAtEachIntervalRestartedWithEachMenu) {
  WriteLayout("playwindow.xml", kMenuLayout);
  WriteLanguage("en.lan", u"Hello");
  Start(0);
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
  // The music is asked for by the binding, the greeting by the constructor after it.
  EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kMenuMusic, 0},
                                               {ScreenSoundKind::kVoice, 0}}));
  EXPECT_EQ(machine.MenuScreenFlags().MenuGreetingPending, false);
  // 20 s are 320 updates of 1/16 s; the menu was built inside the last update, so none yet.
  const int per_interval = static_cast<int>(20.0f / kStep);
  // 319 updates make 19.9375 s, one step short of the interval; the single update after the check
  // brings it to 20 s exactly.
  for (int update = 0; update < per_interval - 1; ++update) Update();
  EXPECT_EQ(VoicesOf(1), 0);
  Update();
  EXPECT_EQ(VoicesOf(1), 1);
  for (int update = 0; update < per_interval; ++update) Update();
  EXPECT_EQ(VoicesOf(1), 2);

  // A new main menu in the same run: no greeting, and the count starts again.
  for (int update = 0; update < per_interval / 2; ++update) Update();
  machine.terminate();
  Start(0);
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
  // sounds has not been cleared since the first menu, so one greeting in total means that the
  // second menu added none.
  EXPECT_EQ(VoicesOf(0), 1);
  EXPECT_NEAR(dynamic_cast<PlayWindow*>(machine.CurrentScreen())->EncouragementTimer(), 20.0f,
              1e-4f);
}

TEST_F(MenuChoiceTest, IntervalsOfZeroFromTheDataNeitherSpeakEveryFrameNorDivideByZero) {
  ScoreServerNamed server;
  WriteLayout("playwindow.xml", kMenuLayout);
  WriteLanguage("en.lan", u"Hello");
  // Together with the named server this makes the upload button visible, which is needed for the
  // blinking code to run with the interval under test.
  profile_.SetScore(0, 100, PlayTimes{});  // a finished game's score: an upload waits
  for (float interval : {0.0f, -5.0f}) {
    SCOPED_TRACE(interval);
    definitions_.defines.MenuEncouragementInterval = interval;
    definitions_.defines.BlinkTotalTime = interval;
    machine.terminate();
    // The greeting is spoken once per run, but encouragements from the first interval would be
    // counted again in the second without this.
    sounds.clear();
    Start(0);
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
    auto* upload = dynamic_cast<UI::UIButton*>(Element("Upload"));
    ASSERT_NE(upload, nullptr);
    ASSERT_TRUE(upload->visible);
    const std::array<int, 4> tint = Rgba(upload->tints[UI::kLookNormal]);
    // 100 updates are 6.25 s: long enough for a voice at every frame to show, and well short of 30
    // s.
    for (int update = 0; update < 100; ++update) Update();
    EXPECT_EQ(VoicesOf(1), 0);
    EXPECT_EQ(Rgba(upload->tints[UI::kLookNormal]), tint);
    // The default interval of 30 s holds instead.
    for (int update = 0; update < static_cast<int>(30.0f / kStep); ++update) Update();
    EXPECT_EQ(VoicesOf(1), 1);
  }
}

TEST_F(MenuChoiceTest, UploadShowsAndBlinksOnlyWithAPendingScore) {
  ScoreServerNamed server;
  WriteLayout("playwindow.xml", kMenuLayout);
  WriteLanguage("en.lan", u"Hello");
  Start(0);
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
  UI::UIElement* upload = Element("Upload");
  EXPECT_FALSE(upload->visible) << "nothing pending";
  EXPECT_TRUE(static_cast<bool>(upload->OnPress));

  machine.terminate();
  // Slot and context are both cleared, so that the profile cannot be found by either way.
  Services::PlayerProfileSlot.Reset();
  context_.profile = nullptr;
  Start(0);
  EXPECT_FALSE(Element("Upload")->visible) << "no profile";
  // Without a profile the button gets no handler at all, unlike the case above, where it is bound
  // but hidden.
  EXPECT_FALSE(static_cast<bool>(Element("Upload")->OnPress));

  machine.terminate();
  Services::PlayerProfileSlot.Register(&profile_);
  context_.profile = &profile_;
  profile_.SetScore(2, 500, PlayTimes{});  // a finished game's score: an upload waits
  Start(0);
  auto* button = dynamic_cast<UI::UIButton*>(Element("Upload"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->visible);
  auto* menu = dynamic_cast<PlayWindow*>(machine.CurrentScreen());
  // Four updates of 1/16 s reach a quarter second, half the period.
  for (int update = 0; update < 4; ++update) Update();
  // Midway between {0, 0, 0, 255} and {200, 100, 50, 255}; alpha is the same at both ends and so
  // stays 255.
  const std::array<int, 4> halfway{100, 50, 25, 255};
  EXPECT_EQ(Rgba(menu->BlinkColour()), halfway);
  EXPECT_EQ(Rgba(button->tints[UI::kLookNormal]), halfway);
  // Eight updates reach 0.5 s and the second colour in full. Four more run back to the middle, so
  // BlinkTotalTime covers one direction, not the round trip.
  for (int update = 0; update < 4; ++update) Update();
  EXPECT_EQ(Rgba(button->tints[UI::kLookNormal]), (std::array<int, 4>{200, 100, 50, 255}));
  for (int update = 0; update < 4; ++update) Update();
  EXPECT_EQ(Rgba(button->tints[UI::kLookNormal]), halfway) << "and back";
}

// Out of the box no score server is set, and a pending score is not offered for sending: the
// way to the upload could only say that none is set. The score stays pending for a server set
// later.
TEST_F(MenuChoiceTest, WithoutAScoreServerAPendingScoreOffersNoUpload) {
  WriteLayout("playwindow.xml", kMenuLayout);
  WriteLanguage("en.lan", u"Hello");
  profile_.SetScore(2, 500, PlayTimes{});  // a finished game's score: an upload waits
  Start(0);
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
  auto* button = dynamic_cast<UI::UIButton*>(Element("Upload"));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->visible);
  const std::array<int, 4> tint = Rgba(button->tints[UI::kLookNormal]);
  // Eight updates are 0.5 s, when a blinking button would show the second colour in full, so an
  // unchanged tint is a real sign that it rests.
  for (int update = 0; update < 8; ++update) Update();
  EXPECT_EQ(Rgba(button->tints[UI::kLookNormal]), tint) << "nothing blinks";
  EXPECT_TRUE(profile_.HasPendingScores());

  // Named in the settings, the next main menu offers it.
  ScoreServerNamed server;
  machine.terminate();
  Start(0);
  EXPECT_TRUE(Element("Upload")->visible);
}

TEST_F(MenuChoiceTest, MenuButtonsPlayTheirSoundAndPostTheirEventAtOnce) {
  ScoreServerNamed server;
  WriteLayout("playwindow.xml", kMenuLayout);
  WriteLanguage("en.lan", u"Hello");
  profile_.SetScore(0, 1, PlayTimes{});  // a finished game's score: an upload waits
  struct Case {
    const char* button;
    int32_t sound;
    std::type_index event;
    ScreenId next;
  };
  // The Upload row works only because a score is pending and a server is named; the other three
  // buttons need neither.
  const Case cases[] = {
      {"StartNewGame", kMenuSoundDefault, typeid(EvNewGamePressed), ScreenId::kMode},
      {"Info", kMenuSoundInfo, typeid(EvInfoPressed), ScreenId::kHelp},
      {"Settings", kMenuSoundSettings, typeid(EvSettingsPressed), ScreenId::kSettings},
      {"Upload", kMenuSoundDefault, typeid(EvSubmitPressed), ScreenId::kSubmit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // A press moves the machine off the main menu, so a new run is made for the next row.
    machine.terminate();
    Start(0);
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
    sounds.clear();
    posted.clear();
    Press(c.button);
    EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kUiSound, c.sound}}));
    // Checked with no update or draw after the press: these buttons post from inside the handler.
    // One update then brings the next screen, whereas the language screen waits for a draw.
    EXPECT_EQ(posted, (std::vector<std::type_index>{c.event}));
    Update();
    EXPECT_EQ(machine.CurrentScreenId(), c.next);
  }
}

TEST_F(MenuChoiceTest, QuitEndsTheProgramSilently) {
  WriteLayout("playwindow.xml", kMenuLayout);
  WriteLanguage("en.lan", u"Hello");
  QuitHost host;
  Shell::Link().instance = &host;
  // Set to something other than 0 beforehand, so that the 0 below shows that Quit wrote the exit
  // code.
  Shell::ExitCode() = 7;
  Start(0);
  sounds.clear();
  posted.clear();
  Press("Quit");
  EXPECT_EQ(host.quits, 1);
  EXPECT_EQ(Shell::ExitCode(), 0);
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(posted.empty());
}

TEST_F(MenuChoiceTest, StartUpGivesTheGameItsDebugFontAndKeepsTheInterfaceTexture) {
  // A 2 x 2 picture stands for the interface texture.
  std::vector<uint8_t> pixels(2 * 2 * 4, 0xff);
  // 8 is the length of a row in bytes, 2 pixels of 4 bytes.
  const std::vector<uint8_t> png = platform::EncodePng({pixels.data(), 2, 2, 8, false});
  folder_.Write("uitextures/interface.png", std::string(png.begin(), png.end()));
  Content::ContentLoader<Graphics::Texture2D> textures("uitextures/");
  Services::UiTextureLoaderSlot.Register(&textures);
  context_.ui_textures = &textures;
  // The address of a local int serves as the renderer. It can be stored and compared, as the check
  // on the slot does, but must not be called through.
  int renderer_token = 0;
  auto* renderer = reinterpret_cast<Graphics::Renderer*>(&renderer_token);
  Services::RendererSlot.Register(renderer);
  context_.renderer = renderer;
  NullGame game;
  context_.game_object = &game;
  WriteLanguage("en.lan", u"Hello");

  Start(0);
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
  // Loading the name again returns the font the loader already holds, so equal pointers show that
  // the game got the shared one and not a copy.
  EXPECT_EQ(game.debug_font, fonts_->Load("arial_15.fnt"));
  EXPECT_TRUE(game.debug_text_on);
  EXPECT_EQ(game.debug_text_x, 0.0f);
  EXPECT_EQ(game.debug_text_y, 40.0f);
  ASSERT_NE(InterfaceTextureSlot().texture, nullptr);
  EXPECT_EQ(InterfaceTextureSlot().texture, textures.Load("interface.png"));
  EXPECT_EQ(InterfaceTextureSlot().texture->State(), 0);
  EXPECT_EQ(InterfaceTextureSlot().renderer, renderer);
  EXPECT_TRUE(boxes.Boxes().empty());
  // Done here and not left to TearDown, because the loader is a local of this test and is gone by
  // then; the machine and the kept texture must let go of it first.
  machine.terminate();
  ClearInterfaceTexture();
}

TEST_F(MenuChoiceTest, StartUpWithoutGameOrRendererSetsUpWhatItCan) {
  WriteLanguage("en.lan", u"Hello");
  // No game object and no texture loader: nothing to set up, nothing said.
  Start(0);
  EXPECT_EQ(InterfaceTextureSlot().texture, nullptr);
  EXPECT_TRUE(boxes.Boxes().empty());

  // A game object but no renderer: the missing service is reported, the font still comes.
  machine.terminate();
  NullGame game;
  context_.game_object = &game;
  Start(0);
  EXPECT_TRUE(game.debug_text_on);
  EXPECT_NE(game.debug_font, nullptr);
  // Exactly one box: the missing service is reported once, and the debug font is set up all the
  // same.
  EXPECT_EQ(boxes.Boxes(), (std::vector<testing_support::RecordedBox>{
                               {"Program Error", "Service expired or doesn't exist."}}));
}

}  // namespace
