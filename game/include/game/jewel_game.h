#pragma once
// The running game as the rest of the system reaches it. The rules of play (board, jewels, mode
// states, scoring, end sequence) come with the game's own work; this class holds what the board
// window, the painter, the lightmap flash and the screens call meanwhile. Main thread.

#include <cstdint>
#include <vector>

struct MouseEvent;

namespace VeltraQuorn {

// One group of the board's match list: the kinds of its jewels, in board order.
struct MatchGroup {
  std::vector<int32_t> jewel_kinds;
};

class JewelGame {
 public:
  // restart: 0 when the game comes from the mode screen (the mode music starts again from its
  // first track), 1 for a replay of the mode.
  explicit JewelGame(int32_t restart);
  // Turns the painter back to the menu background.
  ~JewelGame();
  JewelGame(const JewelGame&) = delete;
  JewelGame& operator=(const JewelGame&) = delete;

  // Turns the painter to the game background.
  void Start();
  // The abort step of a game that is ended or replaced.
  void Shutdown();
  // Game time grows by the capped frame time; active time too unless paused or suspended.
  void Update();

  bool CanPause() const { return true; }
  bool IsPausedOrBlocked() const { return paused || suspended; }
  void TogglePause() { paused = !paused; }
  void ToggleSuspended() { suspended = !suspended; }
  // No end sequence exists yet.
  bool IsEndSequenceFinished() const { return false; }

  void OnPointerDown(const MouseEvent& event);
  void OnPointerUp(const MouseEvent& event);
  void OnPointerMove(const MouseEvent& event);

  // Stores the gravity direction of the current mode state (0 toward row 0, 1 toward row 7,
  // 2 toward column 7, 3 toward column 0; -1 none).
  void SetGravity(int32_t direction) { gravity = direction; }

  // The board's match groups of the last move, and the jewel kinds in play in the order they
  // came into play; the lightmap flash reads both.
  const std::vector<MatchGroup>& MatchGroups() const { return match_groups; }
  const std::vector<int32_t>& KindsInPlay() const { return kinds_in_play; }

  bool paused = false;
  bool suspended = false;
  int32_t restart = 0;
  int32_t gravity = -1;
  bool started = false;
  bool shut_down = false;
  float game_time = 0.0f;
  float active_time = 0.0f;
  std::vector<MatchGroup> match_groups;
  std::vector<int32_t> kinds_in_play;
};

}  // namespace VeltraQuorn
