#include <cstdio>
#include <optional>
#include <vector>

#include "core/input.h"
#include "core/language.h"
#include "core/player_profile.h"
#include "gameview/sound_events.h"
#include "graphics/graphics_device.h"
#include "platform/window.h"
#include "screens/menu_screens.h"
#include "screens/settings_screens.h"
#include "ui/button.h"
#include "ui/label.h"

namespace {

constexpr std::string_view kResolution = "Resolution";
constexpr std::string_view kAntyaliasing = "Antyaliasing";
constexpr std::string_view kToggleFullscreen = "ToggleFullscreen";
constexpr std::string_view kAccept = "Accept";
constexpr std::string_view kResolutionLabel = "ResolutionLabel";
constexpr std::string_view kAntyaliasingLabel = "AntyaliasingLabel";
constexpr std::string_view kToogleLabel = "ToogleLabel";
constexpr std::string_view kResolutionInActive = "ResolutionInActive";
constexpr std::string_view kSettingsChangeLabel = "SettingsChangeLabel";

// What the binding writes on the three labels before the modes are shown.
constexpr std::string_view kResolutionText = "Resolution";
constexpr std::string_view kMultisampleText = "MSAA Mode";
constexpr std::string_view kFullscreenText = "Toogle Fullscreen";

// Language keys of the switch texts.
constexpr std::string_view kOffKey = "Off";
constexpr std::string_view kOnKey = "On";
// Language key of the lead of a failed save, and the lead without a table that has it.
constexpr std::string_view kNotSavedKey = "GraphicsNotSaved";
constexpr std::u16string_view kNotSavedFallback = u"The settings were not saved:";

void SetLabelText(UI::UIElement* element, std::string_view text) {
  if (auto* label = dynamic_cast<UI::UILabel*>(element)) label->SetTextNarrow(text);
}

// The label shows the language's text of the key; without the key it keeps its text.
void SetLabelTextOf(UI::UIElement* element, std::string_view key) {
  auto* label = dynamic_cast<UI::UILabel*>(element);
  if (label == nullptr || !HasText(key)) return;
  label->SetText(-1, GetText(key));
}

// The position of the entry of that size; the size decides, since the list is sorted after the
// modes were counted and the mode in use may be the desktop, which the list need not hold.
int32_t PositionOfMode(const DisplayMode& mode) {
  const std::vector<DisplayMode>& list = DisplayModeList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].width == mode.width && list[i].height == mode.height)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// index + step, from below 0 round to the last entry and from past the last to the first; the
// sum is taken wide so that no stored index can overflow it. Nothing for an empty list.
std::optional<int32_t> Wrapped(int32_t index, int32_t step, size_t count) {
  if (count == 0) return std::nullopt;
  const int64_t next = int64_t{index} + step;
  if (next < 0) return static_cast<int32_t>(count - 1);
  if (next >= static_cast<int64_t>(count)) return 0;
  return static_cast<int32_t>(next);
}

template <class Mode>
const Mode* Entry(const std::vector<Mode>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(index)];
}

}  // namespace

GraphicsWindowMac::GraphicsWindowMac(my_context context) : Base(context) {
  Build();
  StartFromCurrent();
}

GraphicsWindowMac::~GraphicsWindowMac() = default;

void GraphicsWindowMac::BindLayout() {
  LoadScreenLayout(kLayout);
  resolutionLabel_ = antyaliasingLabel_ = toogleLabel_ = nullptr;
  resolutionInActive_ = resolution_ = antyaliasing_ = settingsChangeLabel_ = nullptr;
  leaving_ = false;
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    if (element.name == shared_element::kBack) {
      if (dynamic_cast<UI::UIButton*>(&element) != nullptr)
        element.OnPress = Bind<&GraphicsWindowMac::OnBack>();
    } else if (element.name == kResolution) {
      resolution_ = &element;
      element.OnReleaseEvent = BindEvent<&GraphicsWindowMac::OnResolution>();
    } else if (element.name == kAntyaliasing) {
      antyaliasing_ = &element;
      element.OnReleaseEvent = BindEvent<&GraphicsWindowMac::OnAntyaliasing>();
    } else if (element.name == kToggleFullscreen) {
      element.OnPress = Bind<&GraphicsWindowMac::OnToggleFullscreen>();
    } else if (element.name == kAccept) {
      element.OnPress = Bind<&GraphicsWindowMac::OnAccept>();
    } else if (element.name == kResolutionLabel) {
      resolutionLabel_ = &element;
      SetLabelText(&element, kResolutionText);
    } else if (element.name == kAntyaliasingLabel) {
      antyaliasingLabel_ = &element;
      SetLabelText(&element, kMultisampleText);
    } else if (element.name == kToogleLabel) {
      toogleLabel_ = &element;
      SetLabelText(&element, kFullscreenText);
    } else if (element.name == kResolutionInActive) {
      resolutionInActive_ = &element;
      element.visible = false;
    } else if (element.name == kSettingsChangeLabel) {
      settingsChangeLabel_ = &element;
    }
  }
}

