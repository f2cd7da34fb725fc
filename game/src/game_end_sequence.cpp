/*
 * Plays the closing show of a game, one Update per frame: a pause, jewels set spinning one by one,
 * a second wait that ends in a flash, then the spinners vanishing one by one. All states share one
 * timer, which each timed state finds loaded by the one before. Update still returns true once
 * finished; only a disabled sequence returns false.
 */
#include "game/game_end_sequence.h"

#include <limits>

#include "game/board_actions.h"
#include "game/board_events.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/game_sounds.h"
#include "game/jewel_board.h"
#include "game/play_sounds.h"

namespace VeltraQuorn {

namespace {

constexpr int32_t kVoiceNewHighScore = 69;

// A new high score replaces the voice chosen by closing and takes the screenshot even if closing
// asks for none.
void PlayClosingVoice(const GameContext& context, const GameRecord& record, ClosingVoice closing) {
  const bool high_score = record.new_high_score != 0;
  PlayVoice(context, high_score ? kVoiceNewHighScore : closing.voice);
  if (high_score || closing.screenshot) context.TakeAutomaticScreenshot();
}

}  // namespace

bool GameEndSequence::Update() {
  if (!enabled) return false;
  JewelBoard& board = board_;
  const float step = board_.Context().FrameStep();
  ReapVanishedCells(board);
  switch (state) {
    case kStart:
      timer = kPauseSeconds;
      state = kPause;
      break;
    case kPause:
      timer -= step;
      if (timer <= 0.0f) {
        state = kSpinUp;
        timer = kActSeconds;
        PlayModeSound(board_.Context(), kModeSoundGameEnd);
        PlayClosingVoice(board_.Context(), record_, closing_);
      }
      break;
    case kSpinUp:
      // At most one jewel per frame; the timer counts down only in frames without an act.
      if (board.Rules().AllSpinning()) {
        state = kBeforeVanish;
        timer = kBeforeVanishSeconds;
      } else if (timer <= 0.0f) {
        SpinRandomIdle(board);
        // Adding keeps the overshoot: a timer at -0.01 makes the next wait 0.01 shorter.
        timer += kActSeconds;
      } else {
        timer -= step;
      }
      break;
    case kBeforeVanish:
      timer -= step;
      if (timer <= 0.0f) {
        state = kVanish;
        timer = kActSeconds;
        board_.Events().Emit(board_events::GameOverFlash{});
      }
      break;
    case kVanish:
      if (board.Rules().AllDisappearing()) {
        state = kFinished;
      } else if (timer <= 0.0f) {
        // The count is tested before it rises, so a count of 0 sounds, as does each multiple of
        // kSoundEvery.
        VanishOne(count % kSoundEvery == 0);
        if (count < std::numeric_limits<int32_t>::max()) ++count;
        timer += kActSeconds;
      } else {
        timer -= step;
      }
      break;
    default:
      break;
  }
  return true;
}

void GameEndSequence::VanishOne(bool with_sound) {
  DisappearRandomSpinner(board_);
  // Played without waiting for the last one to end.
  if (with_sound) PlayModeSound(board_.Context(), kModeSoundVanish, false);
}

}  // namespace VeltraQuorn
