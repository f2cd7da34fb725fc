/*
 * Runs mode 4's main playing state and supplies its scoring, together with the alarm and target
 * walking that it uses. Each frame the wait state measures the time step, sounds the alarm when
 * space is short, brings in arrivals, finishes motions, walks jewels toward their targets, checks
 * the pattern and lines, and then moves the rolling special. A pointer release only records a
 * target or sets off a special; later frames carry out the walk. The step measured at the start of
 * the frame is shared by the timers, so it must be taken first. An arrival that fails while no
 * jewel is appearing leads to the game-over state.
 */
#include "mode4_states.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "core/game_random.h"
#include "core/strings.h"
#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/astar_grid.h"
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

// The base of mode 4's line, pattern and special clear points.
constexpr int32_t kMode4Base = 25;

// Voice codes its scoring plays.
constexpr int32_t kVoicePattern = 30;
constexpr int32_t kVoicePatternMultiplied = 31;
// Indexed by the size tier in ScoreMovingLines. The gaps of two leave room for the multiplied
// variant, which is the entry plus one: 34 becomes 35.
constexpr int32_t kVoiceMovingLines[] = {32, 34, 36, 38};

using namespace state_names;

constexpr int32_t kVoiceGame4Warning = 29;
constexpr int32_t kVoiceGame4End = 28;
// The specials of mode 4: the first seven definitions.
constexpr int32_t kMode4SpecialKinds = 7;

// The voice of each kind set off in mode 4: 3 multiplier, 4 rolling, 5 clock, 6 cash; every
// clearing kind sounds as a bomb.
int32_t VoiceOfKind(int32_t kind) {
  switch (kind) {
    case kSpecialMultiplier:
      return 40;
    case kSpecialRolling:
      return 44;
    case kSpecialClock:
      return 41;
    case kSpecialCash:
      return 43;
    default:
      return 42;
  }
}

// Multiplies the amount after it is cut to a whole number, so cash points are multiples of five:
// an amount of 200 gives 1000 points.
constexpr int32_t kCashFactor = 5;
// The column the row effect of the row-and-column special is centred on, and the row of its
// column effect.
constexpr float kRowEffectColumn = 4.0f;
constexpr float kColumnEffectRow = 3.0f;
constexpr float kBoardEdge = static_cast<float>(kBoardSize - 1);

// The board point of a cell, where labels and effects stand.
Math::Vec3 CellPoint(float row, float column) {
  // Columns run along x and rows along z, so the two arguments change places here.
  return {column, 0.0f, row};
}

const SpecialDefinition* RollingDefinition(const GameContext& context) {
  const GameDefinitions* definitions = context.definitions;
  return definitions != nullptr ? definitions->GetSpecial(kSpecialRolling) : nullptr;
}

// min + f x (max - min).
float Between(float f, float min, float max) {
  // With f 0.25, min 2 and max 10 the result is 4. f is not clamped, so the result stays within
  // the limits only while f is between 0 and 1.
  return f * (max - min) + min;
}

// One component of the rolling special's direction: a size of 1..10, negative on an odd draw.
float DrawComponent(GameRandom& random) {
  // Two draws are taken, size first and sign second. The size is at least 1, so the direction has
  // no zero part and the special moves along both axes.
  const auto size = static_cast<float>(random.Next() % 10 + 1);
  return (random.Next() & 1) != 0 ? -size : size;
}

void PlaySoundByName(const GameContext& context, const std::string& name) {
  if (context.sounds != nullptr && !name.empty()) context.sounds->PlaySoundByName(name);
}

// Keeps a coordinate on the board; a bounce turns its direction and is heard.
void Bounce(const GameContext& context, float& coordinate, float& direction) {
  // Both edges count as on the board. Beyond them the coordinate is put back on the edge before
  // its direction turns, so the following step leads inward and the rounded cell stays valid.
  if (coordinate >= 0.0f && coordinate <= kBoardEdge) return;
  coordinate = coordinate < 0.0f ? 0.0f : kBoardEdge;
  direction = -direction;
  if (const SpecialDefinition* definition = RollingDefinition(context))
    PlaySoundByName(context, definition->sound);
}

int32_t RoundHalfUp(float value) {
  // Halves go up: 2.5 gives 3 and 2.4 gives 2. A coordinate already held between 0 and the board
  // edge therefore gives a valid row or column.
  return static_cast<int32_t>(std::floor(value + 0.5f));
}

