#pragma once
// The settings branch of the menus: the settings menu and its sub-screens for screenshots,
// graphics and sound (head tracking has a header of its own). Choices go into the player profile
// at once and reach game.abc when the settings menu (or the graphics or sound screen) is left;
// only the graphics screen's "Accept" changes the display and writes settings.ini. Main thread
// only.

#include <cstdint>
#include <string_view>

#include <boost/statechart/custom_reaction.hpp>

#include "core/display_settings.h"
#include "screens/base_state_window.h"
#include "screens/game_machine.h"
#include "ui/slider.h"

class PlayWindow;
class LanguageWindow;
class SettingsWindowMac;
class ScreenshotWindow;
class GraphicsWindowMac;
class SoundWindowMac;
class ThreeDETWindow;

// The four images of a choice between two: the selected and the unselected image of each side.
// Missing images are null and skipped.
struct RadioImages {
  UI::UIElement* firstOn = nullptr;
  UI::UIElement* firstOff = nullptr;
  UI::UIElement* secondOn = nullptr;
  UI::UIElement* secondOff = nullptr;

  // Shows the selection: the second side when secondChosen, else the first; nothing at all when
  // the choice is not available.
  void Show(bool secondChosen, bool available) const;
  // Remembers the element when its name is one of the four; true when it was.
  bool Take(UI::UIElement& element, std::string_view first, std::string_view second);
};

// The settings menu: the ways to the graphics, sound, language, head-tracking and screenshot
// screens, and back to the main menu. Leaving it saves the player profile.
class SettingsWindowMac : public BaseStateWindow<SettingsWindowMac> {
 public:
  static constexpr ScreenId kId = ScreenId::kSettings;
  static constexpr std::string_view kLayout = "SettingsWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvBackPressed, PlayWindow>,
                                    boost::statechart::transition<EvGraphics, GraphicsWindowMac>,
                                    boost::statechart::transition<EvSound, SoundWindowMac>,
                                    boost::statechart::transition<EvLangChoose, LanguageWindow>,
                                    boost::statechart::transition<Ev3DET, ThreeDETWindow>,
                                    boost::statechart::transition<EvScreenshots, ScreenshotWindow>,
                                    boost::statechart::custom_reaction<EvExitingApp>>;

  // Leave actions of OnFadedOut.
  static constexpr int32_t kActionGraphics = 1;
  static constexpr int32_t kActionSound = 2;
  static constexpr int32_t kActionLanguage = 3;
  static constexpr int32_t kActionHeadTracking = 4;
  static constexpr int32_t kActionScreenshots = 5;
  static constexpr int32_t kActionBack = 6;

  explicit SettingsWindowMac(my_context context);
  ~SettingsWindowMac() override;
  void BindLayout();
  // The input pass, then Escape leaves for the main menu once, saving the profile.
  void Update() override;
  void OnFadedOut() override;
  // Saves the profile: the program is ending while the settings are open.
  void OnExitingApp() override;

  using Base::react;
  boost::statechart::result react(const EvExitingApp&) {
    OnExitingApp();
    return discard_event();
  }

  void OnBack(UI::UIElement& element);
  void OnGraphics(UI::UIElement& element);
  void OnSound(UI::UIElement& element);
  void OnLanguage(UI::UIElement& element);
  void OnHeadTracking(UI::UIElement& element);
  void OnScreenshots(UI::UIElement& element);

 private:
  bool leaving_ = false;
};

// Switches the automatic screenshots of the game on or off. The choice is saved with the
// settings menu, not here.
class ScreenshotWindow : public BaseStateWindow<ScreenshotWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kScreenshot;
  static constexpr std::string_view kLayout = "ScreenshotWindow.xml";
  using reactions =
      ScreenReactions<boost::statechart::transition<EvBackPressed, SettingsWindowMac>>;

  static constexpr int32_t kActionBack = 1;

  explicit ScreenshotWindow(my_context context);
  ~ScreenshotWindow() override;
  void BindLayout();
  void Update() override;
  void OnFadedOut() override;

  void OnBack(UI::UIElement& element);
  void OnOff(UI::UIElement& element);
  void OnOn(UI::UIElement& element);

 private:
  void Choose(int32_t on);
  // Shows the profile's switch on the radio images; nothing without a profile.
  void RefreshRadio();

  RadioImages radio_;
  bool leaving_ = false;
};

// Resolution, multisampling and full screen or windowed. The choices stay pending until
// "Accept" applies them to the running game and stores them in settings.ini.
class GraphicsWindowMac : public BaseStateWindow<GraphicsWindowMac> {
 public:
  static constexpr ScreenId kId = ScreenId::kGraphics;
  static constexpr std::string_view kLayout = "graphicswindow.xml";
  using reactions =
      ScreenReactions<boost::statechart::transition<EvBackPressed, SettingsWindowMac>>;

  static constexpr int32_t kActionBack = 1;
  // What a click on "Resolution" plays while full screen leaves no resolution to choose.
  static constexpr const char* kInactiveClickSound = "menu/btnunactive.wav";

  // Starts from the modes in use.
  explicit GraphicsWindowMac(my_context context);
  ~GraphicsWindowMac() override;
  void BindLayout();
  void Update() override;
  void OnFadedOut() override;

