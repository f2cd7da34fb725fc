/*
 * Runs the screen shown during a game: it links the layout's elements to handlers, mirrors the
 * running game's record into them each frame, and leads on to a new game, the menu or the score
 * submission. BindLayout sorts the elements into parts_ and two popup lists, which the other
 * methods use to show, hide or fill them. A set of open flags says which popup has the screen, and
 * the shared yes and no handlers read them to know what was asked. Opening a question or the sound
 * panel toggles the game's suspension and closing it toggles it back, so the two must stay paired.
 * Leaving goes through FlyBack, whose camera flight ends in the event for the next screen.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/clocks.h"
#include "core/input.h"
#include "core/language.h"
#include "core/player_profile.h"
#include "definitions/game_definitions.h"
#include "game/fsm_state.h"
#include "game/game_end_sequence.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/side_boards.h"
#include "gameview/camera_transition.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "graphics/draw2d.h"
#include "online/score_submission.h"
#include "platform/process_state.h"
#include "screens/game_screens.h"
#include "screens/menu_screens.h"
#include "screens/settings_screens.h"
#include "screens/submit_window.h"
#include "ui/label.h"
#include "ui/slider.h"
#include "ui/text_area.h"

namespace {

using VeltraQuorn::JewelGame;

constexpr std::string_view kGameTitle = "GameTitle";
constexpr std::string_view kPopupPrefix = "POPUP_";
constexpr std::string_view kSoundPopupPrefix = "SOUNDPOPUP_";
constexpr std::string_view kEffectsSlider = "SOUNDPOPUP_SFX_vol";
constexpr std::string_view kMusicSlider = "SOUNDPOPUP_Music_vol";
constexpr std::string_view kVoicesSlider = "SOUNDPOPUP_Voices_vol";
constexpr std::string_view kSoundPopupBack = "SOUNDPOPUP_Back";
constexpr std::string_view kNotAvailable = "TextNotAvailable";

// A name shorter than the prefix is compared whole and so does not match. Case counts, and the
// match is at the start only: SOUNDPOPUP_Back does not pass for a POPUP_ name.
bool StartsWith(std::string_view name, std::string_view prefix) {
  return name.substr(0, prefix.size()) == prefix;
}

// The record of SelectedMode from the list, whether or not a game runs; null outside it.
const ModeDefinition* SelectedModeRecord(const GameDefinitions& definitions) {
  // Read once, so that the value checked is the value used as the index. Both limits matter: a
  // mode of 5 passes the first but is still refused when the list has only five records.
  const int32_t mode = SelectedMode();
  if (mode < 0 || mode > 5 || mode >= static_cast<int32_t>(definitions.modes.size()))
    return nullptr;
  return &definitions.modes[static_cast<size_t>(mode)];
}

std::string Decimal(int64_t value, const char* suffix = "") {
  // A 64-bit number takes at most 20 characters with its sign, which leaves 11 for the suffix
  // before the terminator. A longer suffix would be cut, not overrun the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%lld%s", static_cast<long long>(value), suffix);
  return text;
}

}  // namespace

// The pointers are borrowed: the window's elements own the objects. BindLayout empties and refills
// the list with each layout, so none may be kept across a reload. The local struct gives this list
// a type of its own, apart from the sound panel's list of the same vector type.
std::vector<UI::UIElement*>& PopupElements() {
  struct Popup {
    std::vector<UI::UIElement*> elements;
  };
  return platform::ProcessState<Popup>().elements;
}

std::vector<UI::UIElement*>& SoundPopupElements() {
  struct SoundPopup {
    std::vector<UI::UIElement*> elements;
  };
  return platform::ProcessState<SoundPopup>().elements;
}

// The position of a name is its Part value, as BindLayout casts the index found here straight to
// Part. A name added, removed or moved needs the same change in the enum. Order also counts within
// the jewel counters and the radio groups, which are reached by adding offsets to their first
// part.
const std::array<std::string_view, IngameWindow::kPartCount> IngameWindow::kPartNames = {
    "Score_title",
    "HighScore_title",
    "Combo_title",
    "Score_number",
    "HighScore_number",
    "Combo_number",
    "PAUSE",
    "PAUSE_OFF",
    "Grid3x3",
    "Grid2x3",
    "GameDescription",
    "GameDescription_background",
    "GamePaused_title",
    "GamePaused_background",
    "GameOver_Background",
    "GameOverTxt",
    "RESTART",
    "MENU",
    "SoundPopup_Button",
    "JewelCount1",
    "JewelCount2",
    "JewelCount3",
    "JewelCount4",
    "JewelCount5",
    "JewelCount6",
    "JewelCount7",
    "POPUP_AreYouSureRestart_txt",
    "POPUP_AreYouSure_txt",
    "POPUP_Yes",
    "POPUP_No",
    "POPUP_NewHighscore",
    "POPUP_SubmitScore",
    "POPUP_GameOver_Yes",
    "POPUP_GameOver_No",
    "POPUP_Congratulations",
    "POPUP_Score_Doubled",
    "POPUP_Score_Doubled2",
    "POPUP_Score_Doubled3",
    "POPUP_Congratulations_background",
    "POPUP_Congratulations_background2",
    "SOUNDPOPUP_Male_Radio_On",
    "SOUNDPOPUP_Male_Radio_Off",
    "SOUNDPOPUP_MaleButton",
    "SOUNDPOPUP_Female_Radio_On",
    "SOUNDPOPUP_Female_Radio_Off",
    "SOUNDPOPUP_FemaleButton",
    "SOUNDPOPUP_Soundtrack1_Radio_On",
    "SOUNDPOPUP_Soundtrack1_Radio_Off",
    "SOUNDPOPUP_Soundtrack1Button",
    "SOUNDPOPUP_Soundtrack2_Radio_On",
    "SOUNDPOPUP_Soundtrack2_Radio_Off",
    "SOUNDPOPUP_Soundtrack2Button",
    "TimeBar",
    "TimeBarGroove",
    "GameOver_Score_title",
    "GameOver_Score_number",
    "GameOver_HighScore_title",
    "GameOver_HighScore_number",
    "GameOver_RESTART",
    "GameOver_MENU",
};

IngameWindow::IngameWindow(my_context context) : Base(context) {
  Build();
  blinkFirst_ = blinkSecond_ = blinkCurrent_ = UI::Color{0, 0, 0, 255};
  // Comes after Build because it works through parts_, which BindLayout fills, and because
  // BindLayout sets some visibility of its own.
  ApplyModeFlags();
}

IngameWindow::~IngameWindow() {
  // The completion given to the flight in FlyBack holds a plain pointer to this window. Without
  // the cancelling, a flight that outlives the window would call into a destroyed object.
  if (auto* transition = Context().camera_transition) transition->CancelCompletion(this);
}

// Starts from an empty state, sorts each element by its name, then hides whatever must not show
// before the game asks for it. Elements missing from the layout leave a null in parts_, which the
// part helpers tolerate.
void IngameWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  parts_.fill(nullptr);
  PopupElements().clear();
  SoundPopupElements().clear();
  leaving_ = false;
  const GameDefinitions* definitions = Context().definitions;
  // The selected mode serves for the texts here, so they can be filled in even when no game runs
  // yet. ApplyModeFlags and RefreshHud use the running mode instead.
  const ModeDefinition* mode = definitions != nullptr ? SelectedModeRecord(*definitions) : nullptr;
  const bool female = SoundWindowMac::FemaleVoiceAvailable(Context());
  const bool second = SoundWindowMac::SecondSoundtrackAvailable(Context());
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    const std::string& name = element.name;
    const auto found = std::find(kPartNames.begin(), kPartNames.end(), name);
    if (found != kPartNames.end()) {
      // The distance from the start of the table is the part's number: PAUSE is the seventh name,
      // so it gives 6.
      const auto part = static_cast<Part>(found - kPartNames.begin());
      parts_[static_cast<size_t>(part)] = &element;
      switch (part) {
        // The buttons of the game-over panel share the handlers of the ones in play. The handlers
        // tell the two situations apart by asking whether the game has its end sequence.
        case kRestart:
        case kGameOverRestart:
          element.OnPress = Bind<&IngameWindow::OnRestart>();
          break;
        case kMenu:
        case kGameOverMenu:
          element.OnPress = Bind<&IngameWindow::OnMenuButton>();
          break;
        case kPause:
        case kPauseOff:
          element.OnPress = Bind<&IngameWindow::OnPauseButton>();
          break;
        case kSoundPopupButton:
          element.OnPress = Bind<&IngameWindow::OnSoundPopup>();
          break;
        case kYes:
        case kGameOverYes:
          element.OnPress = Bind<&IngameWindow::OnPopupYes>();
          break;
        case kNo:
        case kGameOverNo:
          element.OnPress = Bind<&IngameWindow::OnPopupNo>();
          break;
        case kGameDescription:
          if (mode != nullptr && HasText(mode->description)) {
            if (auto* area = dynamic_cast<UI::UIScrollableTextArea*>(&element))
              area->SetText(GetText(mode->ingame_description));
          }
          break;
        // The lit radio gets no handler, as pressing the choice already made has nothing to
        // change. Only the unlit radio and the button beside it react.
        case kMaleRadioOn:
        case kFemaleRadioOn:
          element.visible = female;
          break;
        case kMaleRadioOff:
        case kMaleButton:
          element.visible = female;
          element.OnPress = Bind<&IngameWindow::OnMale>();
          break;
        case kFemaleRadioOff:
        case kFemaleButton:
          element.visible = female;
          element.OnPress = Bind<&IngameWindow::OnFemale>();
          break;
        case kSoundtrack1RadioOn:
        case kSoundtrack2RadioOn:
          element.visible = second;
          break;
        case kSoundtrack1RadioOff:
        case kSoundtrack1Button:
          element.visible = second;
          element.OnPress = Bind<&IngameWindow::OnSoundtrack1>();
          break;
        case kSoundtrack2RadioOff:
        case kSoundtrack2Button:
          element.visible = second;
          element.OnPress = Bind<&IngameWindow::OnSoundtrack2>();
          break;
        default:
          break;
      }
    } else if (name == kGameTitle) {
      if (mode != nullptr && HasText(mode->title)) {
        if (auto* label = dynamic_cast<UI::UILabel*>(&element))
          label->SetText(0, GetText(mode->title));
      }
    } else if (StartsWith(name, kPopupPrefix)) {
      PopupElements().push_back(&element);
    } else if (name == kEffectsSlider || name == kMusicSlider || name == kVoicesSlider) {
      const auto volume = name == kEffectsSlider ? SoundWindowMac::Volume::kEffects
                          : name == kMusicSlider ? SoundWindowMac::Volume::kMusic
                                                 : SoundWindowMac::Volume::kVoices;
      if (auto* slider = dynamic_cast<UI::UISlider*>(&element)) {
        // The starting value goes in before the callback is attached, so filling it in cannot be
        // reported as a change made by the player.
        slider->value = SoundWindowMac::StoredVolume(Context(), volume);
        slider->OnValueChanged = SoundWindowMac::VolumeSliderCallback(Context(), volume);
      }
    } else if (name == kSoundPopupBack) {
      element.OnPress = Bind<&IngameWindow::OnSoundPopupBack>();
    }
    // Stands apart from the chain above on purpose: the radios are also in parts_, and the sliders
    // and the back button have branches of their own, yet all of them must appear and vanish with
    // the panel.
    if (StartsWith(name, kSoundPopupPrefix)) SoundPopupElements().push_back(&element);
  }
  // Counted down once per Update. Until it reaches 0, OnMenuButton ignores presses.
  inputGuard_ = kInputGuardFrames;
  blinkTime_ = blinkPeriod_ = 0.0f;
  blinkDirection_ = blinkSmooth_ = 0;
  restartOpen_ = soundOpen_ = quitOpen_ = offerOpen_ = offerMade_ = leaving_ = false;
  // Without a score server the offer to send a new best could only lead to saying so.
  offerPossible_ = ScoreServerSet();
  ShowPopupElements(false);
  ShowSoundPopupElements(false);
  // These carry the popup prefix but are in the table, so ShowPopupElements above did not reach
  // them.
  for (Part part : {kRestartQuestion, kQuitQuestion, kYes, kNo, kNewHighscore, kSubmitScore,
                    kGameOverYes, kGameOverNo})
    SetPartVisible(part, false);
  // Marked shown so that the hiding runs.
  congratulationsShown_ = true;
  SetCongratulations(0, false);
  for (Part part :
       {kTimeBar, kTimeBarGroove, kGameOverScoreTitle, kGameOverScoreNumber,
        kGameOverHighScoreTitle, kGameOverHighScoreNumber, kGameOverRestart, kGameOverMenu})
    SetPartVisible(part, false);
}

// Sets the parts that depend on the mode's rules. With no running mode it changes nothing, and the
// layout's own visibility stands.
void IngameWindow::ApplyModeFlags() {
  const ModeDefinition* mode = Context().RunningModeRecord();
  if (mode == nullptr) return;
  const auto on = [](int32_t flag) { return flag != 0; };
  for (Part part : {kScoreTitle, kScoreNumber}) SetPartVisible(part, on(mode->show_score));
  for (Part part : {kHighScoreTitle, kHighScoreNumber})
    SetPartVisible(part, on(mode->show_high_score));
  for (Part part : {kComboTitle, kComboNumber}) SetPartVisible(part, on(mode->show_combo));
  // For a mode with pausing both buttons are shown here, and RefreshHud then picks one of them
  // each frame. For a mode without it RefreshHud leaves them alone, so this hiding lasts.
  for (Part part : {kPause, kPauseOff}) SetPartVisible(part, on(mode->pause_allowed));
  SetPartVisible(kGrid3x3, on(mode->show_grid_3x3));
  SetPartVisible(kGrid2x3, on(mode->show_grid_2x3));
  for (int32_t i = kJewelCount1; i <= kJewelCount7; ++i)
    SetPartVisible(static_cast<Part>(i), on(mode->has_counter_board));
}

// A part the layout lacks is passed over, so callers can name any part without checking.
void IngameWindow::SetPartVisible(Part part, bool visible) {
  if (UI::UIElement* element = Element(part)) element->visible = visible;
}

void IngameWindow::SetPartText(Part part, std::string_view text) {
  // The cast gives null both for a missing part and for one that is not a label; the text is
  // dropped in either case.
  if (auto* label = dynamic_cast<UI::UILabel*>(Element(part))) label->SetTextNarrow(text);
}

void IngameWindow::ShowPopupElements(bool visible) {
  for (UI::UIElement* element : PopupElements()) element->visible = visible;
}

void IngameWindow::ShowSoundPopupElements(bool visible) {
  for (UI::UIElement* element : SoundPopupElements()) element->visible = visible;
}

// Both questions share one pair of answers and the popup's common elements. Only the question's
// own line differs, so just one question can be open at a time.
void IngameWindow::ShowQuestion(Part question, bool visible) {
  ShowPopupElements(visible);
  SetPartVisible(kYes, visible);
  SetPartVisible(kNo, visible);
  SetPartVisible(question, visible);
}

// Takes the flag by reference to serve the restart and the quit question alike. Call it only for a
// question that is open: the toggle undoes the one made on opening, and an extra call would
// suspend a game that is running.
void IngameWindow::CloseQuestion(bool& open, Part question) {
  open = false;
  ShowQuestion(question, false);
  if (JewelGame* game = Context().RunningGame()) game->ToggleSuspended();
}

// Unlike the questions, the offer does not touch the game's suspension, as it appears only after
// the end sequence has finished.
void IngameWindow::ShowOffer(bool visible) {
  for (Part part : {kNewHighscore, kSubmitScore, kGameOverYes, kGameOverNo})
    SetPartVisible(part, visible);
}

// --- per frame ------------------------------------------------------------------------------

void IngameWindow::Update() {
  UIWindowView::Update();
  if (inputGuard_ > 0) --inputGuard_;
  const bool escape = KeyReleased(kKeyEscape);
  if (soundOpen_ && escape) CloseSoundPopup();
  // The panel closed just now counts as closed: one release also asks whether to quit.
  if (NoQuestionOpen() && !leaving_ && escape) OnMenu();
  RefreshHud();
  if (auto* window = Context().board_window) window->Update();
  // After the game's frame, as the bar below the board is drawn: read before it, the HUD's bar
  // would show the time of the frame before, and a new combo's first frame the old one's.
  RefreshTimeBar();
}

// Gravity turns on the release of a key, not on the press, so a key held down changes it once.
// Other keys end at the empty optional.
void IngameWindow::OnKeyUp(int key_code) {
  const std::optional<VeltraQuorn::Gravity> gravity = GravityForKey(key_code);
  if (!gravity) return;
  if (JewelGame* game = Context().RunningGame()) game->SetGravity(*gravity);
}

void IngameWindow::OnPointerDown(const MouseEvent& event) {
  if (JewelGame* game = Context().RunningGame()) game->OnPointerDown(event);
}

void IngameWindow::OnPointerUp(const MouseEvent& event) {
  if (JewelGame* game = Context().RunningGame()) game->OnPointerUp(event);
}

void IngameWindow::OnPointerMove(const MouseEvent& event) {
  if (JewelGame* game = Context().RunningGame()) game->OnPointerMove(event);
}

std::optional<VeltraQuorn::Gravity> IngameWindow::GravityForKey(int key_code) {
  switch (key_code) {
    // The letter codes are reached by their distance from A: W is 22 places on, S is 18 and D is
    // 3. This relies on the codes being consecutive.
    case kKeyA + ('W' - 'A'):
    case kKeyUp:
      return VeltraQuorn::kGravityUp;
    case kKeyA + ('S' - 'A'):
    case kKeyDown:
      return VeltraQuorn::kGravityDown;
    case kKeyA:
    case kKeyLeft:
      return VeltraQuorn::kGravityLeft;
    case kKeyA + ('D' - 'A'):
    case kKeyRight:
      return VeltraQuorn::kGravityRight;
    default:
      return std::nullopt;
  }
}

void IngameWindow::RefreshHud() {
  JewelGame* game = Context().RunningGame();
  const GameDefinitions* definitions = Context().definitions;
  if (game == nullptr || definitions == nullptr) return;
  const VeltraQuorn::GameRecord& record = game->Record();
  // The description stays up until the first points are scored. Only hiding is done here, so a
  // score of 0 leaves it as it was.
  if (record.score != 0) {
    SetPartVisible(kGameDescription, false);
    SetPartVisible(kGameDescriptionBackground, false);
  }
  SetPartText(kScoreNumber, Decimal(record.score));
  SetBestText(kHighScoreNumber, record.ModeHighScore());
  SetPartText(kComboNumber, Decimal(record.combo_multiplier, "x"));

  const ModeDefinition* mode = Context().RunningModeRecord();
  if (mode != nullptr && mode->has_counter_board != 0) {
    // A game without its counter board skips the rest of the refresh in this frame.
    const VeltraQuorn::CounterBoard* counters = game->GetCounterBoard();
    if (counters == nullptr) return;
    // Counters without an entry are blanked rather than left with old text. With five entries, the
    // parts for i = 5 and above get an empty string.
    const int32_t shown = std::min(counters->EntryCount(), kJewelCounters);
    for (int32_t i = 0; i < kJewelCounters; ++i) {
      const auto part = static_cast<Part>(kJewelCount1 + i);
      SetPartText(part, i < shown ? Decimal(counters->GetEntry(i).count) : std::string());
    }
  }
  const bool paused = game->IsPaused();
  if (mode != nullptr && mode->pause_allowed != 0) {
    // Pause and its opposite take turns in the same role, so at most one is visible. Neither shows
    // under an overlay.
    SetPartVisible(kPause, !paused && NoOverlay());
    SetPartVisible(kPauseOff, paused && NoOverlay());
  }
  for (Part part : {kRestart, kMenu, kSoundPopupButton}) SetPartVisible(part, NoOverlay());
  SetPartVisible(kGamePausedTitle, paused && NoQuestionOpen());
  SetPartVisible(kGamePausedBackground, paused && NoQuestionOpen());
  RefreshGameOver(*game);
  SetCongratulations(game->Board().level, NoQuestionOpen() && game->ShowsCongratulations());
}

// A best of 0 means there is none yet, so a translated phrase stands in for the number. When the
// language has no such text, the label keeps what it had.
void IngameWindow::SetBestText(Part part, int32_t best) {
  if (best != 0) {
    SetPartText(part, Decimal(best));
  } else if (HasText(kNotAvailable)) {
    if (auto* label = dynamic_cast<UI::UILabel*>(Element(part)))
      label->SetText(0, GetText(kNotAvailable));
  }
}

void IngameWindow::RefreshGameOver(JewelGame& game) {
  const bool over = game.IsEndSequenceFinished();
  const VeltraQuorn::GameRecord& record = game.Record();
  for (Part part : {kGameOverBackground, kGameOverText, kGameOverScoreTitle, kGameOverScoreNumber,
                    kGameOverHighScoreTitle, kGameOverHighScoreNumber})
    SetPartVisible(part, over);
  // Opens the offer once per game: offerOpen_ blocks it while it is up, and offerMade_ after it
  // has been answered, since this runs every frame and the new best remains. It must come before
  // the restart and menu buttons are set below, so that they are already hidden in the frame in
  // which the offer appears.
  if (over && record.new_high_score != 0 && offerPossible_ && !offerOpen_ && !offerMade_) {
    ShowOffer(true);
    offerOpen_ = true;
    offerMade_ = true;
  }
  // The line stays for a new best whether or not it can be sent.
  SetPartVisible(kNewHighscore, over && record.new_high_score != 0);
  // The way on: the offer's answers while it is open, restart and menu otherwise.
  SetPartVisible(kGameOverRestart, over && !offerOpen_);
  SetPartVisible(kGameOverMenu, over && !offerOpen_);
  // The texts are filled in only when the panel can be seen.
  if (!over) return;
  SetPartText(kGameOverScoreNumber, Decimal(record.score));
  SetBestText(kGameOverHighScoreNumber, record.ModeHighScore());
}

void IngameWindow::RefreshTimeBar() {
  UI::UIElement* element = Element(kTimeBar);
  JewelGame* game = Context().RunningGame();
  if (element == nullptr || game == nullptr) return;
  const VeltraQuorn::GameRecord& record = game->Record();
  // With the time bar below the board from the scoring on, until the game ends: whole while the
  // board comes to rest, then counting down with it, and standing with it while the game is held.
  const bool shown =
      record.IsComboTimerRunning() && record.combo_interval > 0.0f && !game->HasEndSequence();
  element->visible = shown;
  SetPartVisible(kTimeBarGroove, shown);
  if (!shown) return;
  if (auto* bar = dynamic_cast<UI::UISlider*>(element))
    bar->value = std::clamp(record.combo_timer / record.combo_interval, 0.0f, 1.0f);
}

// Compares the wish with what is on screen: first shown starts the blinking, still shown moves it
// on, just hidden runs the hiding once, and still hidden returns at once.
void IngameWindow::SetCongratulations(int32_t level, bool show) {
  if (show) {
    if (congratulationsShown_) {
      StepBlink();
    } else {
      StartBlink();
    }
  } else if (!congratulationsShown_) {
    return;
  }
  congratulationsShown_ = show;
  SetPartVisible(kCongratulations, show);
  if (UI::UIElement* banner = Element(kCongratulations); banner != nullptr && show)
    banner->tint = blinkCurrent_;
  SetPartVisible(kCongratulationsBackground, show);
  SetPartVisible(kCongratulationsBackground2, show);
  const Part doubled[] = {kScoreDoubled, kScoreDoubled2, kScoreDoubled3};
  for (int32_t i = 0; i < 3; ++i) {
    // Levels 1, 2 and 3 each have their own line, so level 2 shows the second alone. Any other
    // level shows the banner with none of them.
    const bool visible = show && level == i + 1;
    SetPartVisible(doubled[i], visible);
    if (UI::UIElement* line = Element(doubled[i]); line != nullptr && visible)
      line->tint = blinkCurrent_;
  }
}

// Copies the timing and colours when the banner appears, so one showing keeps the same values
// throughout. It begins at the first colour, moving towards the second.
void IngameWindow::StartBlink() {
  const GameDefinitions* definitions = Context().definitions;
  if (definitions == nullptr) return;
  blinkTime_ = 0.0f;
  blinkPeriod_ = definitions->defines.BlinkTotalTime;
  blinkDirection_ = 1;
  blinkSmooth_ = definitions->defines.BlinkSmooth;
  blinkFirst_ = definitions->defines.BlinkColor1;
  blinkSecond_ = definitions->defines.BlinkColor2;
  blinkCurrent_ = blinkFirst_;
}

void IngameWindow::StepBlink() {
  // The time walks back and forth between 0 and the period. With a period of 0.5, a step of 0.1
  // from 0.45 would reach 0.55: it is set to 0.5, the direction turns and the second colour takes
  // over. The cap keeps a long frame from making a large jump.
  blinkTime_ += static_cast<float>(blinkDirection_) * std::min(FrameDelta(), FrameClock::kMaxDelta);
  if (blinkDirection_ > 0 && blinkTime_ >= blinkPeriod_) {
    blinkTime_ = blinkPeriod_;
    blinkDirection_ = -1;
    blinkCurrent_ = blinkSecond_;
  } else if (blinkDirection_ < 0 && blinkTime_ < 0.0f) {
    blinkTime_ = 0.0f;
    blinkDirection_ = 1;
    blinkCurrent_ = blinkFirst_;
  }
  // A period of 0 or less has nothing to glide over (and nothing to divide by).
  if (blinkSmooth_ != 0 && blinkPeriod_ > 0.0f)
    blinkCurrent_ = Graphics::LerpColor(blinkFirst_, blinkSecond_, blinkTime_ / blinkPeriod_);
}

// --- handlers -------------------------------------------------------------------------------

void IngameWindow::OnRestart(UI::UIElement& /*element*/) {
  // An open offer has to be answered first; its own answers lead on from there.
  if (offerOpen_) return;
  PlayScreenMenuSoundFile(kMenuSoundGameRestart);
  JewelGame* game = Context().RunningGame();
  if (game == nullptr) return;
  // After the end there is nothing to lose, so the new game starts without a question. In play the
  // player is asked, and the game is suspended until CloseQuestion toggles it back.
  if (game->HasEndSequence()) {
    Restart();
  } else if (NoQuestionOpen()) {
    restartOpen_ = true;
    ShowQuestion(kRestartQuestion, true);
    game->ToggleSuspended();
  }
}

