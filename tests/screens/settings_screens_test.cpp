// The settings menu and its screenshot, graphics and sound screens, driven through the machine
// as the game object drives it: layouts from a scratch folder, a profile that keeps what it
// saves, a sound device rendering into memory, and a stand-in shell for the display changes.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_links.h"
#include "audio/services.h"
#include "audio/sound_loaders.h"
#include "audio_fixtures.h"
#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/files.h"
#include "core/game_interface.h"
#include "core/game_random.h"
#include "core/input.h"
#include "core/language.h"
#include "core/player_profile.h"
#include "core/profile_links.h"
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
#include "platform/settings.h"
#include "screens/menu_screens.h"
#include "screens/settings_screens.h"
#include "sound_request.h"
#include "support/draw2d_recorder.h"
#include "support/language_table.h"
#include "support/recorders.h"
#include "ui/label.h"
#include "ui/slider.h"
#include "ui/ui_state.h"

namespace {

using Audio::AudioDevice;

// Keeps the last profile it was given, and counts the saves.
class KeptStore : public ProfileStore {
 public:
  // Empty bytes stand for a store that holds nothing yet: the stream is reset and the read reports
  // failure, so nothing from an earlier use of the stream is left in it.
  bool Read(BinaryStream& out) override {
    out.Reset();
    if (bytes.empty()) return false;
    out.WriteRaw(bytes.data(), bytes.size());
    return true;
  }
  // Replaces the kept bytes instead of adding to them, so only the newest save can be read back.
  // The count goes up even when the bytes are unchanged, which lets a test tell one save from two
  // equal ones.
  bool Write(const BinaryStream& sealed) override {
    const auto written = sealed.Bytes();
    bytes.assign(written.begin(), written.end());
    ++saves;
    return true;
  }
  std::vector<uint8_t> bytes;
  int saves = 0;
};

using screens_testing::SoundRequest;

// Remembers the application commands of the display changes.
class CommandGame : public Game::GameInterface {
 public:
  // Only HandleCommand leaves a trace; the other calls are required by the interface and do
  // nothing here.
  void Initialize() override {}
  void Shutdown() override {}
  void Update() override {}
  void Draw() override {}
  void HandleCommand(int command) override { commands.push_back(command); }
  std::vector<int> commands;
};

// The shell as the display changes see it: each request is recorded, and granted or refused.
class DisplayHost : public Shell::Host {
 public:
  void SetQuitFlag() override {}
  // The request is noted before the answer, so a refused change still stands in the list of calls.
  bool ResetMultisample(uint32_t samples) override {
    calls.push_back("multisample " + std::to_string(samples));
    return grant_multisample;
  }
  bool ResetDisplayMode(uint32_t width, uint32_t height, bool fullscreen) override {
    calls.push_back("mode " + std::to_string(width) + "x" + std::to_string(height) +
                    (fullscreen ? " full" : " window"));
    // A refusal returns before the mode and the full-screen flag are touched.
    // RefusedChangesLeaveTheModesInUseStoredAndShown relies on this to find the old values still
    // in use.
    if (!grant_mode) return false;
    // As the device layer does once the device has taken the mode.
    if (fullscreen) {
      // The requested size is not looked up for full screen, since the desktop's mode need not be
      // in the list: the graphics tests have a 1920 x 1080 desktop and no listed mode of that
      // size.
      CurrentDisplayMode() = DesktopDisplayMode();
    } else if (std::optional<DisplayMode> mode = FindDisplayMode(width, height)) {
      // When the look-up gives nothing, the mode in use stays, but the flag below is still written
      // and the request still counts as granted.
      CurrentDisplayMode() = *mode;
    }
    FullscreenFlag() = fullscreen ? 1 : 0;
    return true;
  }
  // Granted without a record, so that the expected lists of calls hold device changes alone.
  bool ResizeMainWindow(uint32_t, uint32_t, bool) override { return true; }

  std::vector<std::string> calls;
  bool grant_multisample = true;
  bool grant_mode = true;
};

// Builds a mode for the lists. The last argument is the index the mode carries with it, which is
// independent of its place in the list; AspectClass is called for its effect on the mode, not for
// a result.
DisplayMode Mode(uint32_t width, uint32_t height, uint32_t index) {
  DisplayMode mode{width, height, 0, 0, index};
  AspectClass(mode);
  return mode;
}

// One prefix for the resource path, the test files and the loaders. Playing() cuts it off again,
// so all of them have to use this constant.
constexpr const char* kSounds = "sounds/";

// Gives each test a complete set of services and a machine that is not yet started. A test writes
// its layouts and sets its profile values first, then calls Reach, which starts the machine and
// walks it to the wanted screen. From there the element handlers are called directly or input is
// fed through Frame, and the recorded sounds, events and saves are compared.
class SettingsScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameClock::Instance().SetDelta(kStep);
    Audio::InstallProfileLinks();
    // The base path outlives a single test, so the old one is kept here and put back in TearDown.
    saved_base_ = FileBasePath(FileLocation::Resources);
    SetFileBasePath(FileLocation::Resources, folder_.Path("") + "/");
    // Accept writes the display settings to this file and Stored() reads them from it, which keeps
    // both inside the test's scratch folder.
    DisplaySettings().settings_file = folder_.Path("settings.ini");

