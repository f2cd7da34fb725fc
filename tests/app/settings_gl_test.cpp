// The graphics screen on the real shell, SDL window, GL device and content pack: "Accept" changes
// the running game's back buffer and window, stores settings.ini, and the next start comes back in
// that mode; leaving without "Accept" changes nothing; a mode the device refuses leaves the old
// one. The virtual X server offers one mode only, so the display answers with the modes a monitor
// would offer besides it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/sdl_shell_platform.h"
#include "app/shell_app.h"
#include "app/shell_state.h"
#include "core/display_settings.h"
#include "core/input.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "core/strings.h"
#include "fake_platform.h"
#include "gameview/jewel_painter.h"
#include "live_game.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "scene/camera.h"
#include "screens/menu_screens.h"
#include "screens/settings_screens.h"
#include "support/gpu_test_access.h"
#include "support/window_grab.h"
#include "ui/label.h"

namespace {

namespace fs = std::filesystem;
using VeltraQuorn::CGame;

using app_testing::kBinaryDir;

// The system's display, with two smaller modes added to what it lists.
class MonitorDisplay : public platform::DisplayQuery {
 public:
  std::vector<platform::ScreenSize> AdapterModes() override {
    std::vector<platform::ScreenSize> modes = system_->AdapterModes();
    modes.push_back({1024, 768});
    modes.push_back({800, 600});
    return modes;
  }
  std::optional<platform::ScreenSize> DesktopMode() override { return system_->DesktopMode(); }
  std::optional<platform::ScreenSize> PrimaryMonitorSize() override {
    return system_->PrimaryMonitorSize();
  }
  bool GraphicsAvailable() override { return system_->GraphicsAvailable(); }
  std::optional<uint32_t> MultisampleQualityLevels(uint32_t samples, bool windowed) override {
    return system_->MultisampleQualityLevels(samples, windowed);
  }