void GraphicsWindowMac::StartFromCurrent() {
  pendingFullscreen_ = FullscreenFlag() != 0;
  pendingDisplayMode_ = CurrentDisplayMode();
  pendingResolutionIndex_ = PositionOfMode(CurrentDisplayMode());
  pendingMultisampleMode_ = CurrentMultisampleMode();
  pendingMultisampleIndex_ = static_cast<int32_t>(CurrentMultisampleMode().index);
  if (pendingFullscreen_) pendingResolutionIndex_ = 0;
  if (resolutionInActive_ != nullptr) resolutionInActive_->visible = pendingFullscreen_;
  SetResolutionClick();
  ShowResolution(pendingDisplayMode_);
  ShowMultisample(pendingMultisampleMode_);
  ShowFullscreen(pendingFullscreen_);
  HideSettingsChange();
}

void GraphicsWindowMac::SetResolutionClick() {
  if (resolution_ == nullptr) return;
  resolution_->OnReleaseEvent = pendingFullscreen_
                                    ? BindEvent<&GraphicsWindowMac::OnResolutionInactive>()
                                    : BindEvent<&GraphicsWindowMac::OnResolution>();
}

void GraphicsWindowMac::HideSettingsChange() {
  if (settingsChangeLabel_ != nullptr) settingsChangeLabel_->visible = false;
}

void GraphicsWindowMac::ShowSaveFailure(const DisplaySettingsSave& save) {
  auto* label = dynamic_cast<UI::UILabel*>(settingsChangeLabel_);
  if (label == nullptr) return;
  std::u16string text(HasText(kNotSavedKey) ? GetText(kNotSavedKey) : kNotSavedFallback);
  if (!save.file.empty()) text += u" " + platform::Utf8ToUtf16(save.file);
  text += u" (" + platform::Utf8ToUtf16(save.reason) + u")";
  label->SetText(UI::kLabelMaxLenLimit, text);
  label->visible = true;
}

void GraphicsWindowMac::ShowResolution(const DisplayMode& mode) {
  char text[64];
  std::snprintf(text, sizeof text, "%d x %d (%d:%d)", static_cast<int>(mode.width),
                static_cast<int>(mode.height), static_cast<int>(mode.aspect_numerator),
                static_cast<int>(mode.aspect_denominator));
  SetLabelText(resolutionLabel_, text);
}

