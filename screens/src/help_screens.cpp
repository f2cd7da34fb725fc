/*
 * Runs three screens: a help menu, a credits page and a step-by-step description of the selected
 * game mode. In each, Back or Escape starts the leaving, and OnFadedOut later turns actionCode
 * into the event that switches screens; the help menu's link buttons open a link instead and stay.
 * The description screen sorts the layout's elements into pages by their names, one page for each
 * mode, then shows one step of the selected page at a time. That needs a fixed order: load the
 * elements, gather the pages, then set what is visible.
 */
#include "screens/help_screens.h"

#include <algorithm>
#include <charconv>

#include "core/language.h"
#include "core/strings.h"
#include "definitions/game_definitions.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "screens/game_screens.h"
#include "screens/menu_screens.h"
#include "ui/label.h"
#include "ui/text_area.h"

namespace {

constexpr std::string_view kTutorial = "Tutorial";
constexpr std::string_view kCredits = "Credits";
constexpr std::string_view kTournament = "Tournament";
constexpr std::string_view kMore = "More";
constexpr std::string_view kTwitter = "Twitter";
constexpr std::string_view kFacebook = "Facebook";
constexpr std::string_view kGooglePlus = "GooglePlus";

constexpr std::string_view kModeTitle = "ModeTitle";
constexpr std::string_view kModeDescription = "ModeDescription";
constexpr std::string_view kBackArrow = "back_arrow";
constexpr std::string_view kNextArrow = "next_arrow";
// Neither mark contains the other, so a name like 0_TutorialTxt_1 cannot pass for an image.
constexpr std::string_view kStepImageMark = "_Tutorial_";
constexpr std::string_view kStepTextMark = "_TutorialTxt_";

}  // namespace

// --- HelpWindow --------------------------------------------------------------------------------

HelpWindow::HelpWindow(my_context context) : Base(context) {
  Build();
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  leaving_ = false;
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    const std::string_view name = element.name;
    if (name == shared_element::kBack) {
      element.OnPress = Bind<&HelpWindow::OnBack>();
    } else if (name == kTutorial) {
      element.OnPress = Bind<&HelpWindow::OnTutorial>();
    } else if (name == kCredits) {
      element.OnPress = Bind<&HelpWindow::OnCredits>();
    } else if (name == kTournament) {
      element.OnPress = Bind<&HelpWindow::OnTournament>();
    } else if (name == kMore) {
      element.OnPress = Bind<&HelpWindow::OnMore>();
    } else if (name == kTwitter) {
      element.OnPress = Bind<&HelpWindow::OnTwitter>();
    } else if (name == kFacebook) {
      element.OnPress = Bind<&HelpWindow::OnFacebook>();
    } else if (name == kGooglePlus) {
      element.OnPress = Bind<&HelpWindow::OnGooglePlus>();
    }
  }
}

void HelpWindow::Update() {
  UIWindowView::Update();
  LeaveOnEscape(leaving_, kActionBack);
}

void HelpWindow::OnFadedOut() {
  // Each code given to Leave maps to one event. The link handlers do not call Leave, so they need
  // no case.
  switch (actionCode) {
    case kActionBack:
      PostEvent(EvBackPressed());
      break;
    case kActionTutorial:
      PostEvent(EvTutorialPressed());
      break;
    case kActionCredits:
      PostEvent(EvCreditsPressed());
      break;
    case kActionTournament:
      PostEvent(EvTournamentPressed());
      break;
    default:
      break;
  }
  actionCode = 0;
}

void HelpWindow::OnBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundBack);
  Leave(kActionBack);
}

void HelpWindow::OnTutorial(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  Leave(kActionTutorial);
}

void HelpWindow::OnCredits(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundInfoCredits);
  Leave(kActionCredits);
}

void HelpWindow::OnTournament(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  Leave(kActionTournament);
}

void HelpWindow::OnMore(UI::UIElement& /*element*/) {
  OpenDefinedLink(kMenuSoundInfoWebsite, &GameDefines::MoreLink);
}

void HelpWindow::OnTwitter(UI::UIElement& /*element*/) {
  OpenDefinedLink(kMenuSoundInfoTwitter, &GameDefines::TwitterLink);
}

