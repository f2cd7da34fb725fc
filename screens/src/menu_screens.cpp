#include "screens/menu_screens.h"

#include <algorithm>
#include <array>

#include "audio/sound_loaders.h"
#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/files.h"
#include "core/game_interface.h"
#include "core/input.h"
#include "core/language.h"
#include "core/player_profile.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "definitions/game_definitions.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "graphics/draw2d.h"
#include "graphics/graphics_device.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "online/banner.h"
#include "online/score_submission.h"
#include "screens/game_screens.h"
#include "screens/help_screens.h"
#include "screens/interface_texture.h"
#include "screens/settings_screens.h"
#include "screens/submit_window.h"
#include "ui/button.h"
#include "ui/image.h"
#include "video/video_player.h"

namespace {

// The start-up screen's debug text: its font and where it starts (UI space).
constexpr const char* kDebugFontName = "arial_15.fnt";
constexpr float kDebugTextX = 0.0f;
constexpr float kDebugTextY = 40.0f;

// Voice-over codes of the main menu.
constexpr int32_t kVoiceGreeting = 0;
constexpr int32_t kVoiceEncouragement = 1;

float CappedFrameDelta() {
  return std::min(FrameDelta(), FrameClock::kMaxDelta);
}

}  // namespace

IntroVideoRect IntroVideoPlacement(int32_t width, int32_t height) {
  if (width < 0) width = 1024;
  if (height < 0) height = 768;
  const auto video_height = static_cast<int32_t>(static_cast<double>(width) * 0.5625246);
  return {0, (height - video_height) / 2, width, video_height};
}

StartWindow::StartWindow(my_context context) : Base(context) {
  Build();
}

StartWindow::~StartWindow() = default;

void StartWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  posted_ = false;
}

void StartWindow::Update() {
  UIWindowView::Update();
  if (posted_) return;
  PostEvent(EvNextPressed());
  posted_ = true;
}

IntroWindow::IntroWindow(my_context context) : Base(context) {
  Build();
  video_ = std::make_unique<IntroVideo>();
  IntroVideo::Init(*video_);
  // The game object finds the picture there when the device goes and comes back.
  if (Context().intro_video != nullptr) service_detail::ShowDuplicateServiceBox();
  Context().intro_video = video_.get();
}

IntroWindow::~IntroWindow() {
  // A missing record here means someone else cleared it.
  if (WarnIfMissing(Context().intro_video) == video_.get()) Context().intro_video = nullptr;
  if (video_ != nullptr) IntroVideo::Release(*video_);
}

bool IntroWindow::ShowsSameFrame() {
  if (!drawn_ || fadeDirection != 0) return false;
  VideoPlayer* player = GetVideoPlayer();
  return player == nullptr || !player->HasNewFrame();
}

bool IntroWindow::DrawsLayoutAroundPicture() const {
  if (visible == 0 || video_ == nullptr || GetVideoPlayer() == nullptr || !video_->texture ||
      !video_->texture->GetD3DTexture() || video_->width <= 0 || video_->height <= 0) {
    return false;
  }
  const DisplayMode& mode = CurrentDisplayMode();
  if (mode.width == 0 || mode.height == 0) return false;
  return std::ranges::all_of(elements, [](const auto& element) {
    const auto* image = dynamic_cast<const UI::UIImage*>(element.get());
    return image != nullptr && image->fadeSpeed == 0.0f;
  });
}

bool IntroWindow::LayoutLeavesBlack() const {
  return std::ranges::all_of(elements, [](const auto& element) {
    return dynamic_cast<const UI::UIImage*>(element.get()) != nullptr &&
           element->toolTipText.empty() && element->toolTipId.empty() &&
           (!element->texture || element->texture->OnlyBlack());
  });
}

void IntroWindow::Draw() {
  // A black backdrop over the black frame would shade every pixel of the bars for nothing, and
  // before the first picture every pixel of the frame.
  if (drawnOverBlack && LayoutLeavesBlack()) {
    AdvanceUIClock();
    return;
  }
  if (!DrawsLayoutAroundPicture()) {
    BaseStateWindow::Draw();
    return;
  }
  // The opaque picture hides the layout under it, which on a software renderer costs as much as
  // the picture itself; the layout is drawn only around it. The bands reach a pixel into the
  // picture on every side, as its edges lie on pixel centres.
  const DisplayMode& mode = CurrentDisplayMode();
  const auto width = static_cast<int32_t>(mode.width);
  const auto height = static_cast<int32_t>(mode.height);
  const IntroVideoRect picture = IntroVideoPlacement(width, height);
  constexpr int32_t kEdge = 2;
  const int32_t top = std::clamp(picture.top, 0, height);
  const int32_t bottom = std::clamp(picture.top + picture.height, 0, height);
  const std::array<Graphics::ScissorRect, 4> bands{{
      {0, 0, width, std::min(top + kEdge, height)},
      {0, std::max(bottom - kEdge, 0), width, height},
      {0, top, kEdge, bottom},
      {width - kEdge, top, width, bottom},
  }};
  Graphics::SetScissorTest2D(true);
  // The first band through the usual draw, which also moves the UI clock and draws tooltips.
  Graphics::SetScissorRect2D(bands[0]);
  BaseStateWindow::Draw();
  for (size_t i = 1; i < bands.size(); ++i) {
    if (bands[i].left >= bands[i].right || bands[i].top >= bands[i].bottom) continue;
    Graphics::SetScissorRect2D(bands[i]);
    DrawElementsAgain();
  }
  Graphics::SetScissorTest2D(false);
}

