/*
 * Drives a JewelGame frame by frame with a fixed clock step and scripted pointer events.
 * Construction wires the definitions, clip timings and grid picker into the context before
 * StartGame resets the generators and begins a game; each Frame then sets the clock, advances the
 * game and may record a trace. Pointer calls turn a cell into pixels and pixels into a normalised
 * event, which the picker can map back to the cell. Games are begun, advanced, reached and ended
 * through virtual methods, so a derived harness can supply its own. Board letters are read through
 * SelectedMode(), which must therefore match the running game.
 */
#include "support/rules_harness.h"

#include <cmath>
#include <utility>

#include "core/clocks.h"
#include "core/display_settings.h"
#include "core/services.h"
#include "definitions/services.h"
#include "game/game_record.h"
#include "game/modes.h"
#include "platform/process_state.h"
#include "support/rules_definitions.h"

namespace game_harness {

using VeltraQuorn::GameContext;
using VeltraQuorn::JewelGame;

// The last string given ends up as row 0: three rows get five empty ones above them. Eight or more
// rows come back unchanged, and SetBoard reads only the first eight.
std::vector<std::string> BottomRows(std::vector<std::string> rows) {
  while (rows.size() < 8) rows.insert(rows.begin(), "........");
  return rows;
}

// Needs a mode with seven kinds, which are modes 0, 1 and 4; in the others "G" has no kind and
// LetterKind gives -1.
const std::vector<std::string> kNoMoveBoard = {"GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC",
                                               "ABGEDFAE", "CCFACGFD", "EABFABBC", "DAADDGGF"};

namespace {

// Eight cells of 64 pixels make a 512-pixel square, centred on the 1024x768 screen: x from 256 to
// 768, y from 128 to 640. GridCellToScreen and GridPicker both use these values and have to remain
// inverses.
constexpr float kGridLeft = 256.0f;
constexpr float kGridTop = 128.0f;
constexpr float kGridCell = 64.0f;

// The screen pixel of a cell's centre on the plain grid the harness points at without a view:
// row 7 at the top; false for a cell off the board.
bool GridCellToScreen(int32_t row, int32_t column, float& x, float& y) {
  if (!VeltraQuorn::JewelBoard::IsValidCell(row, column)) return false;
  // The half cell aims at the middle, which leaves room for rounding when the position is
  // normalised and scaled back. Row 7, column 0 gives (288, 160); row 0, column 0 gives (288,
  // 608).
  x = kGridLeft + (static_cast<float>(column) + 0.5f) * kGridCell;
  y = kGridTop + (static_cast<float>(VeltraQuorn::kBoardSize - 1 - row) + 0.5f) * kGridCell;
  return true;
}

// A game without a view learns the cell under the pointer from the plain grid the harness points
// at.
class GridPicker : public VeltraQuorn::CellPicker {
 public:
  std::optional<VeltraQuorn::Cell> CellAt(float x, float y) override {
    // Floor keeps points just left of or above the grid off the board: x = 250 gives -6 / 64,
    // which floors to -1, where a plain cast would give column 0.
    const auto column = static_cast<int32_t>(std::floor((x - kGridLeft) / kGridCell));
    const auto row =
        VeltraQuorn::kBoardSize - 1 - static_cast<int32_t>(std::floor((y - kGridTop) / kGridCell));
    if (!VeltraQuorn::JewelBoard::IsValidCell(row, column)) return std::nullopt;
    return VeltraQuorn::Cell{row, column};
  }
};

}  // namespace

// The game starts last because it needs the definitions and picker. Virtual calls made in here
// reach this class's own versions, which is why a derived harness uses the other constructor and
// starts its games itself.
RulesHarness::RulesHarness(const RulesOptions& options)
    : RulesHarness(options, std::make_unique<GameContext>(FrameClock::Instance())) {
  UseRulesDefinitions();
  PointOnGrid();
  ready_ = true;
  if (options_.start_game) StartGame(options_.mode);
}

RulesHarness::RulesHarness(const RulesOptions& options, std::unique_ptr<GameContext> context)
    : options_(options), context_(std::move(context)) {
  // The context holds a plain pointer to this member, so it must not be used beyond the harness's
  // life.
  context_->definitions = &definitions_;
  CurrentDisplayMode() = {kWidth, kHeight};
  FrameClock::Instance().SetDelta(options_.frame_seconds);
}

RulesHarness::~RulesHarness() {
  // The game ends before the process state it runs on is reset, and before the members go, as
  // picker_ would otherwise be destroyed ahead of the game pointing to it. A derived override can
  // no longer run at this point, so a derived harness ends its own games in its own destructor.
  RulesHarness::EndGame();
  // The next harness of the same case starts on a fresh process too.
  platform::ResetProcessState();
  ResetDisplaySettings();
}

void RulesHarness::UseRulesDefinitions() {
  // Appends to the store, so this is to be called once per harness.
  FillRulesDefinitions(definitions_);
  ::Services::GameDefinitionsSlot.Register(&definitions_);
  context_->motions = RulesMotions();
}

void RulesHarness::PointOnGrid() {
  picker_ = std::make_unique<GridPicker>();
}

void RulesHarness::StartGame(int32_t mode) {
  EndGame();
  // The mode and both generator states are set before BeginGame, so that whatever the game's start
  // draws is the same on each run of a script.
  SelectedMode() = mode;
  Context().random.SetState(0);
  Context().rand.SetState(1);
  frame_ = 0;
  trace_.clear();
  BeginGame(mode);
  // There is no picker when the games ask their view. With one, BeginGame must have left a running
  // game, since Game() doesn't check for null.
  if (picker_) Game().SetPicker(picker_.get());
}

void RulesHarness::BeginGame(int32_t mode) {
  game_ = std::make_shared<JewelGame>(*context_, VeltraQuorn::RulesOfMode(mode), 0);
  game_->Start();
}

// Does nothing when no game is running, so StartGame can call it the first time too.
void RulesHarness::EndGame() {
  if (game_) game_->Shutdown();
  game_.reset();
}

JewelGame& RulesHarness::Game() {
  // Requires a running game, and so do Board() and all that goes through it; frames and pointer
  // events, by contrast, tolerate having none.
  return *RunningGame();
}

// --- frames -------------------------------------------------------------------------------------

void RulesHarness::Frame() {
  // The clock is shared by the process, so the step is set again for each frame in case something
  // else changed it.
  FrameClock::Instance().SetDelta(options_.frame_seconds);
  Advance();
  // Counted before tracing, so the first traced frame is number 1. Frames without a running game
  // are counted but not traced.
  ++frame_;
  JewelGame* game = RunningGame();
  if (tracing_ && game != nullptr)
    trace_.push_back({frame_, game->CurrentStateName(), Context().random.State(),
                      game->Record().score, BoardText()});
}

void RulesHarness::Advance() {
  if (game_) game_->Update();
}

void RulesHarness::Frames(int count) {
  for (int i = 0; i < count; ++i) Frame();
}

bool RulesHarness::RunUntil(const std::function<bool()>& condition, int max_frames) {
  for (int i = 0; i < max_frames; ++i) {
    if (condition()) return true;
    Frame();
  }
  // A last check after the final frame, so a condition first met by frame max_frames still counts.
  // The default 600 frames are 10 seconds of game time at 1/60 second each.
  return condition();
}

bool RulesHarness::RunUntilState(const std::string& name, int max_frames) {
  return RunUntil([&] { return Game().CurrentStateName() == name; }, max_frames);
}

bool RulesHarness::RunUntilIdle(int max_frames) {
  return RunUntil([&] { return Board().Rules().AllIdle(); }, max_frames);
}

// --- pointer ------------------------------------------------------------------------------------

bool RulesHarness::CellToScreen(int32_t row, int32_t column, float& x, float& y) {
  return GridCellToScreen(row, column, x, y);
}

void RulesHarness::Pointer(void (JewelGame::*handler)(const MouseEvent&), float x, float y) {
  const DisplayMode& display = CurrentDisplayMode();
  MouseEvent event;
  // Set for moves and releases as well as presses.
  event.left = 1;
  // The centre of row 7, column 0, at (288, 160), becomes about (0.281, 0.208) on the 1024x768
  // display. Without a running game the event is dropped.
  event.x = x / static_cast<float>(display.width);
  event.y = y / static_cast<float>(display.height);
  if (JewelGame* game = RunningGame()) (game->*handler)(event);
}

void RulesHarness::PressAt(float x, float y) {
  Pointer(&JewelGame::OnPointerDown, x, y);
}

void RulesHarness::MoveAt(float x, float y) {
  Pointer(&JewelGame::OnPointerMove, x, y);
}

void RulesHarness::ReleaseAt(float x, float y) {
  Pointer(&JewelGame::OnPointerUp, x, y);
}

void RulesHarness::Press(int32_t row, int32_t column) {
  float x = 0.0f, y = 0.0f;
  // A cell off the board sends no event at all; Move and Release do the same.
  if (CellToScreen(row, column, x, y)) PressAt(x, y);
}

void RulesHarness::Move(int32_t row, int32_t column) {
  float x = 0.0f, y = 0.0f;
  if (CellToScreen(row, column, x, y)) MoveAt(x, y);
}

void RulesHarness::Release(int32_t row, int32_t column) {
  float x = 0.0f, y = 0.0f;
  if (CellToScreen(row, column, x, y)) ReleaseAt(x, y);
}

// No frame runs between the two events, so the game gets both before its next update.
void RulesHarness::Click(int32_t row, int32_t column) {
  Press(row, column);
  Release(row, column);
}

// The move is a single jump with no frames in between. Both cells should be on the board: with a
// target off it, the move and release are dropped and the press is left standing.
void RulesHarness::Drag(int32_t from_row, int32_t from_column, int32_t to_row, int32_t to_column) {
  Press(from_row, from_column);
  Move(to_row, to_column);
  Release(to_row, to_column);
}

// --- literal boards -----------------------------------------------------------------------------

int32_t RulesHarness::LetterKind(char letter) const {
  const ModeDefinition& mode = definitions_.modes[static_cast<size_t>(SelectedMode())];
  const char upper =
      letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  const int index = upper - 'A';
  // The sign is tested first because a negative index would turn into a huge size_t. In mode 1
  // both "a" and "A" give 39; in mode 2, with six kinds, "G" gives -1.
  if (index < 0 || static_cast<size_t>(index) >= mode.jewel_kinds.size()) return -1;
  return mode.jewel_kinds[static_cast<size_t>(index)];
}

char RulesHarness::KindLetter(int32_t kind) const {
  const ModeDefinition& mode = definitions_.modes[static_cast<size_t>(SelectedMode())];
  for (size_t i = 0; i < mode.jewel_kinds.size(); ++i) {
    if (mode.jewel_kinds[i] == kind) return static_cast<char>('A' + i);
  }
  return '?';
}

void RulesHarness::SetBoard(const std::vector<std::string>& rows) {
  VeltraQuorn::JewelBoard& board = Board();
  board.Matches().clear();
  board.DeleteJewels();
  for (size_t line = 0; line < rows.size() && line < 8; ++line) {
    const auto row = static_cast<int32_t>(7 - line);
    const std::string& text = rows[line];
    // A short string leaves the rest of its row empty, and characters past the eighth are ignored.
    for (size_t i = 0; i < text.size() && i < 8; ++i) {
      const char letter = text[i];
      if (letter == '.') continue;
      // The column comes first here, whereas a Cell and the harness's own methods take the row
      // first.
      board.PlaceNewJewel(static_cast<int32_t>(i), row, LetterKind(letter), false);
      if (auto* state = board.Edit({row, static_cast<int32_t>(i)}))
        state->is_new = letter >= 'a' && letter <= 'z';
    }
  }
}

// The new mark is not shown: a jewel set as "a" reads back as "A". A full text has 71 characters,
// 64 cells and 7 separators.
std::string RulesHarness::BoardText() {
  std::string text;
  for (int32_t row = 7; row >= 0; --row) {
    for (int32_t column = 0; column < 8; ++column) {
      const auto* jewel = Board().JewelAt(row, column);
      text += jewel != nullptr ? KindLetter(jewel->kind) : '.';
    }
    if (row > 0) text += '/';
  }
  return text;
}

bool RulesHarness::FindLineSwap(VeltraQuorn::Cell& from, VeltraQuorn::Cell& to) {
  using VeltraQuorn::kBoardSize;
  // Swaps are tried on this copy of the kinds, so the search leaves the real board untouched.
  // Empty cells hold -1.
  int32_t kinds[kBoardSize][kBoardSize];
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const auto* jewel = Board().JewelAt(row, column);
      kinds[row][column] = jewel != nullptr ? jewel->kind : -1;
    }
  }
  // Counts the cell itself, then equal neighbours both ways along its row and its column, stopping
  // at the first different kind.
  auto run_through = [&](int32_t row, int32_t column) {
    const int32_t kind = kinds[row][column];
    if (kind < 0) return false;
    int32_t across = 1;
    for (int32_t c = column - 1; c >= 0 && kinds[row][c] == kind; --c) ++across;
    for (int32_t c = column + 1; c < kBoardSize && kinds[row][c] == kind; ++c) ++across;
    int32_t up = 1;
    for (int32_t r = row - 1; r >= 0 && kinds[r][column] == kind; --r) ++up;
    for (int32_t r = row + 1; r < kBoardSize && kinds[r][column] == kind; ++r) ++up;
    return across >= 3 || up >= 3;
  };
  auto try_swap = [&](VeltraQuorn::Cell a, VeltraQuorn::Cell b) {
    int32_t& first = kinds[a.row][a.column];
    int32_t& second = kinds[b.row][b.column];
    // Swapping equal kinds would change nothing, and a jewel can't be swapped with an empty cell.
    if (first < 0 || second < 0 || first == second) return false;
    std::swap(first, second);
    // Either jewel may complete a line where it lands, so both cells are checked. In a row A A B
    // A, swapping the last two gives A A A B, a run of three through the third cell.
    const bool lines = run_through(a.row, a.column) || run_through(b.row, b.column);
    // Undone before returning, so that each try starts from the board as it stands.
    std::swap(first, second);
    return lines;
  };
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      // Looking only right and up meets each adjacent pair once, 112 in all. The scan begins at
      // row 0, so the lowest fitting swap is the one returned.
      for (VeltraQuorn::Cell next :
           {VeltraQuorn::Cell{row, column + 1}, VeltraQuorn::Cell{row + 1, column}}) {
        if (!VeltraQuorn::JewelBoard::IsValidCell(next.row, next.column)) continue;
        if (try_swap({row, column}, next)) {
          from = {row, column};
          to = next;
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace game_harness
