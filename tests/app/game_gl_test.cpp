// The game object on the real shell, window, GL device, content pack and (null) sound device:
// the renderer's place in start-up and shut-down, device loss with and without the intro video's
// texture, and screenshots with their cooldown and the profile's switch.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/sdl_shell_platform.h"
#include "app/shell_app.h"
#include "app/shell_state.h"
#include "audio/audio_device.h"
#include "audio/services.h"
#include "core/display_settings.h"
#include "core/files.h"
#include "core/input.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "fake_platform.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/services.h"
#include "graphics/graphics_device.h"
#include "graphics/screenshot.h"
#include "graphics/services.h"
#include "graphics/texture.h"
#include "live_game.h"
#include "platform/gpu/draw_counter.h"
#include "platform/gpu/kept_layers.h"
#include "scene/camera.h"
#include "screens/menu_screens.h"
#include "support/recorders.h"
#include "support/temp_folder.h"
#include "video/video_player.h"

namespace {

namespace fs = std::filesystem;
using VeltraQuorn::CGame;

using app_testing::kBinaryDir;

struct ShutdownSeen {
  bool renderer_at_content = false;
  bool device_at_slots = false;
};

class LiveGame : public ::testing::Test {
 protected:
  void SetUp() override {
    app_testing::NewShellProcess();
    // Screenshots go to a pictures folder of this test alone (parallel tests share HOME).
    setenv("HOME", home_.c_str(), 1);
    // The content pack and the splash images are in the build folder.
    ASSERT_EQ(chdir(kBinaryDir.c_str()), 0);
    ASSERT_TRUE(app_testing::StartLiveGame(state_, app_, &game_));
  }
  void TearDown() override {
    app_testing::FinishRun(state_);
    app_.reset();
  }

  // Steps one frame; answers its draws.
  uint64_t IntroFrameDraws() {
    platform::gpu::Device* device = Shell::D3DDevice();
    device->Counter().Start();
    EXPECT_TRUE(state_.Step());
    return device->Counter().Stop().draws;
  }
  bool InIntro() const { return game_->game_machine().CurrentScreenId() == ScreenId::kIntro; }
  // The intro's black image under the picture ("Video"); null outside the intro.
  UI::UIElement* IntroBackdrop() {
    auto* intro = dynamic_cast<IntroWindow*>(game_->game_machine().CurrentScreen());
    if (intro == nullptr) return nullptr;
    for (const auto& element : intro->elements) {
      if (element->name == "Video") return element.get();
    }
    return nullptr;
  }
  // Holds the intro's video and plays frames until one with no new picture draws nothing, so
  // that only pictures the test delivers are shown. Held first: on a loaded machine every frame
  // would find a new picture due. Answers the player.
  VideoPlayer* PauseTheIntroOnItsShownPicture() {
    EXPECT_NE(Shell::D3DDevice(), nullptr);
    if (Shell::D3DDevice() == nullptr) return nullptr;
    const auto playing = [] {
      return GetVideoPlayer() != nullptr && GetVideoPlayer()->Decoder() != nullptr;
    };
    for (int tries = 0; tries < 3000 && !(InIntro() && playing()); ++tries) IntroFrameDraws();
    VideoPlayer* player = GetVideoPlayer();
    if (!InIntro() || !playing()) {
      ADD_FAILURE() << "no intro video plays";
      return nullptr;
    }
    player->Decoder()->Pause();
    bool skipped = false;
    for (int tries = 0; tries < 3000 && !skipped; ++tries)
      skipped = IntroFrameDraws() == 0 && InIntro();
    EXPECT_TRUE(skipped) << "the intro drew every frame";
    if (!skipped) return nullptr;
    for (int tries = 0; tries < 10; ++tries) IntroFrameDraws();
    EXPECT_TRUE(InIntro());
    EXPECT_FALSE(player->HasNewFrame());
    return player;
  }
  // The window as the player sees it: R, G, B rows from the top.
  std::vector<uint8_t> ReadWindow() {
    const platform::gpu::Device* device = Shell::D3DDevice();
    const auto width = static_cast<int>(device->Parameters().back_buffer_width);
    const auto height = static_cast<int>(device->Parameters().back_buffer_height);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    EXPECT_TRUE(platform_.ReadFrame(width, height, rgb.data()));
    return rgb;
  }

