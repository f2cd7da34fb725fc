#include <gtest/gtest.h>

#include "core/clocks.h"
#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/jewel_game.h"
#include "game/modes.h"
#include "gameview/jewel_game_window.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"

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
  auto probe = std::make_shared<ProbeState>(game);
  game.InstallState("probe", probe);
  EXPECT_TRUE(game.ChangeState("probe"));
  return probe;
}

// A window over a context with only a sound-event player, which hears which mode runs.
class GameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { context_.SetSoundEvents(&sounds_); }

  FrameClock clock_;
  RunContext context_{clock_};
  SoundEvents sounds_{context_};
};

TEST_F(GameWindowTest, RestartEndsTheOldGameBeforeTheNewOneRuns) {
  JewelGameWindow window(context_);
  context_.board_window = &window;
  EXPECT_EQ(window.StartGame(2, 0), 1);
  std::weak_ptr<JewelGame> first = window.game;
  JewelGame* first_raw = window.game.get();
  ASSERT_EQ(context_.RunningGame(), first_raw);
  EXPECT_EQ(first_raw->Mode(), 2);
  EXPECT_EQ(first_raw->Restart(), 0);
  EXPECT_EQ(sounds_.RunningMode(), 2);

  // Keep the old game alive to see that its abort step ran.
  std::shared_ptr<JewelGame> kept = window.game;
  std::shared_ptr<ProbeState> probe = InstallProbe(*kept);
  EXPECT_EQ(window.StartGame(2, 1), 1);
  EXPECT_EQ(probe->aborts, 1);
  EXPECT_NE(window.game.get(), kept.get());
  EXPECT_EQ(context_.RunningGame(), window.game.get());
  EXPECT_EQ(window.game->Restart(), 1);
  kept.reset();
  EXPECT_TRUE(first.expired());
  context_.board_window = nullptr;
  EXPECT_EQ(context_.RunningGame(), nullptr) << "no board window";
}

TEST_F(GameWindowTest, EndGameReleasesTheGameAndSaysThatNoneRuns) {
  JewelGameWindow window(context_);
  window.StartGame(0, 0);
  std::weak_ptr<JewelGame> held = window.game;
  window.EndGame();
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(sounds_.RunningMode(), SoundEvents::kNoGame);
  // Without a game it touches no other game.
  JewelGame stray(context_, RulesOfMode(0), 0);
  std::shared_ptr<ProbeState> probe = InstallProbe(stray);
  window.EndGame();
  EXPECT_EQ(sounds_.RunningMode(), SoundEvents::kNoGame);
  EXPECT_EQ(probe->aborts, 0);
}

}  // namespace
}  // namespace VeltraQuorn

namespace VeltraQuorn {
namespace {

TEST(AchievementsTest, TheSixthPlayedModeCompletesTheSetOnce) {
  Achievements achievements;
  bool completed = false;
  for (int32_t mode : {0, 1, 2, 2, 3, 4}) EXPECT_FALSE(achievements.SetModePlayed(mode));
  completed = achievements.SetModePlayed(5);
  EXPECT_TRUE(completed);
  EXPECT_FALSE(achievements.SetModePlayed(5));
  EXPECT_FALSE(achievements.SetModePlayed(9)) << "outside the modes: ignored";
  achievements.Clear();
  EXPECT_FALSE(achievements.AllModesPlayed());
}

}  // namespace
}  // namespace VeltraQuorn
