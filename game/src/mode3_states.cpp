/*
 * Runs a game in real time: jewels and bombs enter at the top on a shrinking interval, the player
 * swaps jewels and sets off bombs, and a full board at rest ends it. Each frame's update spawns,
 * finishes moves, explodes armed bombs, checks for lines and starts the next falls, in that order.
 * Pointer handlers change the same board between updates; a click merely arms a bomb, and the
 * update does the rest. The wait state owns the bombs, while the board knows them by their
 * specials.
 */
#include "mode3_states.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/game_random.h"
#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/board_actions.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/game_sounds.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/labels.h"
#include "game/mode_scoring.h"
#include "game/mode_states.h"
#include "game/special_checks.h"
#include "mode_start_states.h"
#include "scoring.h"

namespace VeltraQuorn {

namespace {

// The base of mode 3's line and special clear points.
constexpr int32_t kMode3Base = 100;

// Voice codes its scoring plays.
constexpr int32_t kVoiceStarLine3 = 22;
// Indexed by the line length less 4, for lengths 4 to 7.
constexpr int32_t kVoiceStarLines[] = {23, 24, 25, 26};

// Mode 3's points per line length; 1000 for any other length.
int32_t StarLineValue(int32_t n) {
  static constexpr int32_t kValues[] = {5, 20, 50, 100, 500};
  // The range test keeps the index inside the table: a line of 5 reads entry 2 and is worth 50.
  return n >= 3 && n <= 7 ? kValues[n - 3] : 1000;
}

using namespace state_names;

constexpr int32_t kVoiceGame3Warning = 21;
constexpr int32_t kVoiceGame3End = 20;
// Lower bound of the spawn interval. At zero the countdown would stay negative once it had run
// out, and something would spawn on every frame.
constexpr float kMinInterval = 0.1f;

// A count of zero in the data means "never", not a division by zero.
bool IsMultiple(int32_t count, int32_t incidence) {
  return incidence > 0 && count % incidence == 0;
}

bool AreOrthogonalNeighbours(Cell a, Cell b) {
  // One step along a single axis: a diagonal cell has a sum of 2 and the cell itself 0, so both
  // are refused.
  return std::abs(a.row - b.row) + std::abs(a.column - b.column) == 1;
}

int32_t Sign(int32_t value) {
  return (value > 0) - (value < 0);
}

// A timer that sounds when it has run out and then starts again; the first call after it was
// reset to 0 sounds at once.
template <class Sound>
void TickAlarm(float& timer, float step, float interval, Sound sound) {
  // The call that uses the timer up is still silent. With an interval of 1.0 and steps of 0.25
  // four calls count down and the fifth sounds.
  if (timer > 0.0f) {
    timer -= step;
  } else {
    sound();
    timer = interval;
  }
}

constexpr StateEntry kMode3States[] = {
    {kM3Start, &MakeState<M3_StartState>},
    {kM3Generate, &MakeState<M3_GenerateJewelsState>},
    {kM3Wait, &MakeState<M3_WaitForInputState>},
    {kM3GameOver, &MakeState<M3_GameOverState>},
};

class RorodozAruz final : public ModeRules {
 public:
  RorodozAruz() : ModeRules(kModeRorodozAruz, kMode3States, kM3Start) {}
  bool CanSelect(const BoardRules& cells, Cell cell) const override {
    return cells.IsSettled(cell.row, cell.column);
  }
  // Unlike mode 1, jewels of the same kind may change places too, and no line has to result: this
  // mode does not take a swap back.
  bool CanSwap(const BoardRules& cells, Cell a, Cell b) const override {
    return AreSettledNeighbours(cells, a, b);
  }
  SpecialUpkeep Specials() const override { return SpecialUpkeep::kOwnedByBombs; }
  void ScoreSpecialClear(GameRecord& record, const CellGroup& jewels, float x,
                         float z) const override {
    record.ScoreSpecialClear(jewels, x, z, kMode3Base, &GameDefines::M3_SingleJewelSpecialScore);
  }
  bool BlastReach(const JewelBoard& board, std::vector<Cell>& out, int32_t row,
                  int32_t column) const override {
    CellsInBombRadius(board, out, row, column, true);
    return true;
  }
  ClosingVoice Closing(bool /*cleared_last_level*/) const override {
    return {kVoiceGame3End, false};
  }
  bool RewardsLongMatches() const override { return true; }
};

}  // namespace

const ModeRules& RorodozAruzRules() {
  static const RorodozAruz kRules;
  return kRules;
}

// Puts clock, counters and alarms back to their beginning, so that a new visit waits out the start
// delay again. The bombs need no reset here, because Exit and Abort both delete them.
void M3_WaitForInputState::Enter() {
  total_ = 0.0f;
  step_ = 0.0f;
  started_ = false;
  interval_ = 0.0f;
  countdown_ = 0.0f;
  spawn_count_ = 0;
  bomb_countdown_ = 0;
  alarm_sound_timer_ = 0.0f;
  alarm_voice_timer_ = 0.0f;
}

void M3_WaitForInputState::Exit() {
  DeleteBombs();
}

void M3_WaitForInputState::Abort() {
  DeleteBombs();
}

void M3_WaitForInputState::DeleteBombs() {
  // Destroys the bombs from first to last, an order that clear() alone does not promise.
  for (std::unique_ptr<FallingBomb>& bomb : bombs_) bomb.reset();
  bombs_.clear();
}

void M3_WaitForInputState::Update() {
  JewelGame* game = &Owner();
  const GameDefinitions* definitions = Context().definitions;
  // Speeds and intervals come from the definitions; without them the whole step is skipped, the
  // end test included.
  if (definitions == nullptr) return;
  const GameDefines& defines = definitions->defines;
  JewelBoard& board = game->Board();

  // Kept in a member because Alarm and Spawn measure their timers with the same step.
  step_ = Context().FrameStep();
  total_ += step_;
  Alarm(board, defines);
  // Tested before the spawn, so a board that this frame's spawn fills up is judged on the next
  // frame at the earliest.
  if (board.Rules().IsFullBothLayers() && board.Rules().AllSettled()) {
    ChangeState(kM3GameOver);
    return;
  }
  Spawn(board, defines);
  FinishAppear(board, true);
  FinishMoves(board, true, true, true, board.Selected());
  // Armed bombs must go off before MoveBombs at the end of the step, which drops those that are
  // resting and set off; the other way round a bomb would leave without its blast.
  ExplodeArmedBombs(Owner(), bombs_);
  CheckFallingStarLines(Owner());
  StepDown(board);
  for (const std::unique_ptr<FallingBomb>& bomb : bombs_) bomb->StepFall();
  MoveBombs();
}

void M3_WaitForInputState::Alarm(JewelBoard& board, const GameDefines& defines) {
  if (board.Rules().CountFreeCells() > kAlarmFreeCells) {
    // Both sound together the next time the board fills up.
    alarm_sound_timer_ = 0.0f;
    alarm_voice_timer_ = 0.0f;
    return;
  }
  TickAlarm(alarm_sound_timer_, step_, defines.M3_AlarmSoundInterval,
            [this] { PlayModeSound(Context(), kModeSoundAlarm); });
  TickAlarm(alarm_voice_timer_, step_, defines.M3_AlarmVoiceInterval,
            [this] { PlayVoice(Context(), kVoiceGame3Warning); });
}

void M3_WaitForInputState::Spawn(JewelBoard& board, const GameDefines& defines) {
  if (!started_) {
    if (total_ < defines.M3_JewelGenerationStartDelay) return;
    started_ = true;
    interval_ = defines.M3_JewelGenerationInitialInterval;
    countdown_ = interval_;
    bomb_countdown_ = defines.M3_BombGenerationInitialIncidence;
    PlayModeSound(Context(), kModeSoundRefill);
    // A top row with no free cell is the game-over check's business, not the spawn's.
    (void)FillTopRow(board);
    // The first regular spawn finds the count at 1 and so, unless it is a bomb's turn, fills the
    // top row once more.
    spawn_count_ = 1;
    return;
  }
  countdown_ -= step_;
  if (countdown_ >= 0.0f) return;
  // Added rather than assigned, so that time overrun is not lost: with an interval of 2.0 a
  // countdown at -0.25 goes on from 1.75. A frame spawns at most once, however long it was.
  countdown_ += interval_;
  --bomb_countdown_;
  // A countdown of 3 lets three jewel spawns pass and makes the fourth a bomb. The bomb takes the
  // place of the jewels on its turn, and a full row or shorter interval due on that count is
  // passed over.
  if (bomb_countdown_ < 0) {
    bomb_countdown_ = Context().random.Range(defines.M3_BombGenerationMinIncidence,
                                             defines.M3_BombGenerationMaxIncidence);
    const int32_t column = PickSpawnColumn(board);
    // Without a free cell in the top row no bomb is made, but the new countdown stands and the
    // turn is used up.
    if (column >= 0)
      bombs_.push_back(std::make_unique<FallingBomb>(board, column, defines.M3_BombSpeed));
  } else {
    PlayModeSound(Context(), kModeSoundRefill);
    // A full top row leaves the spawn without a cell; the game-over check sees to that.
    if (spawn_count_ == 1 || IsMultiple(spawn_count_, defines.M3_FullRowGenerationIncidence)) {
      (void)FillTopRow(board);
    } else {
      (void)SpawnInWeightedColumn(board);
    }
    if (IsMultiple(spawn_count_, defines.M3_JewelGenerationDecreaseIncidence)) {
      // The countdown to the next spawn was already set with the old interval, so the shorter one
      // first counts for the spawn after that.
      interval_ = std::max(interval_ - defines.M3_JewelGenerationDecreaseValue, kMinInterval);
    }
  }
  ++spawn_count_;
}

void M3_WaitForInputState::MoveBombs() {
  for (auto it = bombs_.begin(); it != bombs_.end();) {
    if ((*it)->Move()) {
      ++it;
    } else {
      // Resting and set off: its blast has been scored, so it goes.
      it->reset();
      // erase returns the next bomb's position, so the iterator is not advanced on this branch.
      it = bombs_.erase(it);
    }
  }
}

FallingBomb* M3_WaitForInputState::BombAt(const JewelBoard& board, int32_t row,
                                          int32_t column) const {
  const Special* special = board.SpecialAt(row, column);
  if (special == nullptr) return nullptr;
  for (const std::unique_ptr<FallingBomb>& bomb : bombs_) {
    // A bomb is recognised by the address of its special, so the board and the bomb must refer to
    // the same object. A special that belongs to no bomb in the list gives null.
    if (&bomb->GetSpecial() == special) return bomb.get();
  }
  return nullptr;
}

// --- pointer ------------------------------------------------------------------------------------

void M3_WaitForInputState::OnPointerDown(const Pointer& pointer) {
  press_armed_ = true;
  // Passes on the bare cell instead of asking for a jewel, since the press may be meant for a
  // bomb; Click tests for both.
  if (pointer.cell) Click(*pointer.cell);
}

void M3_WaitForInputState::OnPointerMove(const Pointer& pointer) {
  if (!press_armed_) return;
  if (const std::optional<Cell> target = PointedJewel(Owner(), pointer)) DragOnto(*target);
}

void M3_WaitForInputState::OnPointerUp(const Pointer& /*pointer*/) {
  JewelBoard& board = Owner().Board();
  // The selection ends with the release only when its jewel was swapped in the meantime. After a
  // plain click it stays, ready for a second click on a neighbour.
  if (const std::optional<Cell> selected = board.Selected();
      selected && board.Rules().At(*selected).swapped) {
    // A jewel still on its way loses the selection when its move finishes.
    if (board.Rules().IsSettled(selected->row, selected->column)) {
      board.Deselect();
    } else {
      board.ReleaseSelection();
    }
  }
  press_armed_ = false;
  // A mark left over from this drag would make a later release drop its selection without a swap.
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (BoardRules::CellState* state = board.Edit({row, column})) state->swapped = false;
    }
  }
}