 private:
  std::unique_ptr<platform::DisplayQuery> system_ = platform::CreateSystemDisplayQuery();
};

class LiveGraphicsSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zanthelo-settings-gl-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    scratch_ = buffer.data();
    // The profile of this test alone (parallel tests share the data folder).
    setenv("HOME", scratch_.c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch_ + "/data").c_str(), 1);
    settings_file_ = scratch_ + "/settings.ini";
    ASSERT_EQ(chdir(kBinaryDir.c_str()), 0) << "the content pack and the splash are there";
  }
  void TearDown() override {
    Stop();
    fs::remove_all(scratch_);
  }

  // A start of the game up to its frame loop, as the program makes it.
  void Start() {
    app_testing::NewShellProcess(settings_file_);
    platform_ = std::make_unique<SdlShellPlatform>();
    platform_->UseDisplay(std::make_unique<MonitorDisplay>());
    state_ = std::make_unique<ShellState>(*platform_);
    ASSERT_TRUE(app_testing::StartLiveGame(*state_, app_, &game_));
  }
  void Stop() {
    if (!state_) return;
    app_testing::FinishRun(*state_);
    app_.reset();
    state_.reset();
    platform_.reset();
    game_ = nullptr;
  }

  // Frames until the opening screens have led to the language screen or the main menu, then on
  // to the graphics screen through the settings menu.
  GraphicsWindowMac* OpenGraphicsScreen() {
    GameMachine& machine = game_->game_machine();
    for (int frame = 0; frame < 20; ++frame) {
      const ScreenId at = machine.CurrentScreenId();
      if (at == ScreenId::kLanguage || at == ScreenId::kPlay) break;
      // The intro video is skipped, as a click on it does.
      if (at == ScreenId::kIntro) machine.process_event(EvBackPressed());
      EXPECT_TRUE(state_->Step());
    }
    // The language screen's way back leads to the settings too.
    if (machine.CurrentScreenId() == ScreenId::kPlay) {
      machine.process_event(EvSettingsPressed());
    } else {
      machine.process_event(EvBackPressed());
    }
    machine.process_event(EvGraphics());
    return dynamic_cast<GraphicsWindowMac*>(machine.CurrentScreen());
  }
  // Steps the resolution until the mode of that size is the pending one.
  static void ChooseResolution(GraphicsWindowMac& screen, uint32_t width, uint32_t height) {
    for (size_t step = 0; step < DisplayModeList().size(); ++step) {
      const DisplayMode& mode = screen.PendingDisplayMode();
      if (mode.width == width && mode.height == height) return;
      screen.StepResolution(1);
    }
    ADD_FAILURE() << "no mode " << width << "x" << height << " on offer";
  }
  std::optional<uint32_t> Stored(const char* value) const {
    std::optional<platform::SettingsKey> key =
        platform::SettingsKey::Open(kDisplaySettingsKey, settings_file_);
    uint32_t result = 0;
    if (!key || !key->ReadDword(value, &result)) return std::nullopt;
    return result;
  }
  std::pair<uint32_t, uint32_t> BackBuffer() const {
    const platform::gpu::PresentParameters& parameters = platform_->Device()->Parameters();
    return {parameters.back_buffer_width, parameters.back_buffer_height};
  }
  // 800 x 600 in a window: in use by the device and the window, and stored.
  void ExpectSmallWindowInUseAndStored() const {
    EXPECT_EQ(FullscreenFlag(), 0);
    EXPECT_EQ(state_->window.fullscreen, 0);
    EXPECT_EQ(CurrentDisplayMode().width, 800u);
    EXPECT_EQ(CurrentDisplayMode().height, 600u);
    EXPECT_EQ(BackBuffer(), std::make_pair(800u, 600u));
    // The 3D scene is aimed, and picks, at the middle of the new back buffer, at its aspect.
    ASSERT_NE(game_->board_painter(), nullptr);
    sg::Camera& camera = *game_->board_painter()->GetCamera();
    camera.Refresh();
    Math::Vec3 aim;
    ASSERT_TRUE(camera.Project(camera.WorldTarget(), aim));
    EXPECT_NEAR(aim.x, 400.0f, 0.01f);
    EXPECT_NEAR(aim.y, 300.0f, 0.01f);
    EXPECT_FLOAT_EQ(camera.Aspect(), 800.0f / 600.0f);
    EXPECT_EQ(state_->window.width, 800);
    EXPECT_EQ(state_->window.height, 600);
    EXPECT_EQ(Stored(kResolutionWidthValue), 800u);
    EXPECT_EQ(Stored(kResolutionHeightValue), 600u);
    EXPECT_EQ(Stored(kFullscreenModeValue), 0u);
  }
  // The picture shows something: more than a handful of colours.
  bool FrameShowsAPicture() const {
    const auto [width, height] = BackBuffer();
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    if (!platform_->ReadFrame(static_cast<int>(width), static_cast<int>(height), rgb.data()))
      return false;
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < rgb.size(); i += 3 * 97) {
      colours.push_back((uint32_t{rgb[i]} >> 4) << 8 | (uint32_t{rgb[i + 1]} >> 4) << 4 |
                        (uint32_t{rgb[i + 2]} >> 4));
    }
    std::sort(colours.begin(), colours.end());
    return std::unique(colours.begin(), colours.end()) - colours.begin() > 8;
  }

  // The last presented frame, RGB, top row first.
  std::vector<uint8_t> Frame() const {
    const auto [width, height] = BackBuffer();
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    EXPECT_TRUE(
        platform_->ReadFrame(static_cast<int>(width), static_cast<int>(height), rgb.data()));
    std::vector<uint8_t> rows(rgb.size());
    const size_t stride = size_t{width} * 3;
    for (size_t y = 0; y < height; ++y)
      std::copy_n(&rgb[(height - 1 - y) * stride], stride, &rows[y * stride]);
    return rows;
  }

  std::string scratch_;
  std::string settings_file_;
  std::unique_ptr<SdlShellPlatform> platform_;
  std::unique_ptr<ShellState> state_;
  std::unique_ptr<ShellApp> app_;
  CGame* game_ = nullptr;
};

TEST_F(LiveGraphicsSettings, AcceptedSmallerWindowIsUsedAtOnceStoredAndUsedAgainNextStart) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(FullscreenFlag(), 0) << "a first start is windowed";
  const DisplayMode first = CurrentDisplayMode();
  ASSERT_GT(first.width, 800u);
  GraphicsWindowMac* screen = OpenGraphicsScreen();
  ASSERT_NE(screen, nullptr);
  ChooseResolution(*screen, 800, 600);
  screen->Apply();
  ExpectSmallWindowInUseAndStored();
  // The game goes on drawing in the new mode, the graphics screen still open.
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(state_->Step());
  EXPECT_EQ(game_->game_machine().CurrentScreenId(), ScreenId::kGraphics);
  EXPECT_TRUE(FrameShowsAPicture());

  Stop();
  ASSERT_NO_FATAL_FAILURE(Start());
  ExpectSmallWindowInUseAndStored();
}