void HelpWindow::OnFacebook(UI::UIElement& /*element*/) {
  OpenDefinedLink(kMenuSoundInfoFacebook, &GameDefines::FacebookLink);
}

void HelpWindow::OnGooglePlus(UI::UIElement& /*element*/) {
  OpenDefinedLink(kMenuSoundInfoGooglePlus, &GameDefines::GooglePlusLink);
}

// link is a pointer to a member of GameDefines: the handler names the field and the string is read
// from the definitions at the click, so one method serves all four link buttons. Without
// definitions the click does nothing, not even the sound.
void HelpWindow::OpenDefinedLink(int32_t sound, std::string GameDefines::*link) {
  const GameDefinitions* definitions = Context().definitions;
  if (definitions == nullptr) return;
  PlayScreenSound(sound);
  // The link comes from a data file: the opener passes only http and https links to the browser,
  // never through a shell, and refuses the rest (an empty link too).
  OpenUrl(definitions->defines.*link);
}

// --- CreditsWindow -----------------------------------------------------------------------------

CreditsWindow::CreditsWindow(my_context context) : Base(context) {
  Build();
}

CreditsWindow::~CreditsWindow() = default;

void CreditsWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  leaving_ = false;
  for (const auto& element : elements) {
    if (element->name == shared_element::kBack) element->OnPress = Bind<&CreditsWindow::OnBack>();
  }
}

void CreditsWindow::Update() {
  UIWindowView::Update();
  LeaveOnEscape(leaving_, kActionBack);
}

void CreditsWindow::OnFadedOut() {
  if (actionCode == kActionBack) PostEvent(EvBackPressed());
  actionCode = 0;
}

void CreditsWindow::OnBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundBack);
  Leave(kActionBack);
}

// --- DescriptionWindow -------------------------------------------------------------------------

std::optional<DescriptionWindow::TutorialName> DescriptionWindow::ParseTutorialName(
    std::string_view name) {
  TutorialName parsed;
  // The mark may stand anywhere in the name; the image mark wins if both are there.
  if (name.find(kStepImageMark) != std::string_view::npos) {
    parsed.text = false;
  } else if (name.find(kStepTextMark) != std::string_view::npos) {
    parsed.text = true;
  } else {
    return std::nullopt;
  }
  // The page is the decimal number the name begins with; a number too long for int32 is no page.
  const char* first = name.data();
  const char* last = name.data() + name.size();
  // Stops at the first character that is no digit: 0_Tutorial_3 gives page 0, and the 3 after the
  // mark is not read. x_Tutorial_3 gives an error, and -1_Tutorial_3 parses as -1, which the range
  // test refuses.
  const auto [end, error] = std::from_chars(first, last, parsed.page);
  if (error != std::errc() || end == first || parsed.page < 0 || parsed.page >= kPageCount)
    return std::nullopt;
  return parsed;
}

DescriptionWindow::DescriptionWindow(my_context context) : Base(context) {
  Build();
  // Build must come first, since the pages are gathered from the loaded elements; the two calls
  // after this one read the pages.
  BuildPages();
  ShowStep();
  RefreshArrows();
}

DescriptionWindow::~DescriptionWindow() = default;

void DescriptionWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  pageIndex_ = SelectedMode().load();
  stepIndex_ = 0;
  leaving_ = false;
  title_ = description_ = backArrow_ = nextArrow_ = nullptr;
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    const std::string_view name = element.name;
    if (name == shared_element::kBack) {
      element.OnPress = Bind<&DescriptionWindow::OnBack>();
    } else if (name == kModeTitle) {
      title_ = &element;
    } else if (name == kModeDescription) {
      description_ = &element;
    } else if (name == kBackArrow) {
      element.OnPress = Bind<&DescriptionWindow::OnPreviousStep>();
      backArrow_ = &element;
    } else if (name == kNextArrow) {
      element.OnPress = Bind<&DescriptionWindow::OnNextStep>();
      nextArrow_ = &element;
    }
  }
  // Needs title_ and description_, which the loop has just looked for.
  SetModeTexts();
}

