#include "screens/state_window_view.h"

#include <algorithm>
#include <string>

#include "core/diagnostics.h"
#include "core/input.h"
#include "core/language.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/strings.h"
#include "game/jewel_painter.h"
#include "game/services.h"
#include "graphics/texture.h"
#include "headtracking/head_tracker.h"
#include "headtracking/services.h"
#include "online/banner.h"
#include "online/services.h"
#include "ui/object3d.h"
#include "ui/ui_state.h"

namespace {

StateWindowView::LayoutFailureHandler g_layout_failure_handler = nullptr;

// Fade level units per second of UI frame step.
constexpr float kFadeSpeed = 1024.0f;
constexpr float kFadeMax = 255.0f;

struct LifeObserver {
  ScreenLifeObserver observer = nullptr;
  void* user = nullptr;
};

LifeObserver& Observer() {
  static LifeObserver observer;
  return observer;
}

struct EventObserver {
  ScreenEventObserver observer = nullptr;
  void* user = nullptr;
};

EventObserver& PostedObserver() {
  static EventObserver observer;
  return observer;
}

// The painter's controls, found anew for every call: the painter may come and go between screens.
class PainterControls : public MenuSceneControls {
 public:
  void SetLogoVisible(bool visible) override {
    if (auto* painter = Services::JewelPainter3DSlot.Get()) painter->SetLogoVisible(visible);
  }
  void SetLogoTransform(const Math::Vec3& scale, const Math::Vec3& position,
                        const Math::Vec3& rotation) override {
    if (auto* painter = Services::JewelPainter3DSlot.Get())
      painter->SetLogoTransform(scale, position, rotation);
  }
  void SetBackgroundVisible(bool visible) override {
    if (auto* painter = Services::JewelPainter3DSlot.Get()) painter->SetBackgroundVisible(visible);
  }
  void SetInterfaceVisible(bool visible) override {
    if (auto* painter = Services::JewelPainter3DSlot.Get()) painter->SetInterfaceVisible(visible);
  }
  void SetShineVisible(bool visible) override {
    if (auto* painter = Services::JewelPainter3DSlot.Get()) painter->SetShineVisible(visible);
  }
};

MenuSceneControls*& SceneControlsOverride() {
  static MenuSceneControls* controls = nullptr;
  return controls;
}

MenuSceneControls& SceneControls() {
  static PainterControls painter;
  MenuSceneControls* controls = SceneControlsOverride();
  return controls != nullptr ? *controls : painter;
}

// The banner's downloaded picture, drawn whole at the texture's size; the layout's own look stays
// while there is none.
void TakeBannerTexture(UI::UIElement& element) {
  const Banner* banner = Services::BannerSlot.Get();
  if (banner == nullptr || !banner->GetTexture()) return;
  const auto& texture = banner->GetTexture();
  element.texture = texture;
  element.size = {texture->Width(), texture->Height()};
  element.hasSourceRect = false;
}

}  // namespace

void SetMenuSceneControls(MenuSceneControls* controls) {
  SceneControlsOverride() = controls;
}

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

void SetScreenLifeObserver(ScreenLifeObserver observer, void* user) {
  Observer() = {observer, user};
}

void NotifyScreenLife(ScreenId screen, bool built) {
  const LifeObserver& hook = Observer();
  if (hook.observer != nullptr) hook.observer(hook.user, screen, built);
}

void SetScreenEventObserver(ScreenEventObserver observer, void* user) {
  PostedObserver() = {observer, user};
}

void NotifyScreenEvent(const boost::statechart::event_base& event) {
  const EventObserver& hook = PostedObserver();
  if (hook.observer != nullptr) hook.observer(hook.user, event);
}

StateWindowView::StateWindowView() {
  fadeLevel = 0.0f;
}

