#include "game/game_end_sequence.h"

#include <limits>

#include "game/board_actions.h"
#include "game/board_events.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/mode_rules.h"
#include "game/play_sounds.h"
#include "game/sound_events.h"

namespace VeltraQuorn {

namespace {

constexpr int32_t kVoiceNewHighScore = 69;
constexpr int32_t kVoiceLastLevelCleared = 64;
// The closing voice of each mode.
constexpr int32_t kVoiceGameEnd[kModeCount] = {3, 12, 20, 28, 46, 57};

void PlayClosingVoice(const JewelBoard& board, const GameRecord& record, bool cleared_last_level) {
  const GameContext& context = board.Context();
  if (record.new_high_score != 0) {
    PlayVoice(context, kVoiceNewHighScore);
    context.TakeAutomaticScreenshot();
    return;
  }
  const int32_t mode = board.Mode().Index();
  if (mode == kModeGravitySwitch && cleared_last_level) {
    PlayVoice(context, kVoiceLastLevelCleared);
    context.TakeAutomaticScreenshot();
  } else if (mode >= 0 && mode < kModeCount) {
    PlayVoice(context, kVoiceGameEnd[mode]);
  }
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
        PlayClosingVoice(board_, record_, cleared_last_level_);
      }
      break;
    case kSpinUp:
      // At most one jewel per frame; the timer counts down only in frames without an act.
      if (board.Rules().AllSpinning()) {
        state = kBeforeVanish;
        timer = kBeforeVanishSeconds;
      } else if (timer <= 0.0f) {
        SpinRandomIdle(board);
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
