// The screens over the real board painter's menu scene (content pack, GL under Xvfb): the
// shared elements reach the painter's nodes, and the menu is drawn over the 3D scene. With
// ZANTHELO_SCREEN_PREVIEWS naming a folder, the frames are written there as PNG files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/clocks.h"
#include "core/input.h"
#include "core/language.h"
#include "core/player_profile.h"
#include "core/services.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_rules.h"
#include "game/mode_states.h"
#include "gameview/board_view.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/menu_scene.h"
#include "gameview/painter_gl_fixture.h"
#include "gameview/particle_scene_gl_fixture.h"
#include "gameview/run_context.h"
#include "gameview/services.h"
#include "headtracking/face_tracker.h"
#include "headtracking/head_tracker.h"
#include "headtracking/video_capture_device.h"
#include "platform/image.h"
#include "scene/camera.h"
#include "scene/model_node.h"
#include "scene/node.h"
#include "screens/game_screens.h"
#include "screens/interface_texture.h"
#include "screens/menu_screens.h"
#include "settings_pages.h"
#include "support/recorders.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"

namespace {

class ScreensOverTheScene : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
    services_ = std::make_unique<painter_gl::GameServices>();
    ASSERT_TRUE(services_->Ready());
    painter_ = std::make_unique<VeltraQuorn::JewelPainter3D>();
    services_->Context().painter = painter_.get();
    services_->Context().head_tracker = painter_->GetHeadTracker();
    menu_scene_ = std::make_unique<VeltraQuorn::MenuScene>(*painter_);
    services_->Context().menu_scene = menu_scene_.get();
    menu_scene_->Enter();
    machine_ = std::make_unique<GameMachine>(services_->Context());
  }
  void TearDown() override {
    machine_.reset();
    SetCameraOpener(nullptr);
    Services::PlayerProfileSlot.Reset();
    ClearInterfaceTexture();
    Services::JewelPainter3DSlot.Reset();
    menu_scene_.reset();
    painter_.reset();
    services_.reset();
  }

  // From the start to the screen the language leads to.
  void ShowScreen(int32_t language) {
    machine_->terminate();
    SetCurrentLanguage(language);
    machine_->initiate();
    for (int frame = 0; frame < 3; ++frame) {
      // The intro video is skipped, as a click on it does.
      if (machine_->CurrentScreenId() == ScreenId::kIntro) machine_->process_event(EvBackPressed());
      machine_->process_event(EvUpdate());
    }
  }
  // The scene, then the screen over it, as the game object draws a frame.
  std::vector<uint8_t> DrawFrame() {
    painter_->Draw();
    machine_->process_event(EvDraw());
    return services_->ReadFrame();
  }
  void SaveWhenAsked(const std::vector<uint8_t>& frame, const std::string& name) {
    const char* folder = std::getenv("ZANTHELO_SCREEN_PREVIEWS");
    if (folder == nullptr || *folder == '\0') return;
    const std::vector<uint8_t> png =
        platform::EncodePng({frame.data(), painter_gl::kWidth, painter_gl::kHeight,
                             size_t{painter_gl::kWidth} * 4, false});
    std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  testing_support::BoxRecorder boxes_;
  std::unique_ptr<painter_gl::GameServices> services_;
  std::unique_ptr<VeltraQuorn::JewelPainter3D> painter_;
  std::unique_ptr<VeltraQuorn::MenuScene> menu_scene_;
  std::unique_ptr<GameMachine> machine_;
};

