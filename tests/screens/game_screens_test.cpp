// The mode screen and the in-game screen over a real game: the built pack's layouts,
// definitions and board, driven frame by frame as the game object drives the machine (screens,
// camera flight, scene, draw).

#include "screens/game_screens.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "core/clocks.h"
#include "core/input.h"
#include "core/language.h"
#include "core/mode_count.h"
#include "core/player_profile.h"
#include "definitions/game_definitions.h"
#include "game/game_end_sequence.h"
#include "game/game_record.h"
#include "game/mode_states.h"
#include "game/side_boards.h"
#include "gameview/camera_transition.h"
#include "gameview/jewel_game_window.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "scene/scene.h"
#include "screens/help_screens.h"
#include "screens/menu_screens.h"
#include "screens/settings_screens.h"
#include "sound_request.h"
#include "support/game_harness.h"
#include "support/score_server_named.h"
#include "ui/label.h"
#include "ui/slider.h"
#include "ui/ui_state.h"

namespace {

using VeltraQuorn::JewelGame;

using screens_testing::SoundRequest;

// A mode state that shows the level's congratulations while it is current.
class CongratulatingState : public fsm::state {
 public:
  using fsm::state::state;
  bool ShowsCongratulations() override { return true; }
};

// The harness starts without a game because the screens under test start one themselves. The
// profile bytes are shared with the fixture, so a test can read back what was really saved.
game_harness::Options HarnessOptions(const testing_support::KeptBytes& saved_profile) {
  game_harness::Options options;
  // With sound: the profile, the sound-event player and the effect loader are the harness's.
  options.start_game = false;
  options.saved_profile = saved_profile;
  return options;
}

class GameScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready()) << harness.Error();
    // The context belongs to the harness but the transition to this fixture, so TearDown has to
    // take the pointer out again.
    context_.camera_transition = &transition;
    // Straight from the start to the main menu: no intro, English.
    harness.Definitions().defines.IntroFiles.clear();
    SetScreenSoundObserver(
        [](void* user, ScreenSoundKind kind, int32_t code) {
          static_cast<GameScreensTest*>(user)->sounds.push_back({kind, code});
        },
        this);
    SetScreenEventObserver(
        [](void* user, const boost::statechart::event_base& event) {
          // Only the dynamic type is kept, which typeid finds through the base reference. The
          // event object itself need not outlive the call.
          static_cast<GameScreensTest*>(user)->posted.emplace_back(typeid(event));
        },
        this);
    SetCurrentLanguage(0);
    machine.initiate();
    // Gives the start screens up to three frames to pass on by themselves; the assertion below
    // catches a longer way.
    for (int frame = 0; frame < 3 && machine.CurrentScreenId() != ScreenId::kPlay; ++frame) Frame();
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
    machine.process_event(EvNewGamePressed());
    Frame();
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kMode);
    // Drops what the way here recorded, so each test sees only what happens from the mode screen
    // on.
    sounds.clear();
    posted.clear();
  }

  void TearDown() override {
    // The screens go first, while the transition and both observers they may use are still in
    // place.
    machine.terminate();
    context_.camera_transition = nullptr;
    SetScreenSoundObserver(nullptr, nullptr);
    SetScreenEventObserver(nullptr, nullptr);
  }

  // One frame as the game object runs it.
  void Frame() {
    // The delta is set before anything else runs, so every part of the frame works with the same
    // step.
    FrameClock::Instance().SetDelta(kStep);
    machine.process_event(EvUpdate());
    transition.Update();
    // A held scene is still updated, but with a step of zero, so its time stands still while the
    // screens and the camera go on.
    harness.Painter().GetScene()->Update(harness.Painter().IsSceneHeld() ? 0.0f : kStep);
    machine.process_event(EvDraw());
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }
  // Frames until the screen is current; false after max_frames.
  bool RunUntilScreen(ScreenId screen, int max_frames = 200) {
    // The screen is tested before each frame, so no frame runs if it is already current. The
    // default limit of 200 frames is 12.5 seconds of game time.
    for (int i = 0; i < max_frames && machine.CurrentScreenId() != screen; ++i) Frame();
    return machine.CurrentScreenId() == screen;
  }
  // A frame in which Escape is released.
  void EscapeFrame() {
    // A release is a key that was down in the previous frame and is up in this one. The previous
    // state is cleared afterwards so that the next frame does not see the same release again.
    Input().previous_key_state[kKeyEscape] = 1;
    Input().key_state[kKeyEscape] = 0;
    Frame();
    Input().previous_key_state[kKeyEscape] = 0;
  }

  // Gives the first element with the name, or null. The element belongs to the current screen, so
  // the pointer must not be kept across a change of screen.
  UI::UIElement* Element(const std::string& name) const {
    for (const auto& element : machine.CurrentScreen()->elements) {
      if (element->name == name) return element.get();
    }
    return nullptr;
  }
  // A name that is not on the screen counts as not visible, so a false result does not tell a
  // hidden element from an absent one.
  bool Visible(const std::string& name) const {
    UI::UIElement* element = Element(name);
    return element != nullptr && element->visible;
  }
  // The marker sets a missing element, or one that is not a label, apart from a label whose text
  // is empty.
  std::u16string Text(const std::string& name) const {
    auto* label = dynamic_cast<UI::UILabel*>(Element(name));
    return label != nullptr ? label->displayText : u"<none>";
  }
  // Calls the handler directly, whether or not the element is visible. Tests rely on this to press
  // buttons that a dialog or the game-over panel has hidden.
  void Press(const std::string& name) {
    UI::UIElement* element = Element(name);
    ASSERT_NE(element, nullptr) << name;
    ASSERT_TRUE(static_cast<bool>(element->OnPress)) << name;
    element->OnPress(*element);
  }
  // The running mode 1 game goes to its game-over state, which starts the ending.
  void EndTheGame() {
    // From a board at rest, as the game-over test leaves it.
    for (int frame = 0;
         frame < 600 && Game()->CurrentStateName() != VeltraQuorn::state_names::kM1Wait; ++frame)
      Frame();
    ASSERT_TRUE(Game()->ChangeState(VeltraQuorn::state_names::kM1GameOver));
    // The ending does not have to exist as soon as the state changes, so it gets up to ten frames
    // to appear.
    for (int frame = 0; frame < 10 && !Game()->HasEndSequence(); ++frame) Frame();
    ASSERT_TRUE(Game()->HasEndSequence());
  }
  // The running mode 1 game ends with the score, a new best, and its ending plays out.
  void EndWithANewBest(int32_t score) {
    // The score must be in the record before the ending starts, because that is when it is
    // compared with the stored best.
    Game()->Record().score = score;
    EndTheGame();
    ASSERT_NE(Game()->Record().new_high_score, 0);
    for (int frame = 0; frame < 600 && !Game()->IsEndSequenceFinished(); ++frame) Frame();
    ASSERT_TRUE(Game()->IsEndSequenceFinished());
    // One more frame lets the screen notice that the ending is over and show what follows it.
    Frame();
  }
  // May be called only while the in-game screen is current; on another screen the cast gives null.
  IngameWindow& Ingame() { return *dynamic_cast<IngameWindow*>(machine.CurrentScreen()); }
  // Null when no game is running. Ask again after a restart or a quit instead of keeping the
  // pointer, since the game is replaced or ended.
  JewelGame* Game() const { return context_.RunningGame(); }

  // From the mode screen into a running game of the mode, past the input guard.
  void StartGame(int32_t mode) {
    // Buttons count from one and modes from zero, so mode 0 presses "Mode1".
    Press("Mode" + std::to_string(mode + 1));
    ASSERT_TRUE(RunUntilScreen(ScreenId::kIngame));
    // The menu button is ignored during these first frames, so a test that pressed it sooner would
    // see nothing happen.
    Frames(IngameWindow::kInputGuardFrames);
    sounds.clear();
    posted.clear();
  }

  // A sixteenth is exact in binary floating point, so summed frames carry no rounding error: eight
  // of them are exactly half a second.
  static constexpr float kStep = 1.0f / 16.0f;

  // The order of the members matters. The harness takes the saved bytes, the context and the
  // profile are references into the harness, and the machine comes last so that it is destroyed
  // first.
  testing_support::KeptBytes saved_profile = std::make_shared<std::vector<uint8_t>>();
  game_harness::GameHarness harness{HarnessOptions(saved_profile)};
  VeltraQuorn::RunContext& context_ = harness.Context();
  PlayerProfile& profile = *context_.profile;
  VeltraQuorn::CameraTransition transition{context_};
  std::vector<SoundRequest> sounds;
  std::vector<std::type_index> posted;
  GameMachine machine{context_};
};