void StateWindowView::FadeStep() {
  fadeLevel += static_cast<float>(fadeDirection) * UI::UIState().UIFrameStep * kFadeSpeed;
  if (fadeLevel > kFadeMax && fadeDirection > 0) fadeDirection = 0;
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

void StateWindowView::SetLayoutFailureHandler(LayoutFailureHandler handler) {
  g_layout_failure_handler = handler;
}

namespace {

std::string ScreenLayoutPath(std::string_view file_name) {
  std::string path;
  if (const ResourcePaths* paths = Services::GetResourcePaths())
    path = (*paths)[ResourceFolder::Ui];
  path.append(file_name);
  return path;
}

}  // namespace

void StateWindowView::PrepareNextScreen(std::string_view file_name) {
  if (updatesBeforePrepare_ < 0) return;
  if (updatesBeforePrepare_-- > 0) return;
  const std::string path = ScreenLayoutPath(file_name);
  if (LayoutProblem(path).empty()) PrepareLayout(path);
}

void StateWindowView::LoadScreenLayout(std::string_view file_name) {
  const std::string path = ScreenLayoutPath(file_name);
  if (const std::string problem = LayoutProblem(path); !problem.empty()) {
    LOG_HERE("Screen layout %s refused: %s", path.c_str(), problem.c_str());
    if (g_layout_failure_handler != nullptr) g_layout_failure_handler(path, problem);
    elements.clear();
    focusList.clear();
    defaultElement = nullptr;
    return;
  }
  LoadLayout(path);
}

void StateWindowView::BindSharedElements() {
  const bool polish_banner = CurrentLanguage() == kBannerPlLanguage;
  const Banner* banner = Services::BannerSlot.Get();
  bannerRevision_ = banner != nullptr ? banner->Revision() : 0;
  MenuSceneControls& scene = SceneControls();
  noCameraNotes_.clear();
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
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
    if (element.name == shared_element::kCameraPreview) {
      if (HeadTracker* tracker = Services::HeadTrackerSlot.Get())
        tracker->SetPreview(element.visible);
    }
    const bool is_banner = element.name == shared_element::kBanner;
    const bool is_banner_pl = element.name == shared_element::kBannerPl;
    if (is_banner || is_banner_pl) {
      // Exactly one of the two banners shows, by the interface language.
      if (is_banner_pl != polish_banner) {
        element.visible = false;
      } else {
        element.OnRelease = {nullptr, &StateWindowView::OpenBannerLink};
        TakeBannerTexture(element);
      }
    }
    if (element.name == shared_element::kCameraToggle) {
      element.OnRelease = {nullptr, &StateWindowView::ToggleHeadTrackingButton};
    }
    if (element.name == shared_element::kNoCameraNote) noCameraNotes_.push_back(&element);
  }
  ShowNoCameraNotes();
}

void StateWindowView::ShowNoCameraNotes() {
  if (noCameraNotes_.empty()) return;
  const HeadTracker* tracker = Services::HeadTrackerSlot.Get();
  const bool missing = tracker != nullptr && tracker->CameraMissing();
  for (UI::UIElement* note : noCameraNotes_) note->visible = missing;
}

void StateWindowView::TakeLateBanner() {
  const Banner* banner = Services::BannerSlot.Get();
  if (banner == nullptr || banner->Revision() == bannerRevision_) return;
  bannerRevision_ = banner->Revision();
  const std::string_view shown =
      CurrentLanguage() == kBannerPlLanguage ? shared_element::kBannerPl : shared_element::kBanner;
  for (const auto& owned : elements) {
    if (owned->name == shown) TakeBannerTexture(*owned);
  }
}

void StateWindowView::OpenBannerLink(void* /*context*/, UI::UIElement& /*element*/) {
  // The opener logs a refused or failed link; the press has no other answer to give.
  (void)OpenScreenLink(BannerLink());
}

void StateWindowView::ToggleHeadTrackingButton(void* /*context*/, UI::UIElement& /*element*/) {
  ToggleHeadTracking();
}

bool KeyReleased(int key) {
  return Input().previous_key_state[key] != 0 && Input().key_state[key] == 0;
}

void ToggleHeadTracking() {
  if (HeadTracker* tracker = Services::HeadTrackerSlot.Get()) tracker->ToggleCamera();
}

std::string BannerLink() {
  const Banner* banner = Services::BannerSlot.Get();
  if (banner == nullptr) return {};
  return banner->GetLink();
}

bool OpenScreenLink(std::string_view link) {
  if (link.empty()) return false;
  return OpenUrl(link);
}
