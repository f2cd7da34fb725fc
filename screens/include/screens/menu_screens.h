#pragma once
// The screens of the way from start to the main menu. These are the states and their
// transitions; each screen's own behaviour is built on them.

#include <string_view>

#include "screens/base_state_window.h"
#include "screens/game_machine.h"

class StartWindow;
class IntroWindow;
class InitWindow;
class LanguageWindow;
class PlayWindow;

template <class Screen>
class StartWindowController {};
template <class Screen>
class IntroWindowController {};
template <class Screen>
class InitWindowController {};
template <class Screen>
class LanguageWindowController {};
template <class Screen>
class PlayWindowController {};

// Posts EvNextPressed on its first update.
class StartWindow : public BaseStateWindow<StartWindow, StartWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kStart;
  static constexpr std::string_view kLayout = "StartWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvNextPressed, IntroWindow>>;

  StartWindow() { Build(); }
  void BindLayout() {}
};

// Posts EvBackPressed when the intro videos are over.
class IntroWindow : public BaseStateWindow<IntroWindow, IntroWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kIntro;
  static constexpr std::string_view kLayout = "IntroWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvBackPressed, InitWindow>>;

  IntroWindow() { Build(); }
  void BindLayout() {}
};

// Goes to the language screen while no language is chosen, otherwise to the main menu.
class InitWindow : public BaseStateWindow<InitWindow, InitWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kInit;
  static constexpr std::string_view kLayout = "InitWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvNextPressed, LanguageWindow>,
                                    boost::statechart::transition<EvPlayPressed, PlayWindow>>;

  InitWindow() { Build(); }
  void BindLayout() {}
};

// The choice of the interface language.
class LanguageWindow : public BaseStateWindow<LanguageWindow, LanguageWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kLanguage;
  static constexpr std::string_view kLayout = "LanguageWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvLangPressed, PlayWindow>>;

  LanguageWindow() { Build(); }
  void BindLayout() {}
};

// The main menu.
class PlayWindow : public BaseStateWindow<PlayWindow, PlayWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kPlay;
  static constexpr std::string_view kLayout = "PlayWindow.xml";
  using reactions = ScreenReactions<>;

  PlayWindow() { Build(); }
  void BindLayout() {}
};
