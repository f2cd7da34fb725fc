/*
 * Gives the menu screens their common behaviour: fading, layout loading, shared elements, sounds,
 * links and leaving on Escape. A screen loads its layout, and BindSharedElements then passes what
 * the shared elements say to the menu scene and the head tracker and binds the banner and camera
 * buttons. FadeStep is the repeated step: it moves the fade, refreshes the banner and the camera
 * notes, and draws. A finished fade-out calls OnFadedOut, where a screen can post its next event.
 * The run context's services may be absent, so their pointers are tested before use.
 */
#include "screens/state_window_view.h"

#include <algorithm>
#include <string>

#include "audio/audio_device.h"
#include "audio/sound_loaders.h"
#include "core/content_loader.h"
#include "core/diagnostics.h"
#include "core/input.h"
#include "core/language.h"
#include "core/player_profile.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/strings.h"
#include "definitions/game_definitions.h"
#include "gameview/menu_scene.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "graphics/font_pages.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "headtracking/head_tracker.h"
#include "online/banner.h"
#include "platform/process_state.h"
#include "ui/object3d.h"
#include "ui/ui_state.h"

namespace {

using VeltraQuorn::MenuSceneControls;
using VeltraQuorn::RunContext;

// Fade level units per second of UI frame step.
constexpr float kFadeSpeed = 1024.0f;
// At 1024 units a second a full fade from 0 to 255 takes about a quarter of a second.
constexpr float kFadeMax = 255.0f;

// A test hook of the screens: the function and the pointer it is told with, one of each kind.
template <class Observer>
struct Hook {
  Observer observer = nullptr;
  void* user = nullptr;
};

// The state is found by its type alone, so the observer types must stay distinct for each kind to
// keep a hook of its own.
template <class Observer>
Hook<Observer>& HookOf() {
  return platform::ProcessState<Hook<Observer>>();
}

// What a shared element of the menus sets in the scene behind them.
void SetMenuScene(MenuSceneControls& scene, const UI::UIElement& element) {
  // The transform is passed on only for a 3D object that carries coordinates; otherwise the scene
  // keeps the one it has. A layout without one of these elements leaves that part of the scene as
  // it was.
  if (element.name == shared_element::kLogo3D) {
    scene.SetLogoVisible(element.visible);
    const auto* object = dynamic_cast<const UI::UIObject3D*>(&element);
    if (object != nullptr && object->useCoords) {
      scene.SetLogoTransform(object->scale, object->translation, object->rotation);
    }
  }
  if (element.name == shared_element::kBackground) scene.SetBackgroundVisible(element.visible);
  if (element.name == shared_element::kBackground2) scene.SetInterfaceVisible(element.visible);
  if (element.name == shared_element::kShineLogo) scene.SetShineVisible(element.visible);
}

// The context's sound-event player, the observer told first; null when there is none.
SoundEvents* SoundPlayerFor(const RunContext& context, ScreenSoundKind kind, int32_t code) {
  SoundEvents* events = context.sound_events;
  if (events == nullptr) return nullptr;
  const auto& hook = HookOf<ScreenSoundObserver>();
  // The observer hears of the request before the player acts on it. A context without a player has
  // returned already, so nothing is reported there.
  if (hook.observer != nullptr) hook.observer(hook.user, kind, code);
  return events;
}

// A menu sound at the group's gain.
constexpr float kGroupGain = -1.0f;

// The banner's downloaded picture, drawn whole at the texture's size; the layout's own look stays
// while there is none.
void TakeBannerTexture(const Banner* banner, UI::UIElement& element) {
  if (banner == nullptr || !banner->GetTexture()) return;
  const auto& texture = banner->GetTexture();
  element.texture = texture;
  element.size = {texture->Width(), texture->Height()};
  element.hasSourceRect = false;
}

}  // namespace

// The switch has no default, so a value outside the enumeration falls through to "unknown". The
// texts are literals and stay valid for the whole run.
const char* ScreenIdName(ScreenId id) {
  switch (id) {
    case ScreenId::kNone:
      return "none";
    case ScreenId::kStart:
      return "Start";
    case ScreenId::kIntro:
      return "Intro";
    case ScreenId::kInit:
      return "Init";
    case ScreenId::kLanguage:
      return "Language";
    case ScreenId::kPlay:
      return "Play";
    case ScreenId::kMode:
      return "Mode";
    case ScreenId::kIngame:
      return "Ingame";
    case ScreenId::kSettings:
      return "Settings";
    case ScreenId::kScreenshot:
      return "Screenshot";
    case ScreenId::kGraphics:
      return "Graphics";
    case ScreenId::kSound:
      return "Sound";
    case ScreenId::kThreeDET:
      return "3DET";
    case ScreenId::kHelp:
      return "Help";
    case ScreenId::kCredits:
      return "Credits";
    case ScreenId::kDescription:
      return "Description";
    case ScreenId::kSubmit:
      return "Submit";
  }
  return "unknown";
}

// Replaces the earlier observer, as there is one place for each kind; a null observer turns the
// reports off.
void SetScreenLifeObserver(ScreenLifeObserver observer, void* user) {
  HookOf<ScreenLifeObserver>() = {observer, user};
}

