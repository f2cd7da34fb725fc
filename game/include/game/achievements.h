#pragma once
// The thirty achievements: which ones the player has reached, the play-time and per-game counters
// some of them need, and the progress that the player profile keeps between runs. The game object
// owns one record and hands it to the games through their context; scoring, the running game, the
// board and the mode states report the events they see to it. Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <set>

#include "core/mode_count.h"
#include "core/profile_format.h"

class PlayerProfile;

namespace VeltraQuorn {

// The ids the game reports achievements by.
namespace achievement_ids {
inline constexpr int32_t kEveryModePlayed = 1411362;
inline constexpr int32_t kFiveHoursPlayed = 1411382;
inline constexpr int32_t kComboOfTwenty = 1411392;
inline constexpr int32_t kLineOfFive = 1411432;
inline constexpr int32_t kTwoLines = 1411442;
inline constexpr int32_t kBigCluster = 1411452;
inline constexpr int32_t kThirtyClusters = 1411482;
inline constexpr int32_t kRedClusters = 1411502;
inline constexpr int32_t kLongStarMatch = 1411542;
inline constexpr int32_t kHundredSwaps = 1411552;
inline constexpr int32_t kStarLineOfSeven = 1411562;
inline constexpr int32_t kBonusStreak = 1411572;
inline constexpr int32_t kMovingLine50k = 1411592;
inline constexpr int32_t kTwoSnowballs = 1411672;
inline constexpr int32_t kBonusClears = 1411682;
inline constexpr int32_t kXShape = 1411722;  // listed, but no event of the game reaches it
inline constexpr int32_t kAllBonusLevels = 1411762;
inline constexpr int32_t kThirtyGravitySwitches = 1411772;
// By mode index: a final score above 500000, and above 1000000.
inline constexpr auto kScore500k =
    PerMode<int32_t>({1411402, 1411462, 1411512, 1411602, 1411692, 1411742});
inline constexpr auto kScore1M =
    PerMode<int32_t>({1411422, 1411472, 1411522, 1411612, 1411712, 1411752});
}  // namespace achievement_ids

class Achievements {
 public:
  // Targets of the counted achievements.
  static constexpr float kTotalSecondsTarget = 18000.0f;
  static constexpr float kMatchSecondsTarget = 300.0f;
  static constexpr int32_t kClusterTarget = 30;
  static constexpr int32_t kRedClusterTarget = 5;
  static constexpr int32_t kSwapTarget = 100;
  static constexpr int32_t kBonusStreakTarget = 5;
  static constexpr int32_t kSnowballTarget = 2;
  static constexpr int32_t kBonusClearTarget = 20;
  static constexpr int32_t kGravityTarget = 30;

  // profile: where the progress is kept between runs (it outlives the record); null: nowhere.
  explicit Achievements(PlayerProfile* profile = nullptr) : profile_(profile) {}

  // Forgets everything: the set, the flags, the times and the counters.
  void Clear();
  // A new game: its time and its counters start again; the set, the flags and the total time stay.
  void ResetMatch();

  // Records the achievement as reached and says so on standard output, also when it was reached
  // before. A newly reached one is saved in the player profile at once.
  void Unlock(int32_t id);
  bool IsUnlocked(int32_t id) const { return unlocked.count(id) != 0; }

  // Flags the mode 0..5 as played; with all six played, the achievement for it. True when this
  // made all six played. The progress goes into the profile, which the caller saves.
  bool SetModePlayed(int32_t mode);
  bool AllModesPlayed() const;
  int32_t PlayedModeCount() const;

  // Each counts one event of the current game and unlocks its achievement at the target.
  void CountGravitySwitch();  // mode 6 turned the gravity
  void CountSnowball();       // mode 4 set a rolling special off
  void CountSwap();           // mode 3 swapped two jewels
  // Mode 4 completed a mini-board pattern; the achievement once more than four came in a row.
  void CountBonusPattern();
  // Any other removal of mode 4 ends the run of patterns.
  void BreakBonusStreak() { bonus_streak = 0; }

  // One frame of play: the total and match time grow by step, and their achievements are
  // checked; the match time's only where the mode rewards long matches (ModeRules).
  void AddPlayTime(float step, bool long_match_rewarded);

  // What the profile keeps: the set (only the thirty known ids), the played flags and the total
  // time. Restore replaces those three and leaves the rest.
  AchievementProgress Progress() const;
  void Restore(const AchievementProgress& progress);
  // Hands the progress to the player profile, when there is one and it differs from what the
  // profile holds; save: the profile is then written.
  void StoreInProfile(bool save) const;
  void SetProfile(PlayerProfile* profile) { profile_ = profile; }

  std::set<int32_t> unlocked;
  std::array<uint8_t, kModeCount> mode_played{};
  float total_time = 0.0f;  // seconds of play over all games
  float match_time = 0.0f;  // seconds of play of the current game
  // Per-game counters.
  int32_t cluster_count = 0;      // clusters removed, mode 2
  int32_t red_cluster_count = 0;  // clusters of jewel kind 39 removed, mode 2
  int32_t swap_count = 0;         // swaps, mode 3
  int32_t bonus_streak = 0;       // mini-board patterns in a row without other removals, mode 4
  int32_t snowball_count = 0;     // rolling specials set off, mode 4
  int32_t bonus_clear_count = 0;  // jewels removed by specials, mode 5
  int32_t gravity_count = 0;      // gravity changes, mode 6

 private:
  PlayerProfile* profile_;
};

}  // namespace VeltraQuorn
