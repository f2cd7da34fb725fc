// The board's cells and layers, the changes to its jewels, the mode's select and swap rules and the
// per-frame upkeep.

#include "game/jewel_board.h"

#include <algorithm>

#include "definitions/game_definitions.h"
#include "game/astar_grid.h"
#include "game/game_context.h"
#include "game/game_sounds.h"

namespace VeltraQuorn {

namespace be = board_events;

namespace {

// Goes through the board row by row, so a full clear reports its jewels in that order.
std::vector<Cell> AllCells() {
  std::vector<Cell> cells;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) cells.push_back({row, column});
  }
  return cells;
}

}  // namespace

JewelBoard::JewelBoard(GameContext& context, const BoardEvents& events, const ModeRules& mode)
    : context_(context),
      events_(events),
      mode_(mode),
      specials_(rules_, events, context.definitions, mode.Specials()) {
  // grid_ stays empty unless the mode has a record and that record asks for a grid, so Grid() may
  // have nothing to give.
  const ModeDefinition* record = ModeRecord();
  if (record != nullptr && record->has_astar_grid != 0) grid_ = std::make_unique<AStarGrid>(rules_);
}

JewelBoard::~JewelBoard() = default;

// Null when no definitions are loaded, so callers test the result before they read a flag from it.
const ModeDefinition* JewelBoard::ModeRecord() const {
  return context_.definitions != nullptr ? context_.definitions->Mode(mode_.Index()) : nullptr;
}

void JewelBoard::Teardown() {
  DeleteJewels();
  specials_.DeleteAll();
}

// The match list goes first, as it names cells that are about to be emptied.
void JewelBoard::DeleteJewels() {
  matches_.clear();
  DeleteJewels(AllCells());
}

// Empty cells are skipped, so a cell listed twice is deleted and reported once.
void JewelBoard::DeleteJewels(const std::vector<Cell>& cells) {
  for (const Cell& cell : cells) {
    const BoardRules::CellState* state = JewelAt(cell.row, cell.column);
    if (state == nullptr) continue;
    // The id is dropped directly instead of through Deselect, which would put the jewel to rest
    // and switch its effect off just before it is deleted.
    if (state->id == selected_id_) selected_id_ = 0;
    events_.Emit(be::JewelDeleted{state->id});
    rules_.Clear(cell);
  }
}

// Only the cells that Refill reports as placed are touched. Each new jewel is set to rest and
// announced with JewelPlaced before its appear motion starts, so listeners know the id by the time
// JewelMotionStarted names it.
void JewelBoard::FillEmpty() {
  std::vector<Cell> placed;
  rules_.Refill(context_.random, kinds_in_play_, excluded_kinds, &placed);
  for (const Cell& cell : placed) {
    BoardRules::CellState& state = *rules_.Jewel(cell);
    state.motion.Rest(context_.motions);
    events_.Emit(be::JewelPlaced{state.id, state.kind, cell});
    Play(cell, Motion::kAppear, false, false);
  }
}

// --- cells --------------------------------------------------------------------------------------

const BoardRules::CellState* JewelBoard::JewelAt(int32_t row, int32_t column) const {
  // The pointer leads into the cell and not to a jewel that can be followed: after a move, look
  // the jewel up again at its new cell.
  const BoardRules::CellState& state = rules_.At(row, column);
  return state.has_jewel ? &state : nullptr;
}

// Column comes before row here, the reverse of Cell. Returns the new jewel's id, or 0 for a cell
// off the board; 0 also stands for "nothing selected" in selected_id_.
uint32_t JewelBoard::PlaceNewJewel(int32_t column, int32_t row, int32_t kind, bool play_appear) {
  if (!IsValidCell(row, column)) return 0;
  const Cell cell{row, column};
  // A jewel already in the cell is replaced. Its deletion is reported before Place, while its id
  // can still be read.
  if (const BoardRules::CellState* old = JewelAt(row, column)) {
    if (old->id == selected_id_) selected_id_ = 0;
    events_.Emit(be::JewelDeleted{old->id});
  }
  const uint32_t id = rules_.Place(cell, kind);
  rules_.Jewel(cell)->motion.Rest(context_.motions);
  events_.Emit(be::JewelPlaced{id, kind, cell});
  if (play_appear) {
    Play(cell, Motion::kAppear, false, false);
  } else {
    ShowEffect(cell, JewelEffect::kDefault, true);
  }
  return id;
}

