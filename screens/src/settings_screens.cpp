/*
 * Drives the settings menu and its screenshot on/off screen, and implements the four-image radio
 * display that shows a choice between two options. Menu buttons hand an action code to Leave, and
 * OnFadedOut posts the event that belongs to it. The menu saves the profile on Back, on Escape and
 * when the application exits. The screenshot screen only changes the value in the profile and
 * redraws its images from there.
 */
#include "screens/settings_screens.h"

#include "core/player_profile.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "screens/head_tracking_screen.h"
#include "screens/menu_screens.h"

namespace {

constexpr std::string_view kGraphics = "Graphics";
constexpr std::string_view kSound = "Sound";
constexpr std::string_view kLanguage = "Language";
constexpr std::string_view kHeadTracking = "3DET";
constexpr std::string_view kScreenshots = "Screenshots";

constexpr std::string_view kScreenshotsOff = "Off";
constexpr std::string_view kScreenshotsOn = "On";
// Texts of other platforms' screenshot folders.
constexpr std::string_view kSavingTextWin = "Camerashots_savingWin";
constexpr std::string_view kSavingTextMac = "Camerashots_savingMac";

constexpr std::string_view kRadioOnSuffix = "_Radio_On";
constexpr std::string_view kRadioOffSuffix = "_Radio_Off";

// Compares without building a joined string. The length test rules out extra text between the
// parts and any overlap of them: "Off" with "_Radio_On" fits only the 12 characters of
// "Off_Radio_On".
bool IsNamed(const UI::UIElement& element, std::string_view stem, std::string_view suffix) {
  const std::string& name = element.name;
  return name.size() == stem.size() + suffix.size() && name.starts_with(stem) &&
         name.ends_with(suffix);
}

// Null is accepted because a slot stays null when the layout has no image of that name.
void SetVisible(UI::UIElement* element, bool visible) {
  if (element != nullptr) element->visible = visible;
}

}  // namespace

// Lights one option and dims the other: with secondChosen false and available true, firstOn and
// secondOff are shown and the other two hidden. With available false all four are hidden.
void RadioImages::Show(bool secondChosen, bool available) const {
  SetVisible(firstOn, !secondChosen && available);
  SetVisible(firstOff, secondChosen && available);
  SetVisible(secondOn, secondChosen && available);
  SetVisible(secondOff, !secondChosen && available);
}

// Files the element under the slot its name fits and returns whether one did. The slots only point
// at elements owned by the window, so they must be reset when a layout is loaded again. If two
// elements share a name, the later one takes the slot.
bool RadioImages::Take(UI::UIElement& element, std::string_view first, std::string_view second) {
  UI::UIElement** slot = nullptr;
  // The first part of the name tells the option and the ending tells the state, so for the options
  // "Off" and "On" the name "Off_Radio_On" fills firstOn and "On_Radio_Off" fills secondOff.
  if (IsNamed(element, first, kRadioOnSuffix)) slot = &firstOn;
  if (IsNamed(element, first, kRadioOffSuffix)) slot = &firstOff;
  if (IsNamed(element, second, kRadioOnSuffix)) slot = &secondOn;
  if (IsNamed(element, second, kRadioOffSuffix)) slot = &secondOff;
  if (slot == nullptr) return false;
  *slot = &element;
  return true;
}

// --- Settings menu -------------------------------------------------------------------------

SettingsWindowMac::SettingsWindowMac(my_context context) : Base(context) {
  Build();
}

SettingsWindowMac::~SettingsWindowMac() = default;

void SettingsWindowMac::BindLayout() {
  LoadScreenLayout(kLayout);
  leaving_ = false;
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    if (element.name == shared_element::kBack) {
      element.OnPress = Bind<&SettingsWindowMac::OnBack>();
    } else if (element.name == kGraphics) {
      element.OnPress = Bind<&SettingsWindowMac::OnGraphics>();
      // Shown whatever visibility the layout gave it.
      element.visible = true;
    } else if (element.name == kSound) {
      element.OnPress = Bind<&SettingsWindowMac::OnSound>();
    } else if (element.name == kLanguage) {
      element.OnPress = Bind<&SettingsWindowMac::OnLanguage>();
    } else if (element.name == kHeadTracking) {
      element.OnPress = Bind<&SettingsWindowMac::OnHeadTracking>();
    } else if (element.name == kScreenshots) {
      element.OnPress = Bind<&SettingsWindowMac::OnScreenshots>();
    }
  }
}