TEST_F(ScreensOverTheScene, MenusShowTheLogoAndDrawOverTheScene) {
  ASSERT_TRUE(painter_->LogoNode());
  // A screen whose layout hides the logo (none of ours does) would leave it hidden; ours show it.
  menu_scene_->SetLogoVisible(false);
  ShowScreen(kLanguageNotChosen);
  ASSERT_EQ(machine_->CurrentScreenId(), ScreenId::kLanguage);
  EXPECT_TRUE(painter_->LogoNode()->enabled);
  std::vector<uint8_t> frame = DrawFrame();
  ASSERT_FALSE(frame.empty());
  SaveWhenAsked(frame, "scene_language");

  menu_scene_->SetLogoVisible(false);
  ASSERT_TRUE(LoadLanguage(3));
  ShowScreen(3);
  ASSERT_EQ(machine_->CurrentScreenId(), ScreenId::kPlay);
  EXPECT_TRUE(painter_->LogoNode()->enabled);
  frame = DrawFrame();
  SaveWhenAsked(frame, "scene_main_menu");
  // The first button's middle shows the button's dark body, not the scene: bytes B, G, R.
  const uint8_t* middle = &frame[(size_t{392 + 8} * painter_gl::kWidth + 380) * 4];
  EXPECT_LT(middle[2], 110);
  EXPECT_GT(middle[0], middle[1]) << "bluish violet";
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The main menu's panel meets the gold frame that holds it on every side: the scene shows
// nowhere between the frame's rim and the panel.
TEST_F(ScreensOverTheScene, TheMainMenuPanelMeetsItsFrameAllRound) {
  ASSERT_TRUE(LoadLanguage(0));
  ShowScreen(0);
  ASSERT_EQ(machine_->CurrentScreenId(), ScreenId::kPlay);
  painter_->Draw();
  const std::vector<uint8_t> scene = services_->ReadFrame();
  const std::vector<uint8_t> frame = DrawFrame();
  const auto at = [](const std::vector<uint8_t>& pixels, int x, int y) {
    return &pixels[(static_cast<size_t>(y) * painter_gl::kWidth + x) * 4];
  };
  // The frame's gold and its brown shadow: red well above blue, unlike the violet scene.
  const auto metal = [&](int x, int y) {
    const uint8_t* p = at(scene, x, y);
    return p[2] > p[0] + 40;
  };
  // Walks start on the board inside the frame and step out to its rim; each side is walked
  // along its middle, clear of the corner posts.
  struct Side {
    const char* name;
    int x, y, dx, dy;
    bool along_x;
  };
  const Side kSides[] = {{"top", 0, 420, 0, -1, true},
                         {"bottom", 0, 690, 0, 1, true},
                         {"left", 380, 0, -1, 0, false},
                         {"right", 650, 0, 1, 0, false}};
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    int uncovered = 0, walks = 0;
    for (int along = side.along_x ? 380 : 420; along < (side.along_x ? 644 : 680); ++along) {
      int x = side.along_x ? along : side.x, y = side.along_x ? side.y : along;
      for (int step = 0; step < 80 && !metal(x, y); ++step) x += side.dx, y += side.dy;
      if (!metal(x, y)) continue;
      ++walks;
      // The last pixels before the rim: the panel's, not the scene's.
      for (int step = 0; step < 2; ++step) {
        x -= side.dx, y -= side.dy;
        uncovered += std::equal(at(frame, x, y), at(frame, x, y) + 3, at(scene, x, y)) ? 1 : 0;
      }
    }
    EXPECT_GT(walks, 200) << "the frame was found";
    EXPECT_EQ(uncovered, 0) << "scene pixels between the frame and the panel";
  }
}