// --- a jewel's motion, selection and effects ----------------------------------------------------

void JewelBoard::Play(Cell cell, Motion motion, bool loop, bool deselect_first) {
  // Deselecting puts the jewel to rest, so it has to come before Start; afterwards it would cut
  // the new motion short.
  if (deselect_first) DeselectIfSelected(cell);
  BoardRules::CellState* state = rules_.Jewel(cell);
  if (state == nullptr) return;
  state->motion.Start(motion, loop, context_.motions);
  events_.Emit(be::JewelMotionStarted{state->id, motion, loop, false});
}

// Rest is reported as a looping kRotate with the last flag set, the flag that Play leaves false.
void JewelBoard::Rest(Cell cell) {
  BoardRules::CellState* state = rules_.Jewel(cell);
  if (state == nullptr) return;
  state->motion.Rest(context_.motions);
  events_.Emit(be::JewelMotionStarted{state->id, Motion::kRotate, true, true});
}

// Does nothing unless there is a jewel at the start and the target is an empty cell on the board.
// The jewel changes cell at once; the motion only shows the way there, and FinishMove later ends
// it.
void JewelBoard::MoveJewel(Cell from, Cell to, bool direction_clip, bool deselect, bool go_clip) {
  if (!rules_.HasJewel(from.row, from.column) || !IsValidCell(to.row, to.column) ||
      rules_.HasJewel(to.row, to.column))
    return;
  // The step is columns first, then rows: from row 2, column 3 to row 3, column 3 it is {0, 1}.
  const Motion motion =
      MotionForStep({to.column - from.column, to.row - from.row}, direction_clip, go_clip);
  // Must run while the jewel is still in its old cell, and before the move's motion starts, since
  // deselecting puts the jewel to rest.
  if (deselect) DeselectIfSelected(from);
  static_cast<void>(rules_.Move(from, to));
  BoardRules::CellState& state = *rules_.Jewel(to);
  // No clip stands for this step: the jewel goes straight there and rests, so nothing waits on a
  // move that would never finish.
  if (motion == Motion::kNone) {
    state.motion.Rest(context_.motions);
  } else {
    state.motion.Start(motion, false, context_.motions);
  }
  events_.Emit(be::JewelMoved{state.id, from, to, motion});
}

// Takes the cell the jewel moved to, as MoveJewel has already changed the board.
void JewelBoard::FinishMove(Cell cell) {
  BoardRules::CellState* state = rules_.Jewel(cell);
  if (state == nullptr) return;
  state->motion.Rest(context_.motions);
  events_.Emit(be::JewelMoveFinished{state->id});
}

// Flips the jewel's own mark, spin and effect but leaves selected_id_ alone; Select and Deselect
// keep that id in step.
void JewelBoard::ToggleSelection(Cell cell) {
  BoardRules::CellState* state = rules_.Jewel(cell);
  if (state == nullptr) return;
  // A shaking jewel loses its pending target, whichever way the selection then flips.
  if (state->motion.Current() == Motion::kShake) {
    state->has_target = false;
    state->target = {};
  }
  if (state->selected) {
    Rest(cell);
    ShowEffect(cell, JewelEffect::kSelection, false);
  } else {
    // An appearing jewel finishes growing in; it spins once it rests.
    if (state->motion.Current() != Motion::kAppear) Play(cell, Motion::kRotate, true, false);
    ShowEffect(cell, JewelEffect::kSelection, true);
  }
  state->selected = !state->selected;
}

// Selecting the jewel that is already selected changes nothing, so a repeated call cannot toggle
// it off. A different jewel first takes the selection away from the old one.
void JewelBoard::Select(Cell cell) {
  const BoardRules::CellState* state = JewelAt(cell.row, cell.column);
  if (state == nullptr || state->id == selected_id_) return;
  const uint32_t id = state->id;
  Deselect();
  ToggleSelection(cell);
  selected_id_ = id;
}

// The id is zeroed even when no cell is found for it, so a stale id cannot stay behind.
void JewelBoard::Deselect() {
  if (const std::optional<Cell> selected = Selected()) ToggleSelection(*selected);
  selected_id_ = 0;
}

bool JewelBoard::SwapWithSelected(Cell jewel) {
  // The cell is kept in a local, as the swap still needs it after the selection has been released.
  // The result is false both without a selection and when SwapJewels turns the pair down.
  const std::optional<Cell> selected = Selected();
  if (!selected) return false;
  ToggleSelection(jewel);
  ReleaseSelection();
  return SwapJewels(jewel, *selected);
}