    paths_[ResourceFolder::Ui] = "ui/";
    paths_[ResourceFolder::Language] = "language/";
    paths_[ResourceFolder::Sounds] = kSounds;
    // Only the file name; the folder comes from the chosen soundtrack. With the first one the two
    // join to "music/one/menu.wav", the name Playing() reports.
    definitions_.defines.MenuMusic = "menu.wav";
    definitions_.defines.MaleVoiceoversPath = "voices/male/";
    definitions_.defines.FemaleVoiceoversPath = "voices/female/";
    definitions_.defines.MarovelinMusicPath = "music/one/";
    definitions_.defines.BrevantMusicPath = "music/two/";
    // The table starts at kMenuSoundDefault, so a sound's slot is its code minus that first code.
    definitions_.menu_sounds[kMenuSoundSettingsFaderSlide - kMenuSoundDefault] = "menu/slide.wav";
    // Both choices of the sound screen are there; a test takes a folder away to hide one.
    folder_.Write("sounds/voices/female/.keep", "");
    // The file is empty and matters only for the folder that writing it creates: the screen hides
    // choices whose folder is missing.
    folder_.Write("sounds/music/two/.keep", "");
    for (const char* name : {"music/one/menu.wav", "music/two/menu.wav", "menu/slide.wav"}) {
      // All three files hold the same samples, so tests tell the sounds apart by name and not by
      // what is heard.
      files_.Add(std::string(kSounds) + name,
                 audio_test::MakeWav(1, AudioDevice::kFrequency, 16,
                                     audio_test::SamplesToBytes(audio_test::RampSamples(4410))));
    }
    // The switch texts of the graphics screen, in German so that they cannot be the defaults.
    folder_.Write("language/en.lan",
                  testing_support::LanguageTable({{"Off", u"Aus"}, {"On", u"An"}}));
    // The font names its size and one page but describes no characters. That is enough here,
    // because the tests read a label's text and not its pixels.
    folder_.Write("fonts/arial_15.fnt",
                  "info face=\"T\" size=15\ncommon lineHeight=15 base=12 "
                  "scaleW=64 scaleH=64 pages=1\npage id=0 file=\"t.png\"\n");
    fonts_ = std::make_unique<Content::ContentLoader<Graphics::SpriteFont>>("fonts/");
    ASSERT_TRUE(device_.Initialize());

    Services::ResourcePathsSlot.Register(&paths_);

    context_.paths = &paths_;
    Services::GameDefinitionsSlot.Register(&definitions_);
    context_.definitions = &definitions_;
    // Services are handed over twice, in their slot and in the context. A test that takes one away
    // has to clear both, as the tests without a profile do.
    Services::PlayerProfileSlot.Register(&profile_);
    context_.profile = &profile_;
    Services::FontLoaderSlot.Register(fonts_.get());
    context_.fonts = fonts_.get();
    context_.SetSoundEvents(&events_);
    Services::AudioDeviceSlot.Register(&device_);
    context_.audio = &device_;
    loaders_.Register();
    context_.voices = &loaders_.voices;
    context_.effects = &loaders_.effects;
    context_.music = &loaders_.music;