  void OnBack(UI::UIElement& element);
  // Left click: the next entry; right click: the previous one.
  void OnResolution(UI::UIElement& element, const PointerEvent& event);
  void OnResolutionInactive(UI::UIElement& element, const PointerEvent& event);
  void OnAntyaliasing(UI::UIElement& element, const PointerEvent& event);
  void OnToggleFullscreen(UI::UIElement& element);
  void OnAccept(UI::UIElement& element);

  void ShowResolution(const DisplayMode& mode);
  void ShowMultisample(const MultisampleMode& mode);
  void ShowFullscreen(bool fullscreen);
  // One step along the list, wrapping at both ends; nothing while the list is empty.
  void StepResolution(int32_t step);
  void StepMultisample(int32_t step);
  void ToggleFullscreen();
  // Applies what differs from the modes in use and stores the result. A change the device
  // refuses leaves the mode in use, and the screen shows it again; a store that fails is shown
  // with its file and reason.
  void Apply();

  bool PendingFullscreen() const { return pendingFullscreen_; }
  int32_t PendingResolutionIndex() const { return pendingResolutionIndex_; }
  const DisplayMode& PendingDisplayMode() const { return pendingDisplayMode_; }
  const MultisampleMode& PendingMultisampleMode() const { return pendingMultisampleMode_; }

 private:
  // The pending values from the modes in use, shown on the labels.
  void StartFromCurrent();
  // Step and inactive click of "Resolution", by the pending full-screen flag.
  void SetResolutionClick();
  void HideSettingsChange();
  // A save that failed, on "SettingsChangeLabel": the file and the reason, until the next change.
  void ShowSaveFailure(const DisplaySettingsSave& save);

  UI::UIElement* resolutionLabel_ = nullptr;
  UI::UIElement* antyaliasingLabel_ = nullptr;
  UI::UIElement* toogleLabel_ = nullptr;
  UI::UIElement* resolutionInActive_ = nullptr;
  UI::UIElement* resolution_ = nullptr;
  UI::UIElement* antyaliasing_ = nullptr;
  UI::UIElement* settingsChangeLabel_ = nullptr;
  bool pendingFullscreen_ = false;
  int32_t pendingResolutionIndex_ = 0;
  DisplayMode pendingDisplayMode_;
  int32_t pendingMultisampleIndex_ = 0;
  MultisampleMode pendingMultisampleMode_;
  bool leaving_ = false;
};

// The three volumes, the voice of the voice-overs and the soundtrack. Every change is heard at
// once and kept in the profile, which is saved when the screen is left. The static operations
// also serve the in-game sound panel.
class SoundWindowMac : public BaseStateWindow<SoundWindowMac> {
 public:
  static constexpr ScreenId kId = ScreenId::kSound;
  static constexpr std::string_view kLayout = "SoundWindow.xml";
  using reactions =
      ScreenReactions<boost::statechart::transition<EvBackPressed, SettingsWindowMac>>;

  static constexpr int32_t kActionBack = 1;
  static constexpr int32_t kVoiceMale = 0;
  static constexpr int32_t kVoiceFemale = 1;
  static constexpr int32_t kFirstSoundtrack = 0;
  static constexpr int32_t kSecondSoundtrack = 1;

  enum class Volume { kEffects, kMusic, kVoices };

  explicit SoundWindowMac(my_context context);
  ~SoundWindowMac() override;
  void BindLayout();
  void Update() override;
  void OnFadedOut() override;

  void OnBack(UI::UIElement& element);
  void OnMale(UI::UIElement& element);
  void OnFemale(UI::UIElement& element);
  void OnSoundtrack1(UI::UIElement& element);
  void OnSoundtrack2(UI::UIElement& element);

  // Each takes the services of the context it is given.
  // A slider's new value v (0..1): stored in the profile, heard at once, logged.
  static void OnVolumeSlider(VeltraQuorn::RunContext& context, Volume volume, float v);
  // The slider callback that calls OnVolumeSlider for the volume; the context outlives it.
  [[nodiscard]] static UI::UISlider::ValueCallback VolumeSliderCallback(
      VeltraQuorn::RunContext& context, Volume volume);
  // The profile's volume; 1 without a profile.
  static float StoredVolume(const VeltraQuorn::RunContext& context, Volume volume);
  // Whether the defines' female voice-over folder, or the second soundtrack's music folder, is
  // in the sounds folder; false without definitions or resource folders.
  static bool FemaleVoiceAvailable(const VeltraQuorn::RunContext& context);
  static bool SecondSoundtrackAvailable(const VeltraQuorn::RunContext& context);
  // The profile's voice becomes the choice and the cached voice-overs go, so the next ones come
  // from the chosen voice's folder. False (nothing done) without a profile.
  [[nodiscard]] static bool ChooseVoice(const VeltraQuorn::RunContext& context, int32_t voice);
  // The profile's soundtrack becomes the choice and the music starts again from its folder: the
  // menu music at once, a game's music at its next update. False without a profile.
  [[nodiscard]] static bool ChooseSoundtrack(const VeltraQuorn::RunContext& context,
                                             int32_t soundtrack);

 private:
  void RefreshVoiceRadio();
  void RefreshSoundtrackRadio();

  bool leaving_ = false;
  // The buttons keep the visibility the binding gives them; only the images follow the choice.
  RadioImages voice_;
  RadioImages soundtrack_;
};