void M3_WaitForInputState::Click(Cell cell) {
  JewelBoard& board = Owner().Board();
  FallingBomb* bomb = BombAt(board, cell.row, cell.column);
  // A bomb still falling or already armed does not take the click, which then goes on to a jewel
  // in the same cell, if there is one.
  if (bomb != nullptr && !bomb->falling && !bomb->armed) {
    bomb->armed = true;
    return;
  }
  if (!board.Rules().HasJewel(cell.row, cell.column) || !board.CanSelect(cell)) return;
  const std::optional<Cell> selected = board.Selected();
  if (selected == cell) {
    board.Deselect();
    PlayModeSound(Context(), kModeSoundDeselect);
  } else if (selected && board.CanSwap(*selected, cell) && !board.Rules().AnySwapMoving()) {
    if (Counted(board.SwapWithSelected(cell))) PlayModeSound(Context(), kModeSoundSwap);
  } else {
    // Also reached for a neighbour clicked while another swap is moving: it becomes the selection
    // instead of starting a second swap.
    board.Select(cell);
    PlayModeSound(Context(), kModeSoundSelect);
  }
}

void M3_WaitForInputState::DragOnto(Cell target) {
  JewelBoard& board = Owner().Board();
  const std::optional<Cell> found = board.Selected();
  if (!found || *found == target || !board.CanSelect(target)) return;
  const Cell selected = *found;
  if (board.CanSwap(selected, target) && !board.Rules().AnySwapMoving()) {
    // The selection follows the jewel the player drags.
    if (Counted(board.SwapJewels(target, selected))) PlayModeSound(Context(), kModeSoundSwap);
    return;
  }
  // A direct neighbour gets here only when the swap was refused just above, and a single step
  // toward it would be that same swap.
  if (AreOrthogonalNeighbours(selected, target)) return;
  // A pointer that jumped several cells pulls the jewel one cell toward it, along the longer
  // axis; on the diagonal the row step first.
  const int32_t dr = target.row - selected.row;
  const int32_t dc = target.column - selected.column;
  const int32_t row = selected.row;
  const int32_t column = selected.column;
  // A step that cannot be taken leaves the jewel where it is.
  if (std::abs(dc) < std::abs(dr)) {
    (void)StepInto(board, selected, row + Sign(dr), column);
  } else if (std::abs(dc) > std::abs(dr)) {
    (void)StepInto(board, selected, row, column + Sign(dc));
  } else if (!StepInto(board, selected, row + Sign(dr), column)) {
    (void)StepInto(board, selected, row, column + Sign(dc));
  }
}

