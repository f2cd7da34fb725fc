/*
 * Runs the walking game in which a finished move, not a clock, brings new jewels. Each Update
 * passes StartStep, which opens the game and refills an emptied board, then LandingStep, which
 * acts once walks have ended; both land groups through Regenerate, and a failure ends the game
 * unless jewels are still growing in. Only then are motions finished, walks advanced and lines
 * matched. ScorePathfinderLines turns the matches into points, labels and voices. Enter has to run
 * first, because it resets the countdowns that pace specials and group growth.
 */
#include "mode5_states.h"

#include <vector>

#include "core/game_random.h"
#include "definitions/game_definitions.h"
#include "game/board_actions.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/game_sounds.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/labels.h"
#include "game/mode_scoring.h"
#include "game/mode_states.h"
#include "game/side_boards.h"
#include "game/special.h"
#include "game/special_checks.h"
#include "mode_start_states.h"
#include "scoring.h"

namespace VeltraQuorn {

namespace {

// The base of mode 5's line and special clear points.
constexpr int32_t kMode5Base = 200;

// Voice codes its scoring plays.
constexpr int32_t kVoicePathSizes[] = {48, 49, 50, 51, 52, 53, 54};
constexpr int32_t kVoicePathOther = 55;

// Mode 5's points per line length; 1000 for any other length.
int32_t PathLineValue(int32_t n) {
  // Indexed by length minus four: with the base of 200, a line of four is worth 200 x 10 = 2000
  // points and a line of nine 200 x 500 = 100000.
  static constexpr int32_t kValues[] = {10, 25, 50, 100, 250, 500};
  return n >= 4 && n <= 9 ? kValues[n - 4] : 1000;
}

using namespace state_names;

constexpr int32_t kVoiceGame5Warning = 47;
constexpr int32_t kVoiceGame5End = 46;
// The specials of mode 5: the first three definitions.
constexpr int32_t kMode5SpecialKinds = 3;
constexpr int32_t kFirstGroupSize = 2;
constexpr int32_t kFirstSpecialCountdown = 10;
// The next stage of a plain group's cycle.
constexpr int32_t kPlainResetCountdown = 10;
constexpr int32_t kPlainResetExtraCountdown = 5;
// The generation count of each preview group that leaves the first preview not yet full.
constexpr int32_t kFirstPreviewCount = 2;

constexpr StateEntry kMode5States[] = {
    {kM5Start, &MakeState<M5_StartState>},
    {kM5Generate, &MakeState<M5_GenerateJewelsState>},
    {kM5Wait, &MakeState<M5_WaitForInputState>},
    {kM5GameOver, &MakeState<M5_GameOverState>},
};

class Pathfinder final : public WalkingRules {
 public:
  Pathfinder() : WalkingRules(kModePathfinder, kMode5States, kM5Start) {}
  SpecialUpkeep Specials() const override { return SpecialUpkeep::kUntilFired; }
  int32_t SpecialKinds() const override { return kMode5SpecialKinds; }
  // Only mode 5's clears count toward the achievement for jewels cleared by specials.
  void ScoreSpecialClear(GameRecord& record, const CellGroup& jewels, float x,
                         float z) const override {
    const bool scored = record.ScoreSpecialClear(jewels, x, z, kMode5Base,
                                                 &GameDefines::M4_SingleJewelSpecialScore);
    Achievements* achievements = record.Context().achievements;
    if (!scored || achievements == nullptr) return;
    // Counts the jewels cleared, not the specials fired. The sum is formed in 64 bits and then
    // saturated, so a large count cannot wrap.
    achievements->bonus_clear_count =
        Saturate(achievements->bonus_clear_count + static_cast<int64_t>(jewels.size()));
    if (achievements->bonus_clear_count >= Achievements::kBonusClearTarget)
      achievements->Unlock(achievement_ids::kBonusClears);
  }
  ClosingVoice Closing(bool /*cleared_last_level*/) const override {
    return {kVoiceGame5End, false};
  }
};

}  // namespace

const ModeRules& PathfinderRules() {
  static const Pathfinder kRules;
  return kRules;
}

M5_WaitForInputState::M5_WaitForInputState(JewelGame& owner) : WalkingWaitState(owner) {}

// Without definitions nothing is reset; StartStep then fails too, so Update moves to the game over
// once no jewel grows in.
void M5_WaitForInputState::Enter() {
  const GameDefines* defines = Defines(Context());
  if (defines == nullptr) return;
  started_ = false;
  total_ = 0.0f;
  step_ = 0.0f;
  generation_count_ = 0;
  special_countdown_ = kFirstSpecialCountdown;
  initial_countdown_ = countdown_ = defines->M5_RegenerationInitialCountdown;
  initial_extra_countdown_ = extra_countdown_ = defines->M5_RegenerationInitialExtraCountdown;
  group_size_ = kFirstGroupSize;
  alarm_.Reset();
}

void M5_WaitForInputState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  CountTime();
  if (const GameDefines* defines = Defines(Context()))
    alarm_.Step(Context(), board, step_, defines->M5_AlarmSoundInterval,
                defines->M5_AlarmVoiceInterval, kVoiceGame5Warning);
  const BoardRules& cells = board.Rules();
  // FinishAppear and the line check below share a frame, so a line made by the last jewel to grow
  // in is looked for before the board counts as full.
  if (cells.IsFull() && !cells.Any(Motion::kAppear)) {
    ChangeState(kM5GameOver);
    return;
  }
  // Jewels still growing in keep the game alive for this frame.
  const bool going = (StartStep(board) || cells.Any(Motion::kAppear)) &&
                     (LandingStep(board) || cells.Any(Motion::kAppear));
  // Growing jewels are looked for after each step has run, so those a step has just set growing
  // count too. If StartStep fails with nothing growing, LandingStep is not called.
  if (!going) {
    ChangeState(kM5GameOver);
    return;
  }
  FinishAppear(board, true);
  FinishMoves(board, true, true, true);
  FinishShakes(board);
  WalkToTargets(board);
  CheckPathfinderLines(Owner());
}