void IntroWindow::DrawOverlay() {
  drawn_ = true;
  if (video_ == nullptr || GetVideoPlayer() == nullptr) return;
  IntroVideo::Upload(*video_);
  const DisplayMode& mode = CurrentDisplayMode();
  if (mode.width == 0 || mode.height == 0) return;  // no display to size the picture by
  const auto width = static_cast<int32_t>(mode.width);
  const auto height = static_cast<int32_t>(mode.height);
  const IntroVideoRect rect = IntroVideoPlacement(width, height);
  // One unit is one pixel of the display.
  Graphics::Begin2D(width, height);
  IntroVideo::Draw(static_cast<float>(rect.left), static_cast<float>(rect.top),
                   static_cast<float>(rect.width), static_cast<float>(rect.height), *video_);
  // The layout's own draw is mostly skipped while the video plays.
  PrepareAheadInPass();
  Graphics::End2D();
}

void IntroWindow::BindLayout() {
  introIndex_ = -2;
  LoadScreenLayout(kLayout);
  for (const auto& element : elements) {
    if (element->name == "Video") element->OnPress = Bind<&IntroWindow::Skip>();
  }
}

void IntroWindow::Skip(UI::UIElement& /*element*/) {
  Finish();
}

void IntroWindow::Finish() {
  introIndex_ = -1;
  PostEvent(EvBackPressed());
}

void IntroWindow::Update() {
  UIWindowView::Update();
  PrepareNextScreen(PlayWindow::kLayout);
  const GameDefinitions* definitions = Context().definitions;
  if (definitions == nullptr) return;
  if (introIndex_ == -2) {
    PlayIntro(0);
    return;
  }
  if (introIndex_ < 0) return;
  const auto& keys = Input().key_state;
  const auto& previous = Input().previous_key_state;
  bool ended = false;
  for (int key : {kKeySpace, kKeyEscape, kKeyReturn}) {
    if (previous[key] != 0 && keys[key] == 0) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    VideoPlayer* player = GetVideoPlayer();
    if (player != nullptr && !player->IsFinished()) return;
  }
  const auto count = static_cast<int32_t>(definitions->defines.IntroFiles.size());
  if (introIndex_ < count - 1) {
    PlayIntro(introIndex_ + 1);
  } else {
    Finish();
  }
}

void IntroWindow::PlayIntro(int32_t index) {
  const GameDefinitions* definitions = Context().definitions;
  if (definitions == nullptr) return;
  const auto& files = definitions->defines.IntroFiles;
  if (index < 0 || index >= static_cast<int32_t>(files.size())) {
    Finish();
    return;
  }
  std::string folder;
  if (const ResourcePaths* paths = WarnIfMissing(Context().paths))
    folder = (*paths)[ResourceFolder::Videos];
  const std::optional<std::string> path = ContentPath(folder, files[static_cast<size_t>(index)]);
  Graphics::Renderer* renderer = WarnIfMissing(Context().renderer);
  // A video that cannot be opened ends the whole intro; later entries are not tried.
  if (video_ == nullptr || !path || !IntroVideo::Open(*path, *video_, renderer)) {
    Finish();
    return;
  }
  introIndex_ = index;
  drawn_ = false;
}

InitWindow::InitWindow(my_context context) : Base(context) {
  Build();
  SelectArrowCursor();
  LoadInterfaceTexture();
  SetUpDebugText();
}

InitWindow::~InitWindow() = default;

void InitWindow::LoadInterfaceTexture() {
  const GameDefinitions* definitions = Context().definitions;
  auto* loader = Context().ui_textures;
  if (definitions == nullptr || loader == nullptr) return;
  std::shared_ptr<Graphics::Texture2D> texture =
      loader->Load(definitions->defines.InterfaceTexture);
  if (texture) texture->SetState(0);
  // A texture that did not load leaves the slot empty; the screens draw without it.
  if (Graphics::Renderer* renderer = Context().renderer)
    SetInterfaceTexture(std::move(texture), renderer);
}