bool M3_WaitForInputState::StepInto(JewelBoard& board, Cell selected, int32_t row, int32_t column) {
  const Cell neighbour{row, column};
  // The cell lies one step toward a target on the board, so its row and column are in range; it
  // may still be empty or unsettled.
  if (!board.Rules().HasJewel(row, column) || !board.CanSwap(selected, neighbour) ||
      board.Rules().AnySwapMoving())
    return false;
  if (!Counted(board.SwapJewels(neighbour, selected))) return false;
  PlayModeSound(Context(), kModeSoundSwap);
  return true;
}

// Wrapped around each swap of this mode: hands the result on unchanged and counts only the swaps
// that took place.
bool M3_WaitForInputState::Counted(bool swapped) {
  if (!swapped) return false;
  if (Achievements* achievements = Context().achievements) achievements->CountSwap();
  return true;
}

void M3_GameOverState::Enter() {
  if (JewelGame* game = &Owner()) game->GameOver(true);
}

// --- mode 3's falls and spawns -------------------------------------------------------------------

void StepDown(JewelBoard& board) {
  for (const CellMove& move : board.Rules().StepDown()) {
    board.MoveJewel(move.from, move.to, true, true, true);
    // Addressed by the cell the jewel has moved to, so it has to follow the move.
    board.SetGlintVisible(move.to, false);
  }
}

