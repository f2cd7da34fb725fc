/*
 * Keeps the score of a running game and the combo that multiplies it. In ScoreLines a swap earns
 * points at the current multiplier, then raises it and restarts the combo timer; Update counts
 * that timer down, and EndCombo drops the multiplier back to 1. Points are worked out in 64 bits
 * and clamped when stored, so a very high score does not wrap.
 */
#include "game/game_record.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
#include "scoring.h"

namespace VeltraQuorn {

namespace {

using namespace achievement_ids;

// Voice codes scoring plays.
constexpr int32_t kVoiceComboEnd = 4;
// One voice for each band of the multiplier, as StepCombo picks them: up to 5, up to 10, up to 15,
// up to 20, and above.
constexpr int32_t kVoiceCombo[] = {5, 6, 7, 8, 9};
constexpr int32_t kVoiceSlowdown = 10;
constexpr int32_t kVoiceTwoLines = 66;
constexpr int32_t kVoiceThreeLines = 67;
constexpr int32_t kVoiceMoreLines = 68;

constexpr int64_t kScoreAchievement500k = 500000;
constexpr int64_t kScoreAchievement1M = 1000000;

// The combo multiplier's steps between the voices.
constexpr int32_t kComboAchievementMultiplier = 20;

// How close the shortened combo timer must come to the final interval to stop there.
constexpr float kIntervalEpsilon = 0.001f;

}  // namespace

bool AnnounceLines(const GameContext& context, int32_t lines) {
  if (lines < 2) return false;
  PlayVoice(context, lines == 2 ? kVoiceTwoLines : lines == 3 ? kVoiceThreeLines : kVoiceMoreLines);
  context.TakeAutomaticScreenshot();
  return true;
}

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
  // The maximum is the width of the spread and not a ceiling: with a minimum of 5 and a width of
  // 4, a random 10 gives 10 % 4 = 2 and a countdown of 7.
  slowdown_countdown = Saturate(int64_t{defines.M1_TimebarSlowdownMinIncidence} + spread);
}

void GameRecord::AddScore(int64_t points) {
  if (points <= 0) return;
  score = Saturate(int64_t{score} + points);
}

void GameRecord::CountMove() {
  moves = Increment(moves);
  // Lets the next ScoreLines step the combo again; without the reset the multiplier would stay
  // where it is.
  scorings_since_move = 0;
}

int64_t GameRecord::ApplyPendingMultiplier(int64_t points) {
  if (special_multiplier_pending == 0) return points;
  // Cleared on use, so one pending multiplier raises one scoring.
  special_multiplier_pending = 0;
  return Times(points, SpecialMultiplier(context_.definitions));
}

// --- mode 1 -------------------------------------------------------------------------------------

int32_t LinePoints(const GameDefinitions* definitions, int32_t line_factor, int32_t n) {
  if (definitions == nullptr) return 0;
  const CombinationDefinition* best = nullptr;
  for (const CombinationDefinition& entry : definitions->combinations) {
    // Among the entries the line is long enough for, the highest value wins, and the later entry
    // wins a tie, so the table need not be sorted. With length 3 worth 10 and length 5 worth 30, a
    // line of 4 earns 10 times line_factor.
    if (entry.length <= n && (best == nullptr || entry.value >= best->value)) best = &entry;
  }
  // A line shorter than every entry is worth nothing rather than an entry it does not reach.
  return best != nullptr ? Saturate(Times(line_factor, best->value)) : 0;
}

// The points are added before the combo steps. After EndCombo has set the multiplier to 1, a swap
// therefore scores at 1 and the cascades it sets off score at 2.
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
    // With two or more lines AnnounceLines has already played a voice, so the combo step keeps
    // quiet.
    StepCombo(lines < 2);
    // Has to follow StepCombo, which still reads the time left on the old timer and raises the
    // multiplier that sets the new interval.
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
  // The fresh timer stands still until combo_running is set again, because Update counts only
  // while it is nonzero.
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
    // The interval shrinks as the multiplier grows. With multiplier 8 and incidence 3, k runs 8,
    // 5, 2 and stops, so the timer loses two steps; multiplier 3 loses none.
    while (k - incidence > 0 &&
           std::fabs(combo_timer - defines.M1_ComboFinalInterval) >= kIntervalEpsilon) {
      combo_timer -= defines.M1_ComboIntervalDiff;
      interval_steps = Increment(interval_steps);
      k -= incidence;
    }
  }
  slowdown_countdown -= 1;
  if (slowdown_countdown <= 0) {
    // A countdown of 3 gives two plain intervals and doubles the third, after which a new
    // countdown is rolled.
    combo_timer *= 2.0f;
    RollSlowdown();
    slowed = 1;
  } else {
    slowed = 0;
  }
  // Stored after the doubling, so StepCombo measures the time left against the interval in force.
  combo_interval = combo_timer;
}

void GameRecord::Update() {
  // A timer already at 0 is not counted again, so EndCombo runs once, in the frame that reaches
  // zero.
  if (combo_running == 0 || combo_timer <= 0.0f) return;
  combo_timer -= context_.FrameStep();
  if (combo_timer <= 0.0f) EndCombo();
}

void GameRecord::EndCombo() {
  // Only the running multiplier falls back; best_multiplier keeps the highest value reached.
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
  // Without a profile the mark to beat is 0, so any positive score counts as a new high score.
  return profile != nullptr ? profile->GetScore(board_.Mode().Index()) : 0;
}

void GameRecord::CheckHighScore() {
  if (score > ModeHighScore()) SetHighScore(score);
  const int32_t mode = board_.Mode().Index();
  // The index selects from the per-mode achievement tables below, so one outside them must stop
  // here.
  if (context_.achievements == nullptr || mode < 0 || mode >= kModeCount) return;
  if (score > kScoreAchievement500k) Unlock(context_, kScore500k[mode]);
  if (score > kScoreAchievement1M) Unlock(context_, kScore1M[mode]);
}

void GameRecord::SetHighScore(int32_t new_score) {
  new_high_score = 1;
  if (PlayerProfile* profile = context_.profile)
    profile->SetScore(board_.Mode().Index(), new_score, times_);
}

// --- modes 3 to 5 -------------------------------------------------------------------------------

bool GameRecord::ScoreSpecialClear(const CellGroup& jewels, float x, float z, int32_t base,
                                   int32_t GameDefines::*single_jewel) {
  const GameDefinitions* definitions = context_.definitions;
  if (definitions == nullptr) return false;
  const int64_t n = static_cast<int64_t>(jewels.size());
  // A single jewel earns its own fixed value, while n jewels earn base times n squared: with base
  // 10, four jewels give 160.
  const int64_t points = n == 1 ? definitions->defines.*single_jewel : Times(Times(base, n), n);
  const int32_t scored = Saturate(ApplyPendingMultiplier(points));
  ShowPointsLabel(board_, scored, {x, 0.0f, z});
  AddScore(scored);
  return true;
}

int32_t SpecialMultiplier(const GameDefinitions* definitions) {
  return definitions != nullptr ? definitions->defines.M4_Special_Multiplier : 1;
}

}  // namespace VeltraQuorn