void InitWindow::SetUpDebugText() {
  Game::GameInterface* game = Context().game_object;
  if (game == nullptr) return;
  // The font loader needs the device: say so when it is missing.
  WarnIfMissing(Context().renderer);
  game->debug_font = UI::LoadFont(kDebugFontName);
  game->debug_text_on = true;
  game->debug_text_x = kDebugTextX;
  game->debug_text_y = kDebugTextY;
}

void InitWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  posted_ = false;
}

void InitWindow::Update() {
  UIWindowView::Update();
  if (posted_) return;
  if (CurrentLanguage() == kLanguageNotChosen) {
    PostEvent(EvNextPressed());
  } else {
    // A table that does not load leaves English in its place (logged); without English too,
    // every label would be blank, and the game cannot go on.
    const LanguageLoad load = LoadLanguageOrEnglish(CurrentLanguage());
    const VeltraQuorn::RequiredFileFailure fail = Context().required_file_failure;
    if (!load.english_problem.empty() && fail != nullptr)
      fail(load.english_path, load.english_problem);
    PostEvent(EvPlayPressed());
  }
  posted_ = true;
}

namespace {

struct LanguageButton {
  std::string_view name;
  int32_t index;
};

// In the order the names are compared.
constexpr std::array<LanguageButton, 12> kLanguageButtons = {{
    {"ENGUnPressed", 0},
    {"FRAUnPressed", 1},
    {"GERUnPressed", 3},
    {"ITAUnPressed", 2},
    {"SPAUnPressed", 4},
    {"RUSUnPressed", 5},
    {"POLUnPressed", 6},
    {"CZUnPressed", 7},
    {"JAPUnPressed", 8},
    {"SCHINUnPressed", 9},
    {"KOREAUnPressed", 10},
    {"TCHINUnPressed", 11},
}};

// The translated title, and the one in every language for the first run, when no language has
// been read to translate it.
constexpr std::string_view kLanguageTitle = "LanguageTitle";
constexpr std::string_view kFirstRunTitle = "FirstRunTitle";

}  // namespace

int32_t LanguageWindow::LanguageOfButton(std::string_view name) {
  for (const LanguageButton& button : kLanguageButtons) {
    if (button.name == name) return button.index;
  }
  return kLanguageNotChosen;
}

LanguageWindow::LanguageWindow(my_context context) : Base(context) {
  Build();
}

LanguageWindow::~LanguageWindow() = default;

void LanguageWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  leaving_ = false;
  const bool first_run = outermost_context().MenuScreenFlags().LanguageFirstRun;
  for (const auto& element : elements) {
    if (element->name == kLanguageTitle) element->visible = !first_run;
    if (element->name == kFirstRunTitle) element->visible = first_run;
    if (dynamic_cast<UI::UIButton*>(element.get()) == nullptr) continue;
    if (element->name == shared_element::kBack) {
      element->OnPress = Bind<&LanguageWindow::OnBack>();
      element->visible = !first_run;
    } else {
      element->OnPress = Bind<&LanguageWindow::OnLanguageButton>();
    }
  }
  RestartScreenMenuMusic();
}

void LanguageWindow::OnBack(UI::UIElement& /*button*/) {
  PlayScreenSound(kMenuSoundBack);
  Leave(kActionBack);
}

void LanguageWindow::OnLanguageButton(UI::UIElement& button) {
  PlayScreenSound(kMenuSoundDefault);
  const int32_t index = LanguageOfButton(button.name);
  const ResourcePaths* paths = Context().paths;
  if (FindLanguageFile(index) == nullptr || paths == nullptr) return;
  // As at start, a table that does not load gives way to English (logged) and the choice holds;
  // without English too, no label would have a text, and the game cannot go on.
  const LanguageLoad load = LoadLanguageOrEnglish(index, *paths);
  if (!load.english_problem.empty()) {
    if (const VeltraQuorn::RequiredFileFailure fail = Context().required_file_failure)
      fail(load.english_path, load.english_problem);
    return;
  }
  SetCurrentLanguage(index);
  if (auto* fonts = Context().fonts) fonts->UnloadAll();
  const bool first_run = outermost_context().MenuScreenFlags().LanguageFirstRun;
  if (!first_run) {
    // The banner link follows the new language's default.
    if (Banner* banner = Context().banner) banner->ClearLink();
  }
  // The language holds for this run whether or not the save succeeds.
  SaveProfile();
  Leave(first_run ? kActionChosenFirstRun : kActionChosenFromSettings);
}

void LanguageWindow::Update() {
  UIWindowView::Update();
  if (!outermost_context().MenuScreenFlags().LanguageFirstRun) LeaveOnEscape(leaving_, kActionBack);
}