int32_t PickSpawnColumn(JewelBoard& board) {
  std::vector<int32_t> columns;
  for (int32_t column = 0; column < kBoardSize; ++column) {
    // A column whose top cell is taken cannot receive anything, however many free cells lie below.
    if (!board.IsCellFree(kBoardSize - 1, column)) continue;
    int32_t free = 0;
    for (int32_t row = 0; row < kBoardSize; ++row) free += board.IsCellFree(row, column) ? 1 : 0;
    // Emptier columns are likelier, so the board fills evenly.
    const int32_t weight = free <= 2 ? 1 : free <= 5 ? 2 : free <= 7 ? 8 : 16;
    // Each column is listed as often as its weight, so an even draw from the list favours the
    // heavier ones. A column with 8 free cells is listed 16 times and one with 4 twice, which
    // makes the first eight times as likely.
    columns.insert(columns.end(), static_cast<size_t>(weight), column);
  }
  // Returning here also keeps the remainder below from dividing by zero.
  if (columns.empty()) return -1;
  const auto count = static_cast<int32_t>(columns.size());
  return columns[static_cast<size_t>(board.Context().random.Next() % count)];
}

bool SpawnInWeightedColumn(JewelBoard& board) {
  const int32_t column = PickSpawnColumn(board);
  if (column < 0) return false;
  board.PlaceNewJewel(column, kBoardSize - 1, board.RandomKind(), false);
  return true;
}