    // The observer takes a plain function and a user pointer, so the lambda captures nothing and
    // gets the fixture back through the pointer. TearDown must unset it, or it would be left
    // pointing to a destroyed fixture.
    SetScreenSoundObserver(
        [](void* user, ScreenSoundKind kind, int32_t code) {
          static_cast<SettingsScreensTest*>(user)->sounds.push_back({kind, code});
        },
        this);
    SetScreenEventObserver(
        [](void* user, const boost::statechart::event_base& event) {
          // typeid on the reference gives the event's real type, since event_base is polymorphic.
          // Only the type is kept, so the event itself need not outlive the call.
          static_cast<SettingsScreensTest*>(user)->posted.emplace_back(typeid(event));
        },
        this);
  }

  void TearDown() override {
    // The machine ends first, so that the current screen is left while the observers, the device
    // and the resource path are still in place.
    machine.terminate();
    SetScreenSoundObserver(nullptr, nullptr);
    SetScreenEventObserver(nullptr, nullptr);
    device_.Shutdown();
    SetFileBasePath(FileLocation::Resources, saved_base_);
  }

  // Adds the root element and writes to the folder that paths_ names for the interface. Tests
  // write their layouts before they enter the screen that uses them.
  void WriteLayout(const std::string& name, const std::string& body) {
    folder_.Write("ui/" + name, "<layout>" + body + "</layout>");
  }

  // From the start through the main menu to the settings menu, then by the event to a
  // sub-screen (none: the settings menu itself). The queue is empty afterwards.
  template <class Event = void>
  void Reach(ScreenId expected) {
    SetCurrentLanguage(0);
    machine.initiate();
    // Three frames bring the machine from its start to the main menu once a language is set. The
    // check after them stops Reach here if the way to the menu ever gets longer.
    for (int frame = 0; frame < 3; ++frame) Frame();
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
    machine.process_event(EvSettingsPressed());
    // With the default void there is no event to create, and passing void() would not compile; if
    // constexpr drops the call altogether.
    if constexpr (!std::is_void_v<Event>) machine.process_event(Event());
    ASSERT_EQ(machine.CurrentScreenId(), expected);
    Frame();  // a drawn frame gives the UI its frame step
    // Whatever the way here recorded is dropped, so tests can compare whole lists and exact
    // counts. Values a test sets in the profile before Reach are kept.
    sounds.clear();
    posted.clear();
    store_->saves = 0;
  }
  // Update comes before draw because a screen change asked for by a button completes at the draw.
  // One Frame() after a press is therefore enough to arrive at the next screen.
  void Frame() {
    machine.process_event(EvUpdate());
    machine.process_event(EvDraw());
  }
  void ReleaseEscape() {
    // Down in the previous state and up in the current one is what counts as a release. Only an
    // update is sent, so a test can look at the screen before the draw that completes the leave.
    Input().previous_key_state[kKeyEscape] = 1;
    Input().key_state[kKeyEscape] = 0;
    machine.process_event(EvUpdate());
    // Without this the next update would see the same release again.
    Input().previous_key_state[kKeyEscape] = 0;
  }

  // Finds the first element of that name on the current screen, or null when there is no screen or
  // no such element. The screen owns the element, so the pointer must not be kept across a change
  // of screen.
  UI::UIElement* Element(const std::string& name) const {
    StateWindowView* screen = machine.CurrentScreen();
    if (screen == nullptr) return nullptr;
    for (const auto& element : screen->elements) {
      if (element->name == name) return element.get();
    }
    return nullptr;
  }
  // Calls the handler directly, without any pointer position. An element's size and visibility in
  // the layout therefore do not matter, and an image that has a press handler can be pressed like
  // a button.
  void Press(const std::string& name) {
    UI::UIElement* element = Element(name);
    ASSERT_NE(element, nullptr) << name;
    ASSERT_TRUE(static_cast<bool>(element->OnPress)) << name;
    element->OnPress(*element);
  }
  // A release on the element with the button; the middle one stands for a button the pointer
  // events do not name.
  void Click(const std::string& name, PointerButton button) {
    UI::UIElement* element = Element(name);
    ASSERT_NE(element, nullptr) << name;
    ASSERT_TRUE(static_cast<bool>(element->OnReleaseEvent)) << name;
    // The position stays at its default: the handler is called directly, so only the phase and the
    // button count.
    PointerEvent event;
    event.phase = PointerPhase::kEnded;
    event.button = button;
    element->OnReleaseEvent(*element, event);
  }
  // A missing element and one that is no label both give the marker text, so a wrong name shows up
  // as a failed comparison and not as a crash.
  std::u16string Text(const std::string& name) const {
    auto* label = dynamic_cast<UI::UILabel*>(Element(name));
    return label == nullptr ? u"<none>" : label->displayText;
  }
  // A missing element counts as not visible, so a false result does not prove that the layout
  // holds the element.
  bool Visible(const std::string& name) const {
    UI::UIElement* element = Element(name);
    return element != nullptr && element->visible;
  }
  // Counts the posted events of exactly this type. Events the tests send to the machine
  // themselves, such as EvUpdate, are not among them.
  template <class Event>
  int Posted() const {
    int count = 0;
    for (const std::type_index& type : posted) count += type == typeid(Event) ? 1 : 0;
    return count;
  }
  // The saved profile, read back as the next start would read it.
  std::unique_ptr<PlayerProfile> SavedProfile() const {
    // The bytes are copied into a second store because a profile owns its store. Loading them
    // there also proves that they can be read, and leaves profile_ untouched.
    auto store = std::make_unique<KeptStore>();
    store->bytes = store_->bytes;
    auto saved = std::make_unique<PlayerProfile>(std::move(store));
    EXPECT_TRUE(saved->Load());
    return saved;
  }
  // A value of settings.ini, or none when it holds none.
  std::optional<uint32_t> Stored(const char* value) const {
    std::optional<platform::SettingsKey> key =
        platform::SettingsKey::Open(kDisplaySettingsKey, DisplaySettings().settings_file);
    uint32_t result = 0;
    // A missing key and a missing value both give none. This keeps "never stored" apart from a
    // stored 0, which is what windowed mode and no multisampling are saved as.
    if (!key || !key->ReadDword(value, &result)) return std::nullopt;
    return result;
  }
  // The sources' sound names, newest first, without the sounds folder.
  std::vector<std::string> Playing() const {
    std::vector<std::string> names;
    for (const auto& source : device_.Sources())
      names.push_back(source->GetSound()->Name().substr(std::string(kSounds).size()));
    return names;
  }

  // A sixteenth of a second, which a float holds exactly, so repeated steps add up without
  // rounding.
  static constexpr float kStep = 0.0625f;

  font_test::ScopedFakePages pages_;
  // The folder carries the test's name, so tests running side by side do not write into each
  // other's files. The fixture is built while its test is the current one, so the name is already
  // known.
  font_test::ScratchFolder folder_{
      "settings-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  audio_test::MemoryFiles files_;
  ResourcePaths paths_;
  GameDefinitions definitions_;
  // Owned by profile_, which takes it over in the next line; this pointer is only for looking at
  // the bytes and the count. It must be declared before profile_, whose initializer reads it.
  KeptStore* store_ = new KeptStore;
  PlayerProfile profile_{std::unique_ptr<ProfileStore>(store_)};
  std::unique_ptr<Content::ContentLoader<Graphics::SpriteFont>> fonts_;
  AudioDevice device_{AudioDevice::Output::kLoopback};
  Audio::SoundLoaders loaders_{kSounds};
  GameRandom random_;
  VeltraQuorn::RunContext context_;
  SoundEvents events_{context_};
  testing_support::RecordingDraw2D draw2d_;
  testing_support::BoxRecorder boxes;
  std::vector<SoundRequest> sounds;
  std::vector<std::type_index> posted;
  // Declared after everything it uses, so it is destroyed before the context, the services and the
  // lists the observers write to.
  GameMachine machine{context_};

 private:
  std::string saved_base_;
};

// --- Settings menu ---------------------------------------------------------------------------

const char* const kSettingsLayout =
    R"(<button name="Graphics" posx="100" posy="100" sizex="200" sizey="50" visible="0"/>)"
    R"(<button name="Sound" posx="100" posy="160" sizex="200" sizey="50"/>)"
    R"(<button name="Language" posx="100" posy="220" sizex="200" sizey="50"/>)"
    R"(<button name="3DET" posx="100" posy="280" sizex="200" sizey="50"/>)"
    R"(<button name="Screenshots" posx="100" posy="340" sizex="200" sizey="50"/>)"
    R"(<button name="Back" posx="100" posy="400" sizex="200" sizey="50"/>)";

