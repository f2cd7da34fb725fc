/*
 * Lets the player pick how the head is tracked and, for the front camera, which cascade profile is
 * used. The player profile holds the state: click handlers change it through ChooseMode or
 * StepProfile, and the Refresh methods read it back to decide which elements are visible, so no
 * copy of the choice is kept here. BindLayout has to find the elements before a refresh can act on
 * them. Leaving goes through Leave, and OnFadedOut then posts the event that changes the screen.
 */
#include "screens/head_tracking_screen.h"

#include "core/input.h"
#include "core/player_profile.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "headtracking/head_tracker.h"
#include "screens/menu_screens.h"
#include "screens/settings_screens.h"

namespace {

// By mode: none, front camera, accelerometer.
constexpr std::string_view kChoices[3] = {"None", "FrontCamera", "Accelerometer"};
constexpr std::string_view kRadioOff[3] = {"None_Radio_Off", "FrontCamera_Radio_Off",
                                           "Accelerometer_Radio_Off"};
constexpr std::string_view kRadioOn[3] = {"None_Radio_On", "FrontCamera_Radio_On",
                                          "Accelerometer_Radio_On"};
constexpr std::string_view kTitleText = "ProportiesTitleText";
constexpr std::string_view kText = "ProportiesText";
constexpr std::string_view kArrowBack = "ProportiesArrowBack";
constexpr std::string_view kArrowNext = "ProportiesArrowNext";
constexpr std::string_view kProfileImages[ThreeDETWindow::kProfileCount] = {"Profile0", "Profile1",
                                                                            "Profile2", "Profile3"};
constexpr std::string_view kProfileTexts[ThreeDETWindow::kProfileCount] = {
    "ProportiesText0", "ProportiesText1", "ProportiesText2", "ProportiesText3"};

}  // namespace

ThreeDETWindow::ThreeDETWindow(my_context context) : Base(context) {
  Build();
}

ThreeDETWindow::~ThreeDETWindow() = default;

void ThreeDETWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  // Cleared after loading and before the search, so an element the layout lacks stays null instead
  // of keeping a pointer from an earlier binding.
  for (int i = 0; i < 3; ++i) choices_[i] = radioOff_[i] = radioOn_[i] = nullptr;
  titleText_ = text_ = arrowBack_ = arrowNext_ = nullptr;
  for (int i = 0; i < kProfileCount; ++i) profileImages_[i] = profileTexts_[i] = nullptr;
  leaving_ = false;

  // Separate ifs, since one element may need two matches: a choice gets its click handler by name
  // and its place in choices_ in the loop below.
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    const std::string_view name = element.name;
    if (name == shared_element::kBack) element.OnPress = Bind<&ThreeDETWindow::OnBack>();
    if (name == kChoices[kModeNone]) element.OnPress = Bind<&ThreeDETWindow::OnNone>();
    if (name == kChoices[kModeFrontCamera]) {
      element.OnPress = Bind<&ThreeDETWindow::OnFrontCamera>();
    }
    if (name == kChoices[kModeAccelerometer]) {
      element.OnPress = Bind<&ThreeDETWindow::OnAccelerometer>();
    }
    if (name == kArrowBack) {
      element.OnPress = Bind<&ThreeDETWindow::OnProfileBack>();
      arrowBack_ = &element;
    }
    if (name == kArrowNext) {
      element.OnPress = Bind<&ThreeDETWindow::OnProfileNext>();
      arrowNext_ = &element;
    }
    for (int i = 0; i < 3; ++i) {
      if (name == kChoices[i]) choices_[i] = &element;
      if (name == kRadioOff[i]) radioOff_[i] = &element;
      if (name == kRadioOn[i]) radioOn_[i] = &element;
    }
    for (int i = 0; i < kProfileCount; ++i) {
      if (name == kProfileImages[i]) profileImages_[i] = &element;
      if (name == kProfileTexts[i]) profileTexts_[i] = &element;
    }
    if (name == kTitleText) titleText_ = &element;
    if (name == kText) text_ = &element;
  }

  // No accelerometer on this machine's kind: its choice stays hidden.
  Show(choices_[kModeAccelerometer], false);
  Show(radioOff_[kModeAccelerometer], false);
  Show(radioOn_[kModeAccelerometer], false);
  // These come after the search because they work on the pointers it stored.
  RefreshArrows();
  RefreshProfiles();
  RefreshTexts();
  RefreshRadio();
}

