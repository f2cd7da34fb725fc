#pragma once
// One running game of one mode. The board window creates it when a game starts and destroys it
// when the game is left. It runs on the context and the mode's rules (mode_rules.h) the window
// hands it and passes them on to its board, record and mode states. It owns the board, the game
// record, the side boards its mode asks for, the end sequence and the mode's states, chooses the
// jewel kinds in play, turns pointer events into pixels and board cells for the current state,
// advances everything once per frame, and pauses and suspends play. What it does it tells the
// listeners of its events (board_events.h); it draws nothing. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/score_record.h"
#include "game/board_events.h"
#include "game/fsm_state.h"
#include "game/game_context.h"
#include "game/mode_rules.h"

struct MouseEvent;
struct ModeDefinition;

namespace VeltraQuorn {

class JewelBoard;
class GameRecord;
class AStarGrid;
class GameEndSequence;
class MiniBoard;
class IncomingBoard;
class CounterBoard;

// What tells the game which board cell the player points at: the view, which knows where it
// shows the cells.
class CellPicker {
 public:
  virtual ~CellPicker() = default;
  // The cell shown at the screen pixel, if any.
  virtual std::optional<Cell> CellAt(float x, float y) = 0;
};

class JewelGame : public std::enable_shared_from_this<JewelGame> {
 public:
  // Builds a game of the mode on the context (both outlive it): the board (with the path grid when
  // the mode asks for it), the record, the side boards the mode asks for, the mode's states
  // (current: its start state). restart: 0 from the mode screen (the mode's music starts from its
  // first track), 1 when the in-game screen replays the mode. Creates no jewel.
  JewelGame(GameContext& context, const ModeRules& mode, int32_t restart);
  // Deletes the end sequence, then destroys the parts and the states.
  ~JewelGame();
  JewelGame(const JewelGame&) = delete;
  JewelGame& operator=(const JewelGame&) = delete;

  // Right after construction: the kinds in play for level 0.
  void Start();
  // Before the game is released: the current state's Abort, the record's display and the board's
  // teardown.
  void Shutdown();
  // Once per frame: game time always; while neither paused nor suspended the active time, the
  // current state, the board, the record and the end sequence; the mode music always.
  void Update();

  // Pointer input (normalised position) for the current state, in pixels of the display mode in
  // use with the cell the picker finds there; dropped while paused or suspended or without a
  // current state.
  void OnPointerDown(const MouseEvent& event);
  void OnPointerUp(const MouseEvent& event);
  void OnPointerMove(const MouseEvent& event);
  // Gravity keys for the current state: 0 toward row 0, 1 toward row 7, 2 toward column 7, 3
  // toward column 0; dropped while paused or suspended.
  void SetGravity(Gravity direction);
  bool ShowsCongratulations();

  // --- pause and suspension: independent flags; either hides the board pieces ---
  // Paused: pieces hidden; unpaused: pieces shown, whether suspended or not.
  void TogglePause();
  // Suspended: pieces hidden; cleared: pieces shown unless paused.
  void ToggleSuspended();
  bool IsPaused() const { return paused_; }
  bool IsSuspended() const { return suspended_; }
  bool IsPausedOrBlocked() const { return paused_ || suspended_; }
  // No end sequence and the mode allows pausing; false without game definitions.
  bool CanPause() const;

  // --- levels and kinds ---
  // The kinds in play: the mode's kind list (the first initial count + level entries, or all for
  // -1), without entries outside the jewel definitions.
  void PrepareKinds();
  // The mode's kind list holds at least (initial count + level) entries.
  bool HasNextLevel() const;
  // The board of the mode's last level was cleared: the level has passed the kind list's end.
  // False without game definitions.
  bool ClearedLastLevel() const;
  // One draw from the kinds in play, avoiding the board's excluded kinds; -1 and no draw when no
  // kind is in play or every kind in play is excluded.
  int32_t PickRandomKind();
  const std::vector<int32_t>& KindsInPlay() const;

