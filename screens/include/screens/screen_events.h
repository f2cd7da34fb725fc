#pragma once
// The events of the menu flow. Each is its own type and carries nothing; a screen leaves by
// posting one, and the machine's reactions decide which screen follows. They live at global
// scope beside GameMachine, which the service table names there.

#include <boost/statechart/event.hpp>

// Per frame, from the game object.
struct EvUpdate : boost::statechart::event<EvUpdate> {};
struct EvDraw : boost::statechart::event<EvDraw> {};
// The application's "exit" command.
struct EvExitingApp : boost::statechart::event<EvExitingApp> {};

struct EvNextPressed : boost::statechart::event<EvNextPressed> {};
struct EvBackPressed : boost::statechart::event<EvBackPressed> {};
struct EvPlayPressed : boost::statechart::event<EvPlayPressed> {};
struct EvLangPressed : boost::statechart::event<EvLangPressed> {};
struct EvSettingsLangPressed : boost::statechart::event<EvSettingsLangPressed> {};
struct EvNewGamePressed : boost::statechart::event<EvNewGamePressed> {};
struct EvInfoPressed : boost::statechart::event<EvInfoPressed> {};
struct EvSettingsPressed : boost::statechart::event<EvSettingsPressed> {};
struct EvSubmitPressed : boost::statechart::event<EvSubmitPressed> {};
struct EvDescriptionPressed : boost::statechart::event<EvDescriptionPressed> {};
struct EvInGameMenuPressed : boost::statechart::event<EvInGameMenuPressed> {};
struct EvGraphics : boost::statechart::event<EvGraphics> {};
struct EvSound : boost::statechart::event<EvSound> {};
struct EvLangChoose : boost::statechart::event<EvLangChoose> {};
struct Ev3DET : boost::statechart::event<Ev3DET> {};
struct EvScreenshots : boost::statechart::event<EvScreenshots> {};
struct EvCreditsPressed : boost::statechart::event<EvCreditsPressed> {};
struct EvTutorialPressed : boost::statechart::event<EvTutorialPressed> {};
struct EvTournamentPressed : boost::statechart::event<EvTournamentPressed> {};
struct EvCancelSubmitting : boost::statechart::event<EvCancelSubmitting> {};