// A particle effect of the file at a board point.
void Show(const JewelBoard& board, const std::string& file, float row, float column) {
  board.Events().Emit(board_events::BoardEffect{file, row, column});
}

constexpr StateEntry kMode4States[] = {
    {kM4Start, &MakeState<M4_StartState>},
    {kM4Generate, &MakeState<M4_GenerateJewelsState>},
    {kM4Wait, &MakeState<M4_WaitForInputState>},
    {kM4GameOver, &MakeState<M4_GameOverState>},
};

// Mode 4's part of the walking rules: its states, its number of special kinds, its clear scoring
// and its closing voice. It adds no data of its own, so one constant instance can serve every
// caller.
class Zuzide final : public WalkingRules {
 public:
  Zuzide() : WalkingRules(kModeZuzide, kMode4States, kM4Start) {}
  int32_t SpecialKinds() const override { return kMode4SpecialKinds; }
  void ScoreSpecialClear(GameRecord& record, const CellGroup& jewels, float x,
                         float z) const override {
    // The member pointer tells the shared scoring which field of the defines holds mode 4's score
    // for a single jewel.
    record.ScoreSpecialClear(jewels, x, z, kMode4Base, &GameDefines::M4_SingleJewelSpecialScore);
  }
  ClosingVoice Closing(bool /*cleared_last_level*/) const override {
    return {kVoiceGame4End, false};
  }
};

}  // namespace

// A shaking jewel is accepted, so one that is walled in can still be picked and given another
// target. Motions outside these three are refused.
bool WalkingRules::CanSelect(const BoardRules& cells, Cell cell) const {
  const Motion motion = cells.At(cell).motion.Current();
  return motion == Motion::kRotate || motion == Motion::kShake || motion == Motion::kAppear;
}

bool WalkingRules::BlastReach(const JewelBoard& board, std::vector<Cell>& out, int32_t row,
                              int32_t column) const {
  CellsInBombRange(board, out, row, column, true);
  return true;
}

const ModeRules& ZuzideRules() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const Zuzide kRules;
  return kRules;
}

// --- alarm --------------------------------------------------------------------------------------

void BoardAlarm::Reset() {
  // Zero means due now: the next Step with few free cells plays both the sound and the voice at
  // once.
  sound_timer_ = 0.0f;
  voice_timer_ = 0.0f;
}

void BoardAlarm::Step(const GameContext& context, const JewelBoard& board, float step,
                      float sound_interval, float voice_interval, int32_t voice) {
  // Having more free cells than the limit clears both timers, so the alarm starts at once when
  // space runs short again instead of finishing an old interval.
  if (board.Rules().CountFreeCells() > kAlarmFreeCells) {
    Reset();
    return;
  }
  // Counting down and playing happen in different frames, so the sound comes one frame after its
  // timer runs out. With an interval of 1.0 and a step of 0.5, it plays on frame 1, the timer
  // reaches 0 on frame 3, and it plays again on frame 4. The voice timer works the same way but
  // independently.
  if (sound_timer_ > 0.0f) {
    sound_timer_ -= step;
  } else {
    PlayModeSound(context, kModeSoundAlarm);
    sound_timer_ = sound_interval;
  }
  if (voice_timer_ > 0.0f) {
    voice_timer_ -= step;
  } else {
    PlayVoice(context, voice);
    voice_timer_ = voice_interval;
  }
}

// --- the walking wait state ---------------------------------------------------------------------

void WalkingWaitState::OnPointerUp(const Pointer& pointer) {
  // A release outside the board changes nothing, and a selected jewel stays selected.
  if (!pointer.cell) return;
  JewelBoard& board = Owner().Board();
  const Cell cell = *pointer.cell;
  // Specials are tested before the selection, so a click on one sets it off and is not taken as a
  // destination for the selected jewel.
  if (Special* special = board.SpecialAt(cell.row, cell.column)) {
    SetOffSpecial(board, *special, cell.row, cell.column);
    return;
  }
  const bool has_jewel = board.Rules().HasJewel(cell.row, cell.column);
  if (const std::optional<Cell> selected = board.Selected()) {
    // The selection is dropped whichever way the click goes. The selected cell was copied
    // beforehand, so it can still be compared and sent on its way.
    board.Deselect();
    if (has_jewel && *selected == cell) {
      PlayModeSound(Context(), kModeSoundDeselect);
      return;
    }
    if (!has_jewel) {
      SendTo(board, *selected, cell.row, cell.column);
      return;
    }
  }
  // Reached with nothing selected or after a click on a different jewel, which then takes over the
  // selection. If that jewel cannot be selected, nothing is selected afterwards.
  if (!has_jewel || !board.CanSelect(cell)) return;
  board.Select(cell);
  PlayModeSound(Context(), kModeSoundSelect);
}

