// The probe's screen line, which the end-to-end runs read to know which screen takes a click.

#include "app/game_probe.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using VeltraQuorn::kProbeFrameCap;
using VeltraQuorn::ScreenProbeText;

// Frame counts are clamped at both ends: -3 prints as 0 and 5000 as 100, while 7 passes through
// unchanged.
TEST(GameProbe, ScreenLineNamesTheScreenInLowerCaseAndCapsItsFrames) {
  const struct {
    ScreenId screen;
    int32_t frames;
    const char* line;
  } cases[] = {
      {ScreenId::kNone, -3, "screen none 0\n"},
      {ScreenId::kPlay, 0, "screen play 0\n"},
      {ScreenId::kMode, 7, "screen mode 7\n"},
      {ScreenId::kIngame, kProbeFrameCap, "screen ingame 100\n"},
      {ScreenId::kThreeDET, 5000, "screen 3det 100\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScreenProbeText(c.screen, c.frames), c.line) << c.line;
}

TEST(GameProbe, EveryScreenHasANameOfItsOwn) {
  std::set<std::string> names;
  // Walks the ids as integers, so a screen added after kSubmit goes unchecked until this bound
  // moves.
  for (auto id = static_cast<int32_t>(ScreenId::kNone);
       id <= static_cast<int32_t>(ScreenId::kSubmit); ++id) {
    const std::string name = ScreenIdName(static_cast<ScreenId>(id));
    EXPECT_NE(name, "unknown") << id;
    // insert() returns false in second for a name already in the set, so two screens sharing one
    // fail here.
    EXPECT_TRUE(names.insert(name).second) << name;
  }
}

// A null game is accepted and gives empty text.
TEST(GameProbe, NoGameWritesNoBoard) {
  EXPECT_EQ(VeltraQuorn::GameProbeText(nullptr), "");
}

}  // namespace
