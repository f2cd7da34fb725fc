#pragma once
// The screens of the way from start to the main menu. These are the states and their
// transitions; each screen's own behaviour is built on them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "screens/base_state_window.h"
#include "screens/game_machine.h"
#include "video/video_player.h"

namespace Graphics {
class Renderer;
class Texture2D;
}  // namespace Graphics

class StartWindow;
class IntroWindow;
class InitWindow;
class LanguageWindow;
class PlayWindow;
class ModeWindow;
class HelpWindow;
class DescriptionWindow;
class SettingsWindowMac;
class SubmitWindow;

// Where the intro video goes on a display of width x height: the full width at 16:9, centred
// vertically. Negative sizes stand for 1024 x 768.
struct IntroVideoRect {
  int32_t left, top, width, height;
};
IntroVideoRect IntroVideoPlacement(int32_t width, int32_t height);

// Posts EvNextPressed on its first update.
class StartWindow : public BaseStateWindow<StartWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kStart;
  static constexpr std::string_view kLayout = "StartWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvNextPressed, IntroWindow>>;

  explicit StartWindow(my_context context);
  ~StartWindow() override;
  void BindLayout();
  void Update() override;

 private:
  bool posted_ = false;
};

// Plays the intro videos one after another, full width; posts EvBackPressed when they are over
// or skipped.
class IntroWindow : public BaseStateWindow<IntroWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kIntro;
  static constexpr std::string_view kLayout = "IntroWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvBackPressed, InitWindow>>;

  // Makes the video player and publishes the video record.
  explicit IntroWindow(my_context context);
  // Withdraws the record and releases the player, so no video plays on behind the next screen.
  ~IntroWindow() override;
  void BindLayout();
  void Update() override;
  // The layout, but only around the picture when the picture will hide it (see
  // DrawsLayoutAroundPicture), and not at all when it would leave a black frame black.
  void Draw() override;
  // The newest picture into the texture, drawn opaque over the layout across the display's width.
  void DrawOverlay() override;
  // The layout's opaque backdrop covers the display, the video over it.
  bool HidesScene() const override { return true; }
  // Once drawn and faded in, only a new picture of the video changes it.
  bool ShowsSameFrame() override;
  // The "Video" element's press: ends the whole intro at once.
  void Skip(UI::UIElement& element);

  // -2 before the first update, the playing entry of IntroFiles, -1 once the intro is over.
  int32_t IntroIndex() const { return introIndex_; }

 private:
  void PlayIntro(int32_t index);
  void Finish();
  // True when a picture will be drawn and the layout is only images that do not fade: drawing
  // them again, clipped, then shows the same as drawing them once.
  bool DrawsLayoutAroundPicture() const;
  // True when every element is an image that draws black or nothing and shows no tooltip: over
  // a black frame the layout then changes no pixel.
  bool LayoutLeavesBlack() const;

  int32_t introIndex_ = -2;
  std::unique_ptr<IntroVideo> video_;
  // The open video's pictures have been drawn at least once.
  bool drawn_ = false;
};

// Goes to the language screen while no language is chosen, otherwise to the main menu.
class InitWindow : public BaseStateWindow<InitWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kInit;
  static constexpr std::string_view kLayout = "InitWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvNextPressed, LanguageWindow>,
                                    boost::statechart::transition<EvPlayPressed, PlayWindow>>;

  explicit InitWindow(my_context context);
  ~InitWindow() override;
  void BindLayout();
  void Update() override;

 private:
  // Loads the defines' interface texture through the UI-texture loader and keeps it for the run.
  void LoadInterfaceTexture();
  // Gives the game object its debug font and switches its debug text on.
  void SetUpDebugText();

  bool posted_ = false;
};

// The choice of the interface language, on the first run and from the settings.
class LanguageWindow : public BaseStateWindow<LanguageWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kLanguage;
  static constexpr std::string_view kLayout = "LanguageWindow.xml";
  using reactions =
      ScreenReactions<boost::statechart::transition<EvLangPressed, PlayWindow>,
                      boost::statechart::transition<EvSettingsLangPressed, SettingsWindowMac>,
                      boost::statechart::transition<EvBackPressed, SettingsWindowMac>>;

  // Leave actions of OnFadedOut.
  static constexpr int32_t kActionChosenFirstRun = 1;
  static constexpr int32_t kActionChosenFromSettings = 2;
  static constexpr int32_t kActionBack = 3;

  explicit LanguageWindow(my_context context);
  ~LanguageWindow() override;
  void BindLayout();
  // The input pass, then Escape leaves for the settings (never on the first run).
  void Update() override;
  void OnFadedOut() override;

  // Loads the button's language and, once it has loaded, makes it current, drops the cached
  // fonts so they reload in its script, saves the profile and leaves. A name that is no language
  // or a table that does not load changes nothing and the screen stays.
  void OnLanguageButton(UI::UIElement& button);
  // "Back": the back sound, then leaves for the settings.
  void OnBack(UI::UIElement& button);

  // The language index a button name selects, or kLanguageNotChosen for any other name.
  static int32_t LanguageOfButton(std::string_view name);

 private:
  bool leaving_ = false;
};

// The main menu: the way to the game, help, settings and the score upload, and "Quit".
class PlayWindow : public BaseStateWindow<PlayWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kPlay;
  static constexpr std::string_view kLayout = "PlayWindow.xml";
  using reactions =
      ScreenReactions<boost::statechart::transition<EvNewGamePressed, ModeWindow>,
                      boost::statechart::transition<EvDescriptionPressed, DescriptionWindow>,
                      boost::statechart::transition<EvSettingsPressed, SettingsWindowMac>,
                      boost::statechart::transition<EvInfoPressed, HelpWindow>,
                      boost::statechart::transition<EvSubmitPressed, SubmitWindow>>;

  // The encouragement interval when the definitions are missing or give none (seconds).
  static constexpr float kDefaultEncouragementInterval = 30.0f;

  explicit PlayWindow(my_context context);
  ~PlayWindow() override;
  void BindLayout();
  // The input pass, the encouragement voice-over and the "Upload" blink.
  void Update() override;

  void OnStartNewGame(UI::UIElement& element);
  void OnInfo(UI::UIElement& element);
  void OnSettings(UI::UIElement& element);
  void OnUpload(UI::UIElement& element);
  void OnQuit(UI::UIElement& element);

  // Seconds until the next encouragement.
  float EncouragementTimer() const { return encouragementTimer_; }
  UI::Color BlinkColour() const { return blinkCurrent_; }

 private:
  void StepBlink(float step);

  float encouragementTimer_ = kDefaultEncouragementInterval;
  UI::UIElement* upload_ = nullptr;
  float blinkTime_ = 0.0f;
  // Seconds per swing; 0 (no definitions, or none given) leaves the colour still.
  float blinkPeriod_ = 0.0f;
  int32_t blinkDirection_ = 1;
  UI::Color blinkFirst_{0, 0, 0, 255};
  UI::Color blinkSecond_{0, 0, 0, 255};
  UI::Color blinkCurrent_{0, 0, 0, 255};
};

// The encouragement interval of the menus: the defines' value, or the default where there are
// no definitions or they give none above 0.
float MenuEncouragementSeconds(const VeltraQuorn::RunContext& context);
