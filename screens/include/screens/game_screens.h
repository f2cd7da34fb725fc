#pragma once
// The way into a game and the game itself: the mode screen, where a mode button flies the camera
// from the menu scene to the board and starts that mode, and the in-game screen over the board
// with its HUD, its three dialogs, the congratulations banner and the sound panel. Leaving a game
// flies the camera back before the next screen is built. Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "screens/base_state_window.h"
#include "screens/game_machine.h"

namespace VeltraQuorn {
enum Gravity : int32_t;
class JewelGame;
}  // namespace VeltraQuorn

class ModeWindow;
class IngameWindow;
class PlayWindow;
class DescriptionWindow;
class SubmitWindow;

// The choice of one of the game modes, and the start of the chosen one.
class ModeWindow : public BaseStateWindow<ModeWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kMode;
  static constexpr std::string_view kLayout = "ModeWindow.xml";
  using reactions =
      ScreenReactions<boost::statechart::transition<EvNewGamePressed, IngameWindow>,
                      boost::statechart::transition<EvDescriptionPressed, DescriptionWindow>,
                      boost::statechart::transition<EvBackPressed, PlayWindow>,
                      boost::statechart::transition<EvSubmitPressed, SubmitWindow>>;

  // Leave actions of OnFadedOut.
  static constexpr int32_t kActionGame = 1;
  static constexpr int32_t kActionDescription = 2;
  static constexpr int32_t kActionBack = 3;

  explicit ModeWindow(my_context context);
  // A camera flight this screen started no longer calls back into it.
  ~ModeWindow() override;
  void BindLayout();
  // The input pass; unless a game is starting, Escape leaves for the main menu (once) and the
  // encouragement voice-over comes every interval.
  void Update() override;
  void OnFadedOut() override;

  // "Mode1", "Mode2", ...: the click, SelectedMode(), then StartMode.
  void OnModeButton(int32_t mode);
  // "Tutorial1", "Tutorial2", ...: the click, SelectedMode(), then the description screen.
  void OnTutorialButton(int32_t mode);
  void OnBack(UI::UIElement& element);
  // Stops the menu music, hides the screen, plays the go-to-game sound, readies the mode's board
  // in the scene and flies the camera to the game view; OnTransitionDone follows.
  void StartMode();
  // The flight's end: starts the game of SelectedMode() and leaves for the in-game screen.
  void OnTransitionDone();

  bool GameStarting() const { return gameStarting_; }
  float EncouragementTimer() const { return encouragementTimer_; }

 private:
  template <int32_t Mode>
  void OnMode(UI::UIElement& /*element*/) {
    OnModeButton(Mode);
  }
  template <int32_t Mode>
  void OnTutorial(UI::UIElement& /*element*/) {
    OnTutorialButton(Mode);
  }

  bool leaving_ = false;
  bool gameStarting_ = false;
  float encouragementTimer_ = 0.0f;
};

