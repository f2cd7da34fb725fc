// The language screen and the main menu as the game builds them from the content pack (layouts,
// textures, fonts, language tables and definitions), drawn on a real GL device at 1024 x 768 and
// checked by their pixels: every button shows where its layout puts it, with its text inside it.
// With ZANTHELO_SCREEN_PREVIEWS naming a folder, each drawn screen is also written there as a PNG
// for a person to look at.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "screens/game_screens.h"
#include "settings_pages.h"
#include "support/gl_device.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/files.h"
#include "core/input.h"
#include "core/language.h"
#include "core/player_profile.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/xml.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "gameview/run_context.h"
#include "gameview/services.h"
#include "graphics/draw2d.h"
#include "graphics/graphics_device.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "headtracking/face_tracker.h"
#include "platform/gpu.h"
#include "platform/image.h"
#include "platform/window.h"
#include "screens/head_tracking_screen.h"
#include "screens/help_screens.h"
#include "screens/interface_texture.h"
#include "screens/menu_screens.h"
#include "support/recorders.h"
#include "support/score_server_named.h"
#include "ui/button.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/object3d.h"
#include "ui/text_area.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"
#include "ui/window_view.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// What the screens are drawn over: a colour no texture of theirs uses.
constexpr uint32_t kBackdrop = 0xFF103010u;

class ScreenLayoutsGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OpenGlTestDevice(kWidth, kHeight, "screens", gl_), "") << SDL_GetError();
    CurrentDisplayMode() = {kWidth, kHeight};

    FrameClock::Instance().SetDelta(1.0f / 60.0f);
    ASSERT_TRUE(VfsInit());
    const std::string pack = std::string(ZANTHELO_BINARY_DIR) + "/resources.vfs";
    ASSERT_TRUE(VfsMount(pack)) << pack;
    // The renderer's effects come from the pack like every other resource.
    renderer_ = std::make_unique<Graphics::Renderer>(device_.get());
    ASSERT_TRUE(renderer_->UberEffect());
    ASSERT_TRUE(LoadResourcePaths(paths_, "config.xml"));
    ASSERT_TRUE(definitions_.Load(paths_));
    ui_textures_ = std::make_unique<Content::ContentLoader<Graphics::Texture2D>>(
        paths_[ResourceFolder::UiTexture]);
    fonts_ = std::make_unique<Content::ContentLoader<Graphics::SpriteFont>>(
        paths_[ResourceFolder::Fonts]);
    Services::ResourcePathsSlot.Register(&paths_);
    context_.paths = &paths_;
    Services::GameDefinitionsSlot.Register(&definitions_);
    context_.definitions = &definitions_;
    Services::RendererSlot.Register(renderer_.get());
    context_.renderer = renderer_.get();
    Services::UiTextureLoaderSlot.Register(ui_textures_.get());
    context_.ui_textures = ui_textures_.get();
    Services::FontLoaderSlot.Register(fonts_.get());
    context_.fonts = fonts_.get();
  }

  void TearDown() override {
    machine_.terminate();
    ClearInterfaceTexture();
    fonts_.reset();
    ui_textures_.reset();
    renderer_.reset();
    VfsDeinit();
    device_.reset();
    adapter_.reset();
    window_.reset();
    platform::StopVideo();
  }

  // From the start to the screen the language leads to, then one frame drawn over the backdrop.
  void ShowScreen(int32_t language) {
    machine_.terminate();
    // As a change of language does, so the fonts load again in the language's script.
    fonts_->UnloadAll();
    SetCurrentLanguage(language);
    machine_.initiate();
    for (int frame = 0; frame < 3; ++frame) {
      // The intro video is skipped, as a click on it does.
      if (machine_.CurrentScreenId() == ScreenId::kIntro) machine_.process_event(EvBackPressed());
      machine_.process_event(EvUpdate());
    }
    Draw();
  }
  // The settings screens read and write a profile; the graphics screen shows the display mode.
  void PrepareTheSettings(PlayerProfile& profile) {
    Services::PlayerProfileSlot.Register(&profile);
    context_.profile = &profile;
    CurrentDisplayMode() = {kWidth, kHeight, 4, 3, 0};
  }
  // From the main menu in the language to the settings menu, and on by reach to one of its
  // sub-screens, as its button leads there, drawn over the backdrop.
  void ShowSettingsPage(int32_t language, ScreenId expected, void (*reach)(GameMachine&)) {
    ShowScreen(language);
    ASSERT_EQ(machine_.CurrentScreenId(), ScreenId::kPlay);
    machine_.process_event(EvSettingsPressed());
    // As the settings menu's "Language" does: the language screen has its way back.
    machine_.MenuScreenFlags().LanguageFirstRun = false;
    reach(machine_);
    ASSERT_EQ(machine_.CurrentScreenId(), expected);
    machine_.process_event(EvUpdate());
    Draw();
  }
  // The same by the event (none: the settings menu itself).
  template <class Event = void>
  void ShowSettingsScreen(int32_t language, ScreenId expected) {
    ShowSettingsPage(language, expected, [](GameMachine& machine) {
      if constexpr (!std::is_void_v<Event>) machine.process_event(Event());
    });
  }
  void Draw() {
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f, 0);
    machine_.process_event(EvDraw());
    ReadBack();
  }
  void ReadBack() {
    pixels_.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->BackBufferFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }

  // R, G, B, A of (x, y) from the top left.
  std::array<int, 4> At(int x, int y) const {
    const uint8_t* p = &pixels_[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  bool IsBackdrop(int x, int y) const {
    const auto p = At(x, y);
    return std::abs(p[0] - 0x10) <= 2 && std::abs(p[1] - 0x30) <= 2 && std::abs(p[2] - 0x10) <= 2;
  }
  // Counts in [x0, x1) x [y0, y1), clipped to the screen.
  template <class Test>
  int Count(int x0, int y0, int x1, int y1, Test test) const {
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x) count += test(x, y) ? 1 : 0;
    }
    return count;
  }
  // Text is drawn white: all three channels high.
  int Bright(int x0, int y0, int x1, int y1) const {
    return Count(x0, y0, x1, y1, [this](int x, int y) {
      const auto p = At(x, y);
      return p[0] > 200 && p[1] > 200 && p[2] > 200;
    });
  }
  // Text of any tint: one channel high.
  int Lit(int x0, int y0, int x1, int y1) const {
    return Count(x0, y0, x1, y1, [this](int x, int y) {
      const auto p = At(x, y);
      return std::max({p[0], p[1], p[2]}) > 200;
    });
  }
  int Backdrop(int x0, int y0, int x1, int y1) const {
    return Count(x0, y0, x1, y1, [this](int x, int y) { return IsBackdrop(x, y); });
  }

  // Every visible button: its body covers its rectangle (no backdrop inside, a few pixels in from
  // the rounded corners) and its text lies inside it, clear of the rim. The machine's current
  // screen unless another is given, whose picture buttons (no caption) are passed over.
  void CheckButtons(const std::string& what, StateWindowView* other = nullptr) {
    StateWindowView* screen = other != nullptr ? other : machine_.CurrentScreen();
    ASSERT_NE(screen, nullptr);
    int buttons = 0;
    for (const auto& element : screen->elements) {
      auto* button = dynamic_cast<UI::UIButton*>(element.get());
      if (button == nullptr || !button->visible) continue;
      if (other != nullptr && !button->caption) continue;
      ++buttons;
      SCOPED_TRACE(what + " " + button->name);
      const int x0 = static_cast<int>(button->pos.x), y0 = static_cast<int>(button->pos.y);
      const int x1 = x0 + static_cast<int>(button->size.x);
      const int y1 = y0 + static_cast<int>(button->size.y);
      EXPECT_EQ(Backdrop(x0 + 12, y0 + 4, x1 - 12, y1 - 4), 0) << "the body fills the button";
      EXPECT_GT(Bright(x0, y0, x1, y1), 60) << "the button's text";
      // The text keeps clear of the rim and never runs out of the button.
      EXPECT_EQ(Bright(x0, y0, x0 + 6, y1) + Bright(x1 - 6, y0, x1, y1), 0) << "text at the rim";
      EXPECT_EQ(Bright(x0 - 10, y0, x0, y1) + Bright(x1, y0, x1 + 10, y1), 0) << "text beside it";
    }
    EXPECT_GT(buttons, 0);
  }

  // Every visible text of the screen fits the box its layout gives it, in the box's own font.
  void CheckTextsFit(const std::string& what) {
    StateWindowView* screen = machine_.CurrentScreen();
    ASSERT_NE(screen, nullptr);
    for (const auto& element : screen->elements) {
      auto* label = dynamic_cast<UI::UILabel*>(element.get());
      if (label == nullptr || !label->visible || label->displayText.empty()) continue;
      SCOPED_TRACE(what + " " + label->name);
      ASSERT_TRUE(label->font);
      const int32_t width = label->font->MeasureWidth(label->displayText);
      EXPECT_LE(width, static_cast<int32_t>(label->size.x)) << "runs out of its box";
      EXPECT_GE(label->pos.x, 84.0f) << "left of the panel";
      EXPECT_LE(label->pos.x + static_cast<float>(width), 940.0f) << "right of the panel";
      EXPECT_GT(Lit(static_cast<int>(label->pos.x), static_cast<int>(label->pos.y),
                    static_cast<int>(label->pos.x) + width,
                    static_cast<int>(label->pos.y + label->size.y)),
                10)
          << "drawn";
    }
  }

  void SavePreview(const std::string& name) const {
    const char* folder = std::getenv("ZANTHELO_SCREEN_PREVIEWS");
    if (folder == nullptr || *folder == '\0') return;
    std::vector<uint8_t> bgra(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); i += 4) {
      bgra[i] = pixels_[i + 2];
      bgra[i + 1] = pixels_[i + 1];
      bgra[i + 2] = pixels_[i];
      bgra[i + 3] = 255;
    }
    const std::vector<uint8_t> png =
        platform::EncodePng({bgra.data(), kWidth, kHeight, static_cast<size_t>(kWidth) * 4, true});
    std::ofstream(fs::path(folder) / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  GlTestDevice gl_;
  std::unique_ptr<platform::Window>& window_ = gl_.window;
  std::unique_ptr<platform::gpu::Direct3D>& adapter_ = gl_.adapter;
  std::unique_ptr<platform::gpu::Device>& device_ = gl_.device;
  std::unique_ptr<Graphics::Renderer> renderer_;
  ResourcePaths paths_;
  GameDefinitions definitions_;
  std::unique_ptr<Content::ContentLoader<Graphics::Texture2D>> ui_textures_;
  std::unique_ptr<Content::ContentLoader<Graphics::SpriteFont>> fonts_;
  testing_support::BoxRecorder boxes_;
  VeltraQuorn::RunContext context_;
  GameMachine machine_{context_};
  std::vector<uint8_t> pixels_;
};