void JewelBoard::DeselectIfSelected(Cell cell) {
  const BoardRules::CellState* state = JewelAt(cell.row, cell.column);
  if (state != nullptr && selected_id_ != 0 && state->id == selected_id_) Deselect();
}

void JewelBoard::ShowEffect(Cell cell, JewelEffect effect, bool shown) {
  if (const BoardRules::CellState* state = JewelAt(cell.row, cell.column))
    events_.Emit(be::JewelEffectShown{state->id, effect, shown});
}

void JewelBoard::SetGlintVisible(Cell cell, bool visible) {
  if (const BoardRules::CellState* state = JewelAt(cell.row, cell.column))
    events_.Emit(be::JewelGlintVisible{state->id, visible});
}

void JewelBoard::RemoveJewels(const CellGroups& groups, bool with_burst) {
  // Jewels stay on the board until rules_.Remove below, so an emptied cell cannot reveal a repeat.
  // The ids do: a cell shared by two groups is reported for the first and skipped for the second.
  std::vector<uint32_t> gone;
  for (const CellGroup& group : groups) {
    for (const Cell& cell : group) {
      const BoardRules::CellState* state = JewelAt(cell.row, cell.column);
      // A cell listed twice (overlapping squares) or already empty goes only once.
      if (state == nullptr || std::find(gone.begin(), gone.end(), state->id) != gone.end())
        continue;
      gone.push_back(state->id);
      // Selection changes are reported before JewelRemoved, while listeners still have the jewel.
      DeselectIfSelected(cell);
      events_.Emit(be::JewelRemoved{state->id, with_burst});
    }
  }
  rules_.Remove(groups);
  matches_.clear();
}

// Only starts the disappear motion; the jewel keeps its cell. Deselecting comes first because it
// would otherwise replace that motion with rest.
void JewelBoard::Vanish(Cell cell) {
  DeselectIfSelected(cell);
  BoardRules::CellState* state = rules_.Jewel(cell);
  if (state == nullptr) return;
  state->motion.Start(Motion::kDisappear, false, context_.motions);
  events_.Emit(be::JewelVanishing{state->id});
}

void JewelBoard::AdvanceMotions(float seconds) {
  // The motions must stay on the left of the &&, or a game without sounds would never advance
  // them.
  if (rules_.AdvanceMotions(seconds, context_.motions) && context_.sounds != nullptr)
    context_.sounds->PlayModeSound(kModeSoundLanded, true);
}

// --- the mode's rules ---------------------------------------------------------------------------

bool JewelBoard::CanSelect(Cell cell) const {
  // The mode is asked only about a cell that holds a jewel, so its rule need not deal with an
  // empty one.
  return rules_.HasJewel(cell.row, cell.column) && mode_.CanSelect(rules_, cell);
}

bool JewelBoard::CanSwap(Cell a, Cell b) const {
  return rules_.HasJewel(a.row, a.column) && rules_.HasJewel(b.row, b.column) &&
         mode_.CanSwap(rules_, a, b);
}

bool JewelBoard::SwapJewels(Cell a, Cell b) {
  // The mode gets b first. SwapWithSelected passes the selected cell as b, so the rule sees the
  // selected jewel and then the other one.
  if (!CanSwap(b, a)) return false;
  // Each jewel plays the step towards the other's cell. With a at row 2, column 3 and b at row 2,
  // column 4, b's jewel steps {-1, 0} and a's steps {1, 0}.
  const MotionStep to_a{a.column - b.column, a.row - b.row};
  const MotionStep to_b{b.column - a.column, b.row - a.row};
  const Motion b_motion = MotionForStep(to_a, true, false);
  const Motion a_motion = MotionForStep(to_b, true, false);
  BoardRules::CellState& first = *rules_.Jewel(a);
  BoardRules::CellState& second = *rules_.Jewel(b);
  second.motion.Start(b_motion, false, context_.motions);
  first.motion.Start(a_motion, false, context_.motions);
  first.swapped = true;
  second.swapped = true;
  // Both ids are read before Swap, because first and second refer to cells, whose jewels change
  // places there.
  const uint32_t first_id = first.id;
  const uint32_t second_id = second.id;
  static_cast<void>(rules_.Swap(a, b));
  events_.Emit(be::JewelMoved{second_id, b, a, b_motion});
  events_.Emit(be::JewelMoved{first_id, a, b, a_motion});
  return true;
}