void IngameWindow::OnMenuButton(UI::UIElement& /*element*/) {
  // Only the button is held back by the guard. Escape reaches OnMenu directly from Update.
  if (inputGuard_ > 0) return;
  OnMenu();
}

void IngameWindow::OnMenu() {
  JewelGame* game = Context().RunningGame();
  if (offerOpen_ || game == nullptr) return;
  PlayScreenMenuSoundFile(kMenuSoundGameQuit);
  // Leaves at once after the end; in play it opens the quit question, and OnPopupYes does the
  // leaving.
  if (game->HasEndSequence()) {
    LeaveToMenu();
  } else if (NoQuestionOpen()) {
    quitOpen_ = true;
    ShowQuestion(kQuitQuestion, true);
    game->ToggleSuspended();
  }
}

void IngameWindow::OnPauseButton(UI::UIElement& /*element*/) {
  if (offerOpen_) return;
  OnPause();
}

void IngameWindow::OnPause() {
  PlayScreenMenuSoundFile(kMenuSoundGamePause);
  JewelGame* game = Context().RunningGame();
  // A suspended game belongs to an open question or the sound panel, so pausing is refused there,
  // as it is once the end has begun. The sound is heard in any case.
  if (game != nullptr && !game->IsSuspended() && !game->HasEndSequence()) game->TogglePause();
}