// Only records the destination; WalkToTargets moves the jewel from the next update on. A new
// destination replaces one the jewel was still walking to.
void WalkingWaitState::SendTo(JewelBoard& board, Cell jewel, int32_t row, int32_t column) {
  BoardRules::CellState* state = board.Edit(jewel);
  state->has_target = true;
  state->target = {row, column};
}

void WalkingWaitState::PlaySpecialSound(const Special& special) {
  if (const SpecialDefinition* definition = special.Definition())
    PlaySoundByName(Context(), definition->sound);
}

// Only draws; clearing and scoring are left to SetOffSpecial. A special without a definition has
// no effect file and shows nothing.
void WalkingWaitState::ShowSpecialEffects(JewelBoard& board, const Special& special, int32_t row,
                                          int32_t column) {
  const SpecialDefinition* definition = special.Definition();
  if (definition == nullptr) return;
  const std::string& effect = definition->effect;
  const auto at_row = static_cast<float>(row);
  const auto at_column = static_cast<float>(column);
  switch (special.Kind()) {
    case kSpecialBlast: {
      std::vector<Cell> cells;
      CellsInBombRange(board, cells, row, column, false);
      for (const Cell& cell : cells)
        Show(board, effect, static_cast<float>(cell.row), static_cast<float>(cell.column));
      break;
    }
    // One effect covers the whole row and another the whole column, so each is placed once: the
    // first keeps the special's row, the second its column.
    case kSpecialRowAndColumn:
      Show(board, effect, at_row, kRowEffectColumn);
      if (!definition->second_effect.empty())
        Show(board, definition->second_effect, kColumnEffectRow, at_column);
      break;
    case kSpecialDiagonals: {
      Show(board, effect, at_row, at_column);
      static constexpr Cell kDirections[] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
      for (const Cell& direction : kDirections) {
        // Starts at 1 because the special's own cell has already been shown, and follows the arm
        // until it leaves the board. From a corner, three of the four arms end at once.
        for (int32_t k = 1;
             JewelBoard::IsValidCell(row + k * direction.row, column + k * direction.column); ++k) {
          Show(board, effect, static_cast<float>(row + k * direction.row),
               static_cast<float>(column + k * direction.column));
        }
      }
      break;
    }
    // Shows nothing at the start; RollingStep shows this kind's effect where the rolling ends.
    case kSpecialRolling:
      break;
    default:
      Show(board, effect, at_row, at_column);
      break;
  }
}

void WalkingWaitState::ArmMultiplier(JewelBoard& board, Special& special, int32_t row,
                                     int32_t column) {
  // The flag is set to 1 rather than counted up, so a second multiplier set off before anything
  // scores does not stack with the first.
  special.fired = true;
  if (JewelGame* game = &Owner()) game->Record().special_multiplier_pending = 1;
  char text[16];
  std::snprintf(text, sizeof text, "%dx", SpecialMultiplier(Context().definitions));
  ShowTextLabel(board, WidenString(text),
                CellPoint(static_cast<float>(row), static_cast<float>(column)));
}

float WalkingWaitState::Freshness(const Special& special) {
  // A special made without definitions has no lifetime to measure against.
  if (special.initial_lifetime <= 0.0f) return 0.0f;
  // The share of life left, used to scale rewards: 5 left of 20 gives 0.25, so a special set off
  // early lies nearer the maximum of its range.
  return special.lifetime / special.initial_lifetime;
}

// Must run once at the start of each update, since the alarm, arrivals and rolling all use the
// step stored here.
void WalkingWaitState::CountTime() {
  step_ = Context().FrameStep();
  total_ += step_;
}

// --- rolling special ----------------------------------------------------------------------------

