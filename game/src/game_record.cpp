#include "game/game_record.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#include "core/player_profile.h"
#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/board_events.h"
#include "game/game_context.h"
#include "game/game_sounds.h"
#include "game/jewel_board.h"
#include "game/labels.h"
#include "game/mode_rules.h"
#include "game/play_sounds.h"
#include "saturating.h"

namespace VeltraQuorn {

namespace {

using namespace achievement_ids;

// Voice codes scoring plays.
constexpr int32_t kVoiceComboEnd = 4;
constexpr int32_t kVoiceCombo[] = {5, 6, 7, 8, 9};
constexpr int32_t kVoiceSlowdown = 10;
constexpr int32_t kVoiceClusterSmall = 13;
constexpr int32_t kVoiceClusters[] = {14, 15, 16, 17};
constexpr int32_t kVoiceColourCleared = 18;
constexpr int32_t kVoiceStarLine3 = 22;
constexpr int32_t kVoiceStarLines[] = {23, 24, 25, 26};
constexpr int32_t kVoicePattern = 30;
constexpr int32_t kVoicePatternMultiplied = 31;
constexpr int32_t kVoiceMovingLines[] = {32, 34, 36, 38};
constexpr int32_t kVoicePathSizes[] = {48, 49, 50, 51, 52, 53, 54};
constexpr int32_t kVoicePathOther = 55;
constexpr int32_t kVoiceGravitySmall = 58;
constexpr int32_t kVoiceGravity[] = {59, 60, 61, 62};
constexpr int32_t kVoiceGravityColourCleared = 65;
constexpr int32_t kVoiceTwoLines = 66;
constexpr int32_t kVoiceThreeLines = 67;
constexpr int32_t kVoiceMoreLines = 68;

constexpr int64_t kScoreAchievement500k = 500000;
constexpr int64_t kScoreAchievement1M = 1000000;
// The jewel kind whose clusters mode 2 counts.
constexpr int32_t kRedKind = 39;

// The combo multiplier's steps between the voices.
constexpr int32_t kComboAchievementMultiplier = 20;

// How close the shortened combo timer must come to the final interval to stop there.
constexpr float kIntervalEpsilon = 0.001f;

void Unlock(const GameContext& context, int32_t id) {
  if (context.achievements != nullptr) context.achievements->Unlock(id);
}

int32_t GroupSize(const CellGroup& group) {
  return static_cast<int32_t>(std::min<size_t>(group.size(), kMaxScore));
}

int32_t LineCount(const MatchList& matches) {
  int32_t lines = 0;
  for (const CellGroup& group : matches) lines += GroupLineCount(group);
  return lines;
}

// The largest group's size, the first of equal sizes.
int32_t LargestGroupSize(const MatchList& matches) {
  int32_t largest = 0;
  for (const CellGroup& group : matches) largest = std::max(largest, GroupSize(group));
  return largest;
}

// The voice and screenshot for several lines scored at once; false for fewer than two.
bool AnnounceLines(const GameContext& context, int32_t lines) {
  if (lines < 2) return false;
  PlayVoice(context, lines == 2 ? kVoiceTwoLines : lines == 3 ? kVoiceThreeLines : kVoiceMoreLines);
  context.TakeAutomaticScreenshot();
  return true;
}

// Mode 3's points per line length; 1000 for any other length.
int32_t StarLineValue(int32_t n) {
  static constexpr int32_t kValues[] = {5, 20, 50, 100, 500};
  return n >= 3 && n <= 7 ? kValues[n - 3] : 1000;
}

// Mode 5's points per line length; 1000 for any other length.
int32_t PathLineValue(int32_t n) {
  static constexpr int32_t kValues[] = {10, 25, 50, 100, 250, 500};
  return n >= 4 && n <= 9 ? kValues[n - 4] : 1000;
}

// The kind of the group's first jewel; none for an empty group or cell.
std::optional<int32_t> FirstKind(const JewelBoard& board, const CellGroup& group) {
  if (group.empty() || !board.Rules().HasJewel(group.front().row, group.front().column))
    return std::nullopt;
  return board.Rules().At(group.front()).kind;
}

std::pair<int32_t, int32_t> ClusterPoints(const GameDefinitions* definitions,
                                          const JewelBoard& board, const CellGroup& group,
                                          int32_t base) {
  const int32_t n = GroupSize(group);
  if (n == 0) return {0, 1};
  const int32_t points = Saturate(Times(Times(base, n), n - 1));
  int32_t factor = 1;
  const std::optional<int32_t> kind = FirstKind(board, group);
  if (definitions != nullptr && kind && n == board.Rules().CountKind(*kind)) {
    factor = definitions->defines.M6_RemovedColorBonusMultiplier;
  }
  return {points, factor};
}

}  // namespace

// --- the record ---------------------------------------------------------------------------------

GameRecord::GameRecord(JewelBoard& board, const PlayTimes& times)
    : board_(board), context_(board.Context()), times_(times) {
  RollSlowdown();
}

void GameRecord::RollSlowdown() {
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr) return;
  const GameDefines& defines = definitions->defines;
  const int32_t value = context_.random.Next();
  // A maximum of 0 from the data would divide by zero; the countdown is then the minimum.
  const int32_t spread = defines.M1_TimebarSlowdownMaxIncidence > 0
                             ? value % defines.M1_TimebarSlowdownMaxIncidence
                             : 0;
  slowdown_countdown = Saturate(int64_t{defines.M1_TimebarSlowdownMinIncidence} + spread);
}

