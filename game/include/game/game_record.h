#pragma once
// The score of the running game and what goes with it: mode 1's scoring and combo multiplier
// with its timer and its display over the board, the specials' clears that modes 3 to 5 score
// alike, the move and cascade counters, the pending special multiplier of the real-time modes and
// the mode's high score in the player profile. Scoring also plays the voices, takes the
// automatic screenshots and makes the achievement progress it triggers; the other modes score
// from their own files (mode_scoring.h). A game owns one record, kept over its board. Main thread
// only.
//
// Score, multiplier and counters never wrap: points are worked out wide and the sums saturate at
// the largest int32, which is also the widest score the profile stores.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math3d.h"
#include "core/score_record.h"
#include "game/board_rules.h"

class GameDefinitions;
struct GameDefines;

namespace VeltraQuorn {

class JewelBoard;
struct GameContext;

class GameRecord {
 public:
  // Mode 1's factor on the combinations' values.
  static constexpr int32_t kLineFactor = 5;
  // The combo timer without game definitions, in seconds.
  static constexpr float kDefaultComboSeconds = 3.0f;

  // The record of the game on the board, whose clocks the times are (both outlive it): initial
  // values, then RollSlowdown.
  GameRecord(JewelBoard& board, const PlayTimes& times);
  GameRecord(const GameRecord&) = delete;
  GameRecord& operator=(const GameRecord&) = delete;

  // Slowdown countdown = M1_TimebarSlowdownMinIncidence + draw % M1_TimebarSlowdownMaxIncidence
  // (one draw of the game generator; a maximum of 0 or less adds nothing). Left alone without
  // game definitions.
  void RollSlowdown();
  // The board it keeps the score of, and the context it plays its voices through.
  JewelBoard& Board() const { return board_; }
  GameContext& Context() const { return context_; }
  // The combo display leaves the board.
  void RemoveEffects();
  void ResetMultiplier() { combo_multiplier = 1; }

  // --- mode 1 ---
  // Scores the board's match list with the combo multiplier: labels, voices, screenshots, and on
  // the first scoring after a swap the combo step and a fresh combo timer. Needs the
  // definitions.
  void ScoreLines(JewelBoard& board);
  // RaiseMultiplier, with mode 1's voice for the new multiplier when asked, and its achievement
  // from 20 on.
  void StepCombo(bool announce);
  // Multiplier + 1; the best multiplier follows. Mode 5's lines step its line multiplier so.
  void RaiseMultiplier();
  // A fresh combo timer for the multiplier: shorter for higher multipliers, doubled on every
  // slowdown; not running until the board rests.
  void ResetComboTimer();
  // Once per frame while the game is neither paused nor suspended: the running combo timer
  // counts down; when it runs out the combo ends.
  void Update();
  bool IsComboTimerRunning() const { return combo_timer > 0.0f; }
  void StopComboTimer() { combo_timer = 0.0f; }
  bool IsComboRunning() const { return combo_running != 0; }
  void SetComboRunning() { combo_running = 1; }
  // The time bar shown or hidden.
  void ShowTimeBar(bool visible);
  // visible: a new combo effect of the interval steps (half speed when slowed, with its voice);
  // else the effect hides.
  void ShowComboEffect(bool visible);
  // Counts a player's swap: the next scoring steps the combo.
  void CountMove();

  // --- modes 3 to 5 ---
  // A special's clear of the jewels of the cells, shown at (x, z), with the clearing mode's base
  // and the define that scores a single jewel; false (nothing scored) without definitions.
  bool ScoreSpecialClear(const CellGroup& jewels, float x, float z, int32_t base,
                         int32_t GameDefines::*single_jewel);
  // The points with the pending special multiplier applied and cleared.
  int64_t ApplyPendingMultiplier(int64_t points);

  // --- high score ---
  // At game over and when the player quits: a score above the mode's high score is stored, and
  // the score achievements of the mode are unlocked.
  void CheckHighScore();
  // Flags the new high score and stores it in the profile for the game's mode with the game's
  // times (saved).
  void SetHighScore(int32_t new_score);
  // The game's mode's stored high score; 0 without a profile.
  int32_t ModeHighScore() const;

  // Adds points (may be 0; a negative amount adds nothing), saturating.
  void AddScore(int64_t points);

  int32_t score = 0;
  // Mode 1's multiplier, also mode 5's line multiplier; the hint sparkle shows only while it is 1.
  int32_t combo_multiplier = 1;
  // Moves that complete a line, as the last mode 1 game-over test counted them; -1 not counted.
  int32_t hint_count = -1;
  int32_t moves = 0;
  int32_t scorings_since_move = 0;
  int32_t best_multiplier = 1;
  float combo_timer = 0.0f;     // seconds left for the next combo step
  float combo_interval = 0.0f;  // the full length of the current timer, seconds
  uint8_t combo_running = 0;
  int32_t interval_steps = 0;  // also selects the combo effect
  int32_t slowdown_countdown = 0;
  uint8_t slowed = 0;
  uint8_t special_multiplier_pending = 0;
  uint8_t new_high_score = 0;
  int32_t line_factor = kLineFactor;

 private:
  void EndCombo();

  JewelBoard& board_;
  GameContext& context_;
  const PlayTimes& times_;
};

// Mode 1's points of one group of n jewels before the multiplier: the line factor times the
// value of the best combinations.xml entry the length reaches (the highest value, the later of
// equal ones); 0 when no entry is that short or without definitions.
int32_t LinePoints(const GameDefinitions* definitions, int32_t line_factor, int32_t n);

// M4_Special_Multiplier, or 1 without game definitions.
int32_t SpecialMultiplier(const GameDefinitions* definitions);

}  // namespace VeltraQuorn