  // A game of the first mode runs, as far as the screenshot can tell.
  void PretendAGameRuns() {
    ASSERT_FALSE(game_->game_definitions().modes.empty()) << "modes.xml from the pack";
    SelectedMode() = 0;
    ASSERT_NE(game_->board_window(), nullptr);
    game_->board_window()->StartGame(0, 0);
  }
  void ReleaseP() {
    GetKeyState()[kKeyA + ('P' - 'A')] = 0;
    Input().previous_key_state[kKeyA + ('P' - 'A')] = 1;
  }
  static size_t Screenshots() {
    const fs::path folder = GetPicturesFolder() + Graphics::kScreenshotFolder;
    if (!fs::exists(folder)) return 0;
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file();
    return count;
  }
  static void RemoveScreenshots() {
    fs::remove_all(GetPicturesFolder() + Graphics::kScreenshotFolder);
  }

  SdlShellPlatform platform_;
  ShellState state_{platform_};
  std::unique_ptr<ShellApp> app_;
  CGame* game_ = nullptr;
  test_support::TempFolder scratch_{"game-gl"};
  const std::string home_ = scratch_.string();
};

TEST_F(LiveGame, RendererIsPublishedAndGoesBeforeTheDevice) {
  ASSERT_NE(game_->renderer(), nullptr);
  EXPECT_EQ(Services::RendererSlot.Get(), game_->renderer());
  EXPECT_NE(Input().cursor_painter, nullptr) << "the software cursor is drawn by the 2D layer";
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(state_.Step());

  ShutdownSeen seen;
  game_->SetStepObserver([&seen](const char* step) {
    const std::string name = step;
    if (name == "content") seen.renderer_at_content = Services::RendererSlot.Get() != nullptr;
    if (name == "slots") seen.device_at_slots = Shell::D3DDevice() != nullptr;
  });
  state_.quit = true;
  ASSERT_TRUE(state_.Step());
  ASSERT_EQ(state_.run_state, kRunReleaseView);
  state_.Step();  // view, device and window released
  EXPECT_TRUE(seen.renderer_at_content);
  EXPECT_TRUE(seen.device_at_slots) << "the game lets go of its GL objects while the device lives";
  game_->SetStepObserver(nullptr);
  EXPECT_EQ(game_->renderer(), nullptr);
  EXPECT_TRUE(Services::AllEmpty());
}

TEST_F(LiveGame, ShellRepeatRunsTheGameAgainOnTheNewDeviceWithoutStaleSlots) {
  testing_support::BoxRecorder boxes;
  std::vector<std::string> steps;
  game_->SetStepObserver([&steps](const char* step) {
    const std::string name = step;
    // Each start-up begins with the title, each shut-down ends by emptying the slots.
    if (name == "title" || name == "slots") steps.push_back(name);
  });
  state_.prefs().repeat_count = 1;
  state_.prefs().quit_after_frame = 2;
  bool saw_second_view = false;
  for (bool running = true; running;) {
    running = state_.Step();
    if (state_.run_state == kRunFrame && steps.size() == 2) {
      saw_second_view = true;
      EXPECT_EQ(Services::RendererSlot.Get(), game_->renderer());
      EXPECT_NE(game_->renderer(), nullptr);
      EXPECT_EQ(Services::AudioDeviceSlot.Get(), game_->audio_device());
      EXPECT_EQ(game_->context().renderer, game_->renderer());
    }
  }
  game_->SetStepObserver(nullptr);
  EXPECT_TRUE(saw_second_view);
  EXPECT_EQ(steps, (std::vector<std::string>{"slots", "title", "slots"}));
  EXPECT_TRUE(Services::AllEmpty());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(LiveGame, DeviceLossReleasesAndResetRemakesTheIntroTexture) {
  Graphics::Renderer* renderer = game_->renderer();
  ASSERT_NE(renderer, nullptr);
  // Without an intro video only the renderer hears of it.
  game_->HandleCommand(kCommandDeviceLost);
  EXPECT_EQ(renderer->Declaration2D(), nullptr);
  game_->HandleCommand(kCommandDeviceReset);
  EXPECT_NE(renderer->Declaration2D(), nullptr);

  IntroVideo video;
  video.texture = Graphics::Texture2D::CreateLockable(renderer, 64, 32);
  ASSERT_NE(video.texture, nullptr);
  ASSERT_TRUE(video.texture->GetD3DTexture());
  IntroVideo*& published = game_->context().intro_video;
  IntroVideo* intro = published;
  published = &video;

  game_->HandleCommand(kCommandDeviceLost);
  EXPECT_FALSE(video.texture->GetD3DTexture());
  EXPECT_EQ(renderer->Declaration2D(), nullptr);
  game_->HandleCommand(kCommandDeviceReset);
  EXPECT_TRUE(video.texture->GetD3DTexture());
  EXPECT_NE(renderer->Declaration2D(), nullptr);

  // A record without a texture is passed over.
  video.texture.reset();
  game_->HandleCommand(kCommandDeviceLost);
  game_->HandleCommand(kCommandDeviceReset);
  published = intro;
}

TEST_F(LiveGame, TheIntrosPictureStaysShownWhileFramesWithNothingNewAreNotDrawn) {
  VideoPlayer* player = nullptr;
  ASSERT_NO_FATAL_FAILURE(player = PauseTheIntroOnItsShownPicture());
  ASSERT_NE(player, nullptr);
  const auto frame = [&] { return IntroFrameDraws(); };
  const auto read = [&] { return ReadWindow(); };

  // A picture of fine detail in every channel.
  std::vector<uint8_t> picture(static_cast<size_t>(player->Width()) *
                               static_cast<size_t>(player->Height()) * 4);
  for (size_t i = 0; i < picture.size(); ++i) {
    picture[i] = (i % 4) == 3 ? 255 : static_cast<uint8_t>((i / 4 * 37 + (i % 4) * 91) % 251);
  }
  VideoPlayer::OnFrame(player, VideoPictureBytes(picture.data(), picture.size()));
  EXPECT_GT(frame(), 0u) << "a new picture is drawn";
  const std::vector<uint8_t> shown = read();
  size_t lit = 0;
  for (uint8_t value : shown) lit += value > 16 ? 1 : 0;
  EXPECT_GT(lit, shown.size() / 4) << "the picture between the black bars";

  for (int tries = 0; tries < 5; ++tries) EXPECT_EQ(frame(), 0u) << "nothing new to draw";
  EXPECT_TRUE(read() == shown) << "the picture is no longer shown";
  // A restored window has the frame drawn again, exactly as it was.
  game_->HandleCommand(kCommandWindowRestored);
  EXPECT_GT(frame(), 0u);
  EXPECT_TRUE(read() == shown) << "the frame drawn again differs";
}

TEST_F(LiveGame, EachIntroPictureIsShownInItsOwnColoursBetweenBlackBars) {
  VideoPlayer* player = nullptr;
  ASSERT_NO_FATAL_FAILURE(player = PauseTheIntroOnItsShownPicture());
  ASSERT_NE(player, nullptr);
  const platform::gpu::Device* device = Shell::D3DDevice();
  const auto width = static_cast<size_t>(device->Parameters().back_buffer_width);
  const auto height = static_cast<size_t>(device->Parameters().back_buffer_height);
  // Pictures of one colour (R, G, B), each over the one before: the brightest first, so that a
  // picture which let the last show through would be off by a level.
  const std::array<uint8_t, 3> colours[] = {
      {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {200, 17, 254}, {1, 128, 64}, {255, 255, 255},
  };
  for (const auto& colour : colours) {
    SCOPED_TRACE(testing::Message()
                 << int(colour[0]) << "," << int(colour[1]) << "," << int(colour[2]));
    std::vector<uint8_t> picture(static_cast<size_t>(player->Width()) *
                                 static_cast<size_t>(player->Height()) * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
      picture[i] = colour[2];
      picture[i + 1] = colour[1];
      picture[i + 2] = colour[0];
      picture[i + 3] = 255;
    }
    VideoPlayer::OnFrame(player, VideoPictureBytes(picture.data(), picture.size()));
    EXPECT_GT(IntroFrameDraws(), 0u);
    const std::vector<uint8_t> shown = ReadWindow();
    // The middle third of the window is picture, the top and bottom tenth the black bars.
    size_t off_picture = 0, lit_bar = 0;
    for (size_t y = 0; y < height; ++y) {
      for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = &shown[(y * width + x) * 3];
        if (y > height / 3 && y < height * 2 / 3) {
          off_picture += p[0] != colour[0] || p[1] != colour[1] || p[2] != colour[2];
        } else if (y < height / 10 || y > height * 9 / 10) {
          lit_bar += p[0] != 0 || p[1] != 0 || p[2] != 0;
        }
      }
    }
    EXPECT_EQ(off_picture, 0u) << "pixels of the picture not in its colour";
    EXPECT_EQ(lit_bar, 0u) << "pixels of the bars not black";
  }
}

// The bars show the intro's backdrop: a black one costs no draw over the black frame, any other
// colour is still drawn around the picture.
TEST_F(LiveGame, TheIntroBarsShowTheBackdropOfAnyColour) {
  VideoPlayer* player = nullptr;
  ASSERT_NO_FATAL_FAILURE(player = PauseTheIntroOnItsShownPicture());
  ASSERT_NE(player, nullptr);
  UI::UIElement* backdrop = IntroBackdrop();
  ASSERT_NE(backdrop, nullptr);
  const std::shared_ptr<Graphics::Texture2D> original = backdrop->texture;
  ASSERT_TRUE(original && original->OnlyBlack()) << "the pack's backdrop is black";
  const platform::gpu::Device* device = Shell::D3DDevice();
  const auto width = static_cast<size_t>(device->Parameters().back_buffer_width);
  const auto height = static_cast<size_t>(device->Parameters().back_buffer_height);
  // Lockable textures: never taken for black, whatever they hold.
  const auto solid = [](uint8_t b, uint8_t g, uint8_t r) {
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
      texels[i] = b;
      texels[i + 1] = g;
      texels[i + 2] = r;
      texels[i + 3] = 255;
    }
    auto texture = Graphics::Texture2D::CreateLockable(nullptr, 16, 16);
    EXPECT_TRUE(texture->Write(texels.data(), 16, 16, 16 * 4));
    return texture;
  };
  struct Case {
    const char* name;
    std::shared_ptr<Graphics::Texture2D> texture;
    bool lit;  // the bars not black
  };
  const Case kCases[] = {
      {"the pack's", original, false},
      {"red", solid(0, 0, 255), true},
      {"dark blue", solid(8, 0, 0), true},
      {"black, but not known to be", solid(0, 0, 0), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.texture);
    backdrop->texture = c.texture;
    std::vector<uint8_t> picture(
        static_cast<size_t>(player->Width()) * static_cast<size_t>(player->Height()) * 4, 200);
    VideoPlayer::OnFrame(player, VideoPictureBytes(picture.data(), picture.size()));
    const uint64_t draws = IntroFrameDraws();
    EXPECT_EQ(draws, c.texture->OnlyBlack() ? 1u : 5u)
        << "the picture, and the backdrop in four bands";
    const std::vector<uint8_t> shown = ReadWindow();
    size_t black = 0, bar = 0;
    for (size_t y = 0; y < height; ++y) {
      if (y >= height / 10 && y <= height * 9 / 10) continue;
      for (size_t x = 0; x < width; ++x, ++bar) {
        const uint8_t* p = &shown[(y * width + x) * 3];
        black += p[0] == 0 && p[1] == 0 && p[2] == 0;
      }
    }
    // The backdrop's edges lie on pixel centres: a row at the window's edge may stay black.
    if (c.lit) {
      EXPECT_LE(black, width) << "black pixels of the bars";
    } else {
      EXPECT_EQ(black, bar) << "black pixels of the bars";
    }
  }
  backdrop->texture = original;
}

// The intro hides the scene from its first frame: the frames that still draw the scene (for the
// driver's shaders and the kept layers) show black around the picture even under a black
// backdrop that would let the scene through.
TEST_F(LiveGame, TheIntroHidesTheSceneFromItsFirstFrame) {
  for (int tries = 0; tries < 100 && !InIntro(); ++tries) ASSERT_TRUE(state_.Step());
  ASSERT_TRUE(InIntro());
  // On a loaded machine the frames below could outlast the video, and the intro with it.
  if (VideoPlayer* player = GetVideoPlayer(); player != nullptr && player->Decoder() != nullptr)
    player->Decoder()->Pause();
  UI::UIElement* backdrop = IntroBackdrop();
  ASSERT_NE(backdrop, nullptr);
  // A 32-bit TGA of 4 x 4 texels, black and clear.
  std::vector<uint8_t> tga(18 + 4 * 4 * 4, 0);
  tga[2] = 2;  // uncompressed true colour
  tga[12] = tga[14] = 4;
  tga[16] = 32;
  tga[17] = 8;  // eight bits of alpha
  const std::shared_ptr<Graphics::Texture2D> original = backdrop->texture;
  backdrop->texture = Graphics::Texture2D::FromMemory(tga.data(), tga.size());
  ASSERT_TRUE(backdrop->texture && backdrop->texture->OnlyBlack());

  const platform::gpu::Device* device = Shell::D3DDevice();
  const auto width = static_cast<size_t>(device->Parameters().back_buffer_width);
  const auto height = static_cast<size_t>(device->Parameters().back_buffer_height);
  for (int frame = 0; frame < CGame::kSceneWarmUpFrames + 2; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(state_.Step());
    ASSERT_EQ(IntroBackdrop(), backdrop) << "the intro still shows";
    const std::vector<uint8_t> shown = ReadWindow();
    size_t lit_bar = 0;
    for (size_t y = 0; y < height; ++y) {
      if (y >= height / 10 && y <= height * 9 / 10) continue;
      for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = &shown[(y * width + x) * 3];
        lit_bar += p[0] != 0 || p[1] != 0 || p[2] != 0;
      }
    }
    EXPECT_EQ(lit_bar, 0u) << "pixels of the bars not black";
  }
  backdrop->texture = original;
}