void GameRecord::AddScore(int64_t points) {
  if (points <= 0) return;
  score = Saturate(int64_t{score} + points);
}

void GameRecord::CountMove() {
  moves = Increment(moves);
  scorings_since_move = 0;
}

int64_t GameRecord::ApplyPendingMultiplier(int64_t points) {
  if (special_multiplier_pending == 0) return points;
  special_multiplier_pending = 0;
  return Times(points, SpecialMultiplier(context_.definitions));
}

// --- mode 1 -------------------------------------------------------------------------------------

int32_t LinePoints(const GameDefinitions* definitions, int32_t line_factor, int32_t n) {
  if (definitions == nullptr) return 0;
  const CombinationDefinition* best = nullptr;
  for (const CombinationDefinition& entry : definitions->combinations) {
    if (entry.length <= n && (best == nullptr || entry.value >= best->value)) best = &entry;
  }
  // A line shorter than every entry is worth nothing rather than an entry it does not reach.
  return best != nullptr ? Saturate(Times(line_factor, best->value)) : 0;
}

void GameRecord::ScoreLines(JewelBoard& board) {
  if (context_.definitions == nullptr) return;
  const MatchList& matches = board.Matches();
  for (const CellGroup& group : matches) {
    const int32_t n = GroupSize(group);
    const int32_t points =
        Saturate(Times(combo_multiplier, LinePoints(context_.definitions, line_factor, n)));
    AddScore(points);
    ShowPointsLabel(board, points, GroupLabelPosition(group));
    if (n >= 5 && GroupLineCount(group) == 1) Unlock(context_, kLineOfFive);
  }
  const int32_t lines = LineCount(matches);
  if (AnnounceLines(context_, lines) && lines == 2) Unlock(context_, kTwoLines);

  // Only the first scoring after a swap steps the combo; cascades score at its multiplier.
  if (scorings_since_move == 0) {
    StepCombo(lines < 2);
    ResetComboTimer();
    ShowTimeBar(true);
    if (combo_multiplier != 2)
      board_.Events().Emit(board_events::ComboEffectShown{false, interval_steps, slowed != 0});
    board_.Events().Emit(board_events::MatchFlash{
        BiggestMatchPlace(board, board.Matches(), board_.KindsInPlay()), false});
  }
  scorings_since_move = Increment(scorings_since_move);
}

void GameRecord::RaiseMultiplier() {
  combo_multiplier = Increment(combo_multiplier);
  best_multiplier = std::max(best_multiplier, combo_multiplier);
}

void GameRecord::StepCombo(bool announce) {
  RaiseMultiplier();
  const int32_t m = combo_multiplier;
  if (announce) {
    // The timer left over from the previous step: a quick step is praised more often.
    if (m <= 5) {
      if (m == 2 || combo_timer < 0.25f * combo_interval) PlayVoice(context_, kVoiceCombo[0]);
    } else if (m <= 10) {
      if (m == 6 || combo_timer < 0.5f * combo_interval) PlayVoice(context_, kVoiceCombo[1]);
    } else if (m <= 15) {
      PlayVoice(context_, kVoiceCombo[2]);
    } else if (m <= 20) {
      PlayVoice(context_, kVoiceCombo[3]);
      context_.TakeAutomaticScreenshot();
    } else {
      PlayVoice(context_, kVoiceCombo[4]);
      context_.TakeAutomaticScreenshot();
    }
  }
  if (m >= kComboAchievementMultiplier) Unlock(context_, kComboOfTwenty);
}