TEST_F(GameScreensTest, ModeButtonFliesToTheGameAndTheInGameScreenFollowsWithThatMode) {
  const float interval = harness.Definitions().defines.GoToGameInterval;
  ASSERT_GT(interval, 0.0f);
  Press("Mode3");
  // The third button selects index 2.
  EXPECT_EQ(SelectedMode(), 2);
  EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kUiSound, kMenuSoundDefault},
                                               {ScreenSoundKind::kSoundFile, 0}}));
  // The screen stays current during the flight but hides all its elements at once.
  for (const auto& element : machine.CurrentScreen()->elements)
    EXPECT_FALSE(element->visible) << element->name;
  EXPECT_EQ(transition.state, VeltraQuorn::CameraTransition::kRunning);
  EXPECT_EQ(transition.to, harness.Definitions().FindBackground("game"));
  EXPECT_FLOAT_EQ(transition.duration, interval);

  // Escape during the flight does nothing.
  EscapeFrame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kMode);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(Game(), nullptr);

  // Starts at one because the Escape frame above already moved the flight on.
  int frames = 1;
  while (machine.CurrentScreenId() == ScreenId::kMode && frames < 200) {
    Frame();
    ++frames;
  }
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kIngame);
  // The flight's frames, and the one in which the leave completes.
  EXPECT_NEAR(static_cast<float>(frames) * kStep, interval, kStep);
  // The event goes out once, at the end of the flight; the list was still empty after the Escape
  // frame.
  EXPECT_EQ(posted, (std::vector<std::type_index>{typeid(EvNewGamePressed)}));
  ASSERT_NE(Game(), nullptr);
  // Zero marks a game started from the mode screen; a replay gives 1.
  EXPECT_EQ(Game()->Restart(), 0);
  EXPECT_EQ(Text("GameTitle"), GetText(harness.Definitions().modes[2].title));
}

