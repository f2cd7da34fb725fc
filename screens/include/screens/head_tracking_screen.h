#pragma once
// The head-tracking screen of the settings: how the 3D view follows the player's head (not at
// all, or by the webcam; the accelerometer choice stays hidden) and, for the webcam, which of
// four tracking profiles finds the face. Every choice takes effect and is saved at once.

#include <cstdint>
#include <string_view>

#include "screens/base_state_window.h"
#include "screens/game_machine.h"

class ThreeDETWindow;
class SettingsWindowMac;

class ThreeDETWindow : public BaseStateWindow<ThreeDETWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kThreeDET;
  static constexpr std::string_view kLayout = "3DETWindow.xml";
  using reactions =
      ScreenReactions<boost::statechart::transition<EvBackPressed, SettingsWindowMac>>;

  static constexpr int32_t kActionBack = 1;
  // Head-tracking modes of the profile.
  static constexpr int32_t kModeNone = 0;
  static constexpr int32_t kModeFrontCamera = 1;
  static constexpr int32_t kModeAccelerometer = 2;
  static constexpr int32_t kProfileCount = 4;

  explicit ThreeDETWindow(my_context context);
  ~ThreeDETWindow() override;
  void BindLayout();
  // The input pass, Escape to leave, and the radio images kept in step with the profile's mode
  // (the shared camera switch may change it while this screen is shown).
  void Update() override;
  void OnFadedOut() override;

  void OnBack(UI::UIElement& element);
  void OnNone(UI::UIElement& element);
  void OnFrontCamera(UI::UIElement& element);
  void OnAccelerometer(UI::UIElement& element);
  void OnProfileBack(UI::UIElement& element);
  void OnProfileNext(UI::UIElement& element);

  // The mode choice c (0, 1 or 2): set and saved when it differs, then every refresh.
  void ChooseMode(int32_t mode);
  // The tracking profile one step back (-1) or on (+1), within 0..3.
  void StepProfile(int32_t step);

 private:
  void RefreshRadio();
  void RefreshArrows();
  void RefreshProfiles();
  void RefreshTexts();

  // The choices and their radio images (unselected first); null when the layout lacks them.
  UI::UIElement* choices_[3] = {};
  UI::UIElement* radioOff_[3] = {};
  UI::UIElement* radioOn_[3] = {};
  UI::UIElement* titleText_ = nullptr;
  UI::UIElement* text_ = nullptr;
  UI::UIElement* arrowBack_ = nullptr;
  UI::UIElement* arrowNext_ = nullptr;
  UI::UIElement* profileImages_[kProfileCount] = {};
  UI::UIElement* profileTexts_[kProfileCount] = {};
  bool leaving_ = false;
};