  // --- end of game ---
  // Once, from a game-over state: the end sequence when asked, then KeepResult.
  void GameOver(bool show_ending);
  // What a game leaves behind, whether it ended or is left early (quit, restart, the program's
  // end): the mode counted as played, the score checked against the mode's best, the play time
  // and the profile saved.
  void KeepResult();
  bool HasEndSequence() const { return end_sequence_ != nullptr; }
  bool IsEndSequenceFinished() const;
  GameEndSequence* EndSequence() const { return end_sequence_.get(); }

  // --- states ---
  // The registered state of that name, or a new one from the factory registered under it.
  std::shared_ptr<fsm::state> AddState(const char* name, StateFactory factory);
  // The registered state, or null.
  std::shared_ptr<fsm::state> FindState(const std::string& name) const;
  // Exit of the current state, Enter of the named one, then it becomes current (the old one
  // previous); false and nothing changed for a name not registered.
  [[nodiscard]] bool ChangeState(const std::string& name);
  // Test hook: registers state under name in place of what was there (not the current state).
  void InstallState(const std::string& name, std::shared_ptr<fsm::state> state);
  const std::shared_ptr<fsm::state>& CurrentState() const { return current_state_; }
  const std::shared_ptr<fsm::state>& PreviousState() const { return previous_state_; }
  // The registry name of the current state; empty before the first change.
  const std::string& CurrentStateName() const { return current_state_name_; }
  size_t StateCount() const { return states_.size(); }

  // --- parts ---
  GameContext& Context() const { return context_; }
  // The mode index 0..5 the game plays (-1 for the rules of no mode), and its rules.
  int32_t Mode() const { return mode_.Index(); }
  const ModeRules& Rules() const { return mode_; }
  // The mode's record; null without definitions or for a mode the definitions do not have.
  const ModeDefinition* ModeRecord() const;
  JewelBoard& Board() { return *board_; }
  const JewelBoard& Board() const { return *board_; }
  GameRecord& Record() { return *record_; }
  // The board's path grid, or null when the mode does not ask for it.
  AStarGrid* Grid() const;
  // The side boards the mode record asks for, or null (also without game definitions).
  MiniBoard* GetMiniBoard() const { return mini_board_.get(); }
  IncomingBoard* GetIncomingBoard() const { return incoming_board_.get(); }
  CounterBoard* GetCounterBoard() const { return counter_board_.get(); }
  // The mode shows gravity indicators; false without game definitions.
  bool HasGravityIndicators() const;
  // Who shows the game, and where the player points on its board (null: nowhere).
  BoardEvents& Events() { return events_; }
  const BoardEvents& Events() const { return events_; }
  void SetPicker(CellPicker* picker) { picker_ = picker; }

  // Seconds since the game began, growing also while paused or suspended.
  float GameTime() const { return times_.game_seconds; }
  // Seconds of actual play.
  float ActiveTime() const { return times_.active_seconds; }
  int32_t Restart() const { return restart_; }

 private:
  void CreateParts();
  void ForwardPointer(const MouseEvent& event, void (fsm::state::*handler)(const Pointer& pointer));
  // The board's pieces shown or hidden, and the game held while paused or suspended.
  void ShowPieces(bool shown);

  // First, so that every part can still tell it what it does when it goes.
  BoardEvents events_;
  CellPicker* picker_ = nullptr;
  std::map<std::string, std::shared_ptr<fsm::state>> states_;
  std::shared_ptr<fsm::state> current_state_;
  std::shared_ptr<fsm::state> previous_state_;
  std::string current_state_name_;
  PlayTimes times_;
  std::unique_ptr<GameRecord> record_;
  std::unique_ptr<JewelBoard> board_;
  std::unique_ptr<MiniBoard> mini_board_;
  std::unique_ptr<IncomingBoard> incoming_board_;
  std::unique_ptr<CounterBoard> counter_board_;
  bool paused_ = false;
  bool suspended_ = false;
  std::unique_ptr<GameEndSequence> end_sequence_;
  GameContext& context_;
  int32_t restart_ = 0;
  const ModeRules& mode_;
};

}  // namespace VeltraQuorn