void ThreeDETWindow::Update() {
  UIWindowView::Update();
  const InputState& input = Input();
  // True on the pass where Escape goes from down to up. leaving_ keeps a second release from
  // playing the sound and leaving again.
  if (!leaving_ && input.previous_key_state[kKeyEscape] != 0 && input.key_state[kKeyEscape] == 0) {
    leaving_ = true;
    PlayScreenSound(kMenuSoundBack);
    Leave(kActionBack);
  }
  // Read again on each pass, so the radio marks follow the profile even if the mode changes
  // without a click here.
  RefreshRadio();
}

void ThreeDETWindow::OnFadedOut() {
  if (actionCode == kActionBack) PostEvent(EvBackPressed());
  actionCode = 0;
}

void ThreeDETWindow::OnBack(UI::UIElement& /*element*/) {
  // Nothing to save: every choice here saved the profile when it was made.
  PlayScreenSound(kMenuSoundBack);
  Leave(kActionBack);
}

void ThreeDETWindow::OnNone(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  ChooseMode(kModeNone);
}

void ThreeDETWindow::OnFrontCamera(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  ChooseMode(kModeFrontCamera);
}

void ThreeDETWindow::OnAccelerometer(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  ChooseMode(kModeAccelerometer);
}

void ThreeDETWindow::OnProfileBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  StepProfile(-1);
}

void ThreeDETWindow::OnProfileNext(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  StepProfile(+1);
}

void ThreeDETWindow::ChooseMode(int32_t mode) {
  PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  // Switches the camera on or off through the head tracker and saves, only for a new mode.
  profile->SetHeadTrackingMode(mode);
  // The refreshes take the mode from the profile, not from the argument, so they have to follow
  // the setter.
  RefreshRadio();
  RefreshArrows();
  RefreshProfiles();
  RefreshTexts();
}

void ThreeDETWindow::StepProfile(int32_t step) {
  PlayerProfile* profile = Context().profile;
  HeadTracker* tracker = Context().head_tracker;
  // Both are needed before either changes, so the index in the profile does not move without the
  // tracker.
  if (profile == nullptr || tracker == nullptr) return;
  const int32_t next = profile->CascadeIndex() + step;
  // The ends do not wrap: from index 0 a step of -1 gives -1, and neither tracker nor profile is
  // touched.
  if (next < 0 || next >= kProfileCount) return;
  tracker->SetCascade(next);
  profile->SetCascadeIndex(next);
  // A failed save is logged by Save; the profile holds for this run either way.
  static_cast<void>(profile->Save());
  RefreshArrows();
  RefreshProfiles();
  RefreshTexts();
}

void ThreeDETWindow::RefreshRadio() {
  const PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  // The two offered modes start as off; the accelerometer is left out because BindLayout hides its
  // marks.
  for (int32_t mode : {kModeNone, kModeFrontCamera}) {
    Show(radioOff_[mode], true);
    Show(radioOn_[mode], false);
  }
  const int32_t mode = profile->HeadTrackingMode();
  // A mode outside the range leaves both marks off and must not be used as an array index.
  if (mode < kModeNone || mode > kModeAccelerometer) return;
  Show(radioOff_[mode], false);
  Show(radioOn_[mode], true);
}

void ThreeDETWindow::RefreshTexts() {
  const PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  const bool camera = profile->HeadTrackingMode() == kModeFrontCamera;
  Show(titleText_, camera);
  Show(text_, camera);
}

void ThreeDETWindow::RefreshArrows() {
  const PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  const bool camera = profile->HeadTrackingMode() == kModeFrontCamera;
  const int32_t chosen = profile->CascadeIndex();
  // Index 0 hides the back arrow and kProfileCount - 1 the next arrow; outside camera mode both
  // are hidden.
  Show(arrowBack_, camera && chosen > 0);
  Show(arrowNext_, camera && chosen < kProfileCount - 1);
}

void ThreeDETWindow::RefreshProfiles() {
  const PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  const bool camera = profile->HeadTrackingMode() == kModeFrontCamera;
  const int32_t chosen = profile->CascadeIndex();
  // Every slot is set, so the previous profile's picture and text go as the new ones appear;
  // outside camera mode all are hidden.
  for (int32_t i = 0; i < kProfileCount; ++i) {
    Show(profileImages_[i], camera && chosen == i);
    Show(profileTexts_[i], camera && chosen == i);
  }
}
