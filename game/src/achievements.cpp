/*
 * Tracks what the player has done, over all matches and within the current one, and unlocks an
 * achievement once a count or a time reaches its target. The Count methods and AddPlayTime feed
 * the counters and lead to Unlock. Unlock and SetModePlayed pass the lasting part (ids, played
 * modes, total time) to the profile if there is one; the match counters are not stored. Restore
 * loads that lasting part back, and ResetMatch zeroes just the match counters.
 */
#include "game/achievements.h"

#include <algorithm>

#include "core/player_profile.h"
#include "game/mode_rules.h"
#include "saturating.h"

namespace VeltraQuorn {

namespace {

using namespace achievement_ids;

// Every achievement there is, in the order they were numbered.
constexpr int32_t kKnownIds[] = {
    kEveryModePlayed, kFiveHoursPlayed, kComboOfTwenty, kScore500k[0],   kScore1M[0],
    kLineOfFive,      kTwoLines,        kBigCluster,    kScore500k[1],   kScore1M[1],
    kThirtyClusters,  kRedClusters,     kScore500k[2],  kScore1M[2],     kLongStarMatch,
    kHundredSwaps,    kStarLineOfSeven, kBonusStreak,   kMovingLine50k,  kScore500k[3],
    kScore1M[3],      kTwoSnowballs,    kBonusClears,   kScore500k[4],   kScore1M[4],
    kXShape,          kScore500k[5],    kScore1M[5],    kAllBonusLevels, kThirtyGravitySwitches,
};
// An id added to or taken from the table without changing this number stops the build.
static_assert(std::size(kKnownIds) == 30);

bool IsKnownId(int32_t id) {
  return std::find(std::begin(kKnownIds), std::end(kKnownIds), id) != std::end(kKnownIds);
}

}  // namespace

void Achievements::Clear() {
  unlocked.clear();
  mode_played.fill(0);
  total_time = 0.0f;
  ResetMatch();
}

void Achievements::ResetMatch() {
  match_time = 0.0f;
  cluster_count = 0;
  red_cluster_count = 0;
  swap_count = 0;
  bonus_streak = 0;
  snowball_count = 0;
  bonus_clear_count = 0;
  gravity_count = 0;
}

void Achievements::Unlock(int32_t id) {
  // The insertion reports whether the id was new. A repeated unlock prints its line again but
  // leaves the profile alone.
  const bool reached_now = unlocked.insert(id).second;
  std::printf("ACHIEVEMENT %d unlocked!\n", id);
  std::fflush(stdout);
  // Kept at once: the run may end before the next save of the profile.
  if (reached_now) StoreInProfile(true);
}

bool Achievements::SetModePlayed(int32_t mode) {
  if (mode < 0 || mode >= kModeCount) return false;
  // Read before the flag is set, because the result is true just for the call that completes the
  // set: marking the last missing mode gives true, marking it again gives false.
  const bool before = AllModesPlayed();
  mode_played[static_cast<size_t>(mode)] = 1;
  // The callers save the profile right after.
  StoreInProfile(false);
  if (AllModesPlayed()) Unlock(kEveryModePlayed);
  return !before && AllModesPlayed();
}

bool Achievements::AllModesPlayed() const {
  return PlayedModeCount() == kModeCount;
}

int32_t Achievements::PlayedModeCount() const {
  return static_cast<int32_t>(std::count_if(mode_played.begin(), mode_played.end(),
                                            [](uint8_t played) { return played != 0; }));
}

void Achievements::CountGravitySwitch() {
  gravity_count = Increment(gravity_count);
  if (gravity_count >= kGravityTarget) Unlock(kThirtyGravitySwitches);
}

void Achievements::CountSnowball() {
  snowball_count = Increment(snowball_count);
  if (snowball_count >= kSnowballTarget) Unlock(kTwoSnowballs);
}

void Achievements::CountSwap() {
  swap_count = Increment(swap_count);
  if (swap_count >= kSwapTarget) Unlock(kHundredSwaps);
}

void Achievements::CountBonusPattern() {
  bonus_streak = Increment(bonus_streak);
  if (bonus_streak >= kBonusStreakTarget) Unlock(kBonusStreak);
}

void Achievements::AddPlayTime(float step, bool long_match_rewarded) {
  total_time += step;
  match_time += step;
  // Checked every frame once past the target, but announced once: a line per frame would bury
  // every other line of the output.
  if (total_time >= kTotalSecondsTarget && !IsUnlocked(kFiveHoursPlayed)) Unlock(kFiveHoursPlayed);
  // Match time grows even while long_match_rewarded is false, so a match already past the target
  // unlocks on the first call that passes true.
  if (match_time >= kMatchSecondsTarget && long_match_rewarded && !IsUnlocked(kLongStarMatch)) {
    Unlock(kLongStarMatch);
  }
}

AchievementProgress Achievements::Progress() const {
  AchievementProgress progress;
  for (int32_t id : unlocked) {
    // An unlocked id outside the table stays in memory but is left out of the snapshot.
    if (IsKnownId(id)) progress.unlocked.push_back(id);
  }
  for (size_t mode = 0; mode < mode_played.size(); ++mode)
    progress.played[mode] = mode_played[mode] != 0 ? 1 : 0;
  progress.total_seconds = total_time;
  return progress;
}

// Replaces the lasting progress and drops ids outside the table. The match counters keep their
// values, and nothing is written to the profile.
void Achievements::Restore(const AchievementProgress& progress) {
  unlocked.clear();
  for (int32_t id : progress.unlocked) {
    if (IsKnownId(id)) unlocked.insert(id);
  }
  for (size_t mode = 0; mode < mode_played.size(); ++mode)
    mode_played[mode] = progress.played[mode] != 0 ? 1 : 0;
  total_time = progress.total_seconds;
}

void Achievements::StoreInProfile(bool save) const {
  PlayerProfile* profile = profile_;
  if (profile == nullptr) return;
  AchievementProgress progress = Progress();
  // An unchanged snapshot costs no write. Total time is part of the comparison, so time played
  // since the last store makes it differ even without a new id.
  if (profile->GetAchievementProgress() == progress) return;
  profile->SetAchievementProgress(std::move(progress));
  // A profile that cannot be written keeps the progress in memory; the next save tries again.
  if (save) (void)profile->Save();
}

}  // namespace VeltraQuorn