int32_t JewelBoard::RandomKind() {
  // Every colour in play cleared from the board gives a jewel without a kind, and no draw.
  return PickKind(context_.random, kinds_in_play_, excluded_kinds, pick_scratch_);
}

// --- per frame ----------------------------------------------------------------------------------

void JewelBoard::Update() {
  // Jewel motions are not advanced here; JewelGame::Update calls AdvanceMotions for them at the
  // end of its frame.
  specials_.Update(context_.FrameStep());
}

void HintSparkle::Update(JewelBoard& board, float step, bool combo_running) {
  const BoardRules& cells = board.Rules();
  // The hint plays until it is taken off, and a hint left over a move would give away a move that
  // may no longer be there: moving jewels take it away.
  if (!cells.AllSettled() || !cells.IsFull() || combo_running) {
    Clear(board);
    return;
  }
  // Time counts only on a full, settled board with no combo running. Otherwise the countdown
  // stands still and later goes on from where it was.
  timer_ -= step;
  if (timer_ > 0.0f) return;
  // One hint at a time, or the hints pile up into what looks like a row of selections.
  Clear(board);
  GameContext& context = board.Context();
  std::vector<Cell> hints;
  cells.FindHints(hints);
  std::erase_if(hints, [&](const Cell& cell) { return !cells.IsSettled(cell.row, cell.column); });
  if (!hints.empty()) {
    const auto count = static_cast<int32_t>(hints.size());
    // The check for an empty list also keeps the remainder from dividing by zero.
    const Cell cell = hints[static_cast<size_t>(context.random.Next() % count)];
    shown_ = cells.At(cell).id;
    board.Events().Emit(board_events::HintShown{shown_});
  }
  const GameDefinitions* definitions = context.definitions;
  // A new interval is set even when no hint was found, so the search is not repeated on every
  // frame.
  if (definitions == nullptr) {
    timer_ = kDefaultInterval;
    return;
  }
  const float low = definitions->defines.RandomParticleMinInterval;
  const float high = definitions->defines.RandomParticleMaxInterval;
  const float r = static_cast<float>(context.rand.Next()) / static_cast<float>(GameRandom::kMax);
  // r runs from 0 to 1 and spreads the wait between the two limits: with limits 4 and 10, r = 0.5
  // gives 7.
  timer_ = low + r * (high - low);
}

void HintSparkle::Clear(JewelBoard& board) {
  // Update calls this on every frame of an unsettled board; the test keeps HintsCleared to one
  // event for each hint shown.
  if (shown_ == 0) return;
  shown_ = 0;
  board.Events().Emit(board_events::HintsCleared{});
}

// --- the second layer ---------------------------------------------------------------------------

SpecialLayer::~SpecialLayer() {
  for (auto& special : specials_) special.reset();
}

Special* SpecialLayer::At(int32_t row, int32_t column) const {
  return BoardRules::IsValidCell(row, column)
             ? specials_[static_cast<size_t>(row * kBoardSize + column)].get()
             : nullptr;
}

// Gives the special a fresh id but does not put it on the layer; that takes a call to Set.
std::shared_ptr<Special> SpecialLayer::Make(int32_t kind) {
  return std::make_shared<Special>(events_, definitions_, kind, ++last_id_);
}

void SpecialLayer::Set(int32_t row, int32_t column, std::shared_ptr<Special> special) {
  if (!BoardRules::IsValidCell(row, column)) return;
  // The mark is set before the pointer is moved into the array, since after the move the null test
  // would read an emptied pointer. A null special empties the cell and its mark.
  cells_.MarkSpecial(row, column, special != nullptr);
  specials_[static_cast<size_t>(row * kBoardSize + column)] = std::move(special);
}

void SpecialLayer::Clear(int32_t row, int32_t column) {
  Set(row, column, nullptr);
}

void SpecialLayer::Move(const Special& special, Cell from, Cell to) {
  if (!BoardRules::IsValidCell(from.row, from.column) ||
      !BoardRules::IsValidCell(to.row, to.column))
    return;
  auto& source = specials_[static_cast<size_t>(from.row * kBoardSize + from.column)];
  // A special that no longer sits in its start cell is not moved, so a late call cannot carry off
  // another one that took its place.
  if (source.get() != &special) return;
  // Taken out before Set, so a move onto the same cell clears the mark and then restores both mark
  // and special.
  std::shared_ptr<Special> moved = std::move(source);
  cells_.MarkSpecial(from.row, from.column, false);
  Set(to.row, to.column, std::move(moved));
}