TEST_F(SettingsScreensTest, EachSettingsButtonLeadsToItsScreenAndEachScreenBackAgain) {
  WriteLayout("settingswindow.xml", kSettingsLayout);
  // A Back button is all these screens need for the way there and back.
  for (const char* screen : {"languagewindow.xml", "graphicswindow.xml", "soundwindow.xml",
                             "screenshotwindow.xml", "3detwindow.xml"}) {
    WriteLayout(screen, R"(<button name="Back" posx="0" posy="0"/>)");
  }
  struct Case {
    const char* button;
    int32_t sound;
    std::type_index event;
    ScreenId next;
  };
  const Case cases[] = {
      {"Graphics", kMenuSoundSettingsGraphics, typeid(EvGraphics), ScreenId::kGraphics},
      {"Sound", kMenuSoundSettingsSound, typeid(EvSound), ScreenId::kSound},
      {"Language", kMenuSoundSettingsLanguage, typeid(EvLangChoose), ScreenId::kLanguage},
      {"3DET", kMenuSoundSettings3DET, typeid(Ev3DET), ScreenId::kThreeDET},
      {"Screenshots", kMenuSoundDefault, typeid(EvScreenshots), ScreenId::kScreenshot},
      {"Back", kMenuSoundBack, typeid(EvBackPressed), ScreenId::kPlay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Each case starts from a fresh machine, and Reach sets the records and the save count to zero
    // again, so no case sees what another one did.
    machine.terminate();
    Reach(ScreenId::kSettings);
    EXPECT_TRUE(Visible("Graphics")) << "shown whatever the layout says";
    Press(c.button);
    EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kUiSound, c.sound}}));
    // The save happens in the press itself, before the menu has been left.
    EXPECT_EQ(store_->saves, c.next == ScreenId::kPlay ? 1 : 0) << "only Back saves";
    // The leave completes at the next draw: the menu is drawn once more, then replaced.
    machine.process_event(EvUpdate());
    // The update alone must not change the screen; the draw after it does.
    EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kSettings);
    machine.process_event(EvDraw());
    EXPECT_EQ(posted, (std::vector<std::type_index>{c.event}));
    EXPECT_EQ(machine.CurrentScreenId(), c.next);
    if (c.next == ScreenId::kPlay) continue;

    // Every sub-screen's Back returns to the settings menu; the language screen has its Back
    // only because the settings menu opened it.
    if (c.next == ScreenId::kLanguage) {
      EXPECT_FALSE(machine.MenuScreenFlags().LanguageFirstRun);
    }
    posted.clear();
    Press("Back");
    Frame();
    EXPECT_EQ(posted, (std::vector<std::type_index>{typeid(EvBackPressed)}));
    EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kSettings);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SettingsScreensTest, EscapeLeavesTheSettingsOnceAndTheProgramsEndSavesThere) {
  WriteLayout("settingswindow.xml", kSettingsLayout);
  Reach(ScreenId::kSettings);
  ReleaseEscape();
  // The first release has already started the leave, so the second one must add neither a sound
  // nor a save nor another event.
  ReleaseEscape();
  EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kUiSound, kMenuSoundBack}}));
  EXPECT_EQ(store_->saves, 1);
  machine.process_event(EvDraw());
  EXPECT_EQ(Posted<EvBackPressed>(), 1);
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);

  // Only the settings menu stores the profile when the program ends.
  machine.terminate();
  Reach<EvGraphics>(ScreenId::kGraphics);
  machine.process_event(EvExitingApp());
  // The same event on a sub-screen saves nothing; this is compared with the settings menu below,
  // where it saves once and the screen stays.
  EXPECT_EQ(store_->saves, 0);
  machine.terminate();
  Reach(ScreenId::kSettings);
  machine.process_event(EvExitingApp());
  EXPECT_EQ(store_->saves, 1);
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kSettings);
}

// --- Screenshot screen -----------------------------------------------------------------------

const char* const kScreenshotLayout =
    R"(<image name="Off_Radio_Off" posx="10" posy="10"/><image name="Off_Radio_On" posx="10"/>)"
    R"(<button name="Off" posx="100" posy="100" sizex="200" sizey="50"/>)"
    R"(<image name="On_Radio_Off" posx="10" posy="200"/><image name="On_Radio_On" posy="200"/>)"
    R"(<button name="On" posx="100" posy="200" sizex="200" sizey="50"/>)"
    R"(<text name="Camerashots_savingWin"/><text name="Camerashots_savingMac"/>)"
    R"(<button name="Back" posx="100" posy="400" sizex="200" sizey="50"/>)";

TEST_F(SettingsScreensTest, ScreenshotSwitchShowsOnItsRadiosAndIsSavedWithTheSettingsMenu) {
  WriteLayout("settingswindow.xml", kSettingsLayout);
  WriteLayout("screenshotwindow.xml", kScreenshotLayout);
  // Set before the screen is entered, so that the radios have to pick up the stored value by
  // themselves.
  profile_.SetScreenshots(0);
  Reach<EvScreenshots>(ScreenId::kScreenshot);
  // The order is Off's two images, then On's two, the lit one first. Switched off therefore reads
  // true, false, false, true, and switched on is the exact opposite.
  auto radios = [this] {
    return std::vector<bool>{Visible("Off_Radio_On"), Visible("Off_Radio_Off"),
                             Visible("On_Radio_On"), Visible("On_Radio_Off")};
  };
  EXPECT_EQ(radios(), (std::vector<bool>{true, false, false, true}));
  EXPECT_FALSE(Visible("Camerashots_savingWin"));
  EXPECT_FALSE(Visible("Camerashots_savingMac"));

  Press("On");
  EXPECT_EQ(profile_.Screenshots(), 1);
  EXPECT_EQ(radios(), (std::vector<bool>{false, true, true, false}));
  Press("On");  // already on: the click, and nothing else changes
  EXPECT_EQ(radios(), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(sounds, (std::vector<SoundRequest>(2, {ScreenSoundKind::kUiSound, kMenuSoundDefault})));

  // Escape goes back without saving; leaving the settings menu saves the switch.
  ReleaseEscape();
  machine.process_event(EvDraw());
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kSettings);
  EXPECT_EQ(store_->saves, 0);
  Frame();
  ReleaseEscape();
  EXPECT_EQ(store_->saves, 1);
  EXPECT_EQ(SavedProfile()->Screenshots(), 1);

  // Without a profile the choices only click, and the layout's own visibility stays.
  machine.terminate();
  // Both the slot and the context lose the profile. The store stays alive, because the fixture
  // still owns profile_, so Reach can go on resetting its count.
  Services::PlayerProfileSlot.Reset();
  context_.profile = nullptr;
  Reach<EvScreenshots>(ScreenId::kScreenshot);
  Press("Off");
  // The layout hides none of the four images, so all of them visible means that the screen has set
  // none.
  EXPECT_EQ(radios(), (std::vector<bool>{true, true, true, true}));
}

// --- Graphics screen -------------------------------------------------------------------------