void IngameWindow::OnSoundPopup(UI::UIElement& /*element*/) {
  if (soundOpen_) return;
  PlayScreenSound(kMenuSoundDefault);
  JewelGame* game = Context().RunningGame();
  if (game == nullptr || !NoQuestionOpen()) return;
  soundOpen_ = true;
  // Shows every element of the panel, including both states of each radio, so RefreshRadios must
  // follow to hide the wrong ones.
  ShowSoundPopupElements(true);
  RefreshRadios();
  game->ToggleSuspended();
}

void IngameWindow::OnSoundPopupBack(UI::UIElement& /*element*/) {
  CloseSoundPopup();
}

// Toggles the suspension only if the panel was open, so a stray call cannot suspend the game. The
// profile is saved here, once on closing, rather than at each change in the panel.
void IngameWindow::CloseSoundPopup() {
  if (soundOpen_) {
    soundOpen_ = false;
    ShowSoundPopupElements(false);
    if (JewelGame* game = Context().RunningGame()) game->ToggleSuspended();
  }
  SaveProfile();
}

// Serves both yes buttons, and the open flag tells which question is being answered. With none
// open, nothing happens.
void IngameWindow::OnPopupYes(UI::UIElement& /*element*/) {
  if (restartOpen_) {
    PlayScreenMenuSoundFile(kMenuSoundGameMsgBoxYes);
    // Resumes the old game before its result is kept and the new one starts, so the suspension is
    // paired off on the game that was suspended.
    CloseQuestion(restartOpen_, kRestartQuestion);
    offerMade_ = false;
    // The game given up keeps its score, as one left through the menu does.
    if (JewelGame* game = Context().RunningGame()) game->KeepResult();
    if (auto* window = Context().board_window) window->StartGame(SelectedMode().load(), 1);
  } else if (quitOpen_) {
    JewelGame* game = Context().RunningGame();
    if (game == nullptr) return;
    // The result must be kept before LeaveToMenu, because FlyBack ends the game.
    game->KeepResult();
    CloseQuestion(quitOpen_, kQuitQuestion);
    LeaveToMenu();
  } else if (offerOpen_) {
    // Closed before the flight begins, so that a second press of yes finds no open flag and cannot
    // start another.
    offerOpen_ = false;
    ShowOffer(false);
    GoToSubmit();
  }
}