TEST_F(GameScreensTest, TutorialOpensTheModesDescriptionAndItsBackReturnsToTheModeScreen) {
  Press("Tutorial5");
  EXPECT_EQ(SelectedMode(), 4);
  EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kUiSound, kMenuSoundDefault}}));
  // A press only posts its event. The frame is what delivers it and changes the screen.
  Frame();
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kDescription);
  EXPECT_EQ(dynamic_cast<DescriptionWindow*>(machine.CurrentScreen())->PageIndex(), 4);
  Press("Back");
  Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kMode);
  // Back and Escape both lead to the main menu.
  Press("Back");
  Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
  // Opens the mode screen a second time, so that Escape can be tried after the button.
  machine.process_event(EvNewGamePressed());
  Frame();
  // A single frame is enough: the release is read and the event it causes is handled before the
  // frame ends.
  EscapeFrame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
}

TEST_F(GameScreensTest, EncouragementSpeaksEveryIntervalAndStartsAgainOnReturn) {
  harness.Definitions().defines.MenuEncouragementInterval = 0.5f;
  // The screen from SetUp has already run a frame, so it is left and entered again to count the
  // new interval from zero.
  Press("Back");
  Frame();
  machine.process_event(EvNewGamePressed());
  Frame();
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kMode);
  sounds.clear();
  // The frame that built the screen was its first; the eighth speaks.
  Frames(6);
  // The frame on entry and these six make 7/16 of a second, just short of 0.5. The next frame
  // brings it to 8/16.
  EXPECT_TRUE(sounds.empty());
  Frame();
  EXPECT_EQ(sounds, (std::vector<SoundRequest>{{ScreenSoundKind::kVoice, 1}}));
}

TEST_F(GameScreensTest, HudFollowsTheGameRecordAndTheStoredHighScore) {
  StartGame(0);
  EXPECT_EQ(Text("Score_number"), u"0");
  // No score has been stored for this mode yet, so a text stands in place of a number.
  EXPECT_EQ(Text("HighScore_number"), GetText("TextNotAvailable"));
  EXPECT_EQ(Text("Combo_number"), u"1x");
  EXPECT_TRUE(Visible("GameDescription"));
  EXPECT_FALSE(Visible("TimeBar"));
  EXPECT_FALSE(Visible("TimeBarGroove")) << "no empty groove without its bar";

  profile.SetScore(0, 9000);
  // The record is written directly, and the refreshes are called without a frame, so that the
  // running game cannot change these values before they are read.
  Game()->Record().score = 1234;
  Game()->Record().combo_multiplier = 3;
  Game()->Record().combo_running = 1;
  Game()->Record().combo_timer = 1.5f;
  Game()->Record().combo_interval = 6.0f;
  Ingame().RefreshHud();
  Ingame().RefreshTimeBar();
  EXPECT_EQ(Text("Score_number"), u"1234");
  EXPECT_EQ(Text("HighScore_number"), u"9000");
  EXPECT_EQ(Text("Combo_number"), u"3x");
  EXPECT_FALSE(Visible("GameDescription")) << "the reminder goes with the first points";
  EXPECT_FALSE(Visible("GameDescription_background"));
  ASSERT_TRUE(Visible("TimeBar"));
  EXPECT_TRUE(Visible("TimeBarGroove"));
  // The bar shows the timer as a share of its interval: 1.5 of 6.0 is 0.25.
  EXPECT_FLOAT_EQ(dynamic_cast<UI::UISlider*>(Element("TimeBar"))->value, 0.25f);
}

