/*
 * Runs the screens' Boost.Statechart machine, passing start, events and shutdown through one guard
 * so that an exception is reported through FatalBoostException.
 */
#include "screens/game_machine.h"

#include <exception>

#include "core/diagnostics.h"
#include "screens/menu_screens.h"

namespace {

template <class Action>
void Guarded(Action&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    FatalBoostException(error.what());
  } catch (...) {
    FatalBoostException("unknown exception");
  }
}

}  // namespace

GameMachine::~GameMachine() {
  // Runs while this object is still a whole GameMachine; the base destructor would come too late
  // for that.
  terminate();
}

void GameMachine::initiate() {
  Guarded([this] { Base::initiate(); });
}

void GameMachine::process_event(const boost::statechart::event_base& event) {
  Guarded([this, &event] { Base::process_event(event); });
}

void GameMachine::terminate() {
  Guarded([this] { Base::terminate(); });
}

StateWindowView* GameMachine::CurrentScreen() const {
  if (terminated() || state_begin() == state_end()) return nullptr;
  const auto& state = *state_begin();
  // The iterator gives const states; a state without the screen interface yields null.
  return dynamic_cast<StateWindowView*>(const_cast<state_base_type*>(&state));
}

ScreenId GameMachine::CurrentScreenId() const {
  const StateWindowView* screen = CurrentScreen();
  return screen == nullptr ? ScreenId::kNone : screen->Id();
}