void GameRecord::ResetComboTimer() {
  combo_running = 0;
  combo_timer = kDefaultComboSeconds;
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr) return;
  const GameDefines& defines = definitions->defines;
  combo_timer = defines.M1_ComboInitialInterval;
  interval_steps = 0;
  // A step of 0 or less from the data would never bring the count down: the timer stays whole.
  const int32_t incidence = defines.M1_ComboIntervalDecreaseIncidence;
  if (incidence > 0) {
    int64_t k = combo_multiplier;
    while (k - incidence > 0 &&
           std::fabs(combo_timer - defines.M1_ComboFinalInterval) >= kIntervalEpsilon) {
      combo_timer -= defines.M1_ComboIntervalDiff;
      interval_steps = Increment(interval_steps);
      k -= incidence;
    }
  }
  slowdown_countdown -= 1;
  if (slowdown_countdown <= 0) {
    combo_timer *= 2.0f;
    RollSlowdown();
    slowed = 1;
  } else {
    slowed = 0;
  }
  combo_interval = combo_timer;
}

void GameRecord::Update() {
  if (combo_running == 0 || combo_timer <= 0.0f) return;
  combo_timer -= context_.FrameStep();
  if (combo_timer <= 0.0f) EndCombo();
}

void GameRecord::EndCombo() {
  combo_multiplier = 1;
  combo_running = 0;
  board_.Events().Emit(board_events::ComboEnded{});
  PlayVoice(context_, kVoiceComboEnd);
  if (context_.sounds != nullptr) context_.sounds->PlayModeSound(kModeSoundComboEnd, false);
}

void GameRecord::ShowTimeBar(bool visible) {
  board_.Events().Emit(board_events::TimeBarShown{visible});
}

void GameRecord::ShowComboEffect(bool visible) {
  board_.Events().Emit(board_events::ComboEffectShown{visible, interval_steps, slowed != 0});
  if (visible && slowed != 0) PlayVoice(context_, kVoiceSlowdown);
}

void GameRecord::RemoveEffects() {
  board_.Events().Emit(board_events::ComboDisplayRemoved{});
}

// --- high score ---------------------------------------------------------------------------------

int32_t GameRecord::ModeHighScore() const {
  const PlayerProfile* profile = context_.profile;
  return profile != nullptr ? profile->GetScore(board_.Mode().Index()) : 0;
}

void GameRecord::CheckHighScore() {
  if (score > ModeHighScore()) SetHighScore(score);
  const int32_t mode = board_.Mode().Index();
  if (context_.achievements == nullptr || mode < 0 || mode >= kModeCount) return;
  if (score > kScoreAchievement500k) Unlock(context_, kScore500k[mode]);
  if (score > kScoreAchievement1M) Unlock(context_, kScore1M[mode]);
}

void GameRecord::SetHighScore(int32_t new_score) {
  new_high_score = 1;
  if (PlayerProfile* profile = context_.profile)
    profile->SetScore(board_.Mode().Index(), new_score, times_);
}

// --- modes 2 and 6 ------------------------------------------------------------------------------

std::pair<int32_t, int32_t> GameRecord::ClusterScore(const JewelBoard& board,
                                                     const CellGroup& group) const {
  return ClusterPoints(context_.definitions, board, group, mode2_cluster_base);
}

std::pair<int32_t, int32_t> GameRecord::GravityClusterScore(const JewelBoard& board,
                                                            const CellGroup& group) const {
  return ClusterPoints(context_.definitions, board, group, mode6_cluster_base);
}