RollingSpecial::RollingSpecial(JewelGame& game, float row, float column, float speed,
                               float lifetime)
    : game_(game), row_(row), column_(column), lifetime_(lifetime), speed_(speed) {
  // Draws a direction and scales it to length 1, so speed alone decides how far a step goes: 3 and
  // 4 become 0.6 and 0.8. Equal draws have the first turned round, so 3 and 3 become -3 and 3
  // before scaling.
  GameContext& context = game_.Context();
  float x = DrawComponent(context.random);
  const float y = DrawComponent(context.random);
  if (y == x) x = -y;
  const float length = std::sqrt(x * x + y * y);
  if (length > 0.0001f) {
    x /= length;
    direction_y_ = y / length;
  } else {
    direction_y_ = y;
  }
  direction_x_ = x;
  Show();
}

RollingSpecial::~RollingSpecial() {
  // Sent from the destructor, so listeners hear of the end however the object goes: lifetime over,
  // replaced by another, or the state being left.
  game_.Events().Emit(board_events::RollingEnded{});
}

// Returns false once the lifetime is used up, without moving or hitting a cell in that frame. The
// object still exists then, so the caller can read its last position before destroying it.
bool RollingSpecial::Move(float step) {
  const GameContext& context = game_.Context();
  lifetime_ -= step;
  if (lifetime_ <= 0.0f) {
    PlayModeSound(context, kModeSoundRollingSpecialEnded);
    return false;
  }
  // The x part of the direction moves the row and the y part the column, unlike board points,
  // where x is the column.
  row_ += speed_ * direction_x_ * step;
  column_ += speed_ * direction_y_ * step;
  Bounce(context, row_, direction_x_);
  Bounce(context, column_, direction_y_);
  // Must follow both bounces, which bring the position back onto the board. The nearest cell is
  // hit every frame, also when it is the same one as in the frame before.
  HitRollingSpecialCell(game_, RoundHalfUp(row_), RoundHalfUp(column_));
  Show();
  return true;
}

void RollingSpecial::Show() const {
  game_.Events().Emit(board_events::RollingAt{row_, column_});
}

// --- mode 4 -------------------------------------------------------------------------------------

M4_WaitForInputState::M4_WaitForInputState(JewelGame& owner) : WalkingWaitState(owner) {}

M4_WaitForInputState::~M4_WaitForInputState() = default;

void M4_WaitForInputState::Enter() {
  total_ = 0.0f;
  step_ = 0.0f;
  started_ = false;
  interval_ = 0.0f;
  countdown_ = 0.0f;
  arrival_count_ = 0;
  // Holds only until the start delay is over, when ArrivalStep loads the count from the defines.
  special_countdown_ = 10;
  slowdown_ = 0.0f;
  alarm_.Reset();
  if (Defines(Context()) != nullptr) RearmMissingCountdown();
}

// Draws how many arrivals may stay random while the pattern lacks jewels. Done on entry and again
// after each arrival chosen for the pattern.
void M4_WaitForInputState::RearmMissingCountdown() {
  const GameDefines* defines = Defines(Context());
  if (defines == nullptr) return;
  missing_countdown_ = Context().random.Range(defines->M4_MissingJewelGenerationMinIncidence,
                                              defines->M4_MissingJewelGenerationMaxIncidence);
}

void M4_WaitForInputState::Update() {
  JewelGame* game = &Owner();
  JewelBoard& board = game->Board();
  CountTime();
  if (const GameDefines* defines = Defines(Context()))
    alarm_.Step(Context(), board, step_, defines->M4_AlarmSoundInterval,
                defines->M4_AlarmVoiceInterval, kVoiceGame4Warning);
  // A failed arrival ends the game only if no jewel is still appearing. Otherwise play goes on;
  // the countdown has already been wound on by an interval, so the next attempt normally comes
  // later and succeeds if the player has made room.
  if (!ArrivalStep(board) && !board.Rules().Any(Motion::kAppear)) {
    ChangeState(kM4GameOver);
    return;
  }
  // Finished motions are closed before WalkToTargets starts new ones, so a jewel whose shake has
  // ended can shake again in the same frame if it is still blocked.
  FinishAppear(board, true);
  FinishMoves(board, true, true, true);
  FinishShakes(board);
  WalkToTargets(board);
  CheckMiniBoardPattern(Owner());
  CheckMovingMatches(Owner());
  RollingStep(board);
}