void GraphicsWindowMac::ShowMultisample(const MultisampleMode& mode) {
  if (mode.samples == 0) {
    SetLabelTextOf(antyaliasingLabel_, kOffKey);
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%dx", static_cast<int>(mode.samples));
  SetLabelText(antyaliasingLabel_, text);
}

void GraphicsWindowMac::ShowFullscreen(bool fullscreen) {
  // The label answers "windowed?": off in full screen.
  SetLabelTextOf(toogleLabel_, fullscreen ? kOffKey : kOnKey);
}

void GraphicsWindowMac::StepResolution(int32_t step) {
  const std::vector<DisplayMode>& list = DisplayModeList();
  const std::optional<int32_t> index = Wrapped(pendingResolutionIndex_, step, list.size());
  if (!index) return;
  pendingResolutionIndex_ = *index;
  pendingDisplayMode_ = list[static_cast<size_t>(*index)];
  ShowResolution(pendingDisplayMode_);
  HideSettingsChange();
}

void GraphicsWindowMac::StepMultisample(int32_t step) {
  const std::vector<MultisampleMode>& list = MultisampleModeList();
  const std::optional<int32_t> index = Wrapped(pendingMultisampleIndex_, step, list.size());
  if (!index) return;
  pendingMultisampleIndex_ = *index;
  pendingMultisampleMode_ = list[static_cast<size_t>(*index)];
  ShowMultisample(pendingMultisampleMode_);
  HideSettingsChange();
}

void GraphicsWindowMac::ToggleFullscreen() {
  pendingFullscreen_ = !pendingFullscreen_;
  if (resolutionInActive_ != nullptr) resolutionInActive_->visible = pendingFullscreen_;
  SetResolutionClick();
  if (pendingFullscreen_) {
    pendingDisplayMode_ = DesktopDisplayMode();
  } else {
    // With no entry to take (the mode in use is not listed) the window keeps that mode.
    const DisplayMode* entry = Entry(DisplayModeList(), pendingResolutionIndex_);
    pendingDisplayMode_ = entry != nullptr ? *entry : CurrentDisplayMode();
  }
  ShowResolution(pendingDisplayMode_);
  ShowFullscreen(pendingFullscreen_);
  HideSettingsChange();
}

void GraphicsWindowMac::Apply() {
  const DisplayMode current = CurrentDisplayMode();
  const bool fullscreen = FullscreenFlag() != 0;
  const MultisampleMode multisample = CurrentMultisampleMode();
  const bool same_size =
      pendingDisplayMode_.width == current.width && pendingDisplayMode_.height == current.height;
  const bool same_window = same_size && pendingFullscreen_ == fullscreen;
  const bool same_samples = pendingMultisampleMode_.samples == multisample.samples;
  if (same_window && same_samples) return;

  bool refused = false;
  if (!same_samples) {
    CurrentMultisampleMode() = pendingMultisampleMode_;
    if (!Graphics::ChangeMultisample(pendingMultisampleMode_.samples)) {
      // The device kept the old multisampling: settings.ini must not claim the new one.
      CurrentMultisampleMode() = multisample;
      refused = true;
    }
  }
  if (!same_window &&
      !Graphics::ChangeDisplayMode(pendingDisplayMode_.width, pendingDisplayMode_.height,
                                   pendingFullscreen_)) {
    refused = true;
  }
  // The new mode is in use either way; only the next start would not find it, so the player is
  // told which file failed and why.
  if (const DisplaySettingsSave save = SaveDisplaySettings(); !save) ShowSaveFailure(save);
  // What the screen shows is what the game now runs with.
  if (refused) StartFromCurrent();
}

void GraphicsWindowMac::OnBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundBack);
  SaveProfile();
  Leave(kActionBack);
}

void GraphicsWindowMac::OnResolution(UI::UIElement& /*element*/, const PointerEvent& event) {
  PlayScreenSound(kMenuSoundDefault);
  if (event.button == PointerButton::kLeft) StepResolution(1);
  if (event.button == PointerButton::kRight) StepResolution(-1);
}

void GraphicsWindowMac::OnResolutionInactive(UI::UIElement& /*element*/,
                                             const PointerEvent& /*event*/) {
  PlayScreenSoundFile(kInactiveClickSound);
}

void GraphicsWindowMac::OnAntyaliasing(UI::UIElement& /*element*/, const PointerEvent& event) {
  PlayScreenSound(kMenuSoundDefault);
  if (event.button == PointerButton::kLeft) StepMultisample(1);
  if (event.button == PointerButton::kRight) StepMultisample(-1);
}

void GraphicsWindowMac::OnToggleFullscreen(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  ToggleFullscreen();
}

void GraphicsWindowMac::OnAccept(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  Apply();
}

void GraphicsWindowMac::Update() {
  UIWindowView::Update();
  if (!LeaveOnEscape(leaving_, kActionBack)) return;
  SaveProfile();
}

void GraphicsWindowMac::OnFadedOut() {
  if (actionCode == kActionBack) PostEvent(EvBackPressed());
  actionCode = 0;
}
