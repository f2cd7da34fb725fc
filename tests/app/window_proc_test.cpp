// The window procedure: messages become input dispatch, application commands and shell state.

#include <gtest/gtest.h>

#include "app/shell_app.h"
#include "app/shell_state.h"
#include "core/display_settings.h"
#include "core/input.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "fake_platform.h"
#include "platform/virtual_keys.h"

namespace {

using app_testing::FakePlatform;
using app_testing::TraceGame;
using platform::MessageKind;
using platform::WindowMessage;

// Feeds hand-made window messages and direct calls into a ShellState that sits on a fake platform,
// then checks what comes out the other side. SetUp builds an application that has not been started
// and registers listeners that record characters and key codes. Messages go through OnMessage, and
// results are read from those records, from global input state, from the shell's own fields or
// from the platform's trace. Tests that need a game call StartGame first, which replaces the
// application and starts it. Failures are scripted by loading results into the fake platform
// before the call under test.
class WindowProc : public ::testing::Test {
 protected:
  void SetUp() override {
    app_testing::NewShellProcess();
    EngineHooks hooks;
    hooks.create_game = [this]() -> std::unique_ptr<Game::GameInterface> {
      // The application takes ownership of the game; game_ only borrows it, and stays null until
      // this hook runs.
      auto game = std::make_unique<TraceGame>(&platform_.trace);
      game_ = game.get();
      return game;
    };
    app_ = std::make_unique<ShellApp>(std::move(hooks));
    state_.Init(app_.get());
    // The lambda captures nothing, so the fixture travels as the self pointer and is cast back
    // inside.
    CharListeners().Add(this, [](void* self, int character, int code) {
      static_cast<WindowProc*>(self)->chars_.push_back({character, code});
    });
    KeyDownListeners().Add(
        this, [](void* self, int code) { static_cast<WindowProc*>(self)->keys_.push_back(code); });
  }
  // Destroys the application while platform_ is still alive, because the game it may own was given
  // a pointer to platform_.trace.
  void TearDown() override { app_.reset(); }

  // Sets only the kind, key and position. Messages that carry a character, a wheel delta or a size
  // kind are built by hand in the tests.
  void Send(MessageKind kind, unsigned key = 0, int x = 0, int y = 0) {
    WindowMessage message;
    message.kind = kind;
    message.key = key;
    message.x = x;
    message.y = y;
    state_.OnMessage(message);
  }

  // The shell with its game, as after StartApplication.
  void StartGame() {
    EngineHooks hooks;
    hooks.create_game = [this]() -> std::unique_ptr<Game::GameInterface> {
      auto game = std::make_unique<TraceGame>(&platform_.trace);
      game_ = game.get();
      return game;
    };
    hooks.mount_resource_archives = [] { return true; };
    hooks.start_thread_pool = [] { return true; };
    hooks.stop_thread_pool = [] {};
    hooks.close_file_system = [] { return true; };
    // The assignment destroys the application made in SetUp, so state_ must be given the new
    // pointer by Init before anything else uses it.
    app_ = std::make_unique<ShellApp>(std::move(hooks));
    state_.Init(app_.get());
    // The run machine names the running shell around the application's start.
    Shell::Link().instance = &state_;
    ASSERT_TRUE(app_->StartApplication());
  }