// Once the scene's warm-up under the intro is over, the layers it kept and the board's look wait
// for the screen that shows the scene: neither the intro's presented frames nor the lightmaps'
// clock change them, so the menu's first frame can put them back.
TEST_F(LiveGame, UnderTheIntroTheScenesLayersAndLookWaitForTheMenu) {
  VideoPlayer* player = nullptr;
  ASSERT_NO_FATAL_FAILURE(player = PauseTheIntroOnItsShownPicture());
  ASSERT_NE(player, nullptr);
  VeltraQuorn::JewelPainter3D* painter = game_->board_painter();
  ASSERT_NE(painter, nullptr);
  VeltraQuorn::LightmapFlash* flash = painter->GetLightmapFlash();
  ASSERT_NE(flash, nullptr);
  ASSERT_EQ(flash->state, VeltraQuorn::LightmapFlash::kMenuCycle);
  const platform::gpu::Device* device = Shell::D3DDevice();
  ASSERT_TRUE(device->Layers().Any()) << "the warm-up's layers";
  const size_t kept = device->Layers().Bytes();
  const int32_t shown = painter->ShownLightmap();
  const int32_t index = flash->index;
  flash->timer = -1.0f;  // any update of the cycle turns it
  std::vector<uint8_t> picture(
      static_cast<size_t>(player->Width()) * static_cast<size_t>(player->Height()) * 4, 200);
  for (uint64_t frame = 0; frame <= 2 * platform::gpu::Device::kFramesUnused; ++frame) {
    VideoPlayer::OnFrame(player, VideoPictureBytes(picture.data(), picture.size()));
    ASSERT_GT(IntroFrameDraws(), 0u) << "a new picture is presented";
    ASSERT_TRUE(InIntro());
  }
  EXPECT_TRUE(device->Layers().Any());
  EXPECT_EQ(device->Layers().Bytes(), kept);
  EXPECT_EQ(flash->timer, -1.0f) << "the cycle's clock stood still";
  EXPECT_EQ(painter->ShownLightmap(), shown);
  EXPECT_EQ(flash->index, index);
}

