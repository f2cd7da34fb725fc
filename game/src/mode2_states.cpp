/*
 * Plays the cluster game as a cycle of states: check, wait, remove, move, regenerate and check
 * again, with a pause and a bonus fill after a cleared board. The shared cluster states are given
 * the names of the states that follow them, and a mode derives from them to add its scoring. The
 * board's match list carries the clusters: the selection looks a jewel up in it, the removal
 * narrows it to one group, and the scoring reads it before the jewels go.
 */
#include "mode2_states.h"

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
#include "mode_start_states.h"
#include "scoring.h"
#include "side_parts.h"

namespace VeltraQuorn {

namespace {

// The base of mode 2's cluster points.
constexpr int32_t kMode2ClusterBase = 1000;

// Voice codes its scoring plays.
constexpr int32_t kVoiceClusterSmall = 13;
// Picked by cluster size: 7 to 10, 11 to 15, 16 to 20, and 21 or more.
constexpr int32_t kVoiceClusters[] = {14, 15, 16, 17};
constexpr int32_t kVoiceColourCleared = 18;

// The jewel kind whose clusters mode 2 counts.
constexpr int32_t kRedKind = 39;

using namespace state_names;

constexpr int32_t kVoiceLevelCleared = 63;
constexpr int32_t kVoiceGame2End = 12;

constexpr float kDefaultSelectionSeconds = 4.0f;
constexpr float kDefaultCongratulationsSeconds = 3.0f;

bool StillAppearing(const JewelBoard& board) {
  return board.Rules().AnyRunning(Motion::kAppear);
}

constexpr StateEntry kMode2States[] = {
    {kM2Start, &MakeState<M2_StartState>},
    {kM2Generate, &MakeState<M2_GenerateJewelsState>},
    {kM2Check, &MakeState<M2_CheckJewelsState>},
    {kM2Wait, &MakeState<M2_WaitForInputState>},
    {kM2Remove, &MakeState<M2_RemoveJewelsState>},
    {kM2Move, &MakeState<M2_MoveJewelsState>},
    {kM2Regenerate, &MakeState<M2_RegenerateJewelsState>},
    {kM2Congratulations, &MakeState<M2_CongratulationsState>},
    {kM2Bonus, &MakeState<M2_BonusState>},
    {kM2GameOver, &MakeState<M2_GameOverState>},
};

class ClearingClusters final : public ModeRules {
 public:
  ClearingClusters() : ModeRules(kModeClearingClusters, kMode2States, kM2Start) {}
  ClosingVoice Closing(bool /*cleared_last_level*/) const override {
    return {kVoiceGame2End, false};
  }
};

}  // namespace

const ModeRules& ClearingClustersRules() {
  static const ClearingClusters kRules;
  return kRules;
}

float ClusterSelectionSeconds(const GameDefinitions* definitions) {
  return definitions != nullptr ? definitions->defines.M2_WaitInterval : kDefaultSelectionSeconds;
}

// --- check --------------------------------------------------------------------------------------

void ClusterCheckState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  // Clusters are tested first, so the next branch means that jewels are left but none of them can
  // be removed.
  if (HasClusters(board)) {
    ChangeState(names_.wait);
  } else if (board.Rules().CountJewels() > 0) {
    ChangeState(names_.game_over);
  } else {
    // The level goes up before HasNextLevel is asked, and it stays raised when the answer ends the
    // game.
    ++board.level;
    if (game->HasNextLevel()) {
      ChangeState(names_.congratulations);
    } else {
      ChangeState(names_.game_over);
      LastLevelCleared();
    }
  }
}

// --- wait ---------------------------------------------------------------------------------------

void ClusterWaitState::Enter() {
  // A selection kept from an earlier visit would name a cell whose jewel has since gone or moved.
  timer_ = 0.0f;
  selected_.reset();
}

void ClusterWaitState::Update() {
  // Zero means that nothing is timed, which keeps Deselect from running on each frame. With 4.0
  // seconds and steps of 0.5 the eighth step reaches zero and drops the selection. An interval of
  // zero in the definitions never starts the countdown, so the selection then stays until a click.
  if (timer_ > 0.0f) {
    timer_ -= Context().FrameStep();
    if (timer_ <= 0.0f) Deselect(true);
  }
}

void ClusterWaitState::ClickAt(const Pointer& pointer) {
  if (pointer.cell) ClickCell(*pointer.cell);
}