// Only the first mode has a combo timer; the others never show its bar or an empty groove.
TEST_F(GameScreensTest, TheModesWithoutACombosTimerShowNoTimeBarGroove) {
  // Starts at 1 to leave out the first mode, the one with the timer.
  for (int32_t mode = 1; mode < kModeCount; ++mode) {
    SCOPED_TRACE(mode + 1);
    StartGame(mode);
    // Almost two seconds of play, so that a bar appearing after the start would be caught as well.
    Frames(30);
    EXPECT_FALSE(Visible("TimeBar"));
    EXPECT_FALSE(Visible("TimeBarGroove"));
    // StartGame presses a button of the mode screen, so each round has to end there.
    Ingame().LeaveToMenu();
    ASSERT_TRUE(RunUntilScreen(ScreenId::kMode));
  }
}

TEST_F(GameScreensTest, CountersShowTheCounterBoardsEntriesInRank) {
  StartGame(1);
  auto* counters = Game()->GetCounterBoard();
  ASSERT_NE(counters, nullptr);
  // Rebuilt here so that the entries exist before the HUD reads them, whatever the game has done
  // so far.
  ASSERT_TRUE(counters->Rebuild());
  Ingame().RefreshHud();
  const int32_t entries = counters->EntryCount();
  ASSERT_GT(entries, 0);
  for (int32_t i = 0; i < IngameWindow::kJewelCounters; ++i) {
    SCOPED_TRACE(i);
    const std::string name = "JewelCount" + std::to_string(i + 1);
    EXPECT_TRUE(Visible(name));
    // Counters beyond the last entry stay visible with empty text. With two entries, the first two
    // counters show numbers and the others nothing.
    const std::string count =
        i < entries ? std::to_string(counters->GetEntry(i).count) : std::string();
    // Decimal digits are plain ASCII, so each char widens to one UTF-16 unit.
    EXPECT_EQ(Text(name), std::u16string(count.begin(), count.end()));
  }
}

TEST_F(GameScreensTest, PauseHidesThePiecesAndSwapsItsButtons) {
  StartGame(0);
  EXPECT_TRUE(Visible("PAUSE"));
  EXPECT_FALSE(Visible("PAUSE_OFF"));
  Press("PAUSE");
  Frame();
  EXPECT_TRUE(Game()->IsPaused());
  EXPECT_FALSE(Visible("PAUSE"));
  EXPECT_TRUE(Visible("PAUSE_OFF"));
  EXPECT_TRUE(Visible("GamePaused_title"));
  Press("PAUSE_OFF");
  Frame();
  EXPECT_FALSE(Game()->IsPaused());
  EXPECT_TRUE(Visible("PAUSE"));
  EXPECT_FALSE(Visible("GamePaused_title"));
  // Two equal requests, one for each press. The round brackets matter: they choose the constructor
  // taking a count and a value.
  EXPECT_EQ(sounds, (std::vector<SoundRequest>(2, {ScreenSoundKind::kSoundFile, 0})));
}

TEST_F(GameScreensTest, AModeWithoutPauseNeverShowsThePauseButtons) {
  // Changed before the game starts, so that the mode has no pause from its first frame.
  harness.Definitions().modes[0].pause_allowed = 0;
  StartGame(0);
  // The second round repeats the checks after a dialog has closed, when the hidden buttons come
  // back.
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(Visible("PAUSE"));
    EXPECT_FALSE(Visible("PAUSE_OFF"));
    EXPECT_TRUE(Visible("MENU"));
    // Not even around a dialog.
    Press("MENU");
    Frame();
    Press("POPUP_No");
    Frame();
  }
}

TEST_F(GameScreensTest, DialogsSuspendTheGameAndNoResumesIt) {
  StartGame(0);
  for (const char* opener : {"RESTART", "MENU"}) {
    SCOPED_TRACE(opener);
    // The two openers share the panel and the answers but ask different questions.
    const std::string question =
        std::string(opener) == "RESTART" ? "POPUP_AreYouSureRestart_txt" : "POPUP_AreYouSure_txt";
    ASSERT_TRUE(harness.Painter().PreviewNode());
    EXPECT_TRUE(harness.Painter().PreviewNode()->enabled) << "the mode's badge";
    Press(opener);
    Frame();
    EXPECT_TRUE(Game()->IsSuspended());
    // The preview node belongs to the scene, not to the screen's elements, so hiding elements
    // would leave it on show; it is checked on its own.
    EXPECT_FALSE(harness.Painter().PreviewNode()->enabled) << "no badge through the dialog";
    EXPECT_TRUE(Visible(question));
    EXPECT_TRUE(Visible("POPUP_Yes"));
    EXPECT_TRUE(Visible("POPUP_Panel"));
    for (const char* hidden : {"PAUSE", "PAUSE_OFF", "RESTART", "MENU", "SoundPopup_Button"})
      EXPECT_FALSE(Visible(hidden)) << hidden;
    Press("POPUP_No");
    Frame();
    EXPECT_FALSE(Game()->IsSuspended());
    EXPECT_TRUE(harness.Painter().PreviewNode()->enabled);
    EXPECT_FALSE(Visible(question));
    EXPECT_FALSE(Visible("POPUP_Panel"));
    EXPECT_TRUE(Visible("MENU"));
  }
  // Restart confirmed: a fresh game of the same mode, marked as a replay.
  Game()->Record().score = 50;
  Press("RESTART");
  Press("POPUP_Yes");
  // No frame runs between the answer and these checks: the new game is already there when the
  // press returns.
  ASSERT_NE(Game(), nullptr);
  EXPECT_EQ(Game()->Restart(), 1);
  EXPECT_EQ(Game()->Record().score, 0);
  EXPECT_FALSE(Game()->IsSuspended());
  EXPECT_TRUE(harness.Painter().PreviewNode()->enabled) << "the new game shows the badge";
}