void ScoreClusters(GameRecord& record, bool colour_cleared, bool board_cleared) {
  GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  Achievements* achievements = context.achievements;
  const MatchList& matches = board.Matches();
  for (const CellGroup& group : matches) {
    const auto [points, factor] = record.ClusterScore(board, group);
    ShowScoreLabel(factor, points, board, GroupLabelPosition(group), false);
    record.AddScore(Times(points, factor));
    if (GroupSize(group) >= 16) Unlock(context, kBigCluster);
    if (achievements != nullptr && FirstKind(board, group) == kRedKind) {
      achievements->red_cluster_count = Increment(achievements->red_cluster_count);
      if (achievements->red_cluster_count >= Achievements::kRedClusterTarget)
        Unlock(context, kRedClusters);
    }
  }
  if (achievements != nullptr) {
    achievements->cluster_count =
        Saturate(int64_t{achievements->cluster_count} + static_cast<int64_t>(matches.size()));
    if (achievements->cluster_count >= Achievements::kClusterTarget)
      Unlock(context, kThirtyClusters);
  }

  if (colour_cleared) {
    if (!board_cleared) PlayVoice(context, kVoiceColourCleared);
    return;
  }
  const int32_t s = matches.empty() ? 0 : GroupSize(matches.front());
  if (s < 4) return;
  if (s <= 6) {
    // Small clusters come often: only every fourth one is praised.
    int32_t& counter = context.praise.small_clusters;
    if (counter % 4 == 0) PlayVoice(context, kVoiceClusterSmall);
    counter = Increment(counter);
  } else if (s <= 10) {
    PlayVoice(context, kVoiceClusters[0]);
  } else if (s <= 15) {
    PlayVoice(context, kVoiceClusters[1]);
  } else if (s <= 20) {
    PlayVoice(context, kVoiceClusters[2]);
    context.TakeAutomaticScreenshot();
  } else {
    PlayVoice(context, kVoiceClusters[3]);
    context.TakeAutomaticScreenshot();
  }
}

void ScoreGravityClusters(GameRecord& record, bool board_cleared) {
  GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  const MatchList& matches = board.Matches();
  int32_t factor = 1;
  for (const CellGroup& group : matches) {
    const auto [points, group_factor] = record.GravityClusterScore(board, group);
    factor = group_factor;
    ShowScoreLabel(factor, points, board, GroupLabelPosition(group), false);
    record.AddScore(Times(points, factor));
  }
  if (factor > 1) {
    if (!board_cleared) {
      PlayVoice(context, kVoiceGravityColourCleared);
      context.TakeAutomaticScreenshot();
    }
    return;
  }
  const int32_t s = matches.empty() ? 0 : GroupSize(matches.front());
  if (s < 4) return;
  if (s <= 6) {
    int32_t& counter = context.praise.small_gravity_clusters;
    if (counter % 3 == 0) PlayVoice(context, kVoiceGravitySmall);
    counter = Increment(counter);
  } else if (s <= 10) {
    PlayVoice(context, kVoiceGravity[0]);
  } else if (s <= 15) {
    PlayVoice(context, kVoiceGravity[1]);
  } else if (s <= 20) {
    PlayVoice(context, kVoiceGravity[2]);
  } else {
    PlayVoice(context, kVoiceGravity[3]);
  }
}

// --- modes 3 to 5 -------------------------------------------------------------------------------

void ScoreFallingStarLines(GameRecord& record) {
  GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  std::set<int32_t> scored;
  const MatchList& matches = board.Matches();
  for (const CellGroup& group : matches) {
    const int32_t n = GroupSize(group);
    const int32_t points = Saturate(Times(record.mode3_base, StarLineValue(n)));
    const int32_t factor = scored.insert(points).second ? 1 : 2;
    if (factor == 1) {
      ShowPointsLabel(board, points, GroupLabelPosition(group));
    } else {
      ShowScoreLabel(factor, points, board, GroupLabelPosition(group), false);
    }
    record.AddScore(Times(points, factor));
    if (n == 7) Unlock(context, kStarLineOfSeven);
  }
  const int32_t lines = LineCount(matches);
  if (lines > 1) {
    AnnounceLines(context, lines);
    return;
  }
  const int32_t s = LargestGroupSize(matches);
  if (s == 3) {
    int32_t& counter = context.praise.short_star_lines;
    if (counter % 4 == 0) PlayVoice(context, kVoiceStarLine3);
    counter = Increment(counter);
  } else if (s >= 4 && s <= 7) {
    PlayVoice(context, kVoiceStarLines[s - 4]);
    if (s >= 5) context.TakeAutomaticScreenshot();
  }
}