void ClusterWaitState::ClickCell(Cell cell) {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  const bool has_jewel = board.Rules().HasJewel(cell.row, cell.column);
  // Both an empty cell and a lone jewel give a negative group; has_jewel tells them apart further
  // down.
  const int32_t group = has_jewel ? GroupOf(board.Matches(), cell) : -1;
  if (!selected_) {
    if (group >= 0) {
      Select(cell);
    } else {
      PlayModeSound(Context(), kModeSoundInvalidClick);
    }
    return;
  }
  // With a selection standing, a click on an empty cell is ignored without a sound; without one it
  // has already had the invalid sound above.
  if (!has_jewel) return;
  // Two negative lookups would also compare equal here. RemoveSelected tests for that and returns
  // false, so the state does not change without a removal.
  if (group == GroupOf(board.Matches(), *selected_)) {
    if (RemoveSelected()) ChangeState(remove_state_);
    return;
  }
  // A lone jewel is no cluster to move the selection to; the selection stays.
  if (group < 0) {
    PlayModeSound(Context(), kModeSoundInvalidClick);
    return;
  }
  // Silent, because Select plays its own sound right after; the old preview and spin must go
  // before the new ones start.
  Deselect(false);
  Select(cell);
}

void ClusterWaitState::Select(Cell jewel) {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  const int32_t index = GroupOf(board.Matches(), jewel);
  if (index < 0) {
    PlayModeSound(Context(), kModeSoundInvalidClick);
    return;
  }
  const CellGroup group = board.Matches()[static_cast<size_t>(index)];
  selected_ = jewel;
  SpinGroup(board, jewel, true);
  timer_ = ClusterSelectionSeconds(Context().definitions);
  // The pair holds the points first, while the label takes the factor first.
  const auto [points, factor] = PreviewScore(board, group);
  ShowClusterPreviewLabel(factor, points, board, GroupLabelPosition(group));
  PlayModeSound(Context(), kModeSoundSelect);
}

void ClusterWaitState::Deselect(bool with_sound) {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  RemovePreviewLabels(board);
  // The selected cell is what leads to the spinning group, so it is cleared only after the spin
  // has been stopped.
  if (selected_) SpinGroup(board, *selected_, false);
  selected_.reset();
  if (with_sound) PlayModeSound(Context(), kModeSoundDeselect);
  timer_ = 0.0f;
}

bool ClusterWaitState::RemoveSelected() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  // Tested before the list is narrowed, so that front() below has a group to return.
  if (!selected_ || GroupOf(board.Matches(), *selected_) < 0) return false;
  RemovePreviewLabels(board);
  KeepOnlyGroupOf(board, *selected_);
  const auto size = static_cast<int32_t>(board.Matches().front().size());
  // Both counts are taken while the cluster is still on the board. With 5 jewels in the cluster, 5
  // of its kind and 12 in all, the colour is cleared but the board is not.
  const bool whole_colour = size == board.Rules().CountKind(board.Rules().At(*selected_).kind);
  const bool whole_board = size == board.Rules().CountJewels();
  PlayModeSound(Context(), kModeSoundMatchRemoved);
  board.Events().Emit(board_events::MatchFlash{
      BiggestMatchPlace(board, board.Matches(), game->KindsInPlay()), false});
  // The selected jewel goes with its cluster.
  selected_.reset();
  ScoreAndRemove(*game, board, whole_colour, whole_board);
  return true;
}

// --- congratulations and bonus ------------------------------------------------------------------

void ClusterCongratulationsState::Enter() {
  const GameDefinitions* definitions = Context().definitions;
  // The pause of mode 2 runs on this M6 value too, as its state only passes names and flags to
  // this class.
  timer_ = definitions != nullptr ? definitions->defines.M6_CongratulationsInterval
                                  : kDefaultCongratulationsSeconds;
  PlayVoice(Context(), kVoiceLevelCleared);
  if (screenshot_) Context().TakeAutomaticScreenshot();
}

void ClusterCongratulationsState::Update() {
  timer_ -= Context().FrameStep();
  // Only a timer below zero ends the pause: with 3.0 seconds and steps of 0.5 the sixth step
  // leaves exactly 0, and the seventh changes the state.
  if (timer_ < 0.0f) ChangeState(bonus_);
}

void ClusterBonusState::Enter() {
  JewelGame* game = &Owner();
  PlayModeSound(Context(), kModeSoundBonusStart);
  game->PrepareKinds();
  // Done before the fill, so that kinds shut out during the finished level can come again. Without
  // the flag the exclusions carry over into the new level.
  if (clear_excluded_) game->Board().excluded_kinds.clear();
  FillBoard(game->Board());
}

