#pragma once
// The information screens: the help screen behind the main menu's "Help" with its web links,
// the credits, and the description of one game mode with its illustrated tutorial, paged step
// by step. Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/base_state_window.h"
#include "screens/game_machine.h"

class PlayWindow;
class ModeWindow;
class HelpWindow;
class CreditsWindow;
class DescriptionWindow;

struct GameDefines;

// Leads to the credits and opens the four web pages of the game definitions; "Tutorial" and
// "Tournament" post events that no screen takes, so the screen stays.
class HelpWindow : public BaseStateWindow<HelpWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kHelp;
  static constexpr std::string_view kLayout = "HelpWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvBackPressed, PlayWindow>,
                                    boost::statechart::transition<EvCreditsPressed, CreditsWindow>>;

  // Leave actions of OnFadedOut.
  static constexpr int32_t kActionBack = 1;
  static constexpr int32_t kActionTutorial = 2;
  static constexpr int32_t kActionCredits = 3;
  static constexpr int32_t kActionTournament = 4;

  explicit HelpWindow(my_context context);
  ~HelpWindow() override;
  void BindLayout();
  // The input pass, then Escape leaves for the main menu (once).
  void Update() override;
  void OnFadedOut() override;

  void OnBack(UI::UIElement& element);
  void OnTutorial(UI::UIElement& element);
  void OnCredits(UI::UIElement& element);
  void OnTournament(UI::UIElement& element);
  void OnMore(UI::UIElement& element);
  void OnTwitter(UI::UIElement& element);
  void OnFacebook(UI::UIElement& element);
  void OnGooglePlus(UI::UIElement& element);

 private:
  // The link's sound, then the defines' link in the player's browser; nothing at all without
  // the game definitions. The screen stays and its action code is left alone.
  void OpenDefinedLink(int32_t sound, std::string GameDefines::*link);

  bool leaving_ = false;
};

// The credits, which are all in the layout; its one control goes back to the help screen.
class CreditsWindow : public BaseStateWindow<CreditsWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kCredits;
  static constexpr std::string_view kLayout = "CreditsWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvBackPressed, HelpWindow>>;

  static constexpr int32_t kActionBack = 1;

  explicit CreditsWindow(my_context context);
  ~CreditsWindow() override;
  void BindLayout();
  void Update() override;
  void OnFadedOut() override;

  void OnBack(UI::UIElement& element);

 private:
  bool leaving_ = false;
};

// One game mode explained: its title, its description and a tutorial of pictures and texts that
// the two arrows page through. The mode is SelectedMode() when the screen is built.
class DescriptionWindow : public BaseStateWindow<DescriptionWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kDescription;
  static constexpr std::string_view kLayout = "DescriptionWindow.xml";
  // Always back to the mode screen, whichever screen opened it.
  using reactions = ScreenReactions<boost::statechart::transition<EvBackPressed, ModeWindow>>;

  static constexpr int32_t kActionBack = 1;
  // One tutorial page per game mode.
  static constexpr int32_t kPageCount = 6;

  // A mode's tutorial: step j is image j with text j (when there is one). The view owns the
  // elements.
  struct TutorialPage {
    std::vector<UI::UIElement*> images;
    std::vector<UI::UIElement*> texts;
  };

  // What an element's name makes of it: a step image ("N_Tutorial_..."), a step text
  // ("N_TutorialTxt_...") of page N, or nothing. Names that do not begin with a decimal number,
  // and page numbers outside 0..5, make nothing.
  struct TutorialName {
    int32_t page = 0;
    bool text = false;
  };
  [[nodiscard]] static std::optional<TutorialName> ParseTutorialName(std::string_view name);

  explicit DescriptionWindow(my_context context);
  ~DescriptionWindow() override;
  void BindLayout();
  // The input pass, then Escape leaves for the mode screen (once).
  void Update() override;
  void OnFadedOut() override;

  void OnBack(UI::UIElement& element);
  // The arrows: the click, one step back or on within the page, then both refreshes.
  void OnPreviousStep(UI::UIElement& element);
  void OnNextStep(UI::UIElement& element);

  // Shows the current step's image and text and hides every other tutorial element.
  void ShowStep();
  // Each arrow shows only while there is a step in its direction.
  void RefreshArrows();

  int32_t PageIndex() const { return pageIndex_; }
  const TutorialPage& Page(int32_t index) const { return pages_[static_cast<size_t>(index)]; }

 private:
  // The mode's title and description from the language table, hidden when the table lacks them.
  void SetModeTexts();
  // Files every element of the view under its page by the naming rule, in layout order.
  void BuildPages();
  // Steps of the shown page; 0 when the page index is outside the pages.
  int32_t StepCount() const;

  int32_t pageIndex_ = 0;
  int32_t stepIndex_ = 0;
  bool leaving_ = false;
  UI::UIElement* title_ = nullptr;
  UI::UIElement* description_ = nullptr;
  UI::UIElement* backArrow_ = nullptr;
  UI::UIElement* nextArrow_ = nullptr;
  std::array<TutorialPage, kPageCount> pages_;
};