// Three phases: the start delay, the first jewels with the preview, then the watch for an empty
// board. The first two return early, and generation_count_ at 0 marks that the second is still to
// come. An empty board has no jewel to send, so no move could bring the next group; landing one
// here keeps play going.
bool M5_WaitForInputState::StartStep(JewelBoard& board) {
  JewelGame* game = &Owner();
  IncomingBoard* incoming = game != nullptr ? game->GetIncomingBoard() : nullptr;
  const GameDefines* defines = Defines(Context());
  if (incoming == nullptr || defines == nullptr) return false;
  if (!started_) {
    if (total_ >= defines->M5_JewelGenerationStartDelay) {
      started_ = true;
      special_countdown_ = defines->M5_SpecialGenerationInitialCountdown;
    }
    return true;
  }
  if (generation_count_ == 0) {
    for (int32_t i = 0; i < defines->M5_JewelGenerationStartCount; ++i) {
      if (!SpawnRandomJewel(Owner(), false)) return false;
      ++generation_count_;
    }
    // The preview holds three groups; a preview that never reports itself full stops there.
    for (int32_t group = 0; group < IncomingBoard::kPositions; ++group) {
      if (incoming->AddGroup(group_size_, 0)) break;
      generation_count_ += kFirstPreviewCount;
    }
    return true;
  }
  // An emptied board always has room for the landing.
  if (board.Rules().CountJewels() == 0) (void)Regenerate(board, *incoming);
  return true;
}

bool M5_WaitForInputState::LandingStep(JewelBoard& board) {
  if (TakeArrivals(board) == 0) return true;
  JewelGame* game = &Owner();
  IncomingBoard* incoming = game != nullptr ? game->GetIncomingBoard() : nullptr;
  if (incoming == nullptr) return false;
  // Every move starts its lines at multiplier 1.
  game->Record().ResetMultiplier();
  return Regenerate(board, *incoming);
}

