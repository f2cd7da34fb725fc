/*
 * Drives the game's screen state machine from start-up through the intro to the first menu,
 * feeding it update, draw and back events by hand and checking which screen is current after each.
 * A fixture gives every one of its tests a temporary resource folder, and the layouts, videos and
 * definitions a test needs must be in place before the screen that reads them is entered. The
 * intro is probed most closely: when it ends, which video it plays, and when its picture must be
 * drawn again. Two tests at the end need no machine and check the drawing and placement of the
 * video alone.
 */
#include "screens/menu_screens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/input.h"
#include "core/language.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "gameview/run_context.h"
#include "support/draw2d_recorder.h"
#include "support/recorders.h"
#include "ui/ui_state.h"

namespace {

class MenuScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language and the resource base path outlive a test, so their values are kept here for
    // TearDown to put back.
    saved_language_ = CurrentLanguage();
    saved_base_ = FileBasePath(FileLocation::Resources);
    folder_ = std::filesystem::temp_directory_path() /
              ("menu_screens_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_ / "ui");
    SetFileBasePath(FileLocation::Resources, folder_.string() + "/");
    paths_[ResourceFolder::Ui] = "ui/";
    Services::ResourcePathsSlot.Register(&paths_);
    context_.paths = &paths_;
  }
  void TearDown() override {
    // The machine ends first, so its screens are gone before the language and base path change and
    // the folder is deleted under them.
    machine.terminate();
    SetCurrentLanguage(saved_language_);
    SetFileBasePath(FileLocation::Resources, saved_base_);
    std::filesystem::remove_all(folder_);
  }

  void WriteLayout(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete when this
    // returns.
    std::ofstream(folder_ / "ui" / name) << text;
  }
  // Copies of the build's small test video under the "videos" folder, one per name.
  void UseVideos(const std::vector<std::string>& names) {
    std::filesystem::create_directories(folder_ / "videos");
    for (const std::string& name : names) {
      // copy_file throws when the target exists, so a test may use each name only once.
      std::filesystem::copy_file(std::string(ZANTHELO_BINARY_DIR) + "/test-videos/av.ogv",
                                 folder_ / "videos" / name);
    }
    paths_[ResourceFolder::Videos] = "videos/";
  }
  // Call this before the intro is entered. An empty list is not the same as no definitions: with
  // the list empty the intro ends on its first update, without definitions it waits for a press.
  void UseDefinitions(std::vector<std::string> intro_files) {
    definitions_.defines.IntroFiles = std::move(intro_files);
    Services::GameDefinitionsSlot.Register(&definitions_);
    context_.definitions = &definitions_;
  }
  // One frame of the game object: update, then draw.
  void Frame() {
    machine.process_event(EvUpdate());
    // The update may have changed the screen, so the draw goes to whichever screen is current by
    // then.
    machine.process_event(EvDraw());
  }
  // The intro with the videos (copies of the test video) defined, updated until it plays the
  // first; null when it does not.
  IntroWindow* PlayIntroVideos(const std::vector<std::string>& videos) {
    UseVideos(videos);
    UseDefinitions(videos);
    machine.initiate();
    Frame();
    auto* intro = dynamic_cast<IntroWindow*>(machine.CurrentScreen());
    if (intro == nullptr) return nullptr;
    // The frame above only has to enter the intro; this further update must leave video 0 playing
    // with a player in place.
    machine.process_event(EvUpdate());
    return intro->IntroIndex() == 0 && GetVideoPlayer() != nullptr ? intro : nullptr;
  }

  testing_support::RecordingDraw2D draw2d;
  testing_support::BoxRecorder boxes;
  ResourcePaths paths_;
  GameDefinitions definitions_;
  VeltraQuorn::RunContext context_;
  // Declared after the context, paths, definitions and recorders, so it is destroyed before them.
  GameMachine machine{context_};

  std::filesystem::path folder_;