const char* const kGraphicsLayout =
    R"(<button name="Resolution" posx="100" posy="100" sizex="300" sizey="40"/>)"
    R"(<text name="ResolutionLabel" font="arial_15.fnt" maxLen="40" posx="100" posy="100"/>)"
    R"(<image name="ResolutionInActive" posx="100" posy="100" sizex="300" sizey="40"/>)"
    R"(<button name="Antyaliasing" posx="100" posy="150" sizex="300" sizey="40"/>)"
    R"(<text name="AntyaliasingLabel" font="arial_15.fnt" maxLen="40" posx="100" posy="150"/>)"
    R"(<button name="ToggleFullscreen" posx="100" posy="200" sizex="300" sizey="40"/>)"
    R"(<text name="ToogleLabel" font="arial_15.fnt" maxLen="40" posx="100" posy="200"/>)"
    R"(<text name="SettingsChangeLabel" font="arial_15.fnt" text="x" posx="100" posy="250"/>)"
    R"(<button name="Accept" posx="100" posy="300" sizex="200" sizey="50"/>)"
    R"(<button name="Back" posx="100" posy="400" sizex="200" sizey="50"/>)";

class GraphicsScreenTest : public SettingsScreensTest {
 protected:
  void SetUp() override {
    SettingsScreensTest::SetUp();
    WriteLayout("settingswindow.xml", kSettingsLayout);
    WriteLayout("graphicswindow.xml", kGraphicsLayout);
    // Listed largest first, as the display reports them, and sorted by size afterwards: the
    // index each mode keeps is not its place in the list.
    DisplayModeList() = {Mode(640, 480, 3), Mode(800, 600, 2), Mode(1024, 768, 1),
                         Mode(1280, 720, 0)};
    // Each entry holds its index, its samples and its quality. The first stands for no
    // multisampling; the last is shown as "4x" and stored as 4 samples with quality 1.
    MultisampleModeList() = {{0, 0, 0}, {1, 2, 1}, {2, 4, 1}};
    // Larger than every listed mode, so a label showing this size cannot have come from the list.
    DesktopDisplayMode() = Mode(1920, 1080, 0);
    // Place 2 in the list but index 1, so a mix-up of the two shows at once.
    CurrentDisplayMode() = DisplayModeList()[2];
    CurrentMultisampleMode() = MultisampleModeList()[0];
    FullscreenFlag() = 0;
  }

  // A shell and its game, so that the display changes reach the stand-in host.
  void AttachShell() {
    // Only the tests concerned with applying changes or leaving them unapplied call this; the
    // others just step through the lists.
    Shell::Link().instance = &host_;
    Shell::Link().current_game = &game_;
  }
  // Valid only while the graphics screen is the current one, since the cast result is dereferenced
  // without a check.
  GraphicsWindowMac& Screen() const {
    return *dynamic_cast<GraphicsWindowMac*>(machine.CurrentScreen());
  }

  DisplayHost host_;
  CommandGame game_;
};

TEST_F(GraphicsScreenTest, ShowsTheModesInUseAndStepsRoundTheListsBothWays) {
  Reach<EvGraphics>(ScreenId::kGraphics);
  EXPECT_EQ(Text("ResolutionLabel"), u"1024 x 768 (4:3)");
  EXPECT_EQ(Text("AntyaliasingLabel"), u"Aus");
  EXPECT_EQ(Text("ToogleLabel"), u"An") << "windowed";
  EXPECT_FALSE(Visible("ResolutionInActive"));
  EXPECT_FALSE(Visible("SettingsChangeLabel"));
  EXPECT_EQ(Screen().PendingResolutionIndex(), 2) << "the mode's place in the list";

  // Starting at place 2, the left button goes to 3 and wraps to 0; the right one wraps back to 3
  // and ends at 2 again.
  const std::pair<PointerButton, const char16_t*> steps[] = {
      {PointerButton::kLeft, u"1280 x 720 (16:9)"},
      {PointerButton::kLeft, u"640 x 480 (4:3)"},     // past the last: the first
      {PointerButton::kRight, u"1280 x 720 (16:9)"},  // before the first: the last
      {PointerButton::kRight, u"1024 x 768 (4:3)"},
      {static_cast<PointerButton>(2), u"1024 x 768 (4:3)"},  // any other button: the click only
  };
  for (const auto& [button, shown] : steps) {
    Click("Resolution", button);
    EXPECT_EQ(Text("ResolutionLabel"), shown);
  }
  // Five clicks give five sounds: the button that changes nothing is heard as well.
  EXPECT_EQ(sounds, (std::vector<SoundRequest>(5, {ScreenSoundKind::kUiSound, kMenuSoundDefault})));

  // From place 0 the right button wraps to the last entry, 4x. Two left clicks then wrap to place
  // 0 and go on to place 1, which is 2x.
  Click("Antyaliasing", PointerButton::kRight);
  EXPECT_EQ(Text("AntyaliasingLabel"), u"4x");
  Click("Antyaliasing", PointerButton::kLeft);
  Click("Antyaliasing", PointerButton::kLeft);
  EXPECT_EQ(Text("AntyaliasingLabel"), u"2x");
  EXPECT_EQ(Screen().PendingMultisampleMode(), MultisampleModeList()[1]);
}

// Each size is named by its own shape: 1280 x 1024 is 5:4, not the nearest of the wider ones.
TEST_F(GraphicsScreenTest, NamesEachResolutionByItsOwnAspect) {
  // Three shapes that lie close together or far apart: 1280 / 1024 is 1.25, 1920 / 1080 about 1.78
  // and 1024 / 768 about 1.33.
  DisplayModeList() = {Mode(1280, 1024, 0), Mode(1920, 1080, 1), Mode(1024, 768, 2)};
  CurrentDisplayMode() = DisplayModeList()[0];
  Reach<EvGraphics>(ScreenId::kGraphics);
  EXPECT_EQ(Text("ResolutionLabel"), u"1280 x 1024 (5:4)");
  Click("Resolution", PointerButton::kLeft);
  EXPECT_EQ(Text("ResolutionLabel"), u"1920 x 1080 (16:9)");
  Click("Resolution", PointerButton::kLeft);
  EXPECT_EQ(Text("ResolutionLabel"), u"1024 x 768 (4:3)");
}