// The screen over the board while a game runs. Its update runs the game's frame.
class IngameWindow : public BaseStateWindow<IngameWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kIngame;
  static constexpr std::string_view kLayout = "IngameWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvInGameMenuPressed, ModeWindow>,
                                    boost::statechart::transition<EvSubmitPressed, SubmitWindow>>;

  // Frames after the binding during which "MENU" is ignored.
  static constexpr int32_t kInputGuardFrames = 10;
  static constexpr int32_t kJewelCounters = 7;

  // The elements the screen keeps, in the order their names are compared.
  enum Part : int32_t {
    kScoreTitle,
    kHighScoreTitle,
    kComboTitle,
    kScoreNumber,
    kHighScoreNumber,
    kComboNumber,
    kPause,
    kPauseOff,
    kGrid3x3,
    kGrid2x3,
    kGameDescription,
    kGameDescriptionBackground,
    kGamePausedTitle,
    kGamePausedBackground,
    kGameOverBackground,
    kGameOverText,
    kRestart,
    kMenu,
    kSoundPopupButton,
    kJewelCount1,
    kJewelCount7 = kJewelCount1 + kJewelCounters - 1,
    // The three dialogs.
    kRestartQuestion,
    kQuitQuestion,
    kYes,
    kNo,
    kNewHighscore,
    kSubmitScore,
    kGameOverYes,
    kGameOverNo,
    // The congratulations banner.
    kCongratulations,
    kScoreDoubled,
    kScoreDoubled2,
    kScoreDoubled3,
    kCongratulationsBackground,
    kCongratulationsBackground2,
    // The sound panel's choices.
    kMaleRadioOn,
    kMaleRadioOff,
    kMaleButton,
    kFemaleRadioOn,
    kFemaleRadioOff,
    kFemaleButton,
    kSoundtrack1RadioOn,
    kSoundtrack1RadioOff,
    kSoundtrack1Button,
    kSoundtrack2RadioOn,
    kSoundtrack2RadioOff,
    kSoundtrack2Button,
    // The combo timer's bar (a progress element) and its groove, shown from a scoring move until
    // its combo's time runs out.
    kTimeBar,
    kTimeBarGroove,
    // The end of the game's panel: final score, best, and restart and menu.
    kGameOverScoreTitle,
    kGameOverScoreNumber,
    kGameOverHighScoreTitle,
    kGameOverHighScoreNumber,
    kGameOverRestart,
    kGameOverMenu,
    kPartCount,
  };
  static const std::array<std::string_view, kPartCount> kPartNames;

  explicit IngameWindow(my_context context);
  // A camera flight this screen started no longer calls back into it.
  ~IngameWindow() override;
  void BindLayout();
  // The input pass, the guard, Escape, the HUD and the game's frame.
  void Update() override;
  // A released W/S/A/D or arrow key turns the game's gravity, and the mouse's presses, releases
  // and moves go to the game, as they arrive.
  void OnKeyUp(int key_code) override;
  void OnPointerDown(const MouseEvent& event) override;
  void OnPointerUp(const MouseEvent& event) override;
  void OnPointerMove(const MouseEvent& event) override;
  // The gravity direction a released key asks for; none for keys that turn nothing.
  static std::optional<VeltraQuorn::Gravity> GravityForKey(int key_code);

  void OnRestart(UI::UIElement& element);
  // "MENU" (ignored for the first frames) and Escape: the quit confirmation, or at once after
  // the game's end.
  void OnMenuButton(UI::UIElement& element);
  void OnMenu();
  void OnPauseButton(UI::UIElement& element);
  void OnPause();
  void OnSoundPopup(UI::UIElement& element);
  void OnSoundPopupBack(UI::UIElement& element);
  void CloseSoundPopup();
  void OnPopupYes(UI::UIElement& element);
  void OnPopupNo(UI::UIElement& element);
  void OnMale(UI::UIElement& element);
  void OnFemale(UI::UIElement& element);
  void OnSoundtrack1(UI::UIElement& element);
  void OnSoundtrack2(UI::UIElement& element);

  // The same mode again from its start.
  void Restart();
  // Ends the game and flies back to the menu scene; the mode screen follows.
  void LeaveToMenu();
  // The same, with the score submission following.
  void GoToSubmit();
  void OnLeaveDone();
  void OnSubmitTransitionDone();

  // Score, high score, combo, counters, pause and dialog visibility, game-over texts and offer,
  // congratulations; nothing without a game with its board and record, or without definitions.
  void RefreshHud();
  // The combo's time bar, shown with the combo's timer from a scoring until the game ends.
  void RefreshTimeBar();
  // Shows or hides the banner; the level picks which "score doubled" line shows.
  void SetCongratulations(int32_t level, bool show);
  void ShowPopupElements(bool visible);
  void ShowSoundPopupElements(bool visible);

  UI::UIElement* Element(Part part) const { return parts_[static_cast<size_t>(part)]; }
  bool RestartQuestionOpen() const { return restartOpen_; }
  bool QuitQuestionOpen() const { return quitOpen_; }
  bool SoundPanelOpen() const { return soundOpen_; }
  bool GameOverOfferOpen() const { return offerOpen_; }
  bool Leaving() const { return leaving_; }
  UI::Color BlinkColour() const { return blinkCurrent_; }

 private:
  // No dialog and no sound panel is open; the game-over offer counts only when asked.
  bool NoQuestionOpen() const { return !restartOpen_ && !quitOpen_ && !soundOpen_; }
  bool NoOverlay() const { return NoQuestionOpen() && !offerOpen_; }
  void SetPartVisible(Part part, bool visible);
  void SetPartText(Part part, std::string_view text);
  void ShowQuestion(Part question, bool visible);
  void CloseQuestion(bool& open, Part question);
  void ShowOffer(bool visible);
  void ApplyModeFlags();
  void RefreshRadios();
  // The end of the game's panel and the offer inside it.
  void RefreshGameOver(VeltraQuorn::JewelGame& game);
  // The best score as a number, or the language's "not available" when there is none yet.
  void SetBestText(Part part, int32_t best);
  void StartBlink();
  void StepBlink();
  // Flies the camera back to the menu view; the completion follows the flight.
  void FlyBack(void (IngameWindow::*completion)());

  std::array<UI::UIElement*, kPartCount> parts_{};
  int32_t inputGuard_ = kInputGuardFrames;
  bool restartOpen_ = false;
  bool soundOpen_ = false;
  bool quitOpen_ = false;
  bool offerOpen_ = false;
  bool offerMade_ = false;
  // A score server is set, so a new best can be offered for sending.
  bool offerPossible_ = false;
  bool leaving_ = false;
  bool congratulationsShown_ = false;
  float blinkTime_ = 0.0f;
  float blinkPeriod_ = 0.0f;
  int32_t blinkDirection_ = 0;
  int32_t blinkSmooth_ = 0;
  UI::Color blinkFirst_{0, 0, 0, 255};
  UI::Color blinkSecond_{0, 0, 0, 255};
  UI::Color blinkCurrent_{0, 0, 0, 255};
};

// The in-game screen's two element lists: every other "POPUP_" element (the dialogs' panels),
// and every "SOUNDPOPUP_" element. Filled at each binding of the screen. Main thread.
std::vector<UI::UIElement*>& PopupElements();
std::vector<UI::UIElement*>& SoundPopupElements();