// A player whose profile asks for the webcam on a machine that has none: the main menu shows the
// webcam's grey noise where the menu scene's preview plane lies beside the switch.
class WebcamOnWithoutCamera : public ScreensOverTheScene {
 protected:
  void SetUp() override {
    ScreensOverTheScene::SetUp();
    if (HasFatalFailure()) return;
    SetCameraOpener(
        [] { return std::vector<std::unique_ptr<platform::capture::CaptureSource>>(); });
    InstallHeadTrackingLinks();
    ASSERT_EQ(profile_.HeadTrackingMode(), 1) << "a new profile tracks by the webcam";
    Services::PlayerProfileSlot.Register(&profile_);
    services_->Context().profile = &profile_;
    ASSERT_TRUE(LoadLanguage(0));
    ShowScreen(0);
    ASSERT_EQ(machine_->CurrentScreenId(), ScreenId::kPlay);
  }
  // The frame as drawn, and drawn again with the preview switched off by hand: where they
  // differ in the menu scene's preview box, the preview shows.
  int PreviewPixels() {
    HeadTracker* tracker = painter_->GetHeadTracker();
    const uint8_t shown = tracker->preview;
    // The first frame of a preview makes its texture, which it fills from the next on.
    DrawFrame();
    const std::vector<uint8_t> with = DrawFrame();
    tracker->preview = 0;
    const std::vector<uint8_t> without = DrawFrame();
    tracker->preview = shown;
    int differing = 0;
    for (int y = 532; y < 676; ++y) {
      for (int x = 760; x < 952; ++x) {
        const size_t i = (static_cast<size_t>(y) * painter_gl::kWidth + x) * 4;
        differing += std::equal(&with[i], &with[i] + 3, &without[i]) ? 0 : 1;
      }
    }
    return differing;
  }
  // Bright text pixels in [x0, x1) x [y0, y1); by default the main menu's preview box.
  static int NoteTextPixels(const std::vector<uint8_t>& frame, int x0 = 760, int y0 = 532,
                            int x1 = 952, int y1 = 676) {
    int bright = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * painter_gl::kWidth + x) * 4];
        bright += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
      }
    }
    return bright;
  }
  UI::UIElement* Element(std::string_view name) const {
    for (const auto& element : machine_->CurrentScreen()->elements)
      if (element->name == name) return element.get();
    return nullptr;
  }

  PlayerProfile profile_{nullptr};
};

