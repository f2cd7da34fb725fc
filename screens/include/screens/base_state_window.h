#pragma once
// The template base of every screen: a window view (through UI::UIWindowFacade, which also
// mixes in the screen's data-less controller of element handlers) and a state of GameMachine.
//
//   class PlayWindow : public BaseStateWindow<PlayWindow> { ... };
//
// A screen lists its transitions first in its reactions and ends them with ScreenReactions'
// shared pair, so EvUpdate and EvDraw reach the view only when no transition took the event.
// Building or destroying a screen compiles its transitions, which need their targets complete:
// so a screen's constructor and destructor are defined in its .cpp, which includes the screens
// it leads to, and its header only declares them.

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/state.hpp>
#include <boost/statechart/transition.hpp>

#include "screens/game_machine.h"
#include "screens/screen_events.h"
#include "screens/state_window_view.h"

namespace UI {

// The view part of a screen, whose member functions are its element handlers.
template <class Screen>
class UIWindowFacade : public StateWindowView {
 public:
  explicit UIWindowFacade(VeltraQuorn::RunContext& context) : StateWindowView(context) {}

  // Binds an element callback to a handler (a member of the screen taking the element): the
  // screen is the context.
  template <auto Handler>
  [[nodiscard]] ElementCallback Bind() {
    ElementCallback callback;
    callback.context = static_cast<Screen*>(this);
    callback.function = [](void* context, UIElement& element) {
      (static_cast<Screen*>(context)->*Handler)(element);
    };
    return callback;
  }
  // The same for a release callback that also takes the frame's pointer event.
  template <auto Handler>
  [[nodiscard]] ElementEventCallback BindEvent() {
    ElementEventCallback callback;
    callback.context = static_cast<Screen*>(this);
    callback.function = [](void* context, UIElement& element, const PointerEvent& event) {
      (static_cast<Screen*>(context)->*Handler)(element, event);
    };
    return callback;
  }
};

}  // namespace UI

// Transitions first, then the reactions every screen shares.
template <class... Transitions>
using ScreenReactions =
    boost::mpl::list<Transitions..., boost::statechart::custom_reaction<EvUpdate>,
                     boost::statechart::custom_reaction<EvDraw>>;

template <class Screen>
class BaseStateWindow : public UI::UIWindowFacade<Screen>,
                        public boost::statechart::state<Screen, GameMachine> {
  // Not named State: the machine looks its states' own State up through them.
  using MachineState = boost::statechart::state<Screen, GameMachine>;

 public:
  using Base = BaseStateWindow;
  // What the machine builds a screen with: the machine it belongs to (a test may build a screen
  // of a machine that has not started).
  using my_context = typename MachineState::my_context;

  // The view and the state part exist; the screen's BindLayout (called by the screen's own
  // constructor first) and then BindSharedElements follow.
  explicit BaseStateWindow(my_context context)
      : UI::UIWindowFacade<Screen>(static_cast<GameMachine&>(*context.pContext_).Context()),
        MachineState(context) {
    NotifyScreenLife(Screen::kId, true);
  }
  ~BaseStateWindow() override { NotifyScreenLife(Screen::kId, false); }

  // The shared reactions: the view's update, and the fade step with the draws.
  boost::statechart::result react(const EvUpdate&) {
    this->Update();
    return this->discard_event();
  }
  boost::statechart::result react(const EvDraw&) {
    this->FadeStep();
    return this->discard_event();
  }

  ScreenId Id() const override { return Screen::kId; }
  void PostEvent(const boost::statechart::event_base& event) override {
    NotifyScreenEvent(event);
    this->post_event(event);
  }

 protected:
  // Loads the layout and binds what every screen shares; the screen's constructor calls it
  // before its own work, since the binding needs the screen's overrides.
  void Build() {
    static_cast<Screen*>(this)->BindLayout();
    this->BindSharedElements();
  }
};
