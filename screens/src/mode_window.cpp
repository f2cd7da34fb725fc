/*
 * Runs the mode selection screen: layout buttons are matched by name to a mode index, and a press
 * either starts that mode or leads to its description. Both kinds of press store the index in
 * SelectedMode() first, because the start path reads it back from there. Leaving takes two steps:
 * Leave gets an action code, and OnFadedOut turns that code into the posted event. Starting a game
 * puts a camera flight in between, and the flight's completion starts the board's game before the
 * screen leaves.
 */
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "audio/audio_device.h"
#include "core/clocks.h"
#include "core/input.h"
#include "core/mode_count.h"
#include "definitions/game_definitions.h"
#include "game/mode_states.h"
#include "gameview/camera_transition.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "screens/game_screens.h"
#include "screens/help_screens.h"
#include "screens/menu_screens.h"
#include "screens/submit_window.h"

namespace {

// "Mode1", "Mode2", ... and "Tutorial1", "Tutorial2", ..., one of each for every mode.
constexpr std::string_view kModePrefix = "Mode";
constexpr std::string_view kTutorialPrefix = "Tutorial";

constexpr int32_t kVoiceEncouragement = 1;

// The mode index a button name gives after its prefix, or -1.
int32_t ButtonMode(std::string_view name, std::string_view prefix) {
  // The size test allows exactly one character after the prefix, so "Mode" and "Mode12" both give
  // -1, and name.back() below is sure to be that character.
  if (name.size() != prefix.size() + 1 || name.substr(0, prefix.size()) != prefix) return -1;
  // Button names count from 1 and indices from 0: "Mode3" gives '3' - '1' = 2, while "Mode0" gives
  // -1 and fails the range test.
  const int32_t digit = name.back() - '1';
  return digit >= 0 && digit < kModeCount ? digit : -1;
}

}  // namespace

ModeWindow::ModeWindow(my_context context) : Base(context) {
  Build();
  encouragementTimer_ = MenuEncouragementSeconds(Context());
}

ModeWindow::~ModeWindow() {
  // The flight's completion holds this window's pointer, so it must be cancelled before the window
  // goes, or it would call into a destroyed object.
  if (auto* transition = Context().camera_transition) transition->CancelCompletion(this);
}

void ModeWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  // Both flags start afresh with the layout; a gameStarting_ left true would keep Update from
  // handling Escape and the voice timer.
  leaving_ = false;
  gameStarting_ = false;
  // One handler per mode, so each button needs nothing but its binding.
  using Handler = UI::ElementCallback (ModeWindow::*)();
  struct ButtonHandlers {
    std::array<Handler, kModeCount> mode;
    std::array<Handler, kModeCount> tutorial;
  };
  // The lambda is called on the spot with M = 0 to kModeCount - 1, which fills both tables at
  // compile time; entry i holds the binder for OnMode<i> or OnTutorial<i>.
  static constexpr ButtonHandlers kHandlers =
      []<int32_t... M>(std::integer_sequence<int32_t, M...>) {
    return ButtonHandlers{{&ModeWindow::Bind<&ModeWindow::OnMode<M>>...},
                          {&ModeWindow::Bind<&ModeWindow::OnTutorial<M>>...}};
  }
  (std::make_integer_sequence<int32_t, kModeCount>{});
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    // A result of 0 or more means that the name matched and also that the index lies inside the
    // handler table.
    if (const int32_t mode = ButtonMode(element.name, kModePrefix); mode >= 0) {
      element.OnPress = (this->*kHandlers.mode[mode])();
    } else if (const int32_t page = ButtonMode(element.name, kTutorialPrefix); page >= 0) {
      element.OnPress = (this->*kHandlers.tutorial[page])();
    } else if (element.name == shared_element::kBack) {
      element.OnPress = Bind<&ModeWindow::OnBack>();
    }
  }
  RestartScreenMenuMusic();
}

void ModeWindow::OnModeButton(int32_t mode) {
  PlayScreenSound(kMenuSoundDefault);
  // Must come before StartMode, which takes the mode from SelectedMode() and not from a parameter.
  SelectedMode() = mode;
  StartMode();
}

void ModeWindow::OnTutorialButton(int32_t mode) {
  PlayScreenSound(kMenuSoundDefault);
  SelectedMode() = mode;
  Leave(kActionDescription);
}

void ModeWindow::OnBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundBack);
  Leave(kActionBack);
}

void ModeWindow::StartMode() {
  StopScreenMusic();
  // From here on the screen shows nothing and takes no input.
  for (const auto& element : elements) element->visible = false;
  if (Context().sound_events != nullptr && Context().audio != nullptr)
    PlayScreenMenuSoundFile(kMenuSoundGoToGame);
  const int32_t mode = SelectedMode();
  VeltraQuorn::LoadModeOpeningAhead(Context(), mode);
  if (auto* painter = Context().painter) {
    painter->ShowModePreviewModel();
    painter->ShowBoardModel(mode);
    painter->Assets().LoadModeLightmaps(mode);
  }
  auto* transition = Context().camera_transition;
  const GameDefinitions* definitions = Context().definitions;
  // Without the flight no game starts: the screen stays, hidden.
  if (transition == nullptr || definitions == nullptr) return;
  // Set only when the flight is really about to start. After the early return above it stays
  // false, so Update goes on checking Escape on the hidden screen.
  gameStarting_ = true;
  // The completion is registered under this, the same key that the destructor passes to
  // CancelCompletion.
  transition->Start(definitions->FindBackground("menu"), definitions->FindBackground("game"),
                    definitions->defines.GoToGameInterval, {this, [this] { OnTransitionDone(); }});
}

void ModeWindow::OnTransitionDone() {
  auto* window = Context().board_window;
  if (window == nullptr) return;
  // The mode is read again here, when the flight has ended. Only a nonzero result from StartGame
  // moves on to the game screen.
  if (window->StartGame(SelectedMode().load(), 0) != 0) Leave(kActionGame);
}

void ModeWindow::Update() {
  UIWindowView::Update();
  // Placed before the gameStarting_ return so that it keeps running during the flight.
  PrepareNextScreen(IngameWindow::kLayout);
  if (gameStarting_) return;
  LeaveOnEscape(leaving_, kActionBack);
  // The cap keeps one long frame from using up the wait: a stall takes at most kMaxDelta off the
  // timer.
  encouragementTimer_ -= std::min(FrameDelta(), FrameClock::kMaxDelta);
  if (encouragementTimer_ <= 0.0f) {
    PlayScreenVoice(kVoiceEncouragement);
    // The timer is set anew, not added to, so an overshoot is dropped: ending at -0.02 still gives
    // the full next wait.
    encouragementTimer_ = MenuEncouragementSeconds(Context());
  }
}

void ModeWindow::OnFadedOut() {
  switch (actionCode) {
    case kActionGame:
      PostEvent(EvNewGamePressed());
      break;
    case kActionDescription:
      PostEvent(EvDescriptionPressed());
      break;
    case kActionBack:
      PostEvent(EvBackPressed());
      break;
    default:
      break;
  }
  // Cleared after the switch so that a handled action does not stay pending.
  actionCode = 0;
}