TEST_F(GraphicsScreenTest, FullScreenFixesTheResolutionUntilWindowedModeTakesTheFirstEntry) {
  CurrentDisplayMode() = DesktopDisplayMode();
  FullscreenFlag() = 1;
  Reach<EvGraphics>(ScreenId::kGraphics);
  EXPECT_TRUE(Visible("ResolutionInActive"));
  EXPECT_EQ(Text("ResolutionLabel"), u"1920 x 1080 (16:9)");
  EXPECT_EQ(Text("ToogleLabel"), u"Aus");
  Click("Resolution", PointerButton::kLeft);
  // The refused click makes another kind of sound than the usual interface click.
  EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kSoundFile, 0}}));
  EXPECT_EQ(Text("ResolutionLabel"), u"1920 x 1080 (16:9)");

  Press("ToggleFullscreen");
  EXPECT_FALSE(Visible("ResolutionInActive"));
  // The desktop's mode is not in the list, so there is no place to return to and windowed mode
  // begins at place 0.
  EXPECT_EQ(Text("ResolutionLabel"), u"640 x 480 (4:3)");
  EXPECT_EQ(Text("ToogleLabel"), u"An");
  Click("Resolution", PointerButton::kLeft);
  EXPECT_EQ(Text("ResolutionLabel"), u"800 x 600 (4:3)");
  Press("ToggleFullscreen");
  // Full screen shows the desktop's size again but leaves the chosen place, now 1, alone for the
  // next switch back.
  EXPECT_EQ(Text("ResolutionLabel"), u"1920 x 1080 (16:9)");
  Press("ToggleFullscreen");
  EXPECT_EQ(Text("ResolutionLabel"), u"800 x 600 (4:3)") << "the choice made before";
}

TEST_F(GraphicsScreenTest, IndicesOutsideTheirListsAreNeverUsedToIndexThem) {
  // Settings stored before the lists changed: a mode that is no longer listed and a
  // multisample index far past its list.
  CurrentDisplayMode() = Mode(1152, 864, 40);
  // Index 99 in a list of three entries; used without a check it would read far past the end.
  CurrentMultisampleMode() = {99, 0, 0};
  Reach<EvGraphics>(ScreenId::kGraphics);
  Press("ToggleFullscreen");
  Press("ToggleFullscreen");
  EXPECT_EQ(Text("ResolutionLabel"), u"1152 x 864 (4:3)") << "no entry to take";
  Click("Antyaliasing", PointerButton::kLeft);
  EXPECT_EQ(Text("AntyaliasingLabel"), u"Aus") << "past the end wraps to the first";
  Click("Resolution", PointerButton::kRight);
  // A mode without a place in the list steps right to the last entry.
  EXPECT_EQ(Text("ResolutionLabel"), u"1280 x 720 (16:9)");

  // Nothing to step through at all.
  machine.terminate();
  // The lists are emptied while the machine is stopped, so the screen meets them empty from its
  // entry on. The modes in use stay as set above, which is why their names still show below.
  DisplayModeList().clear();
  MultisampleModeList().clear();
  Reach<EvGraphics>(ScreenId::kGraphics);
  Click("Resolution", PointerButton::kLeft);
  Click("Antyaliasing", PointerButton::kRight);
  Press("ToggleFullscreen");
  Press("ToggleFullscreen");
  EXPECT_EQ(Text("ResolutionLabel"), u"1152 x 864 (4:3)");
  EXPECT_EQ(Text("AntyaliasingLabel"), u"Aus");
}

TEST_F(GraphicsScreenTest, AcceptAppliesWhatDiffersAndStoresIt) {
  AttachShell();
  Reach<EvGraphics>(ScreenId::kGraphics);
  // Another multisampling and back again: nothing to apply, nothing stored.
  Click("Antyaliasing", PointerButton::kLeft);
  // One step forward and one back, from place 0 to 1 and to 0 again: what counts is the difference
  // from the mode in use, not that something was clicked.
  Click("Antyaliasing", PointerButton::kRight);
  Press("Accept");
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(Stored(kResolutionWidthValue), std::nullopt);

  // Right from place 2 gives 800 x 600 at place 1, and right from multisampling place 0 wraps to
  // 4x at place 2.
  Click("Resolution", PointerButton::kRight);
  Click("Antyaliasing", PointerButton::kRight);
  Press("Accept");
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"multisample 4", "mode 800x600 window"}));
  // Each of the two device changes is enclosed by its own lost and reset commands; the
  // display-mode command follows once, after the second reset.
  EXPECT_EQ(game_.commands,
            (std::vector<int>{kCommandDeviceLost, kCommandDeviceReset, kCommandDeviceLost,
                              kCommandDeviceReset, kCommandDisplayModeChanged}));
  EXPECT_EQ(CurrentDisplayMode(), DisplayModeList()[1]);
  EXPECT_EQ(CurrentMultisampleMode(), MultisampleModeList()[2]);
  EXPECT_EQ(Stored(kResolutionWidthValue), 800u);
  EXPECT_EQ(Stored(kResolutionHeightValue), 600u);
  EXPECT_EQ(Stored(kFullscreenModeValue), 0u);
  EXPECT_EQ(Stored(kMsaaSamplesValue), 4u);
  EXPECT_EQ(Stored(kMsaaQualityValue), 1u);
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kGraphics) << "the screen stays";

  // Full screen takes the desktop's size.
  host_.calls.clear();
  Press("ToggleFullscreen");
  Press("Accept");
  // The multisampling is already in use from the first Accept, so only the mode is asked for.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"mode 1920x1080 full"}));
  EXPECT_EQ(Stored(kResolutionWidthValue), 1920u);
  EXPECT_EQ(Stored(kFullscreenModeValue), 1u);
}