void ClusterBonusState::Update() {
  JewelGame* game = &Owner();
  // The state holds here until the last jewel has grown in, so the check never sees a
  // half-finished level.
  if (StillAppearing(game->Board())) return;
  FinishAppear(game->Board(), false);
  RebuildCounterBoard(*game);
  ChangeState(check_);
}

// --- mode 2 -------------------------------------------------------------------------------------

M2_CheckJewelsState::M2_CheckJewelsState(JewelGame& owner)
    : ClusterCheckState(owner, {kM2Wait, kM2GameOver, kM2Congratulations}) {}

M2_WaitForInputState::M2_WaitForInputState(JewelGame& owner) : ClusterWaitState(owner, kM2Remove) {}

void M2_WaitForInputState::OnPointerUp(const Pointer& pointer) {
  ClickAt(pointer);
}

std::pair<int32_t, int32_t> M2_WaitForInputState::PreviewScore(const JewelBoard& board,
                                                               const CellGroup& group) const {
  return ClusterScore(board, group);
}

void M2_WaitForInputState::ScoreAndRemove(JewelGame& /*game*/, JewelBoard& board, bool whole_colour,
                                          bool whole_board) {
  // Scoring has to come before the removal. ClusterPoints compares the cluster with the jewels of
  // its kind on the board, and once they are gone the colour factor would no longer apply.
  ScoreClusters(Owner().Record(), whole_colour, whole_board);
  // A colour cleared from the board no longer comes with the refills.
  ExcludeClearedKind(board);
  RemoveMatches(board, true);
}

void M2_RemoveJewelsState::Enter() {
  armed_ = false;
  const GameDefinitions* definitions = Context().definitions;
  // Without definitions there is no delay, and the first update closes the gaps.
  delay_ = definitions != nullptr ? definitions->defines.M2_JewelCascadeDelay : 0.0f;
}

void M2_RemoveJewelsState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (!armed_) {
    // A frame either counts down, starts the fall or waits for it to end. With a delay of 0.5 and
    // steps of 0.25 two frames count down and the third compacts the columns.
    if (delay_ > 0.0f) {
      delay_ -= Context().FrameStep();
    } else {
      CompactColumns(board);
      armed_ = true;
    }
  } else {
    // Jewels that have arrived are finished first; the test after it then decides whether the fall
    // is over. The state changes at once, so the landing sounds a single time.
    FinishCascades(board);
    if (!board.Rules().AnyFalling()) {
      PlayModeSound(Context(), kModeSoundLanded, true);
      ChangeState(kM2Move);
    }
  }
}

void M2_MoveJewelsState::Enter() {
  moved_ = false;
}

void M2_MoveJewelsState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (board.Rules().AnyRunning(Motion::kGoLeft) || board.Rules().AnyRunning(Motion::kGoRight))
    return;
  // Set when this state started the slide that has now come to rest. The slide must be finished
  // before the columns are examined again.
  if (moved_) {
    FinishMoves(board, false, false, false);
    moved_ = false;
  }
  // Slides repeat until a pass moves neither side; only then does the refill get its turn.
  if (CloseEmptyColumns(board)) {
    moved_ = true;
  } else {
    ChangeState(kM2Regenerate);
  }
}

void M2_RegenerateJewelsState::Enter() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  if (!board.Rules().EmptyColumns().empty()) PlayModeSound(Context(), kModeSoundRefill);
  board_empty_ = false;
  move_after_ = false;
  // An empty board is a cleared level and not a gap to refill, so the flag sends the update
  // straight to the check.
  if (board.Rules().CountJewels() == 0) {
    board_empty_ = true;
  } else {
    move_after_ = RefillEmptyColumns(board);
  }
}

void M2_RegenerateJewelsState::Update() {
  JewelGame* game = &Owner();
  if (board_empty_) {
    ChangeState(kM2Check);
    return;
  }
  JewelBoard& board = game->Board();
  if (StillAppearing(board)) return;
  FinishAppear(board, false);
  // After a refill that reports true, the move state closes the columns again and leads back here.
  // The round ends once the refill reports false, and the check follows.
  ChangeState(move_after_ ? kM2Move : kM2Check);
}

M2_CongratulationsState::M2_CongratulationsState(JewelGame& owner)
    : ClusterCongratulationsState(owner, kM2Bonus, false) {}

M2_BonusState::M2_BonusState(JewelGame& owner) : ClusterBonusState(owner, kM2Check, true) {}