TEST_F(ScreenLayoutsGl, LanguageScreenShowsTwelveNamedButtonsAndBackOnlyFromTheSettings) {
  ShowScreen(kLanguageNotChosen);
  ASSERT_EQ(machine_.CurrentScreenId(), ScreenId::kLanguage);
  SavePreview("language_first_run");
  CheckButtons("first run");
  int languages = 0;
  for (const auto& element : machine_.CurrentScreen()->elements) {
    if (LanguageWindow::LanguageOfButton(element->name) != kLanguageNotChosen) ++languages;
  }
  EXPECT_EQ(languages, 12);
  // "Back" is hidden: its place shows the backdrop.
  EXPECT_EQ(Bright(412, 684, 612, 732), 0);

  // From the settings (English texts loaded), "Back" shows with its text.
  machine_.MenuScreenFlags().LanguageFirstRun = false;
  ASSERT_TRUE(LoadLanguage(0));
  ShowScreen(kLanguageNotChosen);
  ASSERT_EQ(machine_.CurrentScreenId(), ScreenId::kLanguage);
  SavePreview("language_from_settings");
  CheckButtons("from the settings");
  EXPECT_GT(Bright(412, 684, 612, 732), 60);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// On the first start no language has been read, yet the language screen names itself at the top
// of its panel, above its first row of choices, as it does from the settings.
TEST_F(ScreenLayoutsGl, TheFirstRunLanguageScreenIsTitledBeforeAnyLanguageIsRead) {
  ResetLanguageState();
  ShowScreen(kLanguageNotChosen);
  ASSERT_EQ(machine_.CurrentScreenId(), ScreenId::kLanguage);
  ASSERT_TRUE(machine_.MenuScreenFlags().LanguageFirstRun);
  SavePreview("language_first_run_title");
  // Bright text between the panel's top rim (250) and the first row of buttons (336).
  int top = kHeight, bottom = 0, bright = 0;
  long sum_x = 0;
  for (int y = 252; y < 336; ++y) {
    for (int x = 84; x < 940; ++x) {
      if (Bright(x, y, x + 1, y + 1) == 0) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      sum_x += x;
      ++bright;
    }
  }
  ASSERT_GT(bright, 400) << "a title above the choices";
  EXPECT_GT(top, 256);
  EXPECT_LT(bottom, 332);
  EXPECT_NEAR(static_cast<double>(sum_x) / bright, 512.0, 40.0) << "centred on the panel";
  machine_.terminate();
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ScreenLayoutsGl, MainMenuButtonsHoldTheirTextInEveryLanguage) {
  // A score waits to be sent to the server set, so "Upload" shows too.
  testing_support::ScoreServerNamed server;
  PlayerProfile profile(nullptr);
  profile.SetScore(0, 100, PlayTimes{});  // a finished game's score: an upload waits
  Services::PlayerProfileSlot.Register(&profile);
  context_.profile = &profile;
  for (int32_t language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    ShowScreen(language);
    ASSERT_EQ(machine_.CurrentScreenId(), ScreenId::kPlay);
    const std::string_view file = FindLanguageFile(language)->file_name;
    SavePreview("main_menu_" + std::string(file.substr(0, file.find('.'))));
    CheckButtons("main menu");
    EXPECT_GT(Bright(362, 656, 662, 712), 60) << "Upload";
  }
  machine_.terminate();
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The main menu's panel holds its buttons evenly, whether the send button shows or not: as much
// panel above the first as below the last and between each two, with no empty slot.
TEST_F(ScreenLayoutsGl, TheMainMenuPanelFitsTheButtonsItShows) {
  ASSERT_TRUE(LoadLanguage(0));
  PlayerProfile profile(nullptr);
  profile.SetScore(0, 100, PlayTimes{});  // a finished game's score: an upload waits
  Services::PlayerProfileSlot.Register(&profile);
  context_.profile = &profile;
  // The panel inside its rim; a column clear of the buttons' rounded ends and of their texts.
  constexpr int kPanelTop = 372, kPanelBottom = 722, kColumn = 400;
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "with a score server" : "without a score server");
    std::unique_ptr<testing_support::ScoreServerNamed> named;
    if (server) named = std::make_unique<testing_support::ScoreServerNamed>();
    ShowScreen(0);
    ASSERT_EQ(machine_.CurrentScreenId(), ScreenId::kPlay);
    SavePreview(server ? "main_menu_panel_upload" : "main_menu_panel");
    CheckButtons("main menu");
    // The buttons' gold rims down the column: a top and a bottom one per button.
    std::vector<int> rims;
    bool in_rim = false;
    for (int y = kPanelTop; y < kPanelBottom; ++y) {
      const auto p = At(kColumn, y);
      const bool gold = p[0] > 170 && p[0] > p[2] + 60;
      if (gold && !in_rim) rims.push_back(y);
      if (!gold && in_rim) rims.push_back(y);
      in_rim = gold;
    }
    // Each rim gives its first and past-last row: four rows per button, the four of the column
    // whether or not the upload shows (it stands beside the panel).
    ASSERT_EQ(rims.size(), 16u);
    std::vector<int> spaces = {rims.front() - kPanelTop, kPanelBottom - rims.back()};
    for (size_t rim = 4; rim < rims.size(); rim += 4) spaces.push_back(rims[rim] - rims[rim - 1]);
    const auto [fewest, most] = std::minmax_element(spaces.begin(), spaces.end());
    EXPECT_LE(*most - *fewest, 6) << "from " << *fewest << " to " << *most << " rows of panel";
  }
  machine_.terminate();
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ScreenLayoutsGl, SubmissionScreenKeepsItsTextsOnItsPanelInEveryLanguage) {
  PlayerProfile profile(nullptr);
  profile.SetSubmitName("Zoe");
  profile.SetSubmitEmail("zoe@example.org");
  Services::PlayerProfileSlot.Register(&profile);
  context_.profile = &profile;
  const char* const statuses[] = {
      "Sending_score",       "Score_sent_successfully", "Sending_score_failure", "Incorrect mail",
      "Incorrect user data", "Outdated version",        "NoConnection"};
  for (int32_t language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    ShowScreen(language);
    machine_.process_event(EvSubmitPressed());
    ASSERT_EQ(machine_.CurrentScreenId(), ScreenId::kSubmit);
    machine_.process_event(EvUpdate());
    Draw();
    const std::string_view file = FindLanguageFile(language)->file_name;
    const std::string code(file.substr(0, file.find('.')));
    SavePreview("submit_" + code);
    CheckButtons("submission");
    // No score server is set, so "Submit" is not offered: "Cancel" stands alone in the middle.
    int sum_x = 0, count = 0;
    for (int y = 660; y < 708; ++y) {
      for (int x = 84; x < 940; ++x) {
        const auto p = At(x, y);
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) sum_x += x, ++count;
      }
    }
    ASSERT_GT(count, 60) << "Cancel's text";
    EXPECT_NEAR(static_cast<double>(sum_x) / count, 512.0, 12.0) << "Cancel's text centre";
    // The fields hold the profile's identity.
    EXPECT_GT(Bright(360, 344, 860, 392), 60) << "name";
    EXPECT_GT(Bright(360, 412, 860, 460), 60) << "e-mail";
    // Each status line, shown alone as the screen shows it, stays on the panel.
    for (const char* status : statuses) {
      SCOPED_TRACE(status);
      for (const auto& element : machine_.CurrentScreen()->elements) {
        bool is_status = false;
        for (const char* name : statuses) is_status = is_status || element->name == name;
        if (is_status) element->visible = element->name == status;
      }
      Draw();
      if (std::string_view(status) == "Sending_score_failure") SavePreview("submit_failed_" + code);
      EXPECT_GT(Count(84, 530, 940, 562, [this](int x, int y) { return !IsBackdrop(x, y); }), 60);
      const auto off_panel = [this](int x, int y) { return !IsBackdrop(x, y); };
      EXPECT_EQ(Count(0, 260, 82, 620, off_panel) + Count(944, 260, kWidth, 620, off_panel), 0)
          << "off the panel";
    }
  }
  machine_.terminate();
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ScreenLayoutsGl, SettingsScreensHoldTheirTextsInEveryLanguage) {
  PlayerProfile profile(nullptr);
  PrepareTheSettings(profile);
  for (int32_t language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(LoadLanguage(language));
    const std::string_view file = FindLanguageFile(language)->file_name;
    const std::string code(file.substr(0, file.find('.')));
    ShowSettingsScreen(language, ScreenId::kSettings);
    SavePreview("settings_" + code);
    CheckButtons("settings");
    CheckTextsFit("settings");
    ShowSettingsScreen<EvScreenshots>(language, ScreenId::kScreenshot);
    SavePreview("screenshots_" + code);
    CheckButtons("screenshots");
    CheckTextsFit("screenshots");
    ShowSettingsScreen<EvGraphics>(language, ScreenId::kGraphics);
    SavePreview("graphics_" + code);
    CheckButtons("graphics");
    CheckTextsFit("graphics");
    ShowSettingsScreen<EvSound>(language, ScreenId::kSound);
    SavePreview("sound_" + code);
    CheckButtons("sound");
    CheckTextsFit("sound");
  }
  machine_.terminate();
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// A slip in a layout loses its widgets; the reader logs any name it does not know, and the
// pack's layouts use none.
TEST_F(ScreenLayoutsGl, ThePackLayoutsUseOnlyNamesTheReaderKnows) {
  const std::string folder = paths_[ResourceFolder::Ui];
  int layouts = 0;
  for (const std::string& name : ListFolder(folder)) {
    if (!name.ends_with(".xml")) continue;
    ++layouts;
    testing_support::DebugRecorder log;
    UI::UIWindowView view;
    const std::unique_ptr<XmlReader> reader = CreateXmlReaderFromFile(folder + name);
    ASSERT_TRUE(reader) << name;
    // Read without a file name, so that it is checked whoever read it before.
    view.ReadLayout(*reader);
    EXPECT_EQ(log.Text().find("unknown"), std::string::npos) << name << "\n" << log.Text();
  }
  EXPECT_GE(layouts, 16);
}

TEST_F(ScreenLayoutsGl, CursorsShowTheirShapeOverWhatIsBehind) {
  struct Cursor {
    const char* file;
    std::array<int, 2> opaque;       // a texel inside the shape
    std::array<int, 2> transparent;  // a texel beside it
  };
  const Cursor cursors[] = {{"c_arrow.dds", {4, 10}, {24, 4}},
                            {"c_leftright.dds", {16, 16}, {16, 4}},
                            {"c_sandglass.dds", {16, 5}, {3, 16}}};
  device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f, 0);
  Graphics::Begin2D(kWidth, kHeight);
  float x = 100.0f;
  for (const Cursor& cursor : cursors) {
    auto texture = ui_textures_->Load(cursor.file);
    ASSERT_TRUE(texture) << cursor.file;
    EXPECT_EQ(texture->Width(), 32.0f);
    Graphics::DrawImage2DAt(texture, x, 100.0f);
    x += 100.0f;
  }
  Graphics::End2D();
  ReadBack();
  SavePreview("cursors");
  x = 100.0f;
  for (const Cursor& cursor : cursors) {
    SCOPED_TRACE(cursor.file);
    const int left = static_cast<int>(x);
    EXPECT_FALSE(IsBackdrop(left + cursor.opaque[0], 100 + cursor.opaque[1]));
    EXPECT_TRUE(IsBackdrop(left + cursor.transparent[0], 100 + cursor.transparent[1]));
    // White inside a black outline.
    EXPECT_GT(Bright(left, 100, left + 32, 132), 20);
    x += 100.0f;
  }
  EXPECT_TRUE(boxes_.Boxes().empty()) << "block-compressed: no warning";
}