TEST_F(WebcamOnWithoutCamera, OnlyTheMainMenuShowsThePreview) {
  EXPECT_GT(PreviewPixels(), 192 * 144 / 2) << "the main menu";
  // The screens that lead on from the main menu, each with its panel where the preview would lie.
  for (const screens_testing::SettingsPage& screen : screens_testing::kSettingsPages) {
    SCOPED_TRACE(screen.name);
    ShowScreen(0);
    ASSERT_EQ(machine_->CurrentScreenId(), ScreenId::kPlay);
    machine_->process_event(EvSettingsPressed());
    screen.reach(*machine_);
    ASSERT_EQ(machine_->CurrentScreenId(), screen.id);
    EXPECT_EQ(PreviewPixels(), 0);
  }
  ShowScreen(0);
  machine_->process_event(EvSubmitPressed());
  ASSERT_EQ(machine_->CurrentScreenId(), ScreenId::kSubmit);
  EXPECT_EQ(PreviewPixels(), 0) << "score submission";
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(WebcamOnWithoutCamera, TheSwitchSaysWhenNoWebcamWasFound) {
  std::vector<uint8_t> frame = DrawFrame();
  SaveWhenAsked(frame, "scene_main_menu_no_webcam");
  const int noted = NoteTextPixels(frame);

  // Off: neither the noise nor the note; what stays bright there is the scene's.
  UI::UIElement* toggle = Element("Camera_ON_OFF");
  ASSERT_NE(toggle, nullptr);
  toggle->OnRelease(*toggle);
  ASSERT_EQ(profile_.HeadTrackingMode(), 0);
  EXPECT_EQ(PreviewPixels(), 0);
  const int scene = NoteTextPixels(DrawFrame());
  EXPECT_GT(noted, scene + 40) << "the note over the noise";

  // On again: the webcam is looked for, none is found, and the note says so again.
  toggle->OnRelease(*toggle);
  ASSERT_EQ(profile_.HeadTrackingMode(), 1);
  EXPECT_FALSE(FaceTracker::HasDevice());
  EXPECT_GT(NoteTextPixels(DrawFrame()), scene + 40);

  // The head-tracking screen says it beside the webcam's choice.
  machine_->process_event(EvSettingsPressed());
  machine_->process_event(Ev3DET());
  ASSERT_EQ(machine_->CurrentScreenId(), ScreenId::kThreeDET);
  machine_->process_event(EvUpdate());
  frame = DrawFrame();
  SaveWhenAsked(frame, "scene_head_tracking_no_webcam");
  // Under the webcam's choice, where the hidden accelerometer's row would be.
  EXPECT_GT(NoteTextPixels(frame, 140, 516, 384, 546), 15);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// A game of the first mode (or of Mode()) with the in-game screen over it, frame by frame as the
// game object runs one: the game, the scene with its particle effects, the screen.
class AGameUnderItsScreen : public VeltraQuorn::ParticleSceneGl {
 protected:
  using Frame = std::vector<uint8_t>;

  virtual int32_t Mode() const { return 0; }

  void SetUp() override {
    ParticleSceneGl::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadLanguage(0));
    BuildPainterInTheMenus();
    VeltraQuorn::RunContext& run = services_->Context();
    run.painter = painter_.get();
    SelectedMode() = Mode();
    painter_->ShowModePreviewModel();
    painter_->ShowBoardModel(Mode());
    painter_->Assets().LoadModeLightmaps(Mode());
    window_ = std::make_unique<VeltraQuorn::JewelGameWindow>(run);
    window_->SetPainter(painter_.get());
    run.board_window = window_.get();
    window_->StartGame(Mode(), 0);
    machine_ = std::make_unique<GameMachine>(run);
    screen_ = std::make_unique<IngameWindow>(IngameWindow::my_context(machine_.get()));
  }
  void TearDown() override {
    screen_.reset();
    machine_.reset();
    if (window_) window_->EndGame();
    services_->Context().board_window = nullptr;
    services_->Context().profile = nullptr;
    window_.reset();
    services_->Context().painter = nullptr;
    ParticleSceneGl::TearDown();
  }

  VeltraQuorn::JewelGame& Game() { return *window_->game; }
  // One frame of the game object's, drawn: the screen's update runs the game's frame.
  Frame Step() {
    FrameClock::Instance().SetDelta(kStep);
    screen_->Update();
    return Draw();
  }
  Frame Draw() {
    painter_->Draw();
    screen_->FadeStep();
    return services_->ReadFrame();
  }
  // A player's press and release on the jewel of the cell, where the camera shows it.
  void Click(VeltraQuorn::Cell cell) {
    Math::Vec3 at;
    ASSERT_TRUE(painter_->GetCamera()->Project(
        {static_cast<float>(cell.column), 0.0f, static_cast<float>(cell.row)}, at));
    MouseEvent event;
    event.left = 1;
    event.x = at.x / static_cast<float>(painter_gl::kWidth);
    event.y = at.y / static_cast<float>(painter_gl::kHeight);
    Game().OnPointerDown(event);
    Game().OnPointerUp(event);
  }

  static constexpr float kStep = 1.0f / 30.0f;
  // Given to the game by the tests that need a best score.
  PlayerProfile profile_{nullptr};
  std::unique_ptr<VeltraQuorn::JewelGameWindow> window_;
  std::unique_ptr<GameMachine> machine_;
  std::unique_ptr<IngameWindow> screen_;
};

// After a scoring move the HUD's combo bar shows the same time as the time bar below the board,
// within 2 % from the scoring's first frame on: both whole while the jewels fall (the combo's
// time stands), then both burning down together once the board is at rest, and both standing
// still while the game is paused.
TEST_F(AGameUnderItsScreen, TheHudsComboBarShowsTheTimeOfTheBarBelowTheBoardFromTheStart) {
  using painter_gl::PixelAt;
  using painter_gl::Rgb;
  VeltraQuorn::JewelBoard& board = Game().Board();
  for (int frame = 0;
       frame < 600 && !(Game().CurrentStateName() == VeltraQuorn::state_names::kM1Wait &&
                        board.Rules().AllSettled());
       ++frame)
    Step();
  ASSERT_TRUE(board.Rules().AllSettled());
  // The ground below the board as it is once the first points have taken the reminder away.
  for (IngameWindow::Part part :
       {IngameWindow::kGameDescription, IngameWindow::kGameDescriptionBackground})
    screen_->Element(part)->visible = false;
  FrameClock::Instance().SetDelta(0.0f);
  const Frame calm = Draw();

  // A swap that lines up three.
  VeltraQuorn::Cell from{}, to{};
  bool found = false;
  for (int32_t row = 0; row < VeltraQuorn::kBoardSize && !found; ++row) {
    for (int32_t column = 0; column + 1 < VeltraQuorn::kBoardSize && !found; ++column) {
      VeltraQuorn::BoardRules trial = board.Rules();
      from = {row, column};
      to = {row, column + 1};
      found = trial.Swap(from, to) && !trial.FindMatches(false).empty();
    }
  }
  ASSERT_TRUE(found);
  Click(from);
  Click(to);

  // The HUD's bar: the part of its groove (on the groove's middle row; the 1024 x 768 picture is
  // the UI plane) its gold fill covers.
  const UI::UIElement& groove = *screen_->Element(IngameWindow::kTimeBarGroove);
  const int groove_left = static_cast<int>(groove.pos.x);
  const int groove_width = static_cast<int>(groove.size.x);
  const int groove_row = static_cast<int>(groove.pos.y + groove.size.y / 2.0f);
  const auto hud_bar = [&](const Frame& frame) {
    int gold = 0;
    for (int x = groove_left; x < groove_left + groove_width; ++x) {
      const Rgb p = PixelAt(frame, x, groove_row);
      gold += p.r > 0.55 && p.r - p.b > 0.25 ? 1 : 0;
    }
    return gold / static_cast<double>(groove_width);
  };
  // The bar below the board: the columns of the ground below the board's frame (the board's
  // plane from a cell below its first row to three, as the camera shows it) that its warm light
  // reaches (it rose red more than blue) across the bar's core, not only its faint glow: the glow
  // at its ends would count for more of a short bar than of a whole one.
  int top = static_cast<int>(painter_gl::kHeight), bottom = 0;
  for (const float z : {-1.0f, -2.8f}) {
    Math::Vec3 at;
    ASSERT_TRUE(painter_->GetCamera()->Project({3.5f, 0.0f, z}, at));
    top = std::min(top, static_cast<int>(at.y));
    bottom = std::max(bottom, static_cast<int>(at.y));
  }
  bottom = std::min(bottom, static_cast<int>(painter_gl::kHeight) - 1);
  const auto board_bar = [&](const Frame& frame) {
    int columns = 0;
    for (int x = 0; x < static_cast<int>(painter_gl::kWidth); ++x) {
      int lit = 0;
      for (int y = top; y <= bottom; ++y) {
        const Rgb now = PixelAt(frame, x, y), before = PixelAt(calm, x, y);
        const double change =
            std::fabs(now.r - before.r) + std::fabs(now.g - before.g) + std::fabs(now.b - before.b);
        if (change > 0.25 && now.r - before.r > now.b - before.b + 0.05) ++lit;
      }
      columns += lit >= 4 ? 1 : 0;
    }
    return columns;
  };
  // Frame by frame from the swap: the HUD's bar, the columns lit below the board, whether the
  // combo's time runs. The whole bar below is the fuse as the combo's clock starts, a picture of
  // its own: a time bar shown before it that looked shorter or longer would tell another time.
  struct Seen {
    double hud;
    int below;
    bool running;
  };
  std::vector<Seen> seen;
  const VeltraQuorn::GameRecord& record = Game().Record();
  for (int frame = 0; frame < 240; ++frame) {
    const Frame picture = Step();
    const int below = board_bar(picture);
    // Until the scoring, nothing below the board.
    if (seen.empty() && below == 0) continue;
    if (seen.empty()) SaveWhenAsked(picture, "combo-bars-scored.png");
    // Down to half the time: past it the bar's soft ends count for more of its length.
    if (record.IsComboRunning() && record.combo_timer < 0.5f * record.combo_interval) break;
    seen.push_back({hud_bar(picture), below, record.IsComboRunning()});
  }
  const auto start =
      std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.running; });
  ASSERT_NE(start, seen.end()) << "the combo's clock starts";
  ASSERT_GT(start - seen.begin(), 3) << "the jewels fall before it does";
  const double whole = start->below;
  // The HUD bar's soft end: about three and a half pixels of its groove.
  const double tolerance = 3.6 / groove_width;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_NEAR(seen[i].hud, seen[i].below / whole, tolerance)
        << "frame " << i << " from the scoring"
        << (seen[i].running ? ", the combo's time running" : ", the jewels falling");
  }
  EXPECT_GT(seen.end() - start, 30) << "a second of the combo's time";

  // Paused, the bar below the board stands where the time stopped, and so does the HUD's.
  ASSERT_TRUE(record.IsComboRunning());
  Game().TogglePause();
  ASSERT_TRUE(Game().IsPaused());
  for (int frame = 0; frame < 3; ++frame) {
    const Frame picture = Step();
    EXPECT_NEAR(hud_bar(picture), static_cast<double>(board_bar(picture)) / whole, tolerance)
        << "paused, frame " << frame;
  }
}