void ScoreMovingLines(GameRecord& record) {
  const GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  const MatchList& matches = board.Matches();
  bool multiplied = false;
  for (const CellGroup& group : matches) {
    const int64_t n = GroupSize(group);
    const bool pending = record.special_multiplier_pending != 0;
    const int64_t base = n >= 3 ? Times(Times(Times(record.mode4_base, n - 2), n - 1), n) : 0;
    const int32_t points = Saturate(record.ApplyPendingMultiplier(base));
    multiplied = multiplied || pending;
    ShowPointsLabel(board, points, GroupLabelPosition(group));
    record.AddScore(points);
    if (points > 49999) Unlock(context, kMovingLine50k);
  }
  for (const CellGroup& group : matches) {
    const int32_t n = GroupSize(group);
    if (n < 5) continue;
    const int32_t tier = n <= 7 ? 0 : n <= 12 ? 1 : n <= 20 ? 2 : 3;
    PlayVoice(context, kVoiceMovingLines[tier] + (multiplied ? 1 : 0));
    if (tier > 0 || multiplied) context.TakeAutomaticScreenshot();
  }
}

void ScorePathfinderLines(GameRecord& record) {
  const GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  const MatchList& matches = board.Matches();
  if (matches.empty()) return;
  const int32_t m = record.combo_multiplier;
  for (const CellGroup& group : matches) {
    const int32_t n = GroupSize(group);
    const int32_t points =
        Saturate(record.ApplyPendingMultiplier(Times(record.mode5_base, PathLineValue(n))));
    if (m == 1) {
      ShowPointsLabel(board, points, GroupLabelPosition(group));
    } else {
      ShowScoreLabel(m, points, board, GroupLabelPosition(group), false);
    }
    record.AddScore(Times(m, points));
  }
  if (m >= 2) {
    AnnounceLines(context, m);
    return;
  }
  const int32_t s = LargestGroupSize(matches);
  if (s == 4) return;
  if (s >= 5 && s <= 11) {
    PlayVoice(context, kVoicePathSizes[s - 5]);
    if (s >= 7) context.TakeAutomaticScreenshot();
  } else {
    PlayVoice(context, kVoicePathOther);
    context.TakeAutomaticScreenshot();
  }
}

void GameRecord::ScoreSpecialClear(const CellGroup& jewels, float x, float z, int32_t base) {
  const GameDefinitions* definitions = context_.definitions;
  JewelBoard* board = &board_;
  if (definitions == nullptr) return;
  const int64_t n = static_cast<int64_t>(jewels.size());
  int64_t points;
  if (n == 1) {
    points = base == mode3_base ? definitions->defines.M3_SingleJewelSpecialScore
                                : definitions->defines.M4_SingleJewelSpecialScore;
  } else {
    points = Times(Times(base, n), n);
  }
  const int32_t scored = Saturate(ApplyPendingMultiplier(points));
  ShowPointsLabel(*board, scored, {x, 0.0f, z});
  AddScore(scored);
  if (base != mode5_base) return;
  if (Achievements* achievements = context_.achievements) {
    achievements->bonus_clear_count = Saturate(achievements->bonus_clear_count + n);
    if (achievements->bonus_clear_count >= Achievements::kBonusClearTarget)
      Unlock(context_, kBonusClears);
  }
}

void ScoreMiniBoardPattern(GameRecord& record, int32_t pattern, const CellGroup& group) {
  const GameContext& context = record.Context();
  const GameDefinitions* definitions = context.definitions;
  JewelBoard* board = &record.Board();
  if (definitions == nullptr || pattern < 0 ||
      static_cast<size_t>(pattern) >= definitions->extra_combinations.size()) {
    return;
  }
  const int32_t value = definitions->extra_combinations[static_cast<size_t>(pattern)].score;
  const bool multiplied = record.special_multiplier_pending != 0;
  const int32_t points = Saturate(record.ApplyPendingMultiplier(Times(record.mode4_base, value)));
  record.AddScore(points);
  ShowPointsLabel(*board, points, GroupLabelPosition(group));
  if (multiplied) {
    PlayVoice(context, kVoicePatternMultiplied);
    context.TakeAutomaticScreenshot();
  } else {
    PlayVoice(context, kVoicePattern);
  }
}

int32_t SpecialMultiplier(const GameDefinitions* definitions) {
  return definitions != nullptr ? definitions->defines.M4_Special_Multiplier : 1;
}

}  // namespace VeltraQuorn