void NotifyScreenLife(ScreenId screen, bool built) {
  const auto& hook = HookOf<ScreenLifeObserver>();
  if (hook.observer != nullptr) hook.observer(hook.user, screen, built);
}

void SetScreenEventObserver(ScreenEventObserver observer, void* user) {
  HookOf<ScreenEventObserver>() = {observer, user};
}

void NotifyScreenEvent(const boost::statechart::event_base& event) {
  const auto& hook = HookOf<ScreenEventObserver>();
  if (hook.observer != nullptr) hook.observer(hook.user, event);
}

StateWindowView::StateWindowView(VeltraQuorn::RunContext& context) : context_(context) {
  fadeLevel = 0.0f;
}

// One step of the fade, then the drawing. At level 250, rising with a frame step of 0.016, the
// level becomes about 266.4, so the direction goes to 0 and the clamp leaves 255. Falling from 10
// gives about -6.4, which ends the fade-out at 0.
void StateWindowView::FadeStep() {
  fadeLevel += static_cast<float>(fadeDirection) * UI::UIState().UIFrameStep * kFadeSpeed;
  if (fadeLevel > kFadeMax && fadeDirection > 0) fadeDirection = 0;
  // The direction is cleared before the call, so one fade-out reports its end once. The test needs
  // a level below 0, so it must run before the clamp.
  if (fadeLevel < 0.0f && fadeDirection < 0) {
    fadeDirection = 0;
    // Only queues the next screen's event, so this view is still whole for the draws below.
    OnFadedOut();
  }
  fadeLevel = std::clamp(fadeLevel, 0.0f, kFadeMax);
  TakeLateBanner();
  ShowNoCameraNotes();
  Draw();
  DrawOverlay();
}

namespace {

std::string ScreenLayoutPath(const RunContext& context, std::string_view file_name) {
  std::string path;
  // With no folder table the path is the bare file name.
  if (const ResourcePaths* paths = WarnIfMissing(context.paths))
    path = (*paths)[ResourceFolder::Ui];
  path.append(file_name);
  return path;
}

}  // namespace

// Counts calls down and prepares the layout once. Starting from 2, the first two calls only count,
// the third prepares and leaves -1, and later calls return at the first test.
void StateWindowView::PrepareNextScreen(std::string_view file_name) {
  if (updatesBeforePrepare_ < 0) return;
  if (updatesBeforePrepare_-- > 0) return;
  const std::string path = ScreenLayoutPath(context_, file_name);
  PrepareLayout(path);
}

// A refused layout is logged, reported as a required file's failure if the context takes such
// reports, and ends the load before the font check. Fonts are checked one by one, so several bad
// ones are all logged.
void StateWindowView::LoadScreenLayout(std::string_view file_name) {
  const std::string path = ScreenLayoutPath(context_, file_name);
  const std::string problem = LoadWholeLayout(path);
  if (!problem.empty()) {
    LOG_HERE("Screen layout %s refused: %s", path.c_str(), problem.c_str());
    if (context_.required_file_failure != nullptr) context_.required_file_failure(path, problem);
    return;
  }
  // Every text drawn with a font that did not load would stay blank.
  const Content::ContentLoader<Graphics::SpriteFont>* fonts = context_.fonts;
  if (fonts == nullptr) return;
  for (const std::string& font : UnloadedFonts()) {
    const Graphics::FontFileProblem why =
        Graphics::FindFontFileProblem(fonts->Root() + Content::ContentKey(font));
    LOG_HERE("Font %s of screen layout %s cannot be used: %s: %s", font.c_str(), path.c_str(),
             why.file.c_str(), why.problem.c_str());
    if (context_.required_file_failure != nullptr)
      context_.required_file_failure(why.file, why.problem);
  }
}

// Must run after the layout is loaded, since it walks the elements once and binds callbacks that
// carry this view as their context.
void StateWindowView::BindSharedElements() {
  const bool polish_banner = CurrentLanguage() == kBannerPlLanguage;
  const Banner* banner = context_.banner;
  // Remembering the revision here makes TakeLateBanner act only on a picture that comes after this
  // binding.
  bannerRevision_ = banner != nullptr ? banner->Revision() : 0;
  // The notes are plain pointers into the elements, so those of an earlier layout must go before
  // new ones are collected.
  noCameraNotes_.clear();
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    if (MenuSceneControls* scene = context_.menu_scene) SetMenuScene(*scene, element);
    if (element.name == shared_element::kCameraPreview) {
      if (HeadTracker* tracker = context_.head_tracker) tracker->SetPreview(element.visible);
    }
    const bool is_banner = element.name == shared_element::kBanner;
    const bool is_banner_pl = element.name == shared_element::kBannerPl;
    if (is_banner || is_banner_pl) {
      // Exactly one of the two banners shows, by the interface language.
      if (is_banner_pl != polish_banner) {
        element.visible = false;
      } else {
        element.OnRelease = {this, &StateWindowView::OpenBannerLink};
        TakeBannerTexture(banner, element);
      }
    }
    if (element.name == shared_element::kCameraToggle) {
      element.OnRelease = {this, &StateWindowView::ToggleHeadTrackingButton};
    }
    if (element.name == shared_element::kNoCameraNote) noCameraNotes_.push_back(&element);
  }
  ShowNoCameraNotes();
}

