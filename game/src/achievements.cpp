#include "game/achievements.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/player_profile.h"
#include "game/mode_states.h"

namespace VeltraQuorn {

namespace {

using namespace achievement_ids;

constexpr AchievementEntry kList[] = {
    {kEveryModePlayed, "1 - Submit at least one high score from every game mode [%d/%d]"},
    {kFiveHoursPlayed, "2 - Play Zanthelo for more than 5 hours [%.2f/%.2f]"},
    {kComboOfTwenty, "3 - Zizidi Vazi: Get a 20x combo multiplier in one match"},
    {kScore500k[0], "4 - Zizidi Vazi: Get a high score of 500 000 points"},
    {kScore1M[0], "5 - Zizidi Vazi: Get a high score of 1 000 000 points"},
    {kLineOfFive, "6 - Zizidi Vazi: Clear a line of 5 diamonds"},
    {kTwoLines, "7 - Zizidi Vazi: Clear two lines in one move"},
    {kBigCluster, "8 - Clearing Clusters: Clear 15 gems in one move"},
    {kScore500k[1], "9 - Clearing Clusters: Get a high score of 500 000 points"},
    {kScore1M[1], "10 - Clearing Clusters: Get a high score of 1 000 000 points"},
    {kThirtyClusters, "11 - Clearing Clusters: Clear 30 sets of gems in one match [%d/%d]"},
    {kRedClusters, "12 - Clearing Clusters: Clear red gems sets 5 times in a match [%d/%d]"},
    {kScore500k[2], "13 - Rorodoz Aruz: Get a high score of 500 000 points"},
    {kScore1M[2], "14 - Rorodoz Aruz: Get a high score of 1 000 000 points"},
    {kLongStarMatch, "15 - Rorodoz Aruz: Play one match for 7 minutes [%.2f/%.2f]"},
    {kHundredSwaps, "16 - Rorodoz Aruz: Move gems 100 times in one match [%d/%d]"},
    {kStarLineOfSeven, "17 - Rorodoz Aruz: Clear 7 gems in one move"},
    {kBonusStreak,
     "18 - Zuzide 4-zadu: Clear nothing else than 5 bonus sets of gems in a row [%d/%d]"},
    {kMovingLine50k, "19 - Zuzide 4-zadu: Get 50 000 points in one move"},
    {kScore500k[3], "20 - Zuzide 4-zadu: Get a high score of 500 000 points"},
    {kScore1M[3], "21 - Zuzide 4-zadu: Get a high score of 1 000 000 points"},
    {kTwoSnowballs, "22 - Zuzide 4-zadu: Pick up 2 snowballs in one match [%d/%d]"},
    {kBonusClears, "23 - Pathfinder: Destroy more than 20 gems in a match using bonuses [%d/%d]"},
    {kScore500k[4], "24 - Pathfinder: Get a high score of 500 000 points"},
    {kScore1M[4], "25 - Pathfinder: Get a high score of 1 000 000 points"},
    {kXShape, "25 - Pathfinder: Clear 9 gems in the shape of 'X'"},
    {kScore500k[5], "26 - Gravity Switch: Get a high score of 500 000 points"},
    {kScore1M[5], "27 - Gravity Switch: Get a high score of 1 000 000 points"},
    // The level is a number: it is shown as one.
    {kAllBonusLevels, "28 - Gravity Switch: Finish all bonus levels [%d/%d]"},
    {kThirtyGravitySwitches, "29 - Gravity Switch: Switch gravity  30 times in one match [%d/%d]"},
};
static_assert(std::size(kList) == 30);

constexpr float kSecondsPerHour = 3600.0f;

int32_t Increment(int32_t value) {
  return value < std::numeric_limits<int32_t>::max() ? value + 1 : value;
}

bool IsKnownId(int32_t id) {
  return std::any_of(std::begin(kList), std::end(kList),
                     [id](const AchievementEntry& entry) { return entry.id == id; });
}

template <class... Values>
std::string Format(const char* format, Values... values) {
  char line[160];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

}  // namespace

std::span<const AchievementEntry> AchievementList() {
  return kList;
}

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
  const bool reached_now = unlocked.insert(id).second;
  std::printf("ACHIEVEMENT %d unlocked!\n", id);
  std::fflush(stdout);
  // Kept at once: the run may end before the next save of the profile.
  if (reached_now) StoreInProfile(true);
}

bool Achievements::SetModePlayed(int32_t mode) {
  if (mode < 0 || mode >= kModeCount) return false;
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

void Achievements::AddPlayTime(float step, int32_t mode) {
  total_time += step;
  match_time += step;
  // Checked every frame once past the target, but announced once: a line per frame would bury
  // every other line of the output.
  if (total_time >= kTotalSecondsTarget && !IsUnlocked(kFiveHoursPlayed)) Unlock(kFiveHoursPlayed);
  if (match_time >= kMatchSecondsTarget && mode == kModeRorodozAruz &&
      !IsUnlocked(kLongStarMatch)) {
    Unlock(kLongStarMatch);
  }
}

std::vector<std::string> Achievements::ListingLines(int32_t bonus_level) const {
  std::vector<std::string> lines;
  lines.reserve(std::size(kList));
  for (const AchievementEntry& entry : kList) {
    switch (entry.id) {
      case kEveryModePlayed:
        lines.push_back(Format(entry.text, PlayedModeCount(), kModeCount));
        break;
      case kFiveHoursPlayed:
        lines.push_back(Format(entry.text, double{total_time / kSecondsPerHour},
                               double{kTotalSecondsTarget / kSecondsPerHour}));
        break;
      case kLongStarMatch:
        lines.push_back(Format(entry.text, double{match_time}, double{kMatchSecondsTarget}));
        break;
      case kThirtyClusters:
        lines.push_back(Format(entry.text, cluster_count, kClusterTarget));
        break;
      case kRedClusters:
        lines.push_back(Format(entry.text, red_cluster_count, kRedClusterTarget));
        break;
      case kHundredSwaps:
        lines.push_back(Format(entry.text, swap_count, kSwapTarget));
        break;
      case kBonusStreak:
        lines.push_back(Format(entry.text, bonus_streak, kBonusStreakTarget));
        break;
      case kTwoSnowballs:
        lines.push_back(Format(entry.text, snowball_count, kSnowballTarget));
        break;
      case kBonusClears:
        lines.push_back(Format(entry.text, bonus_clear_count, kBonusClearTarget));
        break;
      case kAllBonusLevels:
        lines.push_back(Format(entry.text, bonus_level, kBonusLevelTarget));
        break;
      case kThirtyGravitySwitches:
        lines.push_back(Format(entry.text, gravity_count, kGravityTarget));
        break;
      default:
        lines.emplace_back(entry.text);
        break;
    }
  }
  return lines;
}

AchievementProgress Achievements::Progress() const {
  AchievementProgress progress;
  for (int32_t id : unlocked) {
    if (IsKnownId(id)) progress.unlocked.push_back(id);
  }
  for (size_t mode = 0; mode < mode_played.size(); ++mode)
    progress.played[mode] = mode_played[mode] != 0 ? 1 : 0;
  progress.total_seconds = total_time;
  return progress;
}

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
  if (profile->GetAchievementProgress() == progress) return;
  profile->SetAchievementProgress(std::move(progress));
  // A profile that cannot be written keeps the progress in memory; the next save tries again.
  if (save) (void)profile->Save();
}

}  // namespace VeltraQuorn