void LanguageWindow::OnFadedOut() {
  switch (actionCode) {
    case kActionChosenFirstRun:
      PostEvent(EvLangPressed());
      break;
    case kActionChosenFromSettings:
      PostEvent(EvSettingsLangPressed());
      break;
    case kActionBack:
      PostEvent(EvBackPressed());
      break;
    default:
      break;
  }
  actionCode = 0;
}

namespace {

constexpr std::string_view kStartNewGame = "StartNewGame";
constexpr std::string_view kInfo = "Info";
constexpr std::string_view kSettings = "Settings";
constexpr std::string_view kUpload = "Upload";
constexpr std::string_view kQuit = "Quit";

}  // namespace

// The data's interval, or the default where it gives none: 0 or less would speak every frame.
float MenuEncouragementSeconds(const VeltraQuorn::RunContext& context) {
  const GameDefinitions* definitions = context.definitions;
  if (definitions == nullptr) return PlayWindow::kDefaultEncouragementInterval;
  const float interval = definitions->defines.MenuEncouragementInterval;
  return interval > 0.0f ? interval : PlayWindow::kDefaultEncouragementInterval;
}

PlayWindow::PlayWindow(my_context context) : Base(context) {
  Build();
  blinkFirst_ = blinkSecond_ = blinkCurrent_ = UI::Color{0, 0, 0, 255};
  MenuFlags& flags = outermost_context().MenuScreenFlags();
  if (flags.MenuGreetingPending) {
    flags.MenuGreetingPending = false;
    PlayScreenVoice(kVoiceGreeting);
  }
  encouragementTimer_ = MenuEncouragementSeconds(Context());
  if (const GameDefinitions* definitions = Context().definitions) {
    blinkTime_ = 0.0f;
    blinkPeriod_ = definitions->defines.BlinkTotalTime;
    blinkDirection_ = 1;
    blinkFirst_ = definitions->defines.BlinkColor1;
    blinkSecond_ = definitions->defines.BlinkColor2;
    blinkCurrent_ = blinkFirst_;
  }
}

PlayWindow::~PlayWindow() = default;

void PlayWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  upload_ = nullptr;
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    if (element.name == kStartNewGame) {
      element.OnPress = Bind<&PlayWindow::OnStartNewGame>();
    } else if (element.name == kInfo) {
      element.OnPress = Bind<&PlayWindow::OnInfo>();
    } else if (element.name == kSettings) {
      element.OnPress = Bind<&PlayWindow::OnSettings>();
    } else if (element.name == kQuit) {
      element.OnPress = Bind<&PlayWindow::OnQuit>();
    } else if (element.name == kUpload) {
      upload_ = &element;
      element.visible = false;
      if (const PlayerProfile* profile = Context().profile) {
        // Without a score server the way to the upload could only say so: not offered.
        element.visible = profile->HasPendingScores() && ScoreServerSet();
        element.OnPress = Bind<&PlayWindow::OnUpload>();
      }
    }
  }
  RestartScreenMenuMusic();
}

void PlayWindow::OnStartNewGame(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  PostEvent(EvNewGamePressed());
}

void PlayWindow::OnInfo(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundInfo);
  PostEvent(EvInfoPressed());
}

void PlayWindow::OnSettings(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundSettings);
  PostEvent(EvSettingsPressed());
}

void PlayWindow::OnUpload(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  PostEvent(EvSubmitPressed());
}

void PlayWindow::OnQuit(UI::UIElement& /*element*/) {
  Shell::RequestQuit();
}

void PlayWindow::Update() {
  UIWindowView::Update();
  const float step = CappedFrameDelta();
  encouragementTimer_ -= step;
  if (encouragementTimer_ <= 0.0f) {
    PlayScreenVoice(kVoiceEncouragement);
    encouragementTimer_ = MenuEncouragementSeconds(Context());
  }
  if (upload_ != nullptr && upload_->visible) StepBlink(step);
  PrepareNextScreen(ModeWindow::kLayout);
}

void PlayWindow::StepBlink(float step) {
  // A period of 0 or less has no swing to walk (and nothing to divide by).
  if (!(blinkPeriod_ > 0.0f)) return;
  blinkTime_ += static_cast<float>(blinkDirection_) * step;
  if (blinkDirection_ > 0 && blinkTime_ >= blinkPeriod_) {
    blinkTime_ = blinkPeriod_;
    blinkDirection_ = -1;
  } else if (blinkDirection_ < 0 && blinkTime_ < 0.0f) {
    blinkTime_ = 0.0f;
    blinkDirection_ = 1;
  }
  blinkCurrent_ = Graphics::LerpColor(blinkFirst_, blinkSecond_, blinkTime_ / blinkPeriod_);
  if (auto* button = dynamic_cast<UI::UIButton*>(upload_)) {
    button->tints[UI::kLookNormal] = blinkCurrent_;
  } else {
    upload_->tint = blinkCurrent_;
  }
}