// Keys let go and the mouse reach the game through the in-game screen, as the window delivers
// them: W/S/A/D and the arrows turn the gravity, other keys nothing, and the mouse's presses,
// moves and releases go to the game's current state in their order.
TEST_F(GameScreensTest, TheInGameScreenHandsReleasedKeysAndTheMouseToItsGame) {
  StartGame(0);
  // Takes the place of the game's own state and notes what reaches it: the last gravity asked for,
  // and one letter for each pointer call.
  class InputProbe : public fsm::state {
   public:
    using fsm::state::state;
    void SetGravity(VeltraQuorn::Gravity direction) override { gravity = direction; }
    void OnPointerDown(const VeltraQuorn::Pointer&) override { pointer += 'd'; }
    void OnPointerMove(const VeltraQuorn::Pointer&) override { pointer += 'm'; }
    void OnPointerUp(const VeltraQuorn::Pointer&) override { pointer += 'u'; }
    std::optional<VeltraQuorn::Gravity> gravity;
    std::string pointer;
  };
  // The test keeps its own shared pointer, so it can read the probe after the game has taken it as
  // a state.
  auto probe = std::make_shared<InputProbe>(*Game());
  Game()->InstallState("probe", probe);
  // Input goes to the current state, so the probe receives nothing until it is made current.
  ASSERT_TRUE(Game()->ChangeState("probe"));
  StateWindowView& screen = *machine.CurrentScreen();
  struct Case {
    int key;
    std::optional<VeltraQuorn::Gravity> gravity;
  };
  // Letter codes follow one another from kKeyA, so W is kKeyA + 22.
  const Case cases[] = {{kKeyA + ('W' - 'A'), VeltraQuorn::kGravityUp},
                        {kKeyUp, VeltraQuorn::kGravityUp},
                        {kKeyA + ('S' - 'A'), VeltraQuorn::kGravityDown},
                        {kKeyDown, VeltraQuorn::kGravityDown},
                        {kKeyA, VeltraQuorn::kGravityLeft},
                        {kKeyLeft, VeltraQuorn::kGravityLeft},
                        {kKeyA + ('D' - 'A'), VeltraQuorn::kGravityRight},
                        {kKeyRight, VeltraQuorn::kGravityRight},
                        {kKeyA + ('P' - 'A'), std::nullopt},
                        {kKeySpace, std::nullopt},
                        {kKey0, std::nullopt},
                        {kKeyEscape, std::nullopt}};
  for (const Case& c : cases) {
    // Without the reset, a key that does nothing would still show the direction of the key before
    // it: P would seem to turn the gravity right.
    probe->gravity.reset();
    screen.OnKeyUp(c.key);
    EXPECT_EQ(probe->gravity, c.gravity) << "key " << c.key;
  }
  MouseEvent event;
  event.left = 1;
  event.x = 0.5f;
  event.y = 0.5f;
  screen.OnPointerDown(event);
  screen.OnPointerMove(event);
  screen.OnPointerUp(event);
  // The letters show both that each call arrived once and that the order was kept.
  EXPECT_EQ(probe->pointer, "dmu");
}

TEST_F(GameScreensTest, MenuIsIgnoredForTheFirstFramesButEscapeAsksAtOnce) {
  // StartGame is not used here because it waits until the guard frames are over, and this test
  // needs them.
  Press("Mode1");
  ASSERT_TRUE(RunUntilScreen(ScreenId::kIngame));
  Press("MENU");
  EXPECT_FALSE(Ingame().QuitQuestionOpen());
  // Escape does not pass through the guard, so the question opens within the same few frames in
  // which MENU did nothing.
  EscapeFrame();
  EXPECT_TRUE(Ingame().QuitQuestionOpen());
  EXPECT_TRUE(Game()->IsSuspended());
}