 private:
  int32_t saved_language_ = kLanguageNotChosen;
  std::string saved_base_;
};

TEST_F(MenuScreensTest, StartUpGoesToTheLanguageScreenOnlyWhileNoLanguageIsChosen) {
  struct Case {
    int32_t language;
    ScreenId target;
  };
  // 0 and 11 are the first and last of the twelve languages; both skip the language screen.
  for (const Case& c : {Case{kLanguageNotChosen, ScreenId::kLanguage}, Case{0, ScreenId::kPlay},
                        Case{11, ScreenId::kPlay}}) {
    SCOPED_TRACE(c.language);
    // The last case's screens end before the definitions they were given are withdrawn and
    // replaced.
    machine.terminate();
    Services::GameDefinitionsSlot.Clear(&definitions_);
    context_.definitions = nullptr;
    UseDefinitions({});
    SetCurrentLanguage(c.language);
    machine.initiate();
    // Each of the first three screens leaves on its first update, before any draw.
    const std::vector<ScreenId> after_frame = {ScreenId::kIntro, ScreenId::kInit, c.target,
                                               c.target};
    // The target stands twice in the list: the third frame reaches it and the fourth shows that
    // the machine stays there.
    for (ScreenId expected : after_frame) {
      Frame();
      EXPECT_EQ(machine.CurrentScreenId(), expected);
    }
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MenuScreensTest, IntroThatCannotOpenItsFirstVideoEndsAndTriesNoOther) {
  // UseVideos is not called, so there is no file behind either name.
  UseDefinitions({"first.ogv", "second.ogv"});
  machine.initiate();
  Frame();
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kIntro);
  auto* intro = dynamic_cast<IntroWindow*>(machine.CurrentScreen());
  ASSERT_NE(intro, nullptr);
  // Playing videos count from 0; -2 marks the failed opening, and the second name is not tried.
  EXPECT_EQ(intro->IntroIndex(), -2);
  machine.process_event(EvUpdate());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kInit);
}

// A patch's defines may name any file; a video beside the game's folders, reached by "..", is not
// opened: the intro ends as for a video that cannot be opened.
TEST_F(MenuScreensTest, IntroNamesLeadingOutOfTheVideosFolderAreNotOpened) {
  // The videos folder exists but is empty, while the file outside is a playable copy, so a name
  // that was followed would start a video.
  UseVideos({});
  std::filesystem::create_directories(folder_ / "outside");
  std::filesystem::copy_file(std::string(ZANTHELO_BINARY_DIR) + "/test-videos/av.ogv",
                             folder_ / "outside" / "intro.ogv");
  // The third name starts inside the folder: "sub/.." comes back to it and the next ".." leaves
  // it, ending at the same file as the first.
  for (const char* name :
       {"../outside/intro.ogv", "..\\outside\\intro.ogv", "sub/../../outside/intro.ogv"}) {
    SCOPED_TRACE(name);
    machine.terminate();
    Services::GameDefinitionsSlot.Clear(&definitions_);
    context_.definitions = nullptr;
    UseDefinitions({name});
    // A new recorder for each name, so the message found below was logged for this one.
    testing_support::DebugRecorder log;
    machine.initiate();
    Frame();
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kIntro);
    machine.process_event(EvUpdate());
    EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kInit);
    EXPECT_NE(log.Text().find("leads out of the game's folders"), std::string::npos) << log.Text();
  }
}