// The end of a game, as the panel over the board shows it once the ending has played: the final
// score and the best side by side, the new-high-score line only when this game set the best,
// and restart and menu below. Read from the picture at the panel's places in the 1024 x 768
// plane.
TEST_F(AGameUnderItsScreen, TheEndOfAGameShowsItsScoreTheBestAndTheWayOn) {
  using painter_gl::PixelAt;
  using painter_gl::Rgb;
  services_->Context().profile = &profile_;
  const auto count = [](const Frame& frame, int x0, int y0, int x1, int y1, auto test) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += test(PixelAt(frame, x, y)) ? 1 : 0;
    }
    return n;
  };
  const auto white = [](const Rgb& p) { return p.r > 0.8 && p.g > 0.8 && p.b > 0.8; };
  const auto gold = [](const Rgb& p) { return p.r > 0.55 && p.r - p.b > 0.2; };
  struct Case {
    const char* what;
    int32_t best;
    bool new_best;
  };
  for (const Case& game : {Case{"a new best", 1200, true}, Case{"below the best", 900000, false}}) {
    SCOPED_TRACE(game.what);
    profile_.SetScore(0, game.best);
    window_->StartGame(0, 1);
    Game().Record().score = 4321;
    ASSERT_TRUE(Game().ChangeState(VeltraQuorn::state_names::kM1GameOver));
    for (int frame = 0; frame < 900 && !Game().IsEndSequenceFinished(); ++frame) Step();
    ASSERT_TRUE(Game().IsEndSequenceFinished());
    const Frame picture = Step();
    SaveWhenAsked(picture, std::string("game-over-") + (game.new_best ? "best" : "below"));

    EXPECT_GT(count(picture, 292, 270, 492, 294, gold), 20) << "the score's title";
    EXPECT_GT(count(picture, 292, 294, 492, 342, white), 100) << "the score";
    EXPECT_GT(count(picture, 532, 270, 732, 294, gold), 20) << "the best's title";
    EXPECT_GT(count(picture, 532, 294, 732, 342, white), 100) << "the best";
    const int line = count(picture, 282, 346, 742, 378, gold);
    if (game.new_best) {
      EXPECT_GT(line, 100) << "the new-high-score line";
    } else {
      EXPECT_EQ(line, 0) << "no new-high-score line";
    }
    EXPECT_GT(count(picture, 292, 428, 492, 476, white), 60) << "restart";
    EXPECT_GT(count(picture, 532, 428, 732, 476, white), 60) << "menu";
  }
}