TEST_F(GameScreensTest, QuitKeepsTheHighScoreAndFliesBackToTheModeScreen) {
  StartGame(0);
  // A stored best below the score of 700, so that quitting has something to replace.
  profile.SetScore(0, 100);
  Game()->Record().score = 700;
  Press("MENU");
  Press("POPUP_Yes");
  // The game is gone before the flight back starts, while the in-game screen stays current until
  // the flight ends.
  EXPECT_EQ(Game(), nullptr) << "the game ends at once";
  EXPECT_FALSE(harness.Painter().PreviewNode()) << "the mode's badge stays in the game scene";
  EXPECT_EQ(profile.GetScore(0), 700);
  EXPECT_TRUE(Ingame().Leaving());
  EXPECT_EQ(transition.to, harness.Definitions().FindBackground("menu"));
  EXPECT_FLOAT_EQ(transition.duration, harness.Definitions().defines.GoToMenuInterval);
  for (const auto& element : machine.CurrentScreen()->elements)
    EXPECT_FALSE(element->visible) << element->name;
  // Escape while flying back asks nothing.
  EscapeFrame();
  EXPECT_FALSE(Ingame().QuitQuestionOpen());
  ASSERT_TRUE(RunUntilScreen(ScreenId::kMode));
  // One event for the whole way back; the Escape during the flight added none.
  EXPECT_EQ(posted, (std::vector<std::type_index>{typeid(EvInGameMenuPressed)}));

  // A lower score leaves the stored one alone.
  StartGame(0);
  Game()->Record().score = 10;
  // Opens the same question as the MENU button, so that its Yes is tried from this side too.
  EscapeFrame();
  Press("POPUP_Yes");
  EXPECT_EQ(profile.GetScore(0), 700);
}

// A game given up in the middle keeps a score that beats the stored best, whether the player
// restarts it or leaves it.
TEST_F(GameScreensTest, RestartAndQuitSaveAScoreThatBeatsTheBest) {
  StartGame(0);
  // The order matters: a confirmed restart leaves a running game for the second round, while
  // quitting leaves none.
  for (const char* opener : {"RESTART", "MENU"}) {
    SCOPED_TRACE(opener);
    profile.SetScore(0, 2100);
    // Puts the old best into the saved bytes first, so that 4300 can get there only through the
    // save that the answer makes.
    ASSERT_TRUE(profile.Save());
    Game()->Record().score = 4300;
    Press(opener);
    Press("POPUP_Yes");
    // Reads the bytes that were saved, not the live profile, which would show the new score even
    // without a save.
    EXPECT_EQ(testing_support::SavedProfile(saved_profile)->GetScore(0), 4300);
  }
}

TEST_F(GameScreensTest, SoundPanelSuspendsAndEscapeClosesItAndAsksToQuitInOneRelease) {
  StartGame(0);
  // Differs from the 0.75 set through the slider below, so the change must come from the slider.
  profile.SetMusicVolume(0.25f);
  Press("SoundPopup_Button");
  EXPECT_TRUE(Ingame().SoundPanelOpen());
  EXPECT_TRUE(Game()->IsSuspended());
  EXPECT_TRUE(Visible("SOUNDPOPUP_Back"));
  EXPECT_TRUE(Visible("SOUNDPOPUP_Panel"));
  // The sliders work the profile's volumes.
  auto* music = dynamic_cast<UI::UISlider*>(Element("SOUNDPOPUP_Music_vol"));
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(static_cast<bool>(music->OnValueChanged));
  music->OnValueChanged(0.75f);
  EXPECT_FLOAT_EQ(profile.MusicVolume(), 0.75f);

  // One release has two effects: the panel closes and the question to quit opens.
  EscapeFrame();
  EXPECT_FALSE(Ingame().SoundPanelOpen());
  EXPECT_FALSE(Visible("SOUNDPOPUP_Back"));
  EXPECT_TRUE(Ingame().QuitQuestionOpen());
  EXPECT_TRUE(Game()->IsSuspended()) << "handed from the panel to the question";
  Press("POPUP_No");
  // The panel and the question both needed the game suspended, yet a single No resumes it, so the
  // panel leaves no suspension of its own behind.
  EXPECT_FALSE(Game()->IsSuspended());
}

TEST_F(GameScreensTest, SoundPanelChoicesFollowTheProfile) {
  // With only one voice or soundtrack there is no choice to test, so the test is skipped rather
  // than failed.
  if (!SoundWindowMac::FemaleVoiceAvailable(context_) ||
      !SoundWindowMac::SecondSoundtrackAvailable(context_))
    GTEST_SKIP() << "the pack has one voice or one soundtrack";
  StartGame(0);
  // Both choices are set before the panel opens, so its first picture is known: male voice and
  // first soundtrack.
  profile.SetVoiceSet(0);
  profile.SetSoundtrack(0);
  Press("SoundPopup_Button");
  EXPECT_TRUE(Visible("SOUNDPOPUP_Male_Radio_On"));
  EXPECT_FALSE(Visible("SOUNDPOPUP_Male_Radio_Off"));
  EXPECT_TRUE(Visible("SOUNDPOPUP_Female_Radio_Off"));
  // Each choice has an On and an Off picture, and a press must both change the profile and swap
  // the pictures at once.
  Press("SOUNDPOPUP_FemaleButton");
  Press("SOUNDPOPUP_Soundtrack2Button");
  EXPECT_EQ(profile.VoiceSet(), 1);
  EXPECT_EQ(profile.Soundtrack(), 1);
  EXPECT_FALSE(Visible("SOUNDPOPUP_Male_Radio_On"));
  EXPECT_TRUE(Visible("SOUNDPOPUP_Female_Radio_On"));
  EXPECT_TRUE(Visible("SOUNDPOPUP_Soundtrack2_Radio_On"));
  EXPECT_FALSE(Visible("SOUNDPOPUP_Soundtrack1_Radio_On"));
}

