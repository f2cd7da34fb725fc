#pragma once
// The settings menu and the screens it leads to, each with the event that reaches it from the
// settings menu (none for the menu itself), as the screen tests walk them.

#include <array>

#include "screens/game_machine.h"
#include "screens/screen_events.h"

namespace screens_testing {

struct SettingsPage {
  const char* name;
  ScreenId id;
  void (*reach)(GameMachine& machine);
};

inline constexpr std::array<SettingsPage, 6> kSettingsPages = {{
    {"settings", ScreenId::kSettings, [](GameMachine&) {}},
    {"graphics", ScreenId::kGraphics, [](GameMachine& m) { m.process_event(EvGraphics()); }},
    {"sound", ScreenId::kSound, [](GameMachine& m) { m.process_event(EvSound()); }},
    {"language", ScreenId::kLanguage, [](GameMachine& m) { m.process_event(EvLangChoose()); }},
    {"head tracking", ScreenId::kThreeDET, [](GameMachine& m) { m.process_event(Ev3DET()); }},
    {"screenshots", ScreenId::kScreenshot,
     [](GameMachine& m) { m.process_event(EvScreenshots()); }},
}};

}  // namespace screens_testing