// The front group lands before a new one is added, so a special due now joins the preview, not the
// board. When a kind finds no free cell, the jewels already placed stay, the rest of the group is
// dropped and the preview gets no new group.
bool M5_WaitForInputState::Regenerate(JewelBoard& board, IncomingBoard& incoming) {
  const GameDefines* defines = Defines(Context());
  if (defines == nullptr) return false;
  // Counts landings: from 3, the third landing is the one whose new group holds a special, and the
  // next interval is then drawn.
  --special_countdown_;
  PlayModeSound(Context(), kModeSoundRefill);
  const bool with_special = special_countdown_ <= 0;
  if (with_special) {
    special_countdown_ = Context().random.Range(defines->M5_SpecialGenerationMinIncidence,
                                                defines->M5_SpecialGenerationMaxIncidence);
  }

  std::vector<int32_t> jewel_kinds;
  std::vector<int32_t> special_kinds;
  incoming.TakeFront(jewel_kinds, special_kinds);
  for (int32_t kind : jewel_kinds) {
    if (!PlaceAtRandomFreeCell(board, kind, false)) return false;
  }
  for (int32_t kind : special_kinds) {
    if (!SpawnSpecialAtRandomFreeCell(board, kind, false)) return false;
  }

  if (!with_special) {
    // Taken before UpdateCycle, so a size that grows now first shows in the next group. At size 3
    // with one landing left on the extra countdown, this group gets 4 jewels.
    int32_t count = group_size_;
    if (group_size_ < kMaxGroupSize && --extra_countdown_ == 0) ++count;
    UpdateCycle(kPlainResetCountdown, kPlainResetExtraCountdown);
    incoming.AddGroup(count, 0);
    generation_count_ += count;
  } else {
    // A special takes the place of a jewel in a full-size group.
    const int32_t count = group_size_ >= kMaxGroupSize ? group_size_ - 1 : group_size_;
    // The countdown runs on without adding a jewel: if it reaches 0 here, UpdateCycle rearms it
    // and that extra jewel is skipped.
    if (group_size_ < kMaxGroupSize) --extra_countdown_;
    UpdateCycle(defines->M5_RegenerationInitialCountdown,
                defines->M5_RegenerationInitialExtraCountdown);
    incoming.AddGroup(count, 1);
    generation_count_ += count + 1;
  }
  return true;
}

// Two nested countdowns: extra_countdown_ spaces the extra jewels, and each time countdown_ runs
// out that spacing shrinks by one. With plain groups, a stage begun at 10 and 5 adds a jewel at
// landings 5 and 10, then at every fourth of the next ten, and so on down to every landing; after
// 50 landings the spacing is 0 and the size grows. At the largest size nothing counts any more.
void M5_WaitForInputState::UpdateCycle(int32_t reset_countdown, int32_t reset_extra) {
  if (group_size_ >= kMaxGroupSize) return;
  if (extra_countdown_ <= 0) extra_countdown_ = initial_extra_countdown_;
  if (--countdown_ <= 0) {
    countdown_ = initial_countdown_;
    --initial_extra_countdown_;
    extra_countdown_ = initial_extra_countdown_;
  }
  // Extra jewels have come more and more often; the stage ends with a larger group.
  if (initial_extra_countdown_ == 0) {
    ++group_size_;
    initial_countdown_ = countdown_ = reset_countdown;
    initial_extra_countdown_ = extra_countdown_ = reset_extra;
  }
}

// Sound and effects come for every kind; the rolling, clock and cash kinds do nothing more here.
// TriggerSpecial takes the column before the row, unlike the calls around it.
void M5_WaitForInputState::SetOffSpecial(JewelBoard& board, Special& special, int32_t row,
                                         int32_t column) {
  PlaySpecialSound(special);
  ShowSpecialEffects(board, special, row, column);
  switch (special.Kind()) {
    case kSpecialMultiplier:
      ArmMultiplier(board, special, row, column);
      break;
    case kSpecialRolling:
    case kSpecialClock:
    case kSpecialCash:
      break;
    default:
      TriggerSpecial(Owner(), column, row);
      break;
  }
}

// Specials go when the jewel is sent, not when it arrives, so one that lands after the walk stays
// available until the next send.
void M5_WaitForInputState::SendTo(JewelBoard& board, Cell jewel, int32_t row, int32_t column) {
  WalkingWaitState::SendTo(board, jewel, row, column);
  board.Specials().DeleteAll();
}

void M5_WaitForInputState::Abort() {
  Owner().Events().Emit(board_events::BoardEffectsCleared{});
}

void M5_WaitForInputState::Exit() {
  Owner().Events().Emit(board_events::BoardEffectsCleared{});
}

// --- scoring -------------------------------------------------------------------------------------

void ScorePathfinderLines(GameRecord& record) {
  const GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  const MatchList& matches = board.Matches();
  if (matches.empty()) return;
  const int32_t m = record.combo_multiplier;
  for (const CellGroup& group : matches) {
    const int32_t n = GroupSize(group);
    const int32_t points =
        Saturate(record.ApplyPendingMultiplier(Times(kMode5Base, PathLineValue(n))));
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
  // Sizes 5 to 11 match the seven table entries: 7 gives index 2, voice 50, and a screenshot. A
  // size of 12 gets the shared voice.
  if (s >= 5 && s <= 11) {
    PlayVoice(context, kVoicePathSizes[s - 5]);
    if (s >= 7) context.TakeAutomaticScreenshot();
  } else {
    PlayVoice(context, kVoicePathOther);
    context.TakeAutomaticScreenshot();
  }
}

}  // namespace VeltraQuorn