TEST_F(LiveGame, ScreenshotKeyReleasedTwiceWithinTheCooldownTakesOne) {
  RemoveScreenshots();
  PretendAGameRuns();
  game_->player_profile().SetScreenshots(0);  // the key ignores the switch
  ReleaseP();
  game_->Update();
  EXPECT_EQ(Screenshots(), 1u);
  EXPECT_FLOAT_EQ(game_->ScreenshotCooldown(), CGame::kScreenshotCooldown);
  ReleaseP();
  game_->Update();
  EXPECT_EQ(Screenshots(), 1u) << "the second release finds the cooldown running";

  // Once the cooldown has run out the key works again.
  game_->SetScreenshotCooldown(0.0f);
  ReleaseP();
  game_->Update();
  EXPECT_EQ(Screenshots(), 2u);
  game_->board_window()->EndGame();
  RemoveScreenshots();
}

TEST_F(LiveGame, AutomaticScreenshotObeysTheProfileSwitch) {
  RemoveScreenshots();
  PretendAGameRuns();
  Audio::AudioDevice* device = game_->audio_device();
  ASSERT_NE(device, nullptr);
  const size_t sources = device->SourceCount();

  game_->player_profile().SetScreenshots(0);
  game_->TakeScreenshot(true);
  EXPECT_EQ(Screenshots(), 0u);
  EXPECT_EQ(device->SourceCount(), sources) << "no shutter sound either";
  EXPECT_EQ(game_->ScreenshotCooldown(), 0.0f);

  game_->player_profile().SetScreenshots(1);
  game_->TakeScreenshot(true);
  EXPECT_EQ(Screenshots(), 1u);
  EXPECT_EQ(device->SourceCount(), sources + 1) << "the screenshot sound plays";
  game_->board_window()->EndGame();
  RemoveScreenshots();
}