void IngameWindow::OnPopupNo(UI::UIElement& /*element*/) {
  PlayScreenMenuSoundFile(kMenuSoundGameMsgBoxNo);
  if (restartOpen_) {
    CloseQuestion(restartOpen_, kRestartQuestion);
  } else if (quitOpen_) {
    CloseQuestion(quitOpen_, kQuitQuestion);
  } else if (offerOpen_) {
    offerOpen_ = false;
    ShowOffer(false);
    // Declining the submission starts the mode again.
    Restart();
  }
}

void IngameWindow::OnMale(UI::UIElement& /*element*/) {
  // The radios are redrawn only when the choice was accepted; otherwise they go on showing the
  // present one.
  if (SoundWindowMac::ChooseVoice(Context(), SoundWindowMac::kVoiceMale)) RefreshRadios();
}

void IngameWindow::OnFemale(UI::UIElement& /*element*/) {
  if (SoundWindowMac::ChooseVoice(Context(), SoundWindowMac::kVoiceFemale)) RefreshRadios();
}

void IngameWindow::OnSoundtrack1(UI::UIElement& /*element*/) {
  if (SoundWindowMac::ChooseSoundtrack(Context(), SoundWindowMac::kFirstSoundtrack))
    RefreshRadios();
}

void IngameWindow::OnSoundtrack2(UI::UIElement& /*element*/) {
  if (SoundWindowMac::ChooseSoundtrack(Context(), SoundWindowMac::kSecondSoundtrack))
    RefreshRadios();
}