// --- scoring -------------------------------------------------------------------------------------

void ScoreFallingStarLines(GameRecord& record) {
  GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  std::set<int32_t> scored;
  const MatchList& matches = board.Matches();
  for (const CellGroup& group : matches) {
    const int32_t n = GroupSize(group);
    const int32_t points = Saturate(Times(kMode3Base, StarLineValue(n)));
    // The first line of a given value counts once and each further one double. Two lines of 3 give
    // 500 and then 2 times 500, 1500 together. The set holds points and not lengths, so lines of 8
    // and 9, both worth 100000, count as repeats of each other.
    const int32_t factor = scored.insert(points).second ? 1 : 2;
    if (factor == 1) {
      ShowPointsLabel(board, points, GroupLabelPosition(group));
    } else {
      ShowScoreLabel(factor, points, board, GroupLabelPosition(group), false);
    }
    record.AddScore(Times(points, factor));
    if (n == 7) Unlock(context, achievement_ids::kStarLineOfSeven);
  }
  const int32_t lines = LineCount(matches);
  // Several lines at once are announced by their number, and the praise by length below is
  // skipped.
  if (lines > 1) {
    AnnounceLines(context, lines);
    return;
  }
  const int32_t s = LargestGroupSize(matches);
  if (s == 3) {
    int32_t& counter = context.praise.short_star_lines;
    // Lines of 3 share one counter across calls. It is tested before it is raised, so every fourth
    // is praised, beginning with the one that finds it at 0.
    if (counter % 4 == 0) PlayVoice(context, kVoiceStarLine3);
    counter = Increment(counter);
  } else if (s >= 4 && s <= 7) {
    // The branch admits only 4 to 7, which keeps the index within the four voices; a line longer
    // than 7 gets neither voice nor screenshot.
    PlayVoice(context, kVoiceStarLines[s - 4]);
    if (s >= 5) context.TakeAutomaticScreenshot();
  }
}

}  // namespace VeltraQuorn