TEST_F(GraphicsScreenTest, RefusedChangesLeaveTheModesInUseStoredAndShown) {
  AttachShell();
  host_.grant_multisample = false;
  host_.grant_mode = false;
  Reach<EvGraphics>(ScreenId::kGraphics);
  Click("Resolution", PointerButton::kLeft);
  Click("Antyaliasing", PointerButton::kLeft);
  Press("ToggleFullscreen");
  Press("Accept");
  // The second change is asked for although the first was refused. The resolution clicked before,
  // 1280 x 720, does not appear, since full screen takes the desktop's size.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"multisample 2", "mode 1920x1080 full"}));
  EXPECT_EQ(CurrentMultisampleMode(), MultisampleModeList()[0]) << "the device kept none";
  EXPECT_EQ(CurrentDisplayMode(), DisplayModeList()[2]);
  // The values in use are written and not the refused choices: 0 samples, where 2 had been asked
  // for.
  EXPECT_EQ(Stored(kMsaaSamplesValue), 0u);
  EXPECT_EQ(Stored(kResolutionWidthValue), 1024u);
  EXPECT_EQ(Stored(kFullscreenModeValue), 0u);
  EXPECT_EQ(Text("ResolutionLabel"), u"1024 x 768 (4:3)");
  EXPECT_EQ(Text("AntyaliasingLabel"), u"Aus");
  EXPECT_EQ(Text("ToogleLabel"), u"An");
  EXPECT_FALSE(Visible("ResolutionInActive"));
}

TEST_F(GraphicsScreenTest, LeavingWithoutAcceptKeepsDeviceAndSettingsButSavesTheProfile) {
  AttachShell();
  Reach<EvGraphics>(ScreenId::kGraphics);
  Click("Resolution", PointerButton::kLeft);
  Press("ToggleFullscreen");
  Press("Back");
  Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kSettings);
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(CurrentDisplayMode(), DisplayModeList()[2]);
  // None instead of 1024: nothing was ever written, because only Accept writes the display
  // settings.
  EXPECT_EQ(Stored(kResolutionWidthValue), std::nullopt);
  EXPECT_EQ(store_->saves, 1);

  // Entering again starts from the modes in use.
  machine.process_event(EvGraphics());
  EXPECT_EQ(Text("ResolutionLabel"), u"1024 x 768 (4:3)");
  EXPECT_FALSE(Screen().PendingFullscreen());
}

// --- Sound screen ----------------------------------------------------------------------------

std::string SliderXml(const char* name, int y) {
  // The slider and its track image share one rectangle, 400 wide from x 100, so a pointer at x
  // stands for (x - 100) / 400. At x 400 that is 0.75.
  const std::string at = " posx=\"100\" posy=\"" + std::to_string(y) + "\"";
  return "<slider name=\"" + std::string(name) + "\"" + at + R"( sizex="400" sizey="20">)" +
         "<image type=\"0\"" + at + R"( sizex="400" sizey="20"/>)" +
         R"(<image type="1" sizex="20" sizey="20"/></slider>)";
}

const std::string kSoundLayout =
    SliderXml("SFX_vol", 100) + SliderXml("Music_vol", 150) + SliderXml("Voices_vol", 200) +
    R"(<image name="Male_Radio_On"/><image name="Male_Radio_Off" posx="600" posy="300"/>)"
    R"(<button name="MaleButton" posx="100" posy="300" sizex="100" sizey="40"/>)"
    R"(<image name="Female_Radio_On"/><image name="Female_Radio_Off" posx="600" posy="350"/>)"
    R"(<button name="FemaleButton" posx="100" posy="350" sizex="100" sizey="40"/>)"
    R"(<image name="Soundtrack1_Radio_On"/><image name="Soundtrack1_Radio_Off"/>)"
    R"(<button name="Soundtrack1Button" posx="100" posy="400" sizex="100" sizey="40"/>)"
    R"(<image name="Soundtrack2_Radio_On"/><image name="Soundtrack2_Radio_Off"/>)"
    R"(<button name="Soundtrack2Button" posx="100" posy="450" sizex="100" sizey="40"/>)"
    R"(<button name="Back" posx="100" posy="600" sizex="200" sizey="50"/>)";

class SoundScreenTest : public SettingsScreensTest {
 protected:
  void SetUp() override {
    SettingsScreensTest::SetUp();
    WriteLayout("settingswindow.xml", kSettingsLayout);
    WriteLayout("soundwindow.xml", kSoundLayout);
  }
  float SliderValue(const std::string& name) const {
    auto* slider = dynamic_cast<UI::UISlider*>(Element(name));
    // -1 lies outside the range of a volume, so a missing slider cannot be taken for a stored
    // value.
    return slider == nullptr ? -1.0f : slider->value;
  }
  // A press at UI x on the slider at UI y, held over frames as the pointer moves to each x in
  // turn, then released.
  void Drag(float y, std::vector<float> xs) {
    // Positions are given in the 1024 x 768 interface plane and divided down to the fractions
    // pointer events carry. Each one gets a frame of its own, the first as the press and the
    // others as moves. The list must not be empty, since the release uses its last position.
    for (size_t i = 0; i < xs.size(); ++i) {
      PointerEvent event;
      event.phase = i == 0 ? PointerPhase::kBegan : PointerPhase::kMoved;
      event.x = xs[i] / 1024.0f;
      event.y = y / 768.0f;
      Input().pointer_events = {event};
      Frame();
    }
    PointerEvent release;
    release.phase = PointerPhase::kEnded;
    release.x = xs.back() / 1024.0f;
    release.y = y / 768.0f;
    Input().pointer_events = {release};
    Frame();
    // Leaves no event behind that a later frame would take for a second release.
    Input().pointer_events.clear();
  }
  // Each voice's lit image comes before its unlit one, so true, false, false, true means that the
  // male voice is chosen.
  std::vector<bool> VoiceRadios() const {
    return {Visible("Male_Radio_On"), Visible("Male_Radio_Off"), Visible("Female_Radio_On"),
            Visible("Female_Radio_Off")};
  }
  std::vector<bool> SoundtrackRadios() const {
    return {Visible("Soundtrack1_Radio_On"), Visible("Soundtrack1_Radio_Off"),
            Visible("Soundtrack2_Radio_On"), Visible("Soundtrack2_Radio_Off")};
  }
};