void IngameWindow::RefreshRadios() {
  const PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  // (chosen second, available, on/off/button of the first, then of the second)
  const auto show = [this](bool second, bool available, Part first) {
    // The offsets follow the name table: on, off and button of the first choice, then the same for
    // the second. From the male radio, +3 is the female radio that is on. The buttons are only
    // ever hidden here, since opening the panel has already shown them.
    SetPartVisible(first, available && !second);                         // first on
    SetPartVisible(static_cast<Part>(first + 1), available && second);   // first off
    SetPartVisible(static_cast<Part>(first + 3), available && second);   // second on
    SetPartVisible(static_cast<Part>(first + 4), available && !second);  // second off
    if (!available) {
      SetPartVisible(static_cast<Part>(first + 2), false);
      SetPartVisible(static_cast<Part>(first + 5), false);
    }
  };
  show(profile->VoiceSet() != SoundWindowMac::kVoiceMale,
       SoundWindowMac::FemaleVoiceAvailable(Context()), kMaleRadioOn);
  show(profile->Soundtrack() != SoundWindowMac::kFirstSoundtrack,
       SoundWindowMac::SecondSoundtrackAvailable(Context()), kSoundtrack1RadioOn);
}

// --- leaving --------------------------------------------------------------------------------

void IngameWindow::Restart() {
  // A new game may earn its own offer, so the mark of the last one is cleared.
  offerMade_ = false;
  if (auto* window = Context().board_window) window->StartGame(SelectedMode().load(), 1);
}