TEST_F(ScreenLayoutsGl, HeadTrackingScreenShowsItsChoicesAndTheChosenProfileInEveryLanguage) {
  PlayerProfile profile(nullptr);
  profile.SetHeadTrackingCamera();
  profile.SetCascadeIndex(1);
  Services::PlayerProfileSlot.Register(&profile);
  context_.profile = &profile;
  for (int32_t language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    fonts_->UnloadAll();
    SetCurrentLanguage(language);
    ASSERT_TRUE(LoadLanguage(language));
    // Built outside the machine: the settings screen that leads here is not part of this test.
    ThreeDETWindow screen{ThreeDETWindow::my_context(&machine_)};
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f, 0);
    screen.FadeStep();
    ReadBack();
    const std::string_view file = FindLanguageFile(language)->file_name;
    SavePreview("head_tracking_" + std::string(file.substr(0, file.find('.'))));
    CheckButtons("head tracking", &screen);
    // Both arrows, the profile's badge and the chosen radio image show; the hidden accelerometer
    // row leaves the panel plain.
    for (const auto& element : screen.elements) {
      const bool drawn = dynamic_cast<UI::UIImage*>(element.get()) != nullptr ||
                         dynamic_cast<UI::UIButton*>(element.get()) != nullptr;
      if (!element->visible || !drawn || element->name == "HeadTrackingPanel") continue;
      const int x0 = static_cast<int>(element->pos.x), y0 = static_cast<int>(element->pos.y);
      EXPECT_EQ(Backdrop(x0, y0, x0 + static_cast<int>(element->size.x),
                         y0 + static_cast<int>(element->size.y)),
                0)
          << element->name << " lies on the panel";
    }
    EXPECT_EQ(Bright(184, 506, 384, 554), 0) << "the accelerometer stays hidden";
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Every text area of the screen keeps its lines inside its width; a tutorial step's text also
// fits its height, since nothing hints that it could scroll.
struct UiRect {
  std::string what;
  float left, top, right, bottom;
};

// The box the layout gives the element: a text's box stands at its layout position (centred on
// it when centred), wherever its text is aligned inside; anything else stands where it is.
UiRect BoxOf(const std::string& layout, const UI::UIElement& element) {
  float left = element.pos.x, top = element.pos.y;
  if (dynamic_cast<const UI::UILabel*>(&element) != nullptr) {
    const float centring = element.centered ? 0.5f : 0.0f;
    left = element.layoutPos.x - element.size.x * centring;
    top = element.layoutPos.y - element.size.y * centring;
  }
  return {layout + " " + element.name, left, top, left + element.size.x, top + element.size.y};
}

void CheckTextAreas(const StateWindowView& screen, const std::string& what) {
  for (const auto& element : screen.elements) {
    auto* area = dynamic_cast<UI::UIScrollableTextArea*>(element.get());
    if (area == nullptr) continue;
    SCOPED_TRACE(what + " " + area->name);
    EXPECT_FALSE(area->lines.empty()) << "the area has its text";
    for (int32_t width : area->lineWidths) EXPECT_LE(width, static_cast<int32_t>(area->size.x));
    if (area->name.find("_TutorialTxt_") != std::string::npos) {
      EXPECT_LE(area->scrollRange, 0) << area->lines.size() << " lines";
    }
  }
}

TEST_F(ScreenLayoutsGl, HelpCreditsAndDescriptionTextsFitInEveryLanguage) {
  for (int32_t language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    fonts_->UnloadAll();
    SetCurrentLanguage(language);
    ASSERT_TRUE(LoadLanguage(language));
    const std::string_view file = FindLanguageFile(language)->file_name;
    const std::string suffix(file.substr(0, file.find('.')));
    {
      // Built outside the machine, as the main menu's "Info" would build it.
      HelpWindow help{HelpWindow::my_context(&machine_)};
      device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f,
                     0);
      help.FadeStep();
      ReadBack();
      SavePreview("help_" + suffix);
      CheckButtons("help", &help);
      CheckTextAreas(help, "help");
    }
    {
      CreditsWindow credits{CreditsWindow::my_context(&machine_)};
      device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f,
                     0);
      credits.FadeStep();
      ReadBack();
      SavePreview("credits_" + suffix);
      CheckButtons("credits", &credits);
      CheckTextAreas(credits, "credits");
      EXPECT_GT(Bright(140, 326, 884, 666), 500) << "the credits' text";
    }
    for (int32_t mode = 0; mode < 6; ++mode) {
      SCOPED_TRACE(mode);
      SelectedMode() = mode;
      DescriptionWindow description{DescriptionWindow::my_context(&machine_)};
      device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f,
                     0);
      description.FadeStep();
      ReadBack();
      if (mode == 0 || language == 0)
        SavePreview("description_" + suffix + "_" + std::to_string(mode));
      ASSERT_EQ(description.Page(mode).images.size(), 3u);
      ASSERT_EQ(description.Page(mode).texts.size(), 3u);
      if (mode == 0) CheckTextAreas(description, "description");
      // The title in one line across the panel, the step's picture drawn.
      for (const auto& element : description.elements) {
        auto* title = dynamic_cast<UI::UILabel*>(element.get());
        if (title == nullptr || title->name != "ModeTitle") continue;
        EXPECT_TRUE(title->visible);
        EXPECT_LE(Graphics::SpriteFont::MeasureWidth(title->font, title->displayText), 820);
      }
      const UI::UIElement& picture = *description.Page(mode).images[0];
      const int x0 = static_cast<int>(picture.pos.x), y0 = static_cast<int>(picture.pos.y);
      EXPECT_EQ(Backdrop(x0, y0, x0 + static_cast<int>(picture.size.x),
                         y0 + static_cast<int>(picture.size.y)),
                0);
    }
  }
  SelectedMode() = 0;
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Every visible text of a screen built outside the machine fits its box, in the box's own font.
void CheckLabelsFit(const StateWindowView& screen, const std::string& what) {
  for (const auto& element : screen.elements) {
    auto* label = dynamic_cast<UI::UILabel*>(element.get());
    if (label == nullptr || !label->visible || label->displayText.empty()) continue;
    if (dynamic_cast<UI::UIButton*>(element.get()) != nullptr) continue;
    SCOPED_TRACE(what + " " + label->name);
    ASSERT_TRUE(label->font);
    // A label that fits its text to its width draws it smaller instead.
    if (label->fitWidth) continue;
    EXPECT_LE(label->font->MeasureWidth(label->displayText), static_cast<int32_t>(label->size.x));
  }
}