TEST_F(MenuScreensTest, IntroWithoutDefinitionsWaitsForAPressOnTheVideo) {
  // Two images whose names differ only in the case of the first letter; they become elements 0 and
  // 1 in this order.
  WriteLayout("introwindow.xml",
              R"(<layout><image name="Video" posx="0" posy="0" sizex="1024" sizey="768"/>)"
              R"(<image name="video" posx="0" posy="0" sizex="10" sizey="10"/></layout>)");
  machine.initiate();
  Frame();
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kIntro);
  for (int frame = 0; frame < 3; ++frame) Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kIntro);

  StateWindowView* intro = machine.CurrentScreen();
  ASSERT_EQ(intro->elements.size(), 2u);
  // Only the exact name takes the skip.
  EXPECT_FALSE(static_cast<bool>(intro->elements[1]->OnPress));
  UI::UIElement& video = *intro->elements[0];
  ASSERT_TRUE(static_cast<bool>(video.OnPress));
  // The handler belongs to an element of the intro itself, so it only queues the leaving; the next
  // event processed carries it out.
  video.OnPress(video);
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kIntro);  // posted, not yet delivered
  machine.process_event(EvUpdate());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kInit);
}

TEST_F(MenuScreensTest, IntroRecordIsPublishedExactlyWhileTheIntroExists) {
  machine.initiate();
  EXPECT_EQ(context_.intro_video, nullptr);
  Frame();
  ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kIntro);
  EXPECT_NE(context_.intro_video, nullptr);
  // Sent straight to the machine, this leaves the intro at once, with no further update.
  machine.process_event(EvBackPressed());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kInit);
  EXPECT_EQ(context_.intro_video, nullptr);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MenuScreensTest, ReleasedKeysMoveThroughTheIntroVideosAndAHeldKeyWaits) {
  IntroWindow* intro = PlayIntroVideos({"first.ogv", "second.ogv", "third.ogv"});
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(GetVideoPlayer()->Width(), 174);

  auto& keys = Input().key_state;
  auto& previous = Input().previous_key_state;
  struct Step {
    int previous, now;  // Escape down in the last frame's copy, and now
    int32_t index;      // the video playing after the update
  };
  // Pressed, held, released (the next video starts), up, released again.
  for (const Step& step :
       {Step{0, 1, 0}, Step{1, 1, 0}, Step{1, 0, 1}, Step{0, 0, 1}, Step{1, 0, 2}}) {
    // Both copies are written before each update, so no step depends on what the one before left.
    // Only 1 followed by 0 counts as a release.
    previous[kKeyEscape] = step.previous;
    keys[kKeyEscape] = step.now;
    machine.process_event(EvUpdate());
    // The intro pointer is good only while the intro is the current screen, so the test must stop
    // here if it has gone.
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kIntro);
    EXPECT_EQ(intro->IntroIndex(), step.index);
  }
  // Released during the last video: the intro is over and its player goes with the screen.
  previous[kKeyEscape] = 1;
  keys[kKeyEscape] = 0;
  machine.process_event(EvUpdate());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kInit);
  EXPECT_EQ(GetVideoPlayer(), nullptr);
}

TEST_F(MenuScreensTest, IntroShowsTheSameFrameOnlyOnceDrawnFadedInAndWithoutANewPicture) {
  // Without definitions the intro has a player but no video: nothing of it ever changes.
  machine.initiate();
  // Updates alone, not Frame, so that the intro is entered but not yet drawn.
  machine.process_event(EvUpdate());
  auto* intro = dynamic_cast<IntroWindow*>(machine.CurrentScreen());
  ASSERT_NE(intro, nullptr);
  machine.process_event(EvUpdate());
  EXPECT_FALSE(intro->ShowsSameFrame()) << "never drawn";
  machine.process_event(EvDraw());
  EXPECT_TRUE(intro->ShowsSameFrame());
  for (int32_t direction : {1, -1}) {
    intro->fadeDirection = direction;
    EXPECT_FALSE(intro->ShowsSameFrame()) << "fading " << direction;
  }
  intro->fadeDirection = 0;
  EXPECT_TRUE(intro->ShowsSameFrame());
}