TEST_F(GameScreensTest, NewHighScoreAtTheEndOffersTheSubmissionOnce) {
  // The offer depends on a score server being set, so this has to exist before the game ends.
  testing_support::ScoreServerNamed server;
  StartGame(0);
  // A fatal assertion inside the helper would return only from the helper; this wrapper stops the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(EndWithANewBest(4000));
  EXPECT_TRUE(Visible("GameOverTxt"));
  EXPECT_TRUE(Ingame().GameOverOfferOpen());
  // The offer opens in the panel, under the score it offers; its answers are the way on.
  for (const char* part : {"POPUP_NewHighscore", "POPUP_SubmitScore", "POPUP_GameOver_Yes",
                           "POPUP_GameOver_No", "GameOver_Score_number"})
    EXPECT_TRUE(Visible(part)) << part;
  EXPECT_EQ(Text("GameOver_Score_number"), u"4000");
  EXPECT_FALSE(Visible("GameOver_RESTART"));
  EXPECT_FALSE(Visible("GameOver_MENU"));
  // While the offer is open PAUSE, RESTART and MENU do nothing.
  Press("RESTART");
  Press("GameOver_RESTART");
  EXPECT_TRUE(Ingame().GameOverOfferOpen());

  // "No" starts the mode again; a new high score there offers again.
  Press("POPUP_GameOver_No");
  EXPECT_FALSE(Ingame().GameOverOfferOpen());
  ASSERT_NE(Game(), nullptr);
  // The answer replaced the game within the press, and the new one has no ending yet. The frame
  // below lets the panel catch up.
  EXPECT_FALSE(Game()->HasEndSequence());
  Frame();
  for (const char* part : {"POPUP_GameOver_Yes", "POPUP_NewHighscore", "GameOver_Background"})
    EXPECT_FALSE(Visible(part)) << part;
  // Has to beat the 4000 that the first game stored, or no offer would come.
  ASSERT_NO_FATAL_FAILURE(EndWithANewBest(5000));
  ASSERT_TRUE(Ingame().GameOverOfferOpen());
  Press("POPUP_GameOver_Yes");
  EXPECT_EQ(Game(), nullptr);
  ASSERT_TRUE(RunUntilScreen(ScreenId::kSubmit));
  // The first answer posted nothing, since it stays on the same screen, so the submission is the
  // only event since the start.
  EXPECT_EQ(posted, (std::vector<std::type_index>{typeid(EvSubmitPressed)}));
}

// Out of the box no score server is set: a new best is kept for a server set later, and the end
// of the game offers no sending, which could only say that none is set. The panel still shows
// the score, the best and that it is a new one, and its restart and menu act at once.
TEST_F(GameScreensTest, WithoutAScoreServerTheEndShowsTheScoreTheBestAndTheWayOn) {
  StartGame(0);
  ASSERT_NO_FATAL_FAILURE(EndWithANewBest(4000));
  Frame();
  EXPECT_FALSE(Ingame().GameOverOfferOpen());
  for (const char* part :
       {"GameOverTxt", "GameOver_Score_title", "GameOver_Score_number", "GameOver_HighScore_title",
        "GameOver_HighScore_number", "POPUP_NewHighscore", "GameOver_RESTART", "GameOver_MENU"})
    EXPECT_TRUE(Visible(part)) << part;
  // These three belong to the offer. The new-high-score line is not among them, as it shows
  // without a server too.
  for (const char* part : {"POPUP_SubmitScore", "POPUP_GameOver_Yes", "POPUP_GameOver_No"})
    EXPECT_FALSE(Visible(part)) << part;
  EXPECT_EQ(Text("GameOver_Score_number"), u"4000");
  EXPECT_EQ(Text("GameOver_HighScore_number"), u"4000");
  EXPECT_TRUE(profile.HasPendingScores()) << "the new best waits for a server";

  // With no offer open, the button acts directly and asks no question, because the game is already
  // over.
  Press("GameOver_MENU");
  EXPECT_EQ(Game(), nullptr);
  EXPECT_TRUE(RunUntilScreen(ScreenId::kMode));
  EXPECT_EQ(posted, (std::vector<std::type_index>{typeid(EvInGameMenuPressed)}));
}