// Long scores (mode 2 reaches seven digits in two minutes) stay in the HUD's fields and in the
// game-over panel's: drawn, and nothing of them beside the field.
TEST_F(ScreenLayoutsGl, LongScoresStayInsideTheirFields) {
  ASSERT_TRUE(LoadLanguage(0));
  SelectedMode() = 1;
  IngameWindow ingame{IngameWindow::my_context(&machine_)};
  const IngameWindow::Part kNumbers[] = {IngameWindow::kScoreNumber, IngameWindow::kHighScoreNumber,
                                         IngameWindow::kGameOverScoreNumber,
                                         IngameWindow::kGameOverHighScoreNumber};
  for (const char* score : {"1326000", "99999999"}) {
    SCOPED_TRACE(score);
    for (IngameWindow::Part part : kNumbers) {
      auto* label = dynamic_cast<UI::UILabel*>(ingame.Element(part));
      ASSERT_NE(label, nullptr);
      label->SetTextNarrow(score);
      label->visible = true;
    }
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f, 0);
    ingame.FadeStep();
    ReadBack();
    SavePreview(std::string("ingame_score_") + score);
    for (IngameWindow::Part part : kNumbers) {
      const UI::UIElement& field = *ingame.Element(part);
      SCOPED_TRACE(field.name);
      const int left = static_cast<int>(field.layoutPos.x - field.size.x / 2.0f);
      const int right = static_cast<int>(field.layoutPos.x + field.size.x / 2.0f);
      // The field's lower part: the title above may reach into its top.
      const int top = static_cast<int>(field.layoutPos.y - field.size.y / 4.0f);
      const int bottom = static_cast<int>(field.layoutPos.y + field.size.y / 2.0f);
      EXPECT_GT(Lit(left, top, right, bottom), 100) << "the score is drawn";
      EXPECT_EQ(Lit(left - 24, top, left, bottom) + Lit(right, top, right + 24, bottom), 0)
          << "the score runs out of its field";
    }
  }
  SelectedMode() = 0;
}