void SpecialLayer::DeleteAll() {
  // These specials are left in place here; Update drops them once their lifetime is used up.
  if (upkeep_ == SpecialUpkeep::kOwnedByBombs) return;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) Clear(row, column);
  }
}

void SpecialLayer::Update(float step) {
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      Special* special = At(row, column);
      if (special == nullptr) continue;
      bool stays;
      // In this mode the layer neither reads fired nor counts the lifetime down; it only waits for
      // the lifetime to reach zero.
      if (upkeep_ == SpecialUpkeep::kOwnedByBombs) {
        stays = special->lifetime > 0.0f;
      } else if (special->fired) {
        stays = false;
      } else {
        // Only kRunDown uses up time: a lifetime of 1.0 with steps of 0.25 ends on the fourth
        // update, as exactly zero no longer stays.
        if (upkeep_ == SpecialUpkeep::kRunDown) special->lifetime -= step;
        stays = special->lifetime > 0.0f;
      }
      // Comes last because special is a plain pointer and may be dead once the layer lets go of
      // it.
      if (!stays) Clear(row, column);
    }
  }
}

// --- the match list -----------------------------------------------------------------------------

int32_t GroupOf(const MatchList& matches, Cell cell) {
  // When groups overlap, the first one that holds the cell wins; -1 means that none does.
  for (size_t g = 0; g < matches.size(); ++g) {
    if (GroupContains(matches[g], cell)) return static_cast<int32_t>(g);
  }
  return -1;
}

bool GroupContains(const CellGroup& group, Cell cell) {
  return std::find(group.begin(), group.end(), cell) != group.end();
}

int32_t GroupLineCount(const CellGroup& group) {
  // The answer is 1 or 2, never more. Three cells in row 0 count as one line; adding a cell from
  // row 1 makes it 2.
  if (group.size() < 2) return 1;
  const bool one_row = std::all_of(group.begin(), group.end(),
                                   [&](const Cell& cell) { return cell.row == group[0].row; });
  const bool one_column = std::all_of(
      group.begin(), group.end(), [&](const Cell& cell) { return cell.column == group[0].column; });
  return one_row || one_column ? 1 : 2;
}

Math::Vec3 GroupCentre(const CellGroup& group) {
  // Also avoids dividing by a count of zero below.
  if (group.empty()) return {};
  float rows = 0.0f;
  float columns = 0.0f;
  for (const Cell& cell : group) {
    rows += static_cast<float>(cell.row);
    columns += static_cast<float>(cell.column);
  }
  const auto count = static_cast<float>(group.size());
  // Rows go into x and columns into z: columns 2, 3 and 4 of row 1 give {1, 0, 3}.
  return {rows / count, 0.0f, columns / count};
}

Math::Vec3 GroupLabelPosition(const CellGroup& group) {
  const Math::Vec3 centre = GroupCentre(group);
  // Swaps the two axes of the centre, so that same group gets its label at {3, 0, 1}.
  return {centre.z, 0.0f, centre.x};
}

int32_t BiggestMatchPlace(const JewelBoard& board, const MatchList& matches,
                          const std::vector<int32_t>& kinds_in_play) {
  // Call this while the matched jewels are still on the board, as the kind is read from the first
  // cell of the biggest group. The result is a place in kinds_in_play, not a kind: kind 5 in the
  // list {2, 5, 7} gives 1.
  if (matches.empty()) return -1;
  size_t best = 0;
  for (size_t i = 1; i < matches.size(); ++i) {
    // Strictly more: the first of equal groups keeps its place.
    if (matches[i].size() > matches[best].size()) best = i;
  }
  const CellGroup& group = matches[best];
  if (group.empty()) return -1;
  const BoardRules::CellState* jewel = board.JewelAt(group.front().row, group.front().column);
  if (jewel == nullptr) return -1;
  const auto found = std::find(kinds_in_play.begin(), kinds_in_play.end(), jewel->kind);
  if (found == kinds_in_play.end()) return -1;
  return static_cast<int32_t>(found - kinds_in_play.begin());
}

}  // namespace VeltraQuorn
