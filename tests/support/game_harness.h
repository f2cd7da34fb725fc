#pragma once
// A running jewel game without a window: the real definitions, models and clip tables from the
// built content pack, the board painter's scene without a renderer (its nodes animate, frame
// events fire and picks hit, but nothing is drawn), a fixed frame time, both random generators
// reset, and a scripted player that presses, moves and releases the pointer over board cells.
// A rules test can do without the pack and the painter: see RulesOnly.
// Each frame can be traced (state name, generator state, board contents), so two runs of one
// script can be compared. Main thread only; one harness at a time, since it owns the process's
// services while it lives.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "core/input.h"
#include "definitions/game_definitions.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "gameview/board_view.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/run_context.h"
#include "support/kept_store.h"

namespace game_harness {

struct Options {
  int32_t mode = 0;                    // 0..5, as SelectedMode()
  float frame_seconds = 1.0f / 60.0f;  // the fixed frame time
  int workers = 2;                     // pool workers for the painter's load
  bool start_game = true;              // start a game of the mode at once
  // The games are shown by their board view, as in the game. Without one there is no painter and
  // they run unseen: the harness points at a plain grid of 64-pixel cells on the screen, tells
  // them the cell under the pointer from it, and hands them the jewel clips' timings.
  bool view = true;
  // A loopback sound device with the effect and voice loaders, the sound-event player and a
  // profile without a file: sounds and voices play (and draw their variants) as in the game,
  // rendered for each frame's time so they end as they would. No music.
  bool sound = true;
  // With sound: where the profile's saves go (read back with testing_support::SavedProfile);
  // none: nowhere.
  testing_support::KeptBytes saved_profile = nullptr;
  // The definitions and the clip timings come from the built content pack. Without it they are
  // the rules' own copy (support/rules_definitions.h), nothing is read from disk, and there is
  // neither a view nor sound whatever those options say.
  bool pack = true;
};

// Games that need no content pack, no painter and no sound: for the rules' tests.
Options RulesOnly();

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

class GameHarness {
 public:
  // Screen size of the display mode the harness starts with, in pixels.
  static constexpr uint32_t kWidth = 1024;
  static constexpr uint32_t kHeight = 768;

  explicit GameHarness(const Options& options = {});
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // The definitions loaded and, with a view, the painter built; Error() says what failed
  // otherwise.
  bool Ready() const { return ready_; }
  const std::string& Error() const { return error_; }

  // Ends any game, resets both generators and the frame counter, and starts a game of the mode
  // through the board window as the mode screen does (restart 0).
  void StartGame(int32_t mode);
  VeltraQuorn::JewelGame& Game();
  VeltraQuorn::JewelBoard& Board() { return Game().Board(); }
  // Whether the games are shown by a board view.
  bool HasView() const { return painter_ != nullptr; }
  // The running game's view; only with Options::view.
  VeltraQuorn::BoardView& View();
  // Only with Options::view.
  VeltraQuorn::JewelPainter3D& Painter();
  // The loaded definitions; a test may change them to try data the pack does not hold.
  GameDefinitions& Definitions();
  // What the harness's games run on: the definitions, the painter, the board window, with sound
  // the profile, the sound device, the voice and effect loaders and the sound-event player, the
  // motions' timings and the generators.
  VeltraQuorn::RunContext& Context();
  // The loopback sound device, or null without sound.
  Audio::AudioDevice* SoundDevice();
  // Whether the current mode's sound of code 93..112 plays now.
  bool IsModeSoundPlaying(int32_t code);

  // One frame as the game object runs it: the board window's update (the game and its view),
  // then the painter's scene update (animation; dt 0 while paused or suspended) and the lightmap
  // flash. Traced when tracing is on.
  void Frame();
  void Frames(int count);
  // Frames until the condition holds (checked before each frame); false when it still does not
  // after max_frames.
  bool RunUntil(const std::function<bool()>& condition, int max_frames = 600);
  bool RunUntilState(const std::string& name, int max_frames = 600);
  // Frames until every jewel of layer one rests or spins.
  bool RunUntilIdle(int max_frames = 600);

  // Another display mode, as a resolution change sets it: the pointer, the camera's projection
  // and picks follow it, and the board of the next game measures its cells on it.
  void SetDisplaySize(uint32_t width, uint32_t height);

  // The screen pixel where the cell's pick node (or, without a grid, its board point) projects;
  // without a view, the cell's centre on the plain grid.
  bool CellToScreen(int32_t row, int32_t column, float& x, float& y);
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

 private:
  struct Services;
  void Pointer(void (VeltraQuorn::JewelGame::*handler)(const MouseEvent&), float x, float y);
  bool Load();
  bool LoadPack();

  Options options_;
  bool ready_ = false;
  std::string error_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<VeltraQuorn::JewelPainter3D> painter_;
  std::unique_ptr<VeltraQuorn::JewelGameWindow> window_;
  // Without a view: where the games find the cell under the pointer.
  std::unique_ptr<VeltraQuorn::CellPicker> picker_;
  bool tracing_ = false;
  std::vector<TraceFrame> trace_;
  int32_t frame_ = 0;
};

}  // namespace game_harness