// What the game-over panel shows lies on the panel, each in a box of its own; the HUD's buttons
// shown beside it are not the panel's.
void CheckTheGameOverPanel(const IngameWindow& ingame,
                           const std::vector<IngameWindow::Part>& shown) {
  const UiRect panel = BoxOf("panel", *ingame.Element(IngameWindow::kGameOverBackground));
  std::vector<UiRect> boxes;
  for (IngameWindow::Part part : shown) {
    if (part == IngameWindow::kGameOverBackground || part == IngameWindow::kRestart ||
        part == IngameWindow::kMenu || part == IngameWindow::kSoundPopupButton)
      continue;
    const UiRect box = BoxOf("", *ingame.Element(part));
    EXPECT_TRUE(box.left >= panel.left && box.right <= panel.right && box.top >= panel.top &&
                box.bottom <= panel.bottom)
        << box.what << " off the panel";
    for (const UiRect& other : boxes) {
      EXPECT_FALSE(box.left < other.right && other.left < box.right && box.top < other.bottom &&
                   other.top < box.bottom)
          << box.what << " over" << other.what;
    }
    boxes.push_back(box);
  }
}

TEST_F(ScreenLayoutsGl, ModeAndInGameScreensHoldTheirTextsInEveryLanguage) {
  using Part = IngameWindow::Part;
  struct View {
    const char* name;
    std::vector<Part> parts;
    bool popup;
    bool sound;
  };
  // Everything a view may show; each view hides the rest.
  const std::vector<Part> optional = {IngameWindow::kRestartQuestion,
                                      IngameWindow::kQuitQuestion,
                                      IngameWindow::kYes,
                                      IngameWindow::kNo,
                                      IngameWindow::kNewHighscore,
                                      IngameWindow::kSubmitScore,
                                      IngameWindow::kGameOverYes,
                                      IngameWindow::kGameOverNo,
                                      IngameWindow::kGameOverBackground,
                                      IngameWindow::kGameOverText,
                                      IngameWindow::kGameOverScoreTitle,
                                      IngameWindow::kGameOverScoreNumber,
                                      IngameWindow::kGameOverHighScoreTitle,
                                      IngameWindow::kGameOverHighScoreNumber,
                                      IngameWindow::kGameOverRestart,
                                      IngameWindow::kGameOverMenu,
                                      IngameWindow::kPause,
                                      IngameWindow::kPauseOff,
                                      IngameWindow::kGamePausedTitle,
                                      IngameWindow::kGamePausedBackground,
                                      IngameWindow::kRestart,
                                      IngameWindow::kMenu,
                                      IngameWindow::kSoundPopupButton};
  // As the HUD refresh shows them: the buttons only while no dialog is open.
  const View views[] = {
      {"hud",
       {IngameWindow::kPause, IngameWindow::kRestart, IngameWindow::kMenu,
        IngameWindow::kSoundPopupButton},
       false,
       false},
      {"restart",
       {IngameWindow::kRestartQuestion, IngameWindow::kYes, IngameWindow::kNo},
       true,
       false},
      {"quit", {IngameWindow::kQuitQuestion, IngameWindow::kYes, IngameWindow::kNo}, true, false},
      {"game_over",
       {IngameWindow::kGameOverBackground, IngameWindow::kGameOverText,
        IngameWindow::kGameOverScoreTitle, IngameWindow::kGameOverScoreNumber,
        IngameWindow::kGameOverHighScoreTitle, IngameWindow::kGameOverHighScoreNumber,
        IngameWindow::kNewHighscore, IngameWindow::kGameOverRestart, IngameWindow::kGameOverMenu,
        IngameWindow::kRestart, IngameWindow::kMenu, IngameWindow::kSoundPopupButton},
       false,
       false},
      {"game_over_offer",
       {IngameWindow::kGameOverBackground, IngameWindow::kGameOverText,
        IngameWindow::kGameOverScoreTitle, IngameWindow::kGameOverScoreNumber,
        IngameWindow::kGameOverHighScoreTitle, IngameWindow::kGameOverHighScoreNumber,
        IngameWindow::kNewHighscore, IngameWindow::kSubmitScore, IngameWindow::kGameOverYes,
        IngameWindow::kGameOverNo},
       false,
       false},
      {"paused",
       {IngameWindow::kGamePausedTitle, IngameWindow::kGamePausedBackground,
        IngameWindow::kPauseOff, IngameWindow::kRestart, IngameWindow::kMenu,
        IngameWindow::kSoundPopupButton},
       false,
       false},
      {"sound", {}, false, true},
  };
  for (int32_t language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    fonts_->UnloadAll();
    SetCurrentLanguage(language);
    ASSERT_TRUE(LoadLanguage(language));
    const std::string_view file = FindLanguageFile(language)->file_name;
    const std::string suffix(file.substr(0, file.find('.')));
    {
      ModeWindow mode{ModeWindow::my_context(&machine_)};
      device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f,
                     0);
      mode.FadeStep();
      ReadBack();
      SavePreview("mode_" + suffix);
      CheckButtons("mode", &mode);
      CheckLabelsFit(mode, "mode");
      // Each mode's picture is drawn whole, and its two sides alike: no bright band of the
      // scene's backdrop down one of them.
      const auto brightness = [this](int x0, int y0, int x1, int y1) {
        long sum = 0;
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            const auto p = At(x, y);
            sum += p[0] + p[1] + p[2];
          }
        }
        return static_cast<double>(sum) / (3.0 * (x1 - x0) * (y1 - y0));
      };
      int pictures = 0;
      for (const auto& element : mode.elements) {
        auto* button = dynamic_cast<UI::UIButton*>(element.get());
        if (button == nullptr || button->caption || button->name.rfind("Mode", 0) != 0) continue;
        ++pictures;
        const int x0 = static_cast<int>(button->pos.x), y0 = static_cast<int>(button->pos.y);
        const int x1 = x0 + static_cast<int>(button->size.x);
        const int y1 = y0 + static_cast<int>(button->size.y);
        EXPECT_EQ(Backdrop(x0, y0, x1, y1), 0) << button->name;
        const double left = brightness(x0, y0, x0 + 6, y1), right = brightness(x1 - 6, y0, x1, y1);
        EXPECT_LT(right, left + 25.0)
            << button->name << " right side " << right << ", left " << left;
        EXPECT_LT(left, right + 25.0)
            << button->name << " left side " << left << ", right " << right;
      }
      EXPECT_EQ(pictures, 6);
    }
    for (int32_t mode = 0; mode < 6; mode += 5) {
      SelectedMode() = mode;
      IngameWindow ingame{IngameWindow::my_context(&machine_)};
      for (IngameWindow::Part part :
           {IngameWindow::kGameOverScoreNumber, IngameWindow::kGameOverHighScoreNumber})
        dynamic_cast<UI::UILabel&>(*ingame.Element(part)).SetTextNarrow("1326000");
      for (const View& view : views) {
        SCOPED_TRACE(view.name);
        for (Part part : optional) {
          if (UI::UIElement* element = ingame.Element(part)) element->visible = false;
        }
        ingame.ShowPopupElements(view.popup);
        ingame.ShowSoundPopupElements(view.sound);
        for (Part part : view.parts) {
          ASSERT_NE(ingame.Element(part), nullptr);
          ingame.Element(part)->visible = true;
        }
        device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f,
                       0);
        ingame.FadeStep();
        ReadBack();
        if (mode == 0) SavePreview("ingame_" + std::string(view.name) + "_" + suffix);
        if (std::string_view(view.name) == "paused") {
          // "Game paused" stands in the middle of its box, not at its top.
          const UI::UIElement& box = *ingame.Element(IngameWindow::kGamePausedBackground);
          const int x0 = static_cast<int>(box.pos.x), y0 = static_cast<int>(box.pos.y);
          const int x1 = x0 + static_cast<int>(box.size.x), y1 = y0 + static_cast<int>(box.size.y);
          int top = y1, bottom = y0;
          for (int y = y0; y < y1; ++y) {
            if (Bright(x0 + 8, y, x1 - 8, y + 1) == 0) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
          ASSERT_LT(top, bottom) << "the title is drawn";
          EXPECT_NEAR((top + bottom) / 2.0, (y0 + y1) / 2.0, 8.0) << top << ".." << bottom;
        }
        if (std::string_view(view.name).starts_with("game_over"))
          CheckTheGameOverPanel(ingame, view.parts);
        CheckButtons(std::string("in-game ") + view.name, &ingame);
        CheckLabelsFit(ingame, std::string("in-game ") + view.name);
        CheckTextAreas(ingame, std::string("in-game ") + view.name);
      }
    }
  }
  SelectedMode() = 0;
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Where the picture with one thing drawn differs from the picture without it.
std::vector<size_t> Differing(const std::vector<uint8_t>& with,
                              const std::vector<uint8_t>& without) {
  std::vector<size_t> pixels;
  for (size_t i = 0; i < with.size(); i += 4) {
    if (!std::equal(&with[i], &with[i] + 3, &without[i])) pixels.push_back(i);
  }
  return pixels;
}

