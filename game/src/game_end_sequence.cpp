#include "game/game_end_sequence.h"

#include <limits>

#include "game/game_context.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/mode_states.h"
#include "game/sound_events.h"

namespace VeltraQuorn {

namespace {

constexpr int32_t kVoiceNewHighScore = 69;
constexpr int32_t kVoiceLastLevelCleared = 64;
// The closing voice of each mode.
constexpr int32_t kVoiceGameEnd[kModeCount] = {3, 12, 20, 28, 46, 57};

void PlayClosingVoice(const JewelGame& game, const GameRecord& record) {
  const GameContext& context = game.Context();
  if (record.new_high_score != 0) {
    PlayVoice(context, kVoiceNewHighScore);
    context.TakeAutomaticScreenshot();
    return;
  }
  const int32_t mode = game.Mode();
  if (mode == kModeGravitySwitch && game.ClearedLastLevel()) {
    PlayVoice(context, kVoiceLastLevelCleared);
    context.TakeAutomaticScreenshot();
  } else if (mode >= 0 && mode < kModeCount) {
    PlayVoice(context, kVoiceGameEnd[mode]);
  }
}

}  // namespace

bool GameEndSequence::Update() {
  if (!enabled) return false;
  JewelBoard& board = game_.Board();
  const float step = game_.Context().FrameStep();
  board.ReapDisappeared();
  board.ReapVanishedCells();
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
        PlayModeSound(game_.Context(), kModeSoundGameEnd);
        PlayClosingVoice(game_, game_.Record());
      }
      break;
    case kSpinUp:
      // At most one jewel per frame; the timer counts down only in frames without an act.
      if (board.AllSpinning()) {
        state = kBeforeVanish;
        timer = kBeforeVanishSeconds;
      } else if (timer <= 0.0f) {
        board.SpinRandomIdle();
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
        JewelPainter3D* painter = game_.Context().painter;
        if (painter == nullptr) return false;
        if (LightmapFlash* flash = painter->GetLightmapFlash()) flash->StartGameOverCycle();
      }
      break;
    case kVanish:
      if (board.AllDisappearing()) {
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
  game_.Board().DisappearRandomSpinner();
  // Played without waiting for the last one to end.
  if (with_sound) PlayModeSound(game_.Context(), kModeSoundVanish, false);
}

}  // namespace VeltraQuorn