void M2_GameOverState::Enter() {
  if (JewelGame* game = &Owner()) game->GameOver(true);
}

// --- mode 2's slides -----------------------------------------------------------------------------

void CompactColumns(JewelBoard& board) {
  for (const CellMove& move : board.Rules().CompactColumns())
    board.MoveJewel(move.from, move.to, false, true, false);
}

bool CloseEmptyColumns(JewelBoard& board) {
  // CloseTowardMiddle sets both flags while it works out the moves. They decide the result and the
  // sounds, at most one for each side however many jewels slide.
  bool left_side_moved = false;
  bool right_side_moved = false;
  for (const CellMove& move : board.Rules().CloseTowardMiddle(left_side_moved, right_side_moved))
    board.MoveJewel(move.from, move.to, true, false, true);
  if (GameSounds* sounds = board.Context().sounds) {
    if (left_side_moved) sounds->PlayModeSound(kModeSoundCompactLeftSide, false);
    if (right_side_moved) sounds->PlayModeSound(kModeSoundCompactRightSide, false);
  }
  return left_side_moved || right_side_moved;
}

// --- scoring -------------------------------------------------------------------------------------

std::pair<int32_t, int32_t> ClusterPoints(const JewelBoard& board, const CellGroup& group,
                                          int32_t base) {
  const int32_t n = GroupSize(group);
  if (n == 0) return {0, 1};
  // Points grow with base * n * (n - 1): at base 1000 a pair gives 2000 and a cluster of 5 gives
  // 20000. Saturate keeps the result within 32 bits.
  const int32_t points = Saturate(Times(Times(base, n), n - 1));
  int32_t factor = 1;
  const GameDefinitions* definitions = board.Context().definitions;
  const std::optional<int32_t> kind = FirstKind(board, group);
  // The factor applies when the group holds all jewels of its kind on the board, so this must be
  // asked while the group is still there. With 6 in the group and 7 on the board it stays 1.
  if (definitions != nullptr && kind && n == board.Rules().CountKind(*kind)) {
    factor = definitions->defines.M6_RemovedColorBonusMultiplier;
  }
  return {points, factor};
}

// Preview and scoring both come through here, so the label at selection and the points at removal
// follow one formula.
std::pair<int32_t, int32_t> ClusterScore(const JewelBoard& board, const CellGroup& group) {
  return ClusterPoints(board, group, kMode2ClusterBase);
}

void ScoreClusters(GameRecord& record, bool colour_cleared, bool board_cleared) {
  GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  Achievements* achievements = context.achievements;
  const MatchList& matches = board.Matches();
  for (const CellGroup& group : matches) {
    const auto [points, factor] = ClusterScore(board, group);
    ShowScoreLabel(factor, points, board, GroupLabelPosition(group), false);
    record.AddScore(Times(points, factor));
    if (GroupSize(group) >= 16) Unlock(context, achievement_ids::kBigCluster);
    // Without an achievements object only the counters are skipped; the unlock for a big cluster
    // above is asked for either way.
    if (achievements != nullptr && FirstKind(board, group) == kRedKind) {
      achievements->red_cluster_count = Increment(achievements->red_cluster_count);
      if (achievements->red_cluster_count >= Achievements::kRedClusterTarget)
        Unlock(context, achievement_ids::kRedClusters);
    }
  }
  if (achievements != nullptr) {
    // The sum is formed in 64 bits, so it cannot overflow before Saturate brings it back to 32.
    achievements->cluster_count =
        Saturate(int64_t{achievements->cluster_count} + static_cast<int64_t>(matches.size()));
    if (achievements->cluster_count >= Achievements::kClusterTarget)
      Unlock(context, achievement_ids::kThirtyClusters);
  }

  // A cleared colour replaces the praise by size. When the whole board went with it nothing is
  // spoken here; the congratulations state has a voice of its own.
  if (colour_cleared) {
    if (!board_cleared) PlayVoice(context, kVoiceColourCleared);
    return;
  }
  // Praise goes by the first group alone, which is the only one after RemoveSelected has narrowed
  // the list.
  const int32_t s = matches.empty() ? 0 : GroupSize(matches.front());
  if (s < 4) return;
  if (s <= 6) {
    // Small clusters come often: only every fourth one is praised.
    int32_t& counter = context.praise.small_clusters;
    // Tested before it is raised, so a counter that starts at 0 praises the first, fifth and ninth
    // small cluster.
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

}  // namespace VeltraQuorn