TEST_F(LiveGame, DisplayModeChangeReachesThePaintersProjectionOnly) {
  VeltraQuorn::JewelPainter3D* painter = game_->board_painter();
  ASSERT_NE(painter, nullptr);
  ASSERT_EQ(Services::JewelPainter3DSlot.Get(), painter);
  std::shared_ptr<sg::Camera> camera = painter->GetCamera();
  ASSERT_NE(camera, nullptr);
  const float aspect = camera->Aspect();
  ASSERT_GT(aspect, 0.0f);
  // Any other command leaves a stale projection alone; the display-mode command renews it.
  camera->SetPerspective(45.0f, 0.25f);
  for (int command : {kCommandWindowRestored, kCommandApplicationExiting, 7, 9}) {
    game_->HandleCommand(command);
    EXPECT_FLOAT_EQ(camera->Aspect(), 0.25f) << "command " << command;
  }
  game_->HandleCommand(kCommandDisplayModeChanged);
  EXPECT_FLOAT_EQ(camera->Aspect(), aspect);
}

TEST_F(LiveGame, NoScreenshotOutsideAGame) {
  RemoveScreenshots();
  game_->TakeScreenshot(false);
  EXPECT_EQ(Screenshots(), 0u);
  EXPECT_EQ(game_->ScreenshotCooldown(), 0.0f);
}

}  // namespace