// The banner of a cleared board opens below the mode's name: every pixel of the name, in every
// mode and language, looks the same with the banner shown.
TEST_F(ScreenLayoutsGl, TheCongratulationsBannerLeavesTheModeTitleWhole) {
  const std::vector<IngameWindow::Part> banner = {
      IngameWindow::kCongratulations, IngameWindow::kScoreDoubled,
      IngameWindow::kCongratulationsBackground, IngameWindow::kCongratulationsBackground2};
  for (int32_t language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    fonts_->UnloadAll();
    SetCurrentLanguage(language);
    ASSERT_TRUE(LoadLanguage(language));
    for (int32_t mode = 0; mode < 6; ++mode) {
      SCOPED_TRACE(mode);
      SelectedMode() = mode;
      IngameWindow ingame{IngameWindow::my_context(&machine_)};
      const auto draw = [&](bool title, bool with_banner) {
        for (const auto& element : ingame.elements) element->visible = false;
        for (const auto& element : ingame.elements)
          if (element->name == "GameTitle") element->visible = title;
        for (IngameWindow::Part part : banner) ingame.Element(part)->visible = with_banner;
        device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f,
                       0);
        ingame.FadeStep();
        ReadBack();
        return pixels_;
      };
      const std::vector<uint8_t> title = draw(true, false);
      const std::vector<size_t> drawn = Differing(title, draw(false, false));
      ASSERT_GT(drawn.size(), 100u) << "the title is drawn";
      const std::vector<uint8_t> both = draw(true, true);
      if (mode == 1) SavePreview("ingame_congratulations_" + std::to_string(language));
      int covered = 0;
      for (size_t i : drawn) covered += std::equal(&both[i], &both[i] + 3, &title[i]) ? 0 : 1;
      EXPECT_EQ(covered, 0) << "pixels of the title under the banner";
    }
  }
  SelectedMode() = 0;
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The sound panel opened over a game hides each text of the HUD under it whole, and shows the ones
// beside it whole, in every language: none is seen through the panel or cut by its edge.
TEST_F(ScreenLayoutsGl, TheInGameSoundPanelHidesTheHudTextsUnderItWhole) {
  const auto is_text = [](const UI::UIElement& element) {
    return dynamic_cast<const UI::UILabel*>(&element) != nullptr ||
           dynamic_cast<const UI::UIScrollableTextArea*>(&element) != nullptr;
  };
  for (int32_t language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    fonts_->UnloadAll();
    SetCurrentLanguage(language);
    ASSERT_TRUE(LoadLanguage(language));
    // Mode 1's combo and mode 2's counters; the other modes' HUD is one of these.
    for (int32_t mode : {0, 1}) {
      SCOPED_TRACE(mode);
      SelectedMode() = mode;
      IngameWindow ingame{IngameWindow::my_context(&machine_)};
      // The HUD as a game shows it with the panel open: its numbers written, its buttons hidden (a
      // dialog is open).
      const char* const numbers[][2] = {
          {"Score_number", "99999"}, {"Combo_number", "1x"}, {"JewelCount1", "22"}};
      for (const auto& [name, text] : numbers) {
        for (const auto& element : ingame.elements) {
          if (auto* label = dynamic_cast<UI::UILabel*>(element.get());
              label != nullptr && label->name == name)
            label->SetTextNarrow(text);
        }
      }
      if (auto* best = dynamic_cast<UI::UILabel*>(ingame.Element(IngameWindow::kHighScoreNumber)))
        best->SetText(0, GetText("TextNotAvailable"));
      std::vector<UI::UIElement*> hud;
      for (const auto& element : ingame.elements) {
        if (element->visible && element->name.rfind("SOUNDPOPUP_", 0) != 0 &&
            dynamic_cast<UI::UIButton*>(element.get()) == nullptr)
          hud.push_back(element.get());
      }
      // The screen with the panel open or closed and, of the HUD, all of it or one text or none.
      const auto draw = [&](bool panel, bool all, const UI::UIElement* text) {
        for (UI::UIElement* element : hud) element->visible = all || element == text;
        ingame.ShowSoundPopupElements(panel);
        device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f,
                       0);
        ingame.FadeStep();
        ReadBack();
        return pixels_;
      };
      if (mode == 0) {
        draw(true, true, nullptr);
        SavePreview("ingame_sound_over_hud_" + std::to_string(language));
      }
      std::vector<UI::UIElement*> texts;
      for (UI::UIElement* element : hud)
        if (is_text(*element)) texts.push_back(element);
      const std::vector<uint8_t> bare = draw(false, false, nullptr);
      const std::vector<uint8_t> panel_alone = draw(true, false, nullptr);
      for (UI::UIElement* text : texts) {
        SCOPED_TRACE(text->name);
        const std::vector<uint8_t> alone = draw(false, false, text);
        const std::vector<size_t> drawn = Differing(alone, bare);
        if (drawn.empty()) continue;
        const std::vector<uint8_t> under = draw(true, false, text);
        // Alike to the eye: the 2D layer takes a byte's 255 as 255/256, so an opaque texel still
        // lets a level through.
        const auto alike = [](const uint8_t* a, const uint8_t* b) {
          return std::abs(a[0] - b[0]) <= 3 && std::abs(a[1] - b[1]) <= 3 &&
                 std::abs(a[2] - b[2]) <= 3;
        };
        int seen = 0, hidden = 0;
        for (size_t i : drawn) {
          seen += alike(&under[i], &alone[i]) ? 1 : 0;
          hidden += alike(&under[i], &panel_alone[i]) ? 1 : 0;
        }
        const int pixels = static_cast<int>(drawn.size());
        EXPECT_TRUE(seen == pixels || hidden == pixels)
            << pixels << " pixels: " << seen << " as without the panel, " << hidden
            << " hidden by it";
      }
    }
  }
  SelectedMode() = 0;
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Every settings screen, the language choice reached from the settings included, names itself at
// the top of its panel, in every language, clear of everything else on the panel.
TEST_F(ScreenLayoutsGl, EverySettingsScreenShowsItsTitleAtTheTopOfItsPanel) {
  PlayerProfile profile(nullptr);
  PrepareTheSettings(profile);
  for (int32_t language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(LoadLanguage(language));
    for (const screens_testing::SettingsPage& page : screens_testing::kSettingsPages) {
      SCOPED_TRACE(page.name);
      ShowSettingsPage(language, page.id, page.reach);
      StateWindowView& screen = *machine_.CurrentScreen();
      // The title: the screen's label whose name ends in "Title" and that stands highest.
      UI::UIElement* title = nullptr;
      for (const auto& element : screen.elements) {
        const std::string& name = element->name;
        if (dynamic_cast<UI::UILabel*>(element.get()) == nullptr || !element->visible ||
            name.size() < 5 || name.compare(name.size() - 5, 5, "Title") != 0)
          continue;
        if (title == nullptr || element->layoutPos.y < title->layoutPos.y) title = element.get();
      }
      ASSERT_NE(title, nullptr) << "the screen has a title";
      const std::vector<uint8_t> with = pixels_;
      title->visible = false;
      Draw();
      const std::vector<uint8_t> without = pixels_;
      title->visible = true;
      const std::vector<size_t> drawn = Differing(with, without);
      ASSERT_GT(drawn.size(), 100u) << "the title is drawn";
      int top = kHeight, bottom = 0;
      long sum_x = 0;
      for (size_t i : drawn) {
        const int pixel = static_cast<int>(i / 4);
        const int y = kHeight - 1 - pixel / kWidth;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        sum_x += pixel % kWidth;
      }
      // Below the panel's top edge (250) and above its first row of choices.
      EXPECT_GT(top, 258);
      EXPECT_LT(bottom, 326);
      EXPECT_NEAR(static_cast<double>(sum_x) / static_cast<double>(drawn.size()), 512.0, 24.0);
      // Nothing else of the screen in the title's rows: only the plain panel there.
      pixels_ = without;
      EXPECT_EQ(Lit(120, top, 904, bottom + 1), 0) << "rows " << top << ".." << bottom;
    }
  }
  machine_.terminate();
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The mode screen's pictures are drawn at under half their texture's size, so they are held from
// their second mip level, on every display where that stays true; the screen they make is the
// one the whole textures make, to the byte.
TEST_F(ScreenLayoutsGl, TheModeScreenShowsTheSameWithItsPicturesHeldFromTheirSecondLevel) {
  ASSERT_TRUE(LoadLanguage(0));
  const auto pictures_of = [](ModeWindow& mode) {
    std::vector<UI::UIButton*> pictures;
    for (const auto& element : mode.elements) {
      auto* button = dynamic_cast<UI::UIButton*>(element.get());
      if (button != nullptr && !button->caption && button->name.rfind("Mode", 0) == 0)
        pictures.push_back(button);
    }
    return pictures;
  };
  struct Display {
    uint32_t width, height;
    bool held_from_second_level;
  };
  // At 1920 x 1080 a flat UI pixel is 1.875 wide: 160 of them are more than 256.
  const Display kDisplays[] = {{1024, 768, true},
                               {800, 600, true},
                               {1280, 1024, true},
                               {1920, 1080, false},
                               {2048, 1536, false}};
  for (const Display& display : kDisplays) {
    SCOPED_TRACE(testing::Message() << display.width << " x " << display.height);
    CurrentDisplayMode() = {display.width, display.height};
    ModeWindow mode{ModeWindow::my_context(&machine_)};
    const std::vector<UI::UIButton*> pictures = pictures_of(mode);
    ASSERT_EQ(pictures.size(), 6u);
    for (UI::UIButton* picture : pictures) {
      ASSERT_TRUE(picture->texture) << picture->name;
      const auto held = picture->texture->GetD3DTexture();
      ASSERT_TRUE(held && held->Upload());
      EXPECT_EQ(picture->texture->Width(), 512.0f);
      EXPECT_EQ(held->Width(), display.held_from_second_level ? 256u : 512u) << picture->name;
    }
  }
  CurrentDisplayMode() = {kWidth, kHeight};

  ModeWindow mode{ModeWindow::my_context(&machine_)};
  std::vector<uint8_t> frames[2];
  for (int whole = 0; whole < 2; ++whole) {
    if (whole == 1) {
      for (UI::UIButton* picture : pictures_of(mode)) {
        const std::string file =
            "tutorial_" + picture->name.substr(std::string("Mode").size()) + "_1.png";
        picture->texture = ui_textures_->Load(file);
        ASSERT_TRUE(picture->texture) << file;
        picture->texture->SetState(Graphics::kResourceStateFinal);
        ASSERT_EQ(picture->texture->GetD3DTexture()->Width(), 512u);
      }
    }
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, kBackdrop, 1.0f, 0);
    mode.FadeStep();
    ReadBack();
    frames[whole] = pixels_;
  }
  // The pictures are there: their middles are not the backdrop.
  for (UI::UIButton* picture : pictures_of(mode)) {
    EXPECT_FALSE(IsBackdrop(static_cast<int>(picture->pos.x + picture->size.x / 2),
                            static_cast<int>(picture->pos.y + picture->size.y / 2)))
        << picture->name;
  }
  EXPECT_TRUE(frames[0] == frames[1]);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

}  // namespace

