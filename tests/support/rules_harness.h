#pragma once
// A running jewel game on its rules alone: the rules' own copy of the definitions
// (support/rules_definitions.h), no content pack, painter, view or sound, a fixed frame time,
// both random generators reset, and a scripted player that presses, moves and releases the
// pointer over board cells, which lie on a plain grid of 64-pixel cells on the screen. Each frame
// can be traced (state name, generator state, board contents), so two runs of one script can be
// compared. A harness that shows its games (support/game_harness.h) builds on it. Main thread
// only; one harness at a time, since it owns the process's services while it lives.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/input.h"
#include "definitions/game_definitions.h"
#include "game/game_context.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"

namespace game_harness {

struct RulesOptions {
  int32_t mode = 0;                    // 0..5, as SelectedMode()
  float frame_seconds = 1.0f / 60.0f;  // the fixed frame time
  bool start_game = true;              // start a game of the mode at once
};

// One traced frame.
struct TraceFrame {
  int32_t frame = 0;
  std::string state;          // the current state's registry name
  uint32_t random_state = 0;  // the game generator's state after the frame
  int32_t score = 0;          // the game's score after the frame
  std::string board;          // BoardText()
  bool operator==(const TraceFrame&) const = default;
};

// Rows of a literal board given from some row down to row 0, with empty rows added above.
std::vector<std::string> BottomRows(std::vector<std::string> rows);
// A full board of the seven kinds on which no line stands and no swap makes one.
extern const std::vector<std::string> kNoMoveBoard;

class RulesHarness {
 public:
  using Options = RulesOptions;
  // Screen size of the display mode the harness starts with, in pixels.
  static constexpr uint32_t kWidth = 1024;
  static constexpr uint32_t kHeight = 768;

  explicit RulesHarness(const RulesOptions& options = {});
  virtual ~RulesHarness();
  RulesHarness(const RulesHarness&) = delete;
  RulesHarness& operator=(const RulesHarness&) = delete;

  // The definitions loaded (and, for a harness that shows its games, what shows them); Error()
  // says what failed otherwise.
  bool Ready() const { return ready_; }
  const std::string& Error() const { return error_; }

  // Ends any game, resets both generators and the frame counter, and starts a game of the mode
  // as the mode screen does (restart 0).
  void StartGame(int32_t mode);
  VeltraQuorn::JewelGame& Game();
  VeltraQuorn::JewelBoard& Board() { return Game().Board(); }
  // The loaded definitions; a test may change them to try data the rules' copy does not hold.
  GameDefinitions& Definitions() { return definitions_; }
  // What the harness's games run on: the definitions, the motions' timings and the generators.
  virtual VeltraQuorn::GameContext& Context() { return *context_; }

  // One frame as the game object runs it: the game's update (and what shows it). Traced when
  // tracing is on.
  void Frame();
  void Frames(int count);
  // Frames until the condition holds (checked before each frame); false when it still does not
  // after max_frames.
  bool RunUntil(const std::function<bool()>& condition, int max_frames = 600);
  bool RunUntilState(const std::string& name, int max_frames = 600);
  // Frames until every jewel of layer one rests or spins.
  bool RunUntilIdle(int max_frames = 600);

  // The screen pixel of the cell's centre on the plain grid.
  virtual bool CellToScreen(int32_t row, int32_t column, float& x, float& y);
  // Pointer events as the game object delivers them (normalised position), over a cell or at
  // pixels.
  void Press(int32_t row, int32_t column);
  void Move(int32_t row, int32_t column);
  void Release(int32_t row, int32_t column);
  void PressAt(float x, float y);
  void MoveAt(float x, float y);
  void ReleaseAt(float x, float y);
  // Press and release on a cell, and press, move and release from one cell to another.
  void Click(int32_t row, int32_t column);
  void Drag(int32_t from_row, int32_t from_column, int32_t to_row, int32_t to_column);

  // A literal board: eight strings of eight characters, the first string row 7 (the top as
  // seen), the last row 0. "A".."G" are the mode's jewel kinds 1st..7th (its kind list), a lower
  // case letter the same kind marked new (as a fill leaves it), "." an empty cell. Every jewel
  // rests. Layer one is replaced; the match list is emptied.
  void SetBoard(const std::vector<std::string>& rows);
  // The board in the same letters, row 7 first, joined by "/"; "?" for a kind outside the list.
  std::string BoardText();
  // The letter of a kind ('?' outside the mode's list).
  char KindLetter(int32_t kind) const;
  int32_t LetterKind(char letter) const;

  // A swap of two adjacent jewels of different kinds that lines up three or more through one of
  // the two cells, found by trying every pair (rows first, then columns, row-major); false when
  // the board offers none. The reference the hint search is checked against.
  bool FindLineSwap(VeltraQuorn::Cell& from, VeltraQuorn::Cell& to);

  void SetTracing(bool on) { tracing_ = on; }
  const std::vector<TraceFrame>& Trace() const { return trace_; }
  int32_t FrameCount() const { return frame_; }

 protected:
  // For a harness that shows its games: the context it fills in (the harness keeps it), with
  // nothing loaded and no game started; it loads and starts them itself.
  RulesHarness(const RulesOptions& options, std::unique_ptr<VeltraQuorn::GameContext> context);

  // Starts a game of the mode (restart 0) and ends the running one; the running game or null.
  virtual void BeginGame(int32_t mode);
  virtual void EndGame();
  virtual VeltraQuorn::JewelGame* RunningGame() { return game_.get(); }
  // One frame of the running game and of what shows it.
  virtual void Advance();
  // The games learn the cell under the pointer from the plain grid; without it, from their view.
  void PointOnGrid();
  // The rules' own copy of the definitions and clip timings, in place of the pack's.
  void UseRulesDefinitions();
  // Notes what failed; false.
  bool Fail(std::string error) {
    error_ = std::move(error);
    return false;
  }
  void SetReady(bool ready) { ready_ = ready; }

 private:
  void Pointer(void (VeltraQuorn::JewelGame::*handler)(const MouseEvent&), float x, float y);

  RulesOptions options_;
  bool ready_ = false;
  std::string error_;
  std::unique_ptr<VeltraQuorn::GameContext> context_;
  GameDefinitions definitions_;
  std::shared_ptr<VeltraQuorn::JewelGame> game_;
  // Where the games find the cell under the pointer, when they have no view to ask.
  std::unique_ptr<VeltraQuorn::CellPicker> picker_;
  bool tracing_ = false;
  std::vector<TraceFrame> trace_;
  int32_t frame_ = 0;
};

}  // namespace game_harness