TEST_F(LiveGraphicsSettings, FullScreenGameAcceptsASmallerWindowAndStartsInItNextTime) {
  // A start in full screen, as an earlier "Accept" leaves it.
  ASSERT_NO_FATAL_FAILURE(Start());
  GraphicsWindowMac* screen = OpenGraphicsScreen();
  ASSERT_NE(screen, nullptr);
  screen->ToggleFullscreen();
  screen->Apply();
  ASSERT_EQ(Stored(kFullscreenModeValue), 1u);
  Stop();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(FullscreenFlag(), 1);
  ASSERT_EQ(state_->window.fullscreen, 1);

  screen = OpenGraphicsScreen();
  ASSERT_NE(screen, nullptr);
  screen->ToggleFullscreen();
  ChooseResolution(*screen, 800, 600);
  screen->Apply();
  ExpectSmallWindowInUseAndStored();
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(state_->Step());
  EXPECT_TRUE(FrameShowsAPicture());

  Stop();
  ASSERT_NO_FATAL_FAILURE(Start());
  ExpectSmallWindowInUseAndStored();
}

// Under an X server with no window manager (as the tests' is) nothing but the game makes its
// window cover the display: after "Accept" the server's window has the new back buffer's size,
// so the whole frame shows and the pointer's window is the picture's.
TEST_F(LiveGraphicsSettings, AcceptedFullScreenCoversTheDisplayWithoutAWindowManager) {
  ASSERT_NO_FATAL_FAILURE(Start());
  GraphicsWindowMac* screen = OpenGraphicsScreen();
  ASSERT_NE(screen, nullptr);
  ChooseResolution(*screen, 800, 600);
  screen->Apply();
  ExpectSmallWindowInUseAndStored();
  screen->ToggleFullscreen();
  screen->Apply();
  ASSERT_EQ(FullscreenFlag(), 1);
  const auto [width, height] = BackBuffer();
  EXPECT_GT(width, 800u);
  SDL_Window* window = platform_->window()->Handle();
  int server_width = 0, server_height = 0;
  ASSERT_TRUE(testing_support::ServerWindowSize(window, &server_width, &server_height));
  EXPECT_EQ(static_cast<uint32_t>(server_width), width) << "the window covers the display";
  EXPECT_EQ(static_cast<uint32_t>(server_height), height);
  // Pointer positions are taken against the size SDL reports: the server's.
  int client_width = 0, client_height = 0;
  platform_->Pointer().ClientSize(&client_width, &client_height);
  EXPECT_EQ(client_width, server_width);
  EXPECT_EQ(client_height, server_height);

  // The whole frame shows: its lower right quarter too.
  ASSERT_TRUE(testing_support::KeepWindowContents(window));
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(state_->Step());
  int shown_width = 0, shown_height = 0;
  std::vector<uint8_t> shown;
  ASSERT_TRUE(testing_support::GrabWindow(window, &shown_width, &shown_height, &shown));
  int lit = 0;
  for (int y = 0; y < shown_height / 2; ++y) {
    for (int x = shown_width / 2; x < shown_width; ++x) {
      const uint8_t* p = &shown[(static_cast<size_t>(y) * shown_width + x) * 3];
      lit += std::max({p[0], p[1], p[2]}) > 24 ? 1 : 0;
    }
  }
  EXPECT_GT(lit, shown_width * shown_height / 8) << "the lower right quarter shows the game";
}

