/*
 * Drives a window that owns a jewel game through start, restart and end, and checks the game
 * pointer that the global services publish. A counting state put into the running game shows
 * whether the window aborted it, and weak pointers show whether anything still owns it. The
 * achievements case needs no window: it sets the global SelectedMode before each call that records
 * a played mode.
 */
#include <gtest/gtest.h>

#include "core/services.h"
#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/jewel_game.h"
#include "game/jewel_game_window.h"
#include "game/services.h"

namespace VeltraQuorn {
namespace {

// Notes the operations the game calls on its current state.
class ProbeState : public fsm::state {
 public:
  using fsm::state::state;
  void Abort() override { ++aborts; }
  int aborts = 0;
};

// Makes a probe the game's current state.
std::shared_ptr<ProbeState> InstallProbe(JewelGame& game) {
  auto probe = std::make_shared<ProbeState>(&game);
  game.InstallState("probe", probe);
  game.ChangeState("probe");
  return probe;
}

class GameWindowTest : public ::testing::Test {
 protected:
  // The services outlive a single test, so clearing them on both sides keeps a pointer to a
  // destroyed game from reaching the next one.
  void SetUp() override { Services::ResetAll(); }
  void TearDown() override { Services::ResetAll(); }
};

TEST_F(GameWindowTest, RestartEndsTheOldGameBeforeTheNewOneIsCurrent) {
  JewelGameWindow window;
  EXPECT_EQ(window.StartGame(0), 1);
  std::weak_ptr<JewelGame> first = window.game;
  JewelGame* first_raw = window.game.get();
  ASSERT_EQ(Services::CurrentJewelGame.Get(), first_raw);
  EXPECT_EQ(first_raw->Restart(), 0);

  // Keep the old game alive to see that its abort step ran.
  std::shared_ptr<JewelGame> kept = window.game;
  std::shared_ptr<ProbeState> probe = InstallProbe(*kept);
  EXPECT_EQ(window.StartGame(1), 1);
  EXPECT_EQ(probe->aborts, 1);
  EXPECT_NE(window.game.get(), kept.get());
  EXPECT_EQ(Services::CurrentJewelGame.Get(), window.game.get());
  EXPECT_EQ(window.game->Restart(), 1);
  // Drops the last owner, so first_raw dangles from here on.
  kept.reset();
  EXPECT_TRUE(first.expired());
}

TEST_F(GameWindowTest, EndGameReleasesTheGameAndClearsTheCurrentOne) {
  JewelGameWindow window;
  window.StartGame(0);
  std::weak_ptr<JewelGame> held = window.game;
  window.EndGame();
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(Services::CurrentJewelGame.Get(), nullptr);
  // Without a game it only clears the current game.
  JewelGame stray(0);
  std::shared_ptr<ProbeState> probe = InstallProbe(stray);
  // Registered by hand, since the window owns no game now; the zero abort count below shows that
  // EndGame leaves a game it does not own running.
  Services::CurrentJewelGame.Register(&stray);
  window.EndGame();
  EXPECT_EQ(Services::CurrentJewelGame.Get(), nullptr);
  EXPECT_EQ(probe->aborts, 0);
}

}  // namespace
}  // namespace VeltraQuorn

namespace VeltraQuorn {
namespace {

TEST(AchievementsTest, TheSixthPlayedModeCompletesTheSetOnce) {
  Achievements achievements;
  bool completed = false;
  // Mode 2 comes twice but counts once: six calls record five different modes, so none completes
  // the set.
  for (int32_t mode : {0, 1, 2, 2, 3, 4}) {
    SelectedMode = mode;
    EXPECT_FALSE(achievements.SetModePlayed());
  }
  SelectedMode = 5;
  completed = achievements.SetModePlayed();
  EXPECT_TRUE(completed);
  // Only the completing call returns true; repeating mode 5 adds nothing.
  EXPECT_FALSE(achievements.SetModePlayed());
  SelectedMode = 9;  // outside the modes: ignored
  EXPECT_FALSE(achievements.SetModePlayed());
  achievements.Clear();
  EXPECT_FALSE(achievements.AllModesPlayed());
  // No fixture resets this global, so the 9 would leak into later tests.
  SelectedMode = 0;
}

}  // namespace
}  // namespace VeltraQuorn