void IngameWindow::LeaveToMenu() {
  FlyBack(&IngameWindow::OnLeaveDone);
}

void IngameWindow::GoToSubmit() {
  FlyBack(&IngameWindow::OnSubmitTransitionDone);
}

// The common way out for the menu and the submission, which differ only in the method run when the
// flight ends. Music, layout and game are cleared away first, so the camera flies over an empty
// scene.
void IngameWindow::FlyBack(void (IngameWindow::*completion)()) {
  StopScreenMusic();
  for (const auto& element : elements) element->visible = false;
  PlayScreenMenuSoundFile(kMenuSoundGoToMenu);
  if (auto* window = Context().board_window) window->EndGame();
  // The mode's badge belongs to the game scene; the menu scene has panels where it stood.
  if (auto* painter = Context().painter) painter->RemoveModePreviewModel();
  auto* transition = Context().camera_transition;
  const GameDefinitions* definitions = Context().definitions;
  // Without the flight the game is over but nothing leads on: the screen stays, hidden.
  if (transition == nullptr || definitions == nullptr) return;
  // Set only once the flight is certain to start; from then on Update ignores Escape.
  leaving_ = true;
  transition->Start(definitions->FindBackground("game"), definitions->FindBackground("menu"),
                    definitions->defines.GoToMenuInterval,
                    {this, [this, completion] { (this->*completion)(); }});
}

void IngameWindow::OnLeaveDone() {
  auto* painter = Context().painter;
  const GameDefinitions* definitions = Context().definitions;
  if (painter != nullptr && definitions != nullptr) {
    VeltraQuorn::LightmapFlash* flash = painter->GetLightmapFlash();
    // The menu's light cycle starts only if the flash exists and is enabled. The event below is
    // posted either way, so a missing effect cannot hold up the return to the menu.
    if (flash != nullptr && flash->enabled != 0) {
      flash->Start(VeltraQuorn::LightmapFlash::kMenuCycle,
                   definitions->defines.LightmapFlashInterval, -1);
      painter->SetLightmap(-1);
    }
  }
  PostEvent(EvInGameMenuPressed());
}

void IngameWindow::OnSubmitTransitionDone() {
  PostEvent(EvSubmitPressed());
}