void SettingsWindowMac::OnBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundBack);
  // Writes out what sub-screens have so far only set in the profile, such as the screenshot
  // switch.
  SaveProfile();
  Leave(kActionBack);
}

void SettingsWindowMac::OnGraphics(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundSettingsGraphics);
  Leave(kActionGraphics);
}

void SettingsWindowMac::OnSound(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundSettingsSound);
  Leave(kActionSound);
}

void SettingsWindowMac::OnLanguage(UI::UIElement& /*element*/) {
  // From now on the language screen is the settings' sub-screen, with its way back.
  outermost_context().MenuScreenFlags().LanguageFirstRun = false;
  PlayScreenSound(kMenuSoundSettingsLanguage);
  Leave(kActionLanguage);
}

void SettingsWindowMac::OnHeadTracking(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundSettings3DET);
  Leave(kActionHeadTracking);
}

void SettingsWindowMac::OnScreenshots(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  Leave(kActionScreenshots);
}

void SettingsWindowMac::Update() {
  UIWindowView::Update();
  // Escape does not pass through OnBack, so the save is repeated here, and only in the frame where
  // LeaveOnEscape reports true.
  if (LeaveOnEscape(leaving_, kActionBack)) SaveProfile();
}

void SettingsWindowMac::OnFadedOut() {
  switch (actionCode) {
    case kActionGraphics:
      PostEvent(EvGraphics());
      break;
    case kActionSound:
      PostEvent(EvSound());
      break;
    case kActionLanguage:
      PostEvent(EvLangChoose());
      break;
    case kActionHeadTracking:
      PostEvent(Ev3DET());
      break;
    case kActionScreenshots:
      PostEvent(EvScreenshots());
      break;
    case kActionBack:
      PostEvent(EvBackPressed());
      break;
    default:
      break;
  }
  // Cleared for unknown codes too, so no action is carried over to a later fade.
  actionCode = 0;
}

// Covers quitting straight from the menu, where neither Back nor Escape has saved.
void SettingsWindowMac::OnExitingApp() {
  SaveProfile();
}

// --- Screenshot screen ---------------------------------------------------------------------

ScreenshotWindow::ScreenshotWindow(my_context context) : Base(context) {
  Build();
}

ScreenshotWindow::~ScreenshotWindow() = default;

void ScreenshotWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  // Empties the slots before the walk; otherwise an image absent from the new layout would leave
  // its slot pointing at an element of the old one.
  radio_ = RadioImages{};
  leaving_ = false;
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    if (element.name == shared_element::kBack) {
      element.OnPress = Bind<&ScreenshotWindow::OnBack>();
    } else if (element.name == kScreenshotsOff) {
      element.OnPress = Bind<&ScreenshotWindow::OnOff>();
    } else if (element.name == kScreenshotsOn) {
      element.OnPress = Bind<&ScreenshotWindow::OnOn>();
    } else if (element.name == kSavingTextWin || element.name == kSavingTextMac) {
      element.visible = false;
    } else {
      // The plain "Off" and "On" buttons are caught above, so only their images can match here.
      // The result is ignored because other elements need no handling.
      radio_.Take(element, kScreenshotsOff, kScreenshotsOn);
    }
  }
  // Has to follow the loop, since Show can only set images whose slots are already filled.
  RefreshRadio();
}

void ScreenshotWindow::OnBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundBack);
  Leave(kActionBack);
}

void ScreenshotWindow::OnOff(UI::UIElement& /*element*/) {
  Choose(0);
}

void ScreenshotWindow::OnOn(UI::UIElement& /*element*/) {
  Choose(1);
}

// Takes 0 for off and 1 for on. The sound plays even without a profile, but then nothing is stored
// and the images stay as they were.
void ScreenshotWindow::Choose(int32_t on) {
  PlayScreenSound(kMenuSoundDefault);
  PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  profile->SetScreenshots(on);
  // Redraws from the stored value and not from the argument, so the images show what the profile
  // holds.
  RefreshRadio();
}

void ScreenshotWindow::RefreshRadio() {
  const PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  // "On" is the second option, so any nonzero value lights it. The switch depends on no content
  // folder, hence the constant true.
  radio_.Show(profile->Screenshots() != 0, true);
}

void ScreenshotWindow::Update() {
  UIWindowView::Update();
  // The switch is saved with the settings menu.
  LeaveOnEscape(leaving_, kActionBack);
}

void ScreenshotWindow::OnFadedOut() {
  if (actionCode == kActionBack) PostEvent(EvBackPressed());
  actionCode = 0;
}