// A game of the gravity mode under its screen, the description below the board showing (a turn
// of the gravity scores nothing, so it stays until the first cluster goes).
class AGravityGameUnderItsScreen : public AGameUnderItsScreen {
 protected:
  int32_t Mode() const override { return VeltraQuorn::kModeGravitySwitch; }
};

// The chevrons of the side the jewels fall to show whole under the in-game screen: every pixel
// the side's indicator lights in the scene alone it lights as much with the screen drawn over it,
// over the second the chevrons take to come and go, on each side of the board. The screen's plane
// is scaled by the window's height and centred, so the 1024 x 768 picture holds what every
// desktop shows of the two together; a 5:4 one only the columns 32 to 991, where the light must
// lie too.
TEST_F(AGravityGameUnderItsScreen, TheChevronsOfTheSideTheJewelsFallToShowWhole) {
  using painter_gl::PixelAt;
  const auto run_until_waiting = [&] {
    for (int frame = 0;
         frame < 600 && Game().CurrentStateName() != VeltraQuorn::state_names::kM6Wait; ++frame)
      Step();
    ASSERT_EQ(Game().CurrentStateName(), VeltraQuorn::state_names::kM6Wait);
  };
  ASSERT_NO_FATAL_FAILURE(run_until_waiting());
  ASSERT_TRUE(screen_->Element(IngameWindow::kGameDescriptionBackground)->visible);
  // The bar and its chevrons lighten what lies under them (the dark band behind them does not
  // count).
  const auto lit = [](const Frame& with, const Frame& without, int x, int y) {
    const auto light = [](const painter_gl::Rgb& c) {
      return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    };
    return light(PixelAt(with, x, y)) > light(PixelAt(without, x, y)) + 0.1;
  };
  const char* const kNames[] = {"down", "up", "left", "right"};
  // Down first: the gravity a game starts with.
  for (const VeltraQuorn::Gravity way : {VeltraQuorn::kGravityDown, VeltraQuorn::kGravityUp,
                                         VeltraQuorn::kGravityLeft, VeltraQuorn::kGravityRight}) {
    SCOPED_TRACE(kNames[way]);
    Game().SetGravity(way);
    ASSERT_NO_FATAL_FAILURE(run_until_waiting());
    sg::Switch& indicator = *window_->View()->SideBoards().Indicator(way);
    int in_scene = 0, under_screen = 0, beyond_five_four = 0;
    for (int moment = 0; moment < 6; ++moment) {
      for (int frame = 0; frame < 5; ++frame) Step();
      // The same instant four times: the scene and the screen over it, each with the indicator
      // and without it.
      FrameClock::Instance().SetDelta(0.0f);
      std::array<Frame, 4> frames;  // scene, scene without, screen, screen without
      for (int shown = 0; shown < 2; ++shown) {
        indicator.enabled = shown == 0;
        painter_->Draw();
        frames[shown] = services_->ReadFrame();
        frames[2 + shown] = Draw();
      }
      indicator.enabled = true;
      if (moment == 0) SaveWhenAsked(frames[2], std::string("chevrons-") + kNames[way] + ".png");
      for (int y = 0; y < static_cast<int>(painter_gl::kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(painter_gl::kWidth); ++x) {
          if (!lit(frames[0], frames[1], x, y)) continue;
          ++in_scene;
          under_screen += lit(frames[2], frames[3], x, y) ? 1 : 0;
          beyond_five_four += x < 32 || x >= 992 ? 1 : 0;
        }
      }
    }
    ASSERT_GT(in_scene, 1000) << "the side's light was found";
    EXPECT_GT(under_screen, in_scene * 0.98)
        << in_scene - under_screen << " of " << in_scene << " lit pixels hidden by the screen";
    EXPECT_EQ(beyond_five_four, 0) << "lit pixels a 5:4 desktop does not show";
  }
}

}  // namespace