  // Must stay declared before state_, which is constructed from it; members are built in
  // declaration order and destroyed in reverse.
  FakePlatform platform_;
  ShellState state_{platform_};
  std::unique_ptr<ShellApp> app_;
  TraceGame* game_ = nullptr;
  std::vector<std::pair<int, int>> chars_;
  std::vector<int> keys_;
};

// Each row gives a virtual key, the key codes expected and the (character, code) pairs expected.
// 'A' gives key code 10 and the pair {0, 10}: a key press reports its code with character 0.
// Escape reports key code 56 but no pair, while 300 reports no key code but still the pair {0, 0}.
TEST_F(WindowProc, KeyDownDispatchesTheKeyAndAKeyCharacterExceptForEscape) {
  const struct {
    unsigned key;
    std::vector<int> keys;
    std::vector<std::pair<int, int>> chars;
  } cases[] = {
      {'A', {10}, {{0, 10}}},
      {platform::vk::kNumpad0 + 8, {49}, {{0, 49}}},
      {platform::vk::kEscape, {56}, {}},
      {platform::vk::kAbntC1, {}, {}},
      {platform::vk::kLeftWindows, {}, {{0, 255}}},  // no code: the character event says so
      {300, {}, {{0, 0}}},
  };
  for (const auto& c : cases) {
    keys_.clear();
    chars_.clear();
    // Set again for each row, so the check below shows that this very press cleared it, even for
    // keys that reach no listener.
    state_.pending_shell_key = kShellKeyCapture;
    Send(MessageKind::kKeyDown, c.key);
    EXPECT_EQ(keys_, c.keys) << c.key;
    EXPECT_EQ(chars_, c.chars) << c.key;
    EXPECT_EQ(state_.pending_shell_key, kShellKeyNone) << "every key press resets the shell key";
  }
  chars_.clear();
  Send(MessageKind::kSysKeyDown, platform::vk::kMenu);
  EXPECT_EQ(GetKeyState()[kKeyAlt], 1);
  CopyKeyStates();  // a frame saw it down
  Send(MessageKind::kSysKeyUp, platform::vk::kMenu);
  EXPECT_EQ(GetKeyState()[kKeyAlt], 0);

  // A typed character is the mirror image of a key press: the character is filled in and the code
  // is 0. Only the last pair is compared, since the Alt press above may have added its own.
  WindowMessage typed;
  typed.kind = MessageKind::kChar;
  typed.character = u'\u00E9';
  state_.OnMessage(typed);
  EXPECT_EQ(chars_.back(), (std::pair<int, int>{0xE9, 0}));
}

TEST_F(WindowProc, SecondLeftPressWhileBeganIsIgnored) {
  int downs = 0;
  MouseDownListeners().Add(&downs,
                           [](void* count, const MouseEvent&) { ++*static_cast<int*>(count); });
  Send(MessageKind::kLButtonDown, 0, 100, 100);
  Send(MessageKind::kLButtonDown, 0, 200, 200);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(Input().pointer.button_code, kLeftBegan);
  QueuePointerEvents();  // a frame shows the press
  Send(MessageKind::kMButtonDown, 0, 10, 10);
  Send(MessageKind::kMButtonUp, 0, 10, 10);
  EXPECT_EQ(downs, 1) << "the middle button does nothing";
  Send(MessageKind::kLButtonUp, 0, 100, 100);
  EXPECT_EQ(Input().pointer.button_code, kLeftEnded);
  // The pointer position is stored as a fraction: 512 becomes 0.5, which means a width of 1024.
  Send(MessageKind::kRButtonDown, 0, 512, 384);
  EXPECT_EQ(Input().pointer.button_code, kRightBegan);
  EXPECT_FLOAT_EQ(Input().pointer.x, 0.5f);

  WindowMessage wheel;
  wheel.kind = MessageKind::kMouseWheel;
  // One wheel step is 120 units, so 240 moves the position by 2.
  wheel.wheel_delta = 240;
  state_.OnMessage(wheel);
  EXPECT_FLOAT_EQ(Input().wheel_position, 2.0f);
}

// Three size messages produce only two commands, so leaving the minimised state is reported once.
// The list does not show which of the last two messages sent the restore command.
TEST_F(WindowProc, MinimiseAndRestoreBecomeApplicationCommands) {
  StartGame();
  WindowMessage size;
  size.kind = MessageKind::kSize;
  size.size = platform::SizeKind::kMinimized;
  state_.OnMessage(size);
  size.size = platform::SizeKind::kMaximized;
  state_.OnMessage(size);
  size.size = platform::SizeKind::kRestored;
  state_.OnMessage(size);
  EXPECT_EQ(game_->commands, (std::vector<int>{kCommandWindowMinimised, kCommandWindowRestored}));
  // Stopped only after the commands are read, because game_ is borrowed from the application.
  app_->StopApplication();
}

TEST_F(WindowProc, CommandsNeedARunningShell) {
  WindowMessage size;
  size.kind = MessageKind::kSize;
  size.size = platform::SizeKind::kMinimized;
  state_.OnMessage(size);  // before StartApplication: no game to tell, nothing happens
  // A null game_ proves that the create_game hook never ran, so the message did not start a game
  // by itself.
  EXPECT_EQ(game_, nullptr);
}

TEST_F(WindowProc, FocusCloseAndPaint) {
  Send(MessageKind::kSetFocus);
  EXPECT_EQ(state_.focus, 1);
  Send(MessageKind::kKillFocus);
  EXPECT_EQ(state_.focus, 0);
  Send(MessageKind::kPaint);
  // With the device present the second paint must add nothing, which is why the trace below holds
  // a single entry.
  state_.device_exists = true;
  Send(MessageKind::kPaint);
  EXPECT_EQ(platform_.trace, (std::vector<std::string>{"paint"}))
      << "the splash only until the device draws";
  EXPECT_FALSE(state_.quit);
  Send(MessageKind::kClose);
  EXPECT_TRUE(state_.quit);
}

TEST_F(WindowProc, ResetMultisampleRestoresTheWorkingSettingOnFailure) {
  state_.present_parameters.back_buffer_width = 1024;
  state_.present_parameters.back_buffer_height = 768;
  EXPECT_FALSE(state_.ResetMultisample(3)) << "not offered";
  EXPECT_TRUE(platform_.trace.empty()) << "nothing reset";

  EXPECT_TRUE(state_.ResetMultisample(4));
  EXPECT_EQ(state_.present_parameters.multisample_type, 4u);
  EXPECT_EQ(state_.present_parameters.multisample_quality, 0u) << "one quality level: level 0";

  platform_.trace.clear();
  // Results are used up in order: the reset to 0 fails, then the fallback reset to the working
  // setting 4 succeeds.
  platform_.resets = {platform::gpu::Result::kInvalidCall, platform::gpu::Result::kOk};
  EXPECT_FALSE(state_.ResetMultisample(0));
  EXPECT_EQ(state_.present_parameters.multisample_type, 4u)
      << "the failed setting is not kept for the next reset";
  EXPECT_EQ(platform_.trace, (std::vector<std::string>{"reset 0", "reset 4"}));
  EXPECT_EQ(platform_.current.multisample_type, 4u);
  // The working setting refused too: the next frame's device check resets to it.
  platform_.trace.clear();
  platform_.resets = {platform::gpu::Result::kInvalidCall, platform::gpu::Result::kInvalidCall};
  // Plants a value that neither setting uses, so finding 4 at the end proves that the reset made
  // by CheckDevice reached the device.
  platform_.current.multisample_type = 2;
  EXPECT_FALSE(state_.ResetMultisample(0));
  EXPECT_EQ(state_.present_parameters.multisample_type, 4u);
  platform_.cooperative = {platform::gpu::Result::kDeviceNotReset};
  EXPECT_FALSE(state_.CheckDevice()) << "the frame is drawn after the reset";
  // The first two entries are the refused request and the refused fallback; the third comes from
  // CheckDevice, which still returns false for that frame.
  EXPECT_EQ(platform_.trace, (std::vector<std::string>{"reset 0", "reset 4", "reset 4"}));
  EXPECT_EQ(platform_.current.multisample_type, 4u);
}

TEST_F(WindowProc, ResetDisplayModeFollowsTheModeOnlyWhenTheDeviceTakesIt) {
  DisplayModeList() = {DisplayMode{800, 600, 4, 3, 0}, DisplayMode{1024, 768, 4, 3, 1}};
  DesktopDisplayMode() = DisplayMode{1920, 1080, 16, 9, 0};
  CurrentDisplayMode() = DisplayModeList()[1];
  state_.present_parameters.back_buffer_width = 1024;
  state_.present_parameters.back_buffer_height = 768;

  // The first result refuses 800x600 and the second accepts the return to 1024x768. Both are then
  // used up, so the same request succeeds below.
  platform_.resets = {platform::gpu::Result::kInvalidCall, platform::gpu::Result::kOk};
  EXPECT_FALSE(state_.ResetDisplayMode(800, 600, false));
  EXPECT_EQ(state_.present_parameters.back_buffer_width, 1024u);
  EXPECT_EQ(CurrentDisplayMode().width, 1024u);

  EXPECT_TRUE(state_.ResetDisplayMode(800, 600, false));
  EXPECT_EQ(CurrentDisplayMode().width, 800u);
  EXPECT_EQ(FullscreenFlag(), 0);
  // 1920x1080 is not in the mode list, only in the desktop mode, so this passes only if fullscreen
  // looks there.
  EXPECT_TRUE(state_.ResetDisplayMode(1920, 1080, true));
  EXPECT_EQ(CurrentDisplayMode().width, 1920u) << "fullscreen takes the desktop mode";
  EXPECT_EQ(FullscreenFlag(), 1);
  EXPECT_FALSE(state_.present_parameters.windowed);
}

TEST_F(WindowProc, ResizeMainWindowPutsTheOldRecordBackOnFailure) {
  state_.window_exists = true;
  state_.window = WindowRecord{0, 10, 10, 1024, 768};
  EXPECT_TRUE(state_.ResizeMainWindow(1024, 768, false));
  EXPECT_TRUE(platform_.trace.empty()) << "nothing to change";
  // The refused resize must leave the record at 1024 wide. Otherwise the retry to 800x600 would
  // look like no change and return without touching the window.
  platform_.apply_ok = false;
  EXPECT_FALSE(state_.ResizeMainWindow(800, 600, false));
  EXPECT_EQ(state_.window.width, 1024);
  platform_.apply_ok = true;
  EXPECT_TRUE(state_.ResizeMainWindow(800, 600, false));
  EXPECT_EQ(state_.window.width, 800);
  EXPECT_EQ(platform_.trace.back(), "apply window mode 800x600");
}

// The choice is not a single cut-off ratio: 1680x1050 (1.6) gets the HD image although it lies
// between 4:3 (1.33) and 5:3 (1.67), which both get the default one. The square 1024x1024 gets the
// HD image too, so it also serves shapes that are not wide.
TEST(SplashImage, ByAspect) {
  EXPECT_EQ(SplashImageName(1024, 768), "Default.png");
  EXPECT_EQ(SplashImageName(1280, 1024), "Default.png");
  EXPECT_EQ(SplashImageName(1280, 768), "Default.png") << "5:3";
  EXPECT_EQ(SplashImageName(1920, 1080), "DefaultHD.png");
  EXPECT_EQ(SplashImageName(1680, 1050), "DefaultHD.png");
  EXPECT_EQ(SplashImageName(1024, 1024), "DefaultHD.png");
}

}  // namespace