// Called on each FadeStep as well as at binding, so the notes follow a camera that comes or goes
// while the screen is open. Without a tracker they stay hidden.
void StateWindowView::ShowNoCameraNotes() {
  if (noCameraNotes_.empty()) return;
  const HeadTracker* tracker = context_.head_tracker;
  const bool missing = tracker != nullptr && tracker->CameraMissing();
  for (UI::UIElement* note : noCameraNotes_) note->visible = missing;
}

// Lets a banner that arrives while the screen is open replace the layout's look. Comparing
// revisions keeps the search through the elements to the steps where the banner has changed.
void StateWindowView::TakeLateBanner() {
  const Banner* banner = context_.banner;
  if (banner == nullptr || banner->Revision() == bannerRevision_) return;
  bannerRevision_ = banner->Revision();
  const std::string_view shown =
      CurrentLanguage() == kBannerPlLanguage ? shared_element::kBannerPl : shared_element::kBanner;
  for (const auto& owned : elements) {
    if (owned->name == shown) TakeBannerTexture(banner, *owned);
  }
}

// A static callback: the context is the view that BindSharedElements stored with it, so the view
// must outlive the element's binding.
void StateWindowView::OpenBannerLink(void* context, UI::UIElement& /*element*/) {
  // The opener logs a refused or failed link; the press has no other answer to give.
  (void)OpenScreenLink(static_cast<StateWindowView*>(context)->BannerLink());
}

void StateWindowView::ToggleHeadTrackingButton(void* context, UI::UIElement& /*element*/) {
  static_cast<StateWindowView*>(context)->ToggleHeadTracking();
}

void StateWindowView::ToggleHeadTracking() {
  if (HeadTracker* tracker = context_.head_tracker) tracker->ToggleCamera();
}

std::string StateWindowView::BannerLink() const {
  const Banner* banner = context_.banner;
  if (banner == nullptr) return {};
  return banner->GetLink();
}

// The result of the save is dropped on purpose, so the caller goes on whether or not it worked.
void StateWindowView::SaveProfile() {
  if (PlayerProfile* profile = context_.profile) static_cast<void>(profile->Save());
}

void SetScreenSoundObserver(ScreenSoundObserver observer, void* user) {
  HookOf<ScreenSoundObserver>() = {observer, user};
}

void StateWindowView::PlayScreenSound(int32_t code) {
  if (SoundEvents* events = SoundPlayerFor(context_, ScreenSoundKind::kUiSound, code))
    events->PlayUiSound(code, false, kGroupGain);
}

void StateWindowView::PlayScreenVoice(int32_t code) {
  if (SoundEvents* events = SoundPlayerFor(context_, ScreenSoundKind::kVoice, code))
    events->PlayVoice(code);
}

void StateWindowView::RestartScreenMenuMusic() {
  if (SoundEvents* events = SoundPlayerFor(context_, ScreenSoundKind::kMenuMusic, 0))
    events->RestartMenuMusic();
}

// Answers true once for each leave: the caller's flag is set here and blocks further calls until
// the caller clears it. Only the release of the key counts, so holding Escape does nothing yet.
bool StateWindowView::LeaveOnEscape(bool& leaving, int32_t action) {
  if (leaving || !KeyReleased(kKeyEscape)) return false;
  leaving = true;
  PlayScreenSound(kMenuSoundBack);
  Leave(action);
  return true;
}

void StateWindowView::PlayScreenSoundFile(const std::string& name) {
  if (SoundEvents* events = SoundPlayerFor(context_, ScreenSoundKind::kSoundFile, 0))
    events->PlaySoundByName(name);
}

// Plays a menu sound through its file name from the definitions. The code equal to
// kMenuSoundCodeBase is index 0, and the first one refused at the top is kMenuSoundCodeBase +
// kMenuSoundCount. An empty name plays nothing.
void StateWindowView::PlayScreenMenuSoundFile(int32_t code) {
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr || context_.effects == nullptr) return;
  const int32_t index = code - kMenuSoundCodeBase;
  if (index < 0 || index >= kMenuSoundCount) return;
  const std::string& file = definitions->menu_sounds[static_cast<size_t>(index)];
  if (!file.empty()) PlayScreenSoundFile(file);
}

void StateWindowView::StopScreenMusic() {
  // A context without a sound-event player leaves the device's music alone, even if it has a
  // device.
  if (context_.sound_events == nullptr) return;
  if (Audio::AudioDevice* device = context_.audio) device->StopMusic();
}

// True only where the key was down in the previous state and is up in the current one. The key is
// used directly as an index, so it must lie within the key tables.
bool KeyReleased(int key) {
  return Input().previous_key_state[key] != 0 && Input().key_state[key] == 0;
}

// An empty link, such as BannerLink gives without a banner, answers false and never reaches the
// opener.
bool OpenScreenLink(std::string_view link) {
  if (link.empty()) return false;
  return OpenUrl(link);
}
