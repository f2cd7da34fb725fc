// Achievements kept in the player profile over a save and a load, on the harness that shows the
// game. Over the content pack.

#include <functional>

#include "core/clocks.h"
#include "game/achievements_fixture.h"
#include "scoring_view_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace achievements_testing;

// The cases that also read the saved profile: over the pack.
class AchievementsViewTest : public ScoringShown<AchievementsTest> {};

TEST_F(AchievementsViewTest, ReachedAchievementsSurviveASaveAndLoad) {
  auto store = std::make_unique<MemoryStore>();
  MemoryStore* memory = store.get();
  PlayerProfile profile(std::move(store));
  // The achievements keep their progress in their profile, the game its scores in its context's.
  achievements_.SetProfile(&profile);
  PlayerProfile* harness_profile = harness_.Context().profile;
  harness_.Context().profile = &profile;
  Begin(kModePathfinder);
  // Mode 5 ends at once on a full board; this game has to run a while.
  harness_.SetBoard(BottomRows({"AB"}));

  // A new achievement is written at once, before any other save.
  achievements_.CountSnowball();
  achievements_.CountSnowball();
  PlayerProfile early(std::make_unique<MemoryStore>(*memory));
  ASSERT_TRUE(early.Load());
  EXPECT_EQ(early.GetAchievementProgress().unlocked, (std::vector<int32_t>{kTwoSnowballs}));

  // The end of a game keeps the played mode and the play time.
  harness_.Frames(30);
  EndWithScore(500001);
  const float played_time = achievements_.total_time;
  EXPECT_GT(played_time, 0.0f);

  PlayerProfile reloaded(std::make_unique<MemoryStore>(*memory));
  ASSERT_TRUE(reloaded.Load());
  Achievements next_run;
  next_run.Clear();
  next_run.Restore(reloaded.GetAchievementProgress());
  EXPECT_EQ(next_run.unlocked, (std::set<int32_t>{kTwoSnowballs, kScore500k[kModePathfinder]}));
  EXPECT_EQ(next_run.PlayedModeCount(), 1);
  EXPECT_EQ(next_run.mode_played[kModePathfinder], 1);
  EXPECT_EQ(next_run.total_time, played_time);
  EXPECT_EQ(next_run.snowball_count, 0) << "per-game counters are not kept";

  // Ids that are no achievement are neither kept nor restored.
  achievements_.Unlock(42);
  EXPECT_EQ(profile.GetAchievementProgress().unlocked.size(), 2u);
  AchievementProgress odd = reloaded.GetAchievementProgress();
  odd.unlocked.push_back(7);
  next_run.Restore(odd);
  EXPECT_FALSE(next_run.IsUnlocked(7));
  achievements_.SetProfile(nullptr);
  harness_.Context().profile = harness_profile;
}
}  // namespace
}  // namespace VeltraQuorn