namespace {

// The UI planes are 1024 x 768 scaled by the window's height and centred: a display narrower
// than 4:3 shows only the middle of them. 5:4 is the narrowest common desktop.
constexpr float kNarrowestAspect = 5.0f / 4.0f;
constexpr float kVisibleLeft = (1024.0f - 768.0f * kNarrowestAspect) / 2.0f;
constexpr float kVisibleRight = 1024.0f - kVisibleLeft;

// Every element of every layout of the pack, and the webcam preview of every scene, lies where a
// 5:4 display shows it. A backdrop over the whole plane is the one exception: it covers whatever
// part of the plane a display shows.
TEST_F(ScreenLayoutsGl, EveryLayoutElementLiesInsideTheAreaA54DisplayShows) {
  ASSERT_TRUE(LoadLanguage(0));
  std::vector<UiRect> boxes;
  int layouts = 0;
  for (const std::string& name : ListFolder(paths_[ResourceFolder::Ui])) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".xml") continue;
    ++layouts;
    const std::string path = paths_[ResourceFolder::Ui] + name;
    UI::UIWindowView view;
    EXPECT_EQ(view.LoadWholeLayout(path), "") << name;
    for (const auto& element : view.elements) {
      // The 3D objects stand where the scene puts them.
      if (dynamic_cast<const UI::UIObject3D*>(element.get()) != nullptr) continue;
      boxes.push_back(BoxOf(name, *element));
    }
  }
  EXPECT_GE(layouts, 16);
  for (const BackgroundDefinition& background : definitions_.backgrounds) {
    const auto& preview = background.scene.camera_preview_plane;
    boxes.push_back({background.name + " webcam preview", preview.x, preview.y,
                     preview.x + static_cast<float>(FaceTracker::kPreviewWidth),
                     preview.y + static_cast<float>(FaceTracker::kPreviewHeight)});
  }

  std::string outside;
  for (const UiRect& box : boxes) {
    const bool backdrop =
        box.left <= 0.0f && box.top <= 0.0f && box.right >= 1024.0f && box.bottom >= 768.0f;
    if (backdrop || (box.left >= kVisibleLeft && box.right <= kVisibleRight && box.top >= 0.0f &&
                     box.bottom <= 768.0f))
      continue;
    char line[200];
    std::snprintf(line, sizeof line, "\n  %-44s x %6.1f..%6.1f  y %6.1f..%6.1f", box.what.c_str(),
                  box.left, box.right, box.top, box.bottom);
    outside += line;
  }
  EXPECT_TRUE(outside.empty()) << "outside x " << kVisibleLeft << ".." << kVisibleRight
                               << ", y 0..768:" << outside;
}

}  // namespace