// A game below the best: the panel shows both numbers, and no new-high-score line. Its restart
// and the HUD's act at once, as does its menu.
TEST_F(GameScreensTest, AfterTheEndRestartAndMenuActAtOnce) {
  StartGame(0);
  // A best far above 1234, so that this ending takes the path without a new high score.
  profile.SetScore(0, 1000000);
  Game()->Record().score = 1234;
  EndTheGame();
  ASSERT_EQ(Game()->Record().new_high_score, 0);
  for (int frame = 0; frame < 600 && !Game()->IsEndSequenceFinished(); ++frame) Frame();
  Frame();
  EXPECT_EQ(Text("GameOver_Score_number"), u"1234");
  EXPECT_EQ(Text("GameOver_HighScore_number"), u"1000000");
  EXPECT_FALSE(Visible("POPUP_NewHighscore"));
  EXPECT_TRUE(Visible("GameOver_RESTART"));
  // The panel's button and the HUD's must do the same. Each round ends its new game again, so the
  // next button also meets a finished game, and so does MENU after the loop.
  for (const char* restart : {"GameOver_RESTART", "RESTART"}) {
    SCOPED_TRACE(restart);
    Press(restart);
    ASSERT_NE(Game(), nullptr);
    EXPECT_FALSE(Game()->HasEndSequence()) << "a new game";
    // A running game would ask before restarting; a finished one has nothing to lose.
    EXPECT_FALSE(Ingame().RestartQuestionOpen());
    Frame();
    EXPECT_FALSE(Visible("GameOver_RESTART"));
    EXPECT_FALSE(Visible("GameOver_Background"));
    EndTheGame();
  }
  // The last game came from a restart, so it is marked as a replay.
  EXPECT_EQ(Game()->Restart(), 1);
  Press("MENU");
  EXPECT_FALSE(Ingame().QuitQuestionOpen());
  EXPECT_EQ(Game(), nullptr);
  EXPECT_TRUE(RunUntilScreen(ScreenId::kMode));
}

TEST_F(GameScreensTest, CongratulationsBlinkBetweenTheTwoColours) {
  StartGame(0);
  GameDefines& defines = harness.Definitions().defines;
  // At 1/16 of a second for each frame, 0.25 seconds are four.
  defines.BlinkTotalTime = 0.25f;  // four frames
  // Zero gives a hard change from one colour to the other, so the samples below hold just the two
  // values.
  defines.BlinkSmooth = 0;
  defines.BlinkColor1 = UI::Color{10, 20, 30, 255};
  defines.BlinkColor2 = UI::Color{200, 100, 50, 255};
  Game()->InstallState("test_congratulations", std::make_shared<CongratulatingState>(*Game()));
  ASSERT_TRUE(Game()->ChangeState("test_congratulations"));
  // The level picks the line under the congratulations: level 2 shows the one ending in 2, and the
  // other two stay hidden.
  Game()->Board().level = 2;
  // Reduces the colour to red, green and blue, in a type that can be compared and printed in a
  // failure.
  const auto colour = [this] {
    const UI::Color c = Ingame().BlinkColour();
    return std::array<int, 3>{c.r, c.g, c.b};
  };
  Ingame().RefreshHud();
  EXPECT_TRUE(Visible("POPUP_Congratulations"));
  EXPECT_TRUE(Visible("POPUP_Score_Doubled2"));
  EXPECT_FALSE(Visible("POPUP_Score_Doubled"));
  EXPECT_FALSE(Visible("POPUP_Score_Doubled3"));
  std::vector<std::array<int, 3>> seen;
  // Each refresh moves the blink one step, without a frame. The refresh above was step one, so the
  // samples are steps two to ten: the first colour up to step four, the second from five to nine,
  // then the first again.
  for (int step = 0; step < 9; ++step) {
    Ingame().RefreshHud();
    seen.push_back(colour());
  }
  const std::array<int, 3> first{10, 20, 30}, second{200, 100, 50};
  EXPECT_EQ(seen, (std::vector<std::array<int, 3>>{first, first, first, second, second, second,
                                                   second, second, first}));
  // The element must really be drawn in the blink colour, so its tint is compared with the last
  // sample.
  EXPECT_EQ(Element("POPUP_Congratulations")->tint.r, seen.back()[0]);

  // A dialog hides the banner.
  Press("MENU");
  // The congratulating state is still current here, so it is the open dialog that hides the
  // banner.
  Ingame().RefreshHud();
  EXPECT_FALSE(Visible("POPUP_Congratulations"));
  EXPECT_FALSE(Visible("POPUP_Score_Doubled2"));
}

}  // namespace