void DescriptionWindow::SetModeTexts() {
  const GameDefinitions* definitions = Context().definitions;
  // The page must fit both kPageCount and the number of loaded modes, which can differ; otherwise
  // the texts stay as the layout set them.
  if (definitions == nullptr || pageIndex_ < 0 || pageIndex_ >= kPageCount ||
      pageIndex_ >= static_cast<int32_t>(definitions->modes.size())) {
    return;
  }
  const ModeDefinition& mode = definitions->modes[static_cast<size_t>(pageIndex_)];
  if (title_ != nullptr) {
    if (!HasText(mode.title)) {
      // With no text for the key the element is hidden rather than left with the layout's own
      // text.
      title_->visible = false;
    } else if (auto* label = dynamic_cast<UI::UILabel*>(title_)) {
      const std::u16string& text = GetText(mode.title);
      // Room for the whole title, whatever the layout's own text held.
      const auto room =
          std::clamp<int32_t>(static_cast<int32_t>(text.size()), 1, UI::kLabelMaxLenLimit);
      label->SetText(room, text);
    }
  }
  if (description_ != nullptr) {
    if (!HasText(mode.description)) {
      description_->visible = false;
    } else if (auto* area = dynamic_cast<UI::UIScrollableTextArea*>(description_)) {
      area->SetText(GetText(mode.description));
    }
  }
}

void DescriptionWindow::BuildPages() {
  // The lists hold plain pointers to objects that elements owns, so they are good only while those
  // objects live and start empty on each gathering.
  pages_ = {};
  pageIndex_ = SelectedMode().load();
  // Layout order becomes step order: the first image of a page is step 0 and pairs with the page's
  // first text. The number behind the mark plays no part, so reordering elements in the layout
  // reorders the tutorial.
  for (const auto& owned : elements) {
    const std::optional<TutorialName> parsed = ParseTutorialName(owned->name);
    if (!parsed) continue;
    TutorialPage& page = pages_[static_cast<size_t>(parsed->page)];
    (parsed->text ? page.texts : page.images).push_back(owned.get());
  }
}

// Counts images only, and as a signed number so that StepCount() - 1 is -1 for an empty page
// instead of a huge value. A page outside the range counts as empty.
int32_t DescriptionWindow::StepCount() const {
  if (pageIndex_ < 0 || pageIndex_ >= kPageCount) return 0;
  return static_cast<int32_t>(Page(pageIndex_).images.size());
}

void DescriptionWindow::ShowStep() {
  // Goes through all pages, not just the chosen one, so that the steps of other modes are hidden
  // as well.
  for (int32_t i = 0; i < kPageCount; ++i) {
    const TutorialPage& page = Page(i);
    // Texts without an image of their own are never shown.
    for (UI::UIElement* text : page.texts) text->visible = false;
    // With three images and two texts, step 1 shows image 1 and text 1, while step 2 shows image 2
    // alone.
    for (size_t j = 0; j < page.images.size(); ++j) {
      const bool shown = i == pageIndex_ && static_cast<int32_t>(j) == stepIndex_;
      page.images[j]->visible = shown;
      if (j < page.texts.size()) page.texts[j]->visible = shown;
    }
  }
}

void DescriptionWindow::RefreshArrows() {
  const int32_t steps = StepCount();
  // With three steps, step 0 offers only next, step 1 both and step 2 only back; one step or none
  // hides both.
  Show(backArrow_, steps > 0 && stepIndex_ > 0);
  Show(nextArrow_, steps > 0 && stepIndex_ < steps - 1);
}

void DescriptionWindow::Update() {
  UIWindowView::Update();
  LeaveOnEscape(leaving_, kActionBack);
}

void DescriptionWindow::OnFadedOut() {
  if (actionCode == kActionBack) PostEvent(EvBackPressed());
  actionCode = 0;
}

void DescriptionWindow::OnBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundBack);
  Leave(kActionBack);
}

void DescriptionWindow::OnPreviousStep(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  // The index stops at 0 here too, without relying on the arrow being hidden.
  if (stepIndex_ > 0) --stepIndex_;
  ShowStep();
  RefreshArrows();
}

void DescriptionWindow::OnNextStep(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  // An empty page compares 0 < -1, which is false, so the step stays 0. The index has to move
  // before the two calls below, which both read it.
  if (stepIndex_ < StepCount() - 1) ++stepIndex_;
  ShowStep();
  RefreshArrows();
}