TEST_F(SoundScreenTest, SlidersStartAtTheStoredVolumesAndMoveTheDevicesGains) {
  // Three different volumes, so a slider tied to the wrong one would show.
  profile_.SetEffectsVolume(0.25f);
  profile_.SetMusicVolume(0.5f);
  profile_.SetVoiceVolume(0.75f);
  Reach<EvSound>(ScreenId::kSound);
  EXPECT_EQ(SliderValue("SFX_vol"), 0.25f);
  EXPECT_EQ(SliderValue("Music_vol"), 0.5f);
  EXPECT_EQ(SliderValue("Voices_vol"), 0.75f);

  // The music follows the drag at once.
  Drag(160, {300, 200, 400});
  // The drag passes 0.5 and 0.25 and ends at x 400: (400 - 100) / 400 = 0.75.
  EXPECT_EQ(device_.GroupGain(Audio::kGroupMusic), 0.75f);
  EXPECT_EQ(profile_.MusicVolume(), 0.75f);
  EXPECT_EQ(SliderValue("Music_vol"), 0.75f);
  Drag(110, {150});
  // A single position is a press and a release on the spot: (150 - 100) / 400 = 0.125.
  EXPECT_EQ(device_.GroupGain(Audio::kGroupSounds), 0.125f);
  EXPECT_EQ(profile_.EffectsVolume(), 0.125f);
  EXPECT_EQ(Playing().front(), "menu/slide.wav") << "the fader sound";
  Drag(210, {100});
  EXPECT_EQ(profile_.VoiceVolume(), 0.0f);
  // The gain is still that of the effects drag, although the voice slider went to 0.
  EXPECT_EQ(device_.GroupGain(Audio::kGroupSounds), 0.125f) << "voices have no group";

  // Escape saves the profile with the new volumes.
  ReleaseEscape();
  EXPECT_EQ(store_->saves, 1);
  std::unique_ptr<PlayerProfile> saved = SavedProfile();
  EXPECT_EQ(saved->MusicVolume(), 0.75f);
  EXPECT_EQ(saved->EffectsVolume(), 0.125f);
  EXPECT_EQ(saved->VoiceVolume(), 0.0f);
  machine.process_event(EvDraw());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kSettings);
}

TEST_F(SoundScreenTest, VoiceAndSoundtrackChoicesTakeEffectAtOnce) {
  profile_.SetVoiceSet(0);
  profile_.SetSoundtrack(0);
  Reach<EvSound>(ScreenId::kSound);
  EXPECT_EQ(VoiceRadios(), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(SoundtrackRadios(), (std::vector<bool>{true, false, false, true}));
  // The menu music of the first soundtrack is the only source, so the later checks can tell a
  // replaced track from an added one.
  EXPECT_EQ(Playing(), std::vector<std::string>{"music/one/menu.wav"});

  // The unselected radio image takes the click like its button.
  Press("Female_Radio_Off");
  EXPECT_EQ(profile_.VoiceSet(), 1);
  EXPECT_EQ(VoiceRadios(), (std::vector<bool>{false, true, true, false}));
  // The same voice again still empties the voice cache.
  ASSERT_TRUE(loaders_.voices.Load("music/one/menu.wav"));
  Press("FemaleButton");
  // The file loaded just before is only there to give the cache something to lose; a music file
  // does as well as a voice.
  EXPECT_EQ(loaders_.voices.Size(), 0u);

  // The second soundtrack's menu music starts at once, and again when chosen again.
  Press("Soundtrack2Button");
  EXPECT_EQ(profile_.Soundtrack(), 1);
  EXPECT_EQ(SoundtrackRadios(), (std::vector<bool>{false, true, true, false}));
  // The device runs an update before its sources are read; after it the new menu music has to be
  // the only one left.
  device_.Update();
  EXPECT_EQ(Playing(), std::vector<std::string>{"music/two/menu.wav"});
  Press("Soundtrack2Button");
  device_.Update();
  // Still one entry: the second press replaces the running music and does not add a copy of it.
  EXPECT_EQ(Playing(), std::vector<std::string>{"music/two/menu.wav"});
  EXPECT_EQ(store_->saves, 0) << "saved when the screen is left";
  Press("Back");
  // The sound screen saves in its own Back press, before any frame is run.
  EXPECT_EQ(store_->saves, 1);
  EXPECT_EQ(SavedProfile()->Soundtrack(), 1);
}

TEST_F(SoundScreenTest, ChoicesWhoseFoldersAreMissingAreHidden) {
  // Removed after SetUp has created the folder and before the screen is entered, so the screen
  // finds it missing from the start.
  std::filesystem::remove_all(folder_.Path("sounds/voices"));
  profile_.SetVoiceSet(1);
  Reach<EvSound>(ScreenId::kSound);
  for (const char* name : {"Male_Radio_On", "Male_Radio_Off", "MaleButton", "Female_Radio_On",
                           "Female_Radio_Off", "FemaleButton"}) {
    EXPECT_FALSE(Visible(name)) << name;
  }
  // The test sets no soundtrack, so this is a new profile's choice, the second one. Its radios
  // stay because only the voices' folder was removed.
  EXPECT_EQ(SoundtrackRadios(), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(profile_.VoiceSet(), 1) << "the stored choice stays";

  // Without a profile the sliders show full volume, and only the effects slider is heard.
  machine.terminate();
  Services::PlayerProfileSlot.Reset();
  context_.profile = nullptr;
  Reach<EvSound>(ScreenId::kSound);
  EXPECT_EQ(SliderValue("SFX_vol"), 1.0f);
  EXPECT_EQ(SliderValue("Voices_vol"), 1.0f);
  // The menu music may already be playing, so the sources are compared with the count before the
  // drags and not with zero.
  const size_t sources = device_.SourceCount();
  Drag(210, {300});
  Drag(160, {300});
  EXPECT_EQ(device_.SourceCount(), sources);
  Drag(110, {300});
  EXPECT_EQ(device_.SourceCount(), sources + 1);
  EXPECT_EQ(Playing().front(), "menu/slide.wav");
  // The drag ended at (300 - 100) / 400 = 0.5, yet the gain stays at full: the volume reaches the
  // device by way of the profile.
  EXPECT_EQ(device_.GroupGain(Audio::kGroupSounds), 1.0f) << "no profile to pass it on";
}

}  // namespace
