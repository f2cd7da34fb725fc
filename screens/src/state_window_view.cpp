#include "screens/state_window_view.h"

#include <algorithm>
#include <string>

#include "core/language.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/strings.h"
#include "online/banner.h"
#include "ui/ui_state.h"

namespace {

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

}  // namespace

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
  Draw();
  DrawOverlay();
}

void StateWindowView::LoadScreenLayout(std::string_view file_name) {
  std::string path;
  if (const ResourcePaths* paths = Services::GetResourcePaths()) path = (*paths)[ResourceFolder::Ui];
  path.append(file_name);
  LoadLayout(path);
}

void StateWindowView::BindSharedElements() {
  const bool polish_banner = CurrentLanguage() == kBannerPlLanguage;
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    const bool is_banner = element.name == shared_element::kBanner;
    const bool is_banner_pl = element.name == shared_element::kBannerPl;
    if (is_banner || is_banner_pl) {
      // Exactly one of the two banners shows, by the interface language.
      if (is_banner_pl != polish_banner) {
        element.visible = false;
      } else {
        element.OnRelease = {nullptr, &StateWindowView::OpenBannerLink};
      }
    }
    if (element.name == shared_element::kCameraToggle) {
      element.OnRelease = {nullptr, &StateWindowView::ToggleHeadTrackingButton};
    }
  }
}

void StateWindowView::OpenBannerLink(void* /*context*/, UI::UIElement& /*element*/) {
  OpenScreenLink(BannerLink());
}

void StateWindowView::ToggleHeadTrackingButton(void* /*context*/, UI::UIElement& /*element*/) {
  ToggleHeadTracking();
}

void ToggleHeadTracking() {
  // The head-tracking service switches its camera here; without it the button does nothing.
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