// Returns false when an arrival that was due could not be placed, or when the mini board or the
// defines are absent. True also covers frames in which nothing was due.
bool M4_WaitForInputState::ArrivalStep(JewelBoard& board) {
  JewelGame* game = &Owner();
  MiniBoard* mini = game->GetMiniBoard();
  const GameDefines* defines = Defines(Context());
  if (mini == nullptr || defines == nullptr) return false;
  if (!started_) {
    if (total_ >= defines->M4_JewelGenerationStartDelay) {
      started_ = true;
      interval_ = defines->M4_JewelGenerationInitialInterval;
      // With the countdown at zero, the first arrival comes on the next frame rather than a full
      // interval later, unless a clock special is holding arrivals.
      countdown_ = 0.0f;
      special_countdown_ = defines->M4_SpecialGenerationInitialCountdown;
    }
    return true;
  }
  // The clock special holds the arrivals, countdown included.
  if (slowdown_ > 0.0f) {
    slowdown_ -= step_;
    return true;
  }
  countdown_ -= step_;
  if (countdown_ >= 0.0f) return true;
  // Adding the interval instead of setting it keeps the overshoot: -0.25 with an interval of 2
  // becomes 1.75, so uneven frames do not slow the average rate. At most one arrival is handled
  // per frame.
  countdown_ += interval_;
  // Counts arrivals down to the next special. From 5, four arrivals bring jewels and the fifth
  // brings a special in place of a jewel.
  --special_countdown_;
  PlayModeSound(Context(), kModeSoundRefill);

  if (special_countdown_ > 0) {
    // The first arrival fills the board with the whole starting count at once; later ones bring a
    // single jewel.
    if (arrival_count_ == 0) {
      for (int32_t i = 0; i < defines->M4_JewelGenerationStartCount; ++i) {
        if (!SpawnRandomJewel(Owner(), true)) return false;
      }
    } else if (mini->pattern_timer <= 0.0f) {
      // Arrivals take the pattern into account only once its timer has run out; until then they
      // are purely random.
      if (!ArriveForPattern(board, *mini)) return false;
    } else if (!SpawnRandomJewel(Owner(), true)) {
      return false;
    }
  } else {
    special_countdown_ = Context().random.Range(defines->M4_SpecialGenerationMinIncidence,
                                                defines->M4_SpecialGenerationMaxIncidence);
    if (!SpawnRandomSpecial(board)) return false;
  }

  // Arrivals speed up every so many; data without a step count never speeds them up.
  const int32_t incidence = defines->M4_JewelGenerationDecreaseIncidence;
  // Zero is divisible by every step count, so the test above zero keeps the first arrival from
  // shortening the interval. With a step count of 10, it shortens when the counter stands at 10,
  // 20 and so on.
  if (arrival_count_ > 0 && incidence > 0 && arrival_count_ % incidence == 0) {
    interval_ -= defines->M4_JewelGenerationDecreaseValue;
    // Without this floor the interval could reach zero or less, the countdown would never recover,
    // and a jewel would arrive every frame.
    if (interval_ < 0.1f) interval_ = 0.1f;
  }
  ++arrival_count_;
  return true;
}

// Compares the kinds the pattern needs with those on the board and now and then supplies one that
// is lacking. While nothing is lacking, the arrival is random and the countdown stands still.
bool M4_WaitForInputState::ArriveForPattern(JewelBoard& board, const MiniBoard& mini) {
  std::map<int32_t, int32_t> wanted;
  mini.CountKinds(wanted);
  const std::map<int32_t, int32_t> present = board.Rules().CountKinds();
  std::vector<int32_t> missing;
  for (const auto& [kind, count] : wanted) {
    const auto found = present.find(kind);
    const int32_t shortage = count - (found != present.end() ? found->second : 0);
    // A kind is listed once for each jewel lacking, so greater shortages are picked more often: 3
    // wanted and 1 present lists it twice. A surplus gives a negative shortage and adds nothing.
    for (int32_t i = 0; i < shortage; ++i) missing.push_back(kind);
  }
  if (!missing.empty()) {
    // From a countdown of 2, two arrivals stay random and the third supplies a missing kind. The
    // countdown is redrawn only after the jewel has been placed.
    if (missing_countdown_ < 1) {
      const int32_t pick = Context().random.Range(0, static_cast<int32_t>(missing.size()));
      if (!PlaceAtRandomFreeCell(board, missing[static_cast<size_t>(pick)], true)) return false;
      RearmMissingCountdown();
      return true;
    }
    --missing_countdown_;
  }
  return SpawnRandomJewel(Owner(), true);
}