TEST_F(LiveGraphicsSettings, LeavingWithoutAcceptKeepsTheModeAndStoresNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const DisplayMode first = CurrentDisplayMode();
  const auto buffer = BackBuffer();
  GraphicsWindowMac* screen = OpenGraphicsScreen();
  ASSERT_NE(screen, nullptr);
  ChooseResolution(*screen, 800, 600);
  screen->ToggleFullscreen();
  screen->StepMultisample(1);
  for (const auto& element : screen->elements) {
    if (element->name == "Back") element->OnPress(*element);
  }
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(state_->Step());
  EXPECT_EQ(game_->game_machine().CurrentScreenId(), ScreenId::kSettings);
  EXPECT_EQ(CurrentDisplayMode(), first);
  EXPECT_EQ(BackBuffer(), buffer);
  EXPECT_EQ(Stored(kResolutionWidthValue), std::nullopt);
  EXPECT_EQ(platform_->Device()->Parameters().multisample_type, 0u);
}

TEST_F(LiveGraphicsSettings, ModesTheDeviceRefusesLeaveTheOldOnesInUseAndStored) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const DisplayMode first = CurrentDisplayMode();
  const auto buffer = BackBuffer();
  GraphicsWindowMac* screen = OpenGraphicsScreen();
  ASSERT_NE(screen, nullptr);
  ChooseResolution(*screen, 800, 600);
  platform::gpu::DeviceTestAccess::FailNextResets(*platform_->Device(), 1);
  screen->Apply();
  EXPECT_EQ(CurrentDisplayMode(), first);
  EXPECT_EQ(BackBuffer(), buffer);
  EXPECT_EQ(state_->window.width, static_cast<int>(first.width)) << "the window goes back";
  EXPECT_EQ(Stored(kResolutionWidthValue), first.width);
  EXPECT_EQ(screen->PendingDisplayMode(), first) << "the screen shows the mode in use";
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(state_->Step());
  EXPECT_TRUE(FrameShowsAPicture());

  if (MultisampleModeList().size() < 2) GTEST_SKIP() << "no multisampling on offer";
  // A refused multisampling must not reach settings.ini either.
  screen->StepMultisample(1);
  platform::gpu::DeviceTestAccess::FailNextResets(*platform_->Device(), 1);
  screen->Apply();
  EXPECT_EQ(platform_->Device()->Parameters().multisample_type, 0u);
  EXPECT_EQ(CurrentMultisampleMode().samples, 0u);
  EXPECT_EQ(Stored(kMsaaSamplesValue), 0u);
  EXPECT_EQ(screen->PendingMultisampleMode().samples, 0u);
}

// A store that fails is told on the screen with the file and the reason, below "Accept", and
// the next change of a choice takes the note away. Told from the picture: the band below
// "Accept" changes by the note's letters between the two frames.
TEST_F(LiveGraphicsSettings, AFailedStoreIsShownWithItsFileAndReason) {
  ASSERT_NO_FATAL_FAILURE(Start());
  GraphicsWindowMac* screen = OpenGraphicsScreen();
  ASSERT_NE(screen, nullptr);
  // A folder where settings.ini should be: no save can replace it.
  fs::create_directories(settings_file_ + "/inside");
  ChooseResolution(*screen, 800, 600);
  screen->Apply();
  ASSERT_EQ(BackBuffer(), std::make_pair(800u, 600u)) << "the mode is in use all the same";
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(state_->Step());
  const std::vector<uint8_t> noted = Frame();
  std::string text;
  for (const auto& element : screen->elements) {
    if (const auto* label = dynamic_cast<const UI::UILabel*>(element.get());
        label != nullptr && label->visible)
      text += NarrowString(label->ShownText()) + "\n";
  }
  EXPECT_NE(text.find(settings_file_ + " (" + std::strerror(EISDIR) + ")"), std::string::npos)
      << text;

  screen->StepResolution(1);
  screen->StepResolution(-1);
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(state_->Step());
  const std::vector<uint8_t> plain = Frame();
  // The note's band: 636 to 664 of the 768 UI rows, the UI scaled by the window's height.
  const size_t stride = 800 * 3;
  int changed = 0;
  for (size_t y = 636 * 600 / 768; y < 664 * 600 / 768; ++y) {
    for (size_t i = y * stride; i < (y + 1) * stride; i += 3) {
      const int difference = std::abs(noted[i] - plain[i]) + std::abs(noted[i + 1] - plain[i + 1]) +
                             std::abs(noted[i + 2] - plain[i + 2]);
      changed += difference > 60 ? 1 : 0;
    }
  }
  EXPECT_GT(changed, 400) << "the note shows in the band below Accept";
}

}  // namespace