TEST_F(MenuScreensTest, IntroWithANewPictureWaitingDrawsAgain) {
  IntroWindow* intro = PlayIntroVideos({"first.ogv", "second.ogv"});
  ASSERT_NE(intro, nullptr);
  // Drawn once, so that being undrawn cannot be the reason for the answer below.
  machine.process_event(EvDraw());
  VideoPlayer* player = GetVideoPlayer();
  ASSERT_NE(player, nullptr);
  // The picture arrives with real time, not with updates, so the test polls and gives up after ten
  // seconds instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!player->HasNewFrame() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(player->HasNewFrame());
  EXPECT_FALSE(intro->ShowsSameFrame());

  // The next video is not drawn yet: its first frame is drawn whatever its pictures do.
  Input().previous_key_state[kKeyEscape] = 1;
  Input().key_state[kKeyEscape] = 0;
  machine.process_event(EvUpdate());
  ASSERT_EQ(intro->IntroIndex(), 1);
  ASSERT_NE(GetVideoPlayer(), nullptr);
  // With the player closed no new picture can be waiting; what remains is that this video has not
  // been drawn, and one draw settles that.
  GetVideoPlayer()->Close();
  EXPECT_FALSE(intro->ShowsSameFrame());
  machine.process_event(EvDraw());
  EXPECT_TRUE(intro->ShowsSameFrame());
}

TEST(IntroVideoDrawing, OnlyTheVideoPartOfTheTextureFillsTheRectangle) {
  testing_support::RecordingDraw2D draw2d;
  // Draw does nothing unless a player exists, even with a filled record.
  CreateVideoPlayer();
  IntroVideo record;
  // A texture larger than the video (as a device may round it up).
  record.texture = testing_support::MakeFakeTexture("video", 256, 128);
  record.width = 174;
  record.height = 100;
  Graphics::Begin2D(1280, 1024);
  IntroVideo::Draw(0, 152, 1280, 720, record);
  Graphics::End2D();
  DestroyVideoPlayer();
  IntroVideo::Draw(0, 152, 1280, 720, record);  // without a player: nothing
  // Begin, image and end; the second Draw, made after the player was destroyed, adds no call.
  ASSERT_EQ(draw2d.calls.size(), 3u);
  const testing_support::DrawCall& image = draw2d.calls[1];
  ASSERT_EQ(image.kind, testing_support::DrawCall::kImage);
  EXPECT_EQ(image.texture, "video");
  EXPECT_EQ(std::vector<int>({image.colour.r, image.colour.g, image.colour.b, image.colour.a}),
            std::vector<int>({255, 255, 255, 255}));
  EXPECT_EQ(std::vector<float>({image.x, image.y, image.width, image.height}),
            std::vector<float>({0, 152, 1280, 720}));
  // Taking the whole 256 x 128 texture would also show the 82 columns and 28 rows beyond the
  // video's 174 x 100.
  EXPECT_EQ(
      std::vector<float>({image.source_x, image.source_y, image.source_width, image.source_height}),
      std::vector<float>({0, 0, 174, 100}));
}

TEST(IntroVideoPlacement, FullWidthSixteenByNineCentred) {
  struct Case {
    int32_t width, height;
    IntroVideoRect expected;
  };
  // The height is 9/16 of the width and the rest is split above and below: 1280 gives 720, and
  // (1024 - 720) / 2 = 152. A size that is not positive is placed as on 1024 x 768, and at 1920 x
  // 1080 nothing is left over, so the top is 0.
  for (const Case& c : {Case{1280, 1024, {0, 152, 1280, 720}}, Case{1024, 768, {0, 96, 1024, 576}},
                        Case{-1, -5, {0, 96, 1024, 576}}, Case{1920, 1080, {0, 0, 1920, 1080}}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const IntroVideoRect rect = IntroVideoPlacement(c.width, c.height);
    EXPECT_EQ(rect.left, c.expected.left);
    EXPECT_EQ(rect.top, c.expected.top);
    EXPECT_EQ(rect.width, c.expected.width);
    EXPECT_EQ(rect.height, c.expected.height);
  }
}

}  // namespace