void M4_WaitForInputState::SetOffSpecial(JewelBoard& board, Special& special, int32_t row,
                                         int32_t column) {
  const int32_t kind = special.Kind();
  PlaySpecialSound(special);
  PlayVoice(Context(), VoiceOfKind(kind));
  ShowSpecialEffects(board, special, row, column);
  const float f = Freshness(special);
  // Default values used when no defines are loaded. It is a local of this function, so the
  // reference below stays valid through the whole switch.
  const GameDefines no_defines;
  const GameDefines& defines = Defines(Context()) != nullptr ? *Defines(Context()) : no_defines;
  const Math::Vec3 point = CellPoint(static_cast<float>(row), static_cast<float>(column));
  switch (kind) {
    case kSpecialMultiplier:
      ArmMultiplier(board, special, row, column);
      break;
    case kSpecialRolling:
      special.fired = true;
      // One rolls at a time: the one still rolling stops where it is.
      rolling_.reset();
      // The old special must be gone before this one is built. Plain assignment would build the
      // new one first and destroy the old one afterwards, so its RollingEnded event would follow
      // the new one's first RollingAt.
      rolling_ = std::make_unique<RollingSpecial>(Owner(), static_cast<float>(row),
                                                  static_cast<float>(column),
                                                  defines.M4_Special_SnowballSpeed,
                                                  Between(f, defines.M4_Special_SnowballMinLifetime,
                                                          defines.M4_Special_SnowballMaxLifetime));
      if (Achievements* achievements = Context().achievements) achievements->CountSnowball();
      break;
    case kSpecialClock:
      special.fired = true;
      // Replaces any hold still running instead of adding to it.
      slowdown_ =
          Between(f, defines.M4_Special_ClockMinInterval, defines.M4_Special_ClockMaxInterval);
      // Gives back three shortenings, and this outlasts the hold: with a decrease of 0.1, an
      // interval of 1.0 becomes 1.3 and shrinks again only with later arrivals.
      interval_ += 3.0f * defines.M4_JewelGenerationDecreaseValue;
      ShowCountdownLabel(board, point, slowdown_);
      break;
    case kSpecialCash: {
      special.fired = true;
      // The fraction is cut off before multiplying: halfway between 100 and 301 is 200.5, which
      // becomes 200 and scores 1000. ApplyPendingMultiplier is not called, so an armed multiplier
      // is left for a later score.
      const auto amount = static_cast<int32_t>(
          Between(f, defines.M4_Special_CashMinAmount, defines.M4_Special_CashMaxAmount));
      const int32_t points = amount * kCashFactor;
      if (JewelGame* game = &Owner()) game->Record().AddScore(points);
      ShowPointsLabel(board, points, point);
      break;
    }
    default:
      // The column goes first here, the reverse of the row and column order used by the other
      // calls.
      TriggerSpecial(Owner(), column, row);
      break;
  }
}

void M4_WaitForInputState::RollingStep(JewelBoard& board) {
  // Ends here when nothing is rolling or when Move reports that it still rolls. What follows runs
  // once, in the frame the lifetime ends, and needs the object alive for its position.
  if (!rolling_ || rolling_->Move(step_)) return;
  if (const SpecialDefinition* definition = RollingDefinition(Context()))
    Show(board, definition->effect, rolling_->Row(), rolling_->Column());
  rolling_.reset();
}

// Shared by the normal exit and the abort, so neither leaves effects on the board or a special
// rolling into another state.
void M4_WaitForInputState::Leave() {
  Owner().Events().Emit(board_events::BoardEffectsCleared{});
  rolling_.reset();
}

void M4_WaitForInputState::Abort() {
  Leave();
}

void M4_WaitForInputState::Exit() {
  Leave();
}

void WalkingGameOverState::Enter() {
  JewelGame& game = Owner();
  // The ending spins resting jewels one by one and waits for all of them: a jewel still walking
  // or shaking would never rest again, as nothing finishes its motion once the game is over.
  StopWalkers(game.Board());
  game.GameOver(true);
}

// --- the walks of modes 4 and 5 ------------------------------------------------------------------

