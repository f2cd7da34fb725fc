#pragma once
// The menu flow: one state machine in which every screen is a state and exactly one screen
// exists at a time. Screens never call each other; a screen posts an event and the current
// screen's reaction replaces it. Every screen reaches the run's services through the machine's
// context. Main thread only.

#include <boost/statechart/event_base.hpp>
#include <boost/statechart/state_machine.hpp>

#include "screens/state_window_view.h"

class StartWindow;
namespace VeltraQuorn {
struct RunContext;
}  // namespace VeltraQuorn

// The menus' flags for one run.
struct MenuFlags {
  // The language screen is the first run's (no way back); the settings menu clears it.
  bool LanguageFirstRun = true;
  // The main menu has not greeted the player yet in this run.
  bool MenuGreetingPending = true;
};

class GameMachine : public boost::statechart::state_machine<GameMachine, StartWindow> {
 public:
  using Base = boost::statechart::state_machine<GameMachine, StartWindow>;

  // context: what the screens run on; it outlives the machine. Not started.
  explicit GameMachine(VeltraQuorn::RunContext& context) : context_(context) {}
  ~GameMachine();

  // These hide the library's own so that an exception escaping it ends the program with its
  // text instead of unwinding through the game object.

  // Builds StartWindow and processes the queue.
  void initiate();
  // Delivers the event to the current screen at once, then empties the queue.
  void process_event(const boost::statechart::event_base& event);
  // Destroys the current screen; no event is delivered and no screen follows.
  void terminate();

  // The current screen, or null before initiate and after terminate.
  StateWindowView* CurrentScreen() const;
  // Its id, or ScreenId::kNone.
  ScreenId CurrentScreenId() const;

  VeltraQuorn::RunContext& Context() const { return context_; }
  MenuFlags& MenuScreenFlags() { return menu_flags_; }
  const MenuFlags& MenuScreenFlags() const { return menu_flags_; }

 private:
  VeltraQuorn::RunContext& context_;
  MenuFlags menu_flags_;
};