void WalkToTargets(JewelBoard& board) {
  // The list is taken before any jewel moves, so one that steps into a cell not yet visited is not
  // walked a second time in the same frame.
  const std::vector<Cell> walkers = board.Rules().Walkers();
  AStarGrid* grid = board.Grid();
  GameSounds* sounds = board.Context().sounds;
  std::vector<AStarNode*> path;
  for (const Cell& walker : walkers) {
    BoardRules::CellState& state = *board.Edit(walker);
    const Cell target = state.target;
    // Arrival is noticed on the pass after the last step, when the jewel already stands on its
    // target. This needs no grid, so it works even where no path could be searched.
    if (walker == target) {
      state.has_target = false;
      state.target = {};
      state.arrived = true;
      if (sounds != nullptr) sounds->PlayModeSound(kModeSoundWalkerArrived, false);
      continue;
    }
    if (grid == nullptr) continue;
    // The path is searched afresh for each step and only its first cell is used, so a walker
    // adapts when the board changes on its way.
    if (grid->FindPath(grid->NodeAt(walker.row, walker.column),
                       grid->NodeAt(target.row, target.column), path) &&
        !path.empty()) {
      const Cell next{path.front()->row, path.front()->column};
      board.MoveJewel(walker, next, true, true, true);
      board.SetGlintVisible(next, false);
      continue;
    }
    // Walled in: it shakes once and keeps trying every frame until the shake ends.
    if (state.motion.Current() != Motion::kShake) {
      board.Play(walker, Motion::kShake, false, true);
      if (sounds != nullptr) sounds->PlayModeSound(kModeSoundWalkerBlocked, false);
    }
  }
}

// --- scoring -------------------------------------------------------------------------------------

void ScoreMovingLines(GameRecord& record) {
  // Scores all groups first and plays the voices in a second pass, because a multiplier used by
  // one group changes the voice of every group long enough to have one.
  const GameContext& context = record.Context();
  JewelBoard& board = record.Board();
  const MatchList& matches = board.Matches();
  bool multiplied = false;
  for (const CellGroup& group : matches) {
    const int64_t n = GroupSize(group);
    // Read before the multiplier is applied, so it tells whether this group was the one to receive
    // it.
    const bool pending = record.special_multiplier_pending != 0;
    // Grows with about the cube of the length: 3 jewels give 25 x 1 x 2 x 3 = 150, 4 give 600 and
    // 5 give 1500. The value stays in 64 bits until Saturate brings it down to 32.
    const int64_t base = n >= 3 ? Times(Times(Times(kMode4Base, n - 2), n - 1), n) : 0;
    const int32_t points = Saturate(record.ApplyPendingMultiplier(base));
    multiplied = multiplied || pending;
    ShowPointsLabel(board, points, GroupLabelPosition(group));
    record.AddScore(points);
    // Tests the points after the multiplier. Without one, 13 jewels give 42900 and fall short,
    // while 14 give 54600 and unlock it.
    if (points > 49999) Unlock(context, achievement_ids::kMovingLine50k);
  }
  for (const CellGroup& group : matches) {
    const int32_t n = GroupSize(group);
    if (n < 5) continue;
    // Lines of 5 to 7 are tier 0, 8 to 12 tier 1, 13 to 20 tier 2 and longer ones tier 3. A line
    // of 9 uses voice 34, or 35 if any group in this call was multiplied; lines of 3 or 4 score
    // without a voice.
    const int32_t tier = n <= 7 ? 0 : n <= 12 ? 1 : n <= 20 ? 2 : 3;
    PlayVoice(context, kVoiceMovingLines[tier] + (multiplied ? 1 : 0));
    if (tier > 0 || multiplied) context.TakeAutomaticScreenshot();
  }
}

void ScoreMiniBoardPattern(GameRecord& record, int32_t pattern, const CellGroup& group) {
  const GameContext& context = record.Context();
  const GameDefinitions* definitions = context.definitions;
  JewelBoard* board = &record.Board();
  // An unknown pattern returns before the multiplier is touched, so an armed one is kept for the
  // next score.
  if (definitions == nullptr || pattern < 0 ||
      static_cast<size_t>(pattern) >= definitions->extra_combinations.size()) {
    return;
  }
  const int32_t value = definitions->extra_combinations[static_cast<size_t>(pattern)].score;
  const bool multiplied = record.special_multiplier_pending != 0;
  // A pattern with a score of 4 gives 25 x 4 = 100 points before any multiplier. The size of the
  // group plays no part; it only places the label.
  const int32_t points = Saturate(record.ApplyPendingMultiplier(Times(kMode4Base, value)));
  record.AddScore(points);
  ShowPointsLabel(*board, points, GroupLabelPosition(group));
  if (multiplied) {
    PlayVoice(context, kVoicePatternMultiplied);
    context.TakeAutomaticScreenshot();
  } else {
    PlayVoice(context, kVoicePattern);
  }
}

}  // namespace VeltraQuorn
