#pragma once
// Keyboard, mouse, wheel and gamepad input, and the software cursor. The window procedure feeds
// it during message dispatch (after the frame is drawn); the frame reads the state in the next
// frame and builds the frame's pointer event for the UI. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gamepad.h"

// The game's key numbering, 0..88.
enum KeyCode : uint8_t {
  kKey0 = 0,    // digits 0..9
  kKeyA = 10,   // letters A..Z: 10..35
  kKeyF1 = 36,  // F1..F12: 36..47
  kKeyDown = 48,
  kKeyUp = 49,
  kKeyLeft = 50,
  kKeyRight = 51,
  kKeyEnd = 52,
  kKeyHome = 53,
  kKeyPageDown = 54,
  kKeyPageUp = 55,
  kKeyEscape = 56,
  kKeySpace = 57,
  kKeyReturn = 58,
  kKeyBackspace = 59,
  kKeyTab = 60,
  kKeyInsert = 61,
  kKeyDelete = 62,
  kKeyControl = 63,
  kKeyShift = 64,
  kKeyAlt = 65,
  kKeyCapsLock = 69,
  kKeyNumLock = 70,
  kKeyScrollLock = 71,
  kKeyGrave = 72,
  kKeyMinus = 73,
  kKeyEquals = 74,
  kKeyLeftBracket = 75,
  kKeyRightBracket = 76,
  kKeySemicolon = 77,
  kKeyApostrophe = 78,
  kKeyComma = 79,
  kKeyPeriod = 80,
  kKeySlash = 81,
  kKeyBackslash = 82,
  kKeyDivide = 83,
  kKeyMultiply = 84,
  kKeyAdd = 85,
  kKeySubtract = 86,
  kKeyPrintScreen = 87,
  kKeyPause = 88,
  kNoKeyCode = 255,
};

inline constexpr int kKeyCodeCount = 89;

// The key code of a Windows virtual key; kNoKeyCode for keys without one (and above 255).
uint8_t VirtualKeyToKeyCode(unsigned virtual_key);

// What mouse listeners receive; the position is normalised to 0..1 of the client area.
struct MouseEvent {
  int left = 0;   // 1 for a left-button event
  int right = 0;  // 1 for a right-button event
  float x = 0.0f;
  float y = 0.0f;
};

// Pointer button codes of ShellPointerState.
enum PointerCode : int {
  kPointerIdle = 0,
  kMiddleButtonCode = 4,  // passed, never stored
  kLeftBegan = 8,
  kLeftEnded = 16,
  kLeftMoved = 32,
  kLeftCancelled = 64,
  kLeftStationary = 128,
  kRightBegan = 256,
  kRightEnded = 512,
  kRightMoved = 1024,
  kRightCancelled = 2048,
  kRightStationary = 4096,
};

struct ShellPointerState {
  float x = 0.0f;  // normalised to the client area; outside 0..1 (negative too) while captured
  float y = 0.0f;
  uint8_t inside = 0;  // last position inside the client area, or a button held
  int button_code = kPointerIdle;
  // A press no frame has shown yet: a release or drag that arrives meanwhile waits here until the
  // "began" event has been queued, so a quick click still reaches the UI as press and release.
  bool began_unseen = false;
  int pending_code = kPointerIdle;
};

enum class PointerPhase : int {
  kBegan = 0,
  kMoved = 1,
  kStationary = 2,
  kEnded = 3,
  kCancelled = 4
};
enum class PointerButton : int { kLeft = 0, kRight = 1 };

struct PointerEvent {
  float x = 0.0f;
  float y = 0.0f;
  PointerPhase phase = PointerPhase::kBegan;
  PointerButton button = PointerButton::kLeft;
  bool operator==(const PointerEvent&) const = default;
};

using KeyCallback = void (*)(void* user, int key_code);
using CharCallback = void (*)(void* user, int character, int key_code);
using MouseCallback = void (*)(void* user, const MouseEvent& event);

// Identifies one added listener, so that its owner removes exactly that one.
using ListenerId = uint64_t;

// A listener list, called in the order listeners were added. A listener removed while the list
// is being walked is not called afterwards; one added meanwhile waits for the next walk.
template <class Callback>
class ListenerList {
 public:
  ListenerId Add(void* user, Callback callback) {
    ListenerId id = ++NextId();
    entries_.push_back(Entry{id, user, callback});
    return id;
  }
  // Removes the listener with the id; false when there is none.
  bool Remove(ListenerId id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->id == id) {
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }
  // Removes every listener of the owner; answers how many.
  std::size_t RemoveUser(const void* user) {
    std::size_t before = entries_.size();
    std::erase_if(entries_, [user](const Entry& entry) { return entry.user == user; });
    return before - entries_.size();
  }
  void Clear() { entries_.clear(); }
  std::size_t Size() const { return entries_.size(); }
  bool Contains(ListenerId id) const {
    for (const Entry& entry : entries_) {
      if (entry.id == id) return true;
    }
    return false;
  }

  template <class... Args>
  void Call(const Args&... args) {
    std::vector<Entry> snapshot = entries_;
    for (const Entry& entry : snapshot) {
      if (Contains(entry.id)) entry.callback(entry.user, args...);
    }
  }

 private:
  struct Entry {
    ListenerId id;
    void* user;
    Callback callback;
  };
  static ListenerId& NextId() {
    static ListenerId next = 0;
    return next;
  }
  std::vector<Entry> entries_;
};

// The window the pointer lives in.
class PointerHost {
 public:
  virtual ~PointerHost() = default;
  // Client area in pixels.
  virtual void ClientSize(int* width, int* height) const = 0;
  // Keeps mouse messages coming from outside the window (true) or stops that.
  virtual void SetCapture(bool capture) = 0;
  // Whether the button is held now.
  virtual bool ButtonHeld(PointerButton button) const = 0;
};

// Reads gamepad 0 into raw: platform::ReadGamepad where the window system runs.
using GamepadReader = uint32_t (*)(platform::GamepadRaw* raw);

struct GamepadState {
  platform::GamepadRaw raw;
  bool a = false, b = false, x = false, y = false;
  bool back = false, start = false;
  bool left_shoulder = false, right_shoulder = false;
  bool left_thumb = false, right_thumb = false;
  bool up = false, down = false, left = false, right = false;
  float left_x = 0.0f, left_y = 0.0f, right_x = 0.0f, right_y = 0.0f;  // -1..1
  float left_trigger = 0.0f, right_trigger = 0.0f;                     // 0..1
};

// One software cursor's image; what it is belongs to the painter that draws it.
class CursorImage {
 public:
  virtual ~CursorImage() = default;
};

// Draws the software cursor; the 2D layer registers one when it exists.
class CursorPainter {
 public:
  virtual ~CursorPainter() = default;
  // The image at its own size, its corner at the position in the 1024 x 768 UI space.
  virtual void DrawCursor(const CursorImage& image, float ui_x, float ui_y) = 0;
  // Readies the image's later draws without changing a pixel: a software renderer builds the
  // program of a new kind of texture at its first draw, tens of milliseconds.
  virtual void PrepareCursor(const CursorImage& image) = 0;
};

// The process-wide input state (one object, so tests can reset it).
struct InputState {
  std::array<int, kKeyCodeCount> key_state{};           // KeyState: 1 while down
  std::array<int, kKeyCodeCount> previous_key_state{};  // PreviousKeyState: at the last frame's end
  // Keys pressed since the last frame began, and of those the ones released again meanwhile: such
  // a key is down for the next frame and let go at that frame's end.
  std::array<uint8_t, kKeyCodeCount> down_unseen{};
  std::array<uint8_t, kKeyCodeCount> release_pending{};
  unsigned last_key_down = 0;  // virtual key of the latest key press
  ListenerList<KeyCallback> key_down_listeners;
  ListenerList<KeyCallback> key_up_listeners;
  ListenerList<CharCallback> char_listeners;
  ListenerList<MouseCallback> mouse_down_listeners;
  ListenerList<MouseCallback> mouse_up_listeners;
  ListenerList<MouseCallback> mouse_move_listeners;
  ShellPointerState pointer;
  std::vector<PointerEvent> pointer_events;  // PointerEvents: at most one per frame
  float cursor_ui_x = 0.0f;                  // CursorUIPosition, 1024 x 768 space
  float cursor_ui_y = 0.0f;
  float wheel_position = 0.0f;  // WheelPosition: notches since start, never reset
  int64_t last_input_time = 0;  // LastInputTime: milliseconds of the last mouse event
  int32_t hover_timer = 0;      // HoverTimer: see QueuePointerEvents
  GamepadState gamepad;
  uint32_t gamepad_result = platform::kGamepadNotConnected;
  GamepadReader gamepad_reader = nullptr;  // none: no gamepad is connected
  std::map<int, std::shared_ptr<CursorImage>> cursors;
  int current_cursor = -1;
  CursorPainter* cursor_painter = nullptr;
  // The painter has readied the arrow (once a painter: a new one draws on a new device).
  bool arrow_readied = false;
};

InputState& Input();
// Test hook: every list empty, every value back to its start.
void ResetInput();

inline std::array<int, kKeyCodeCount>& GetKeyState() {
  return Input().key_state;
}
inline ListenerList<KeyCallback>& KeyDownListeners() {
  return Input().key_down_listeners;
}
inline ListenerList<KeyCallback>& KeyUpListeners() {
  return Input().key_up_listeners;
}
inline ListenerList<CharCallback>& CharListeners() {
  return Input().char_listeners;
}
inline ListenerList<MouseCallback>& MouseDownListeners() {
  return Input().mouse_down_listeners;
}
inline ListenerList<MouseCallback>& MouseUpListeners() {
  return Input().mouse_up_listeners;
}
inline ListenerList<MouseCallback>& MouseMoveListeners() {
  return Input().mouse_move_listeners;
}
inline const std::vector<PointerEvent>& PointerEvents() {
  return Input().pointer_events;
}

inline ListenerId AddCharListener(void* user, CharCallback callback) {
  return CharListeners().Add(user, callback);
}

// Removes every listener of the owner from every list (its destructor's last word).
void RemoveAllListenersOf(const void* user);

// Keyboard, from the window procedure. A key above 255 or without a code does nothing. A key
// pressed and released before any frame has seen it down is up again at once for the dispatch,
// but reads as down in the next frame and as released in the one after (QueuePointerEvents
// shows it, CopyKeyStates lets it go).
void DispatchKeyDown(unsigned virtual_key);
void DispatchKeyUp(unsigned virtual_key);
void DispatchChar(int character, int key_code);
// Whether the latest key press came from the numeric keypad's own digit or decimal keys, which
// share their key codes with the arrows and editing keys while Num Lock is on.
bool LastKeyDownFromKeypad();

// Mouse, from the window procedure, with the client position in pixels (negative or beyond the
// size while captured).
// Stores the position; answers false (and lets the capture go when no button code is set) when
// it lies outside the client area, else updates the drag code and calls the move listeners.
bool OnMouseMove(PointerHost& host, int x, int y);
// Left (kLeftBegan) and right (kRightBegan) presses only; captures the mouse.
void OnMouseButtonDown(PointerHost& host, int code, int x, int y);
// Left (kLeftEnded) and right (kRightEnded) releases only; lets the capture go once no button is
// held. True when the last stored position is inside the client area.
bool OnMouseButtonUp(PointerHost& host, int code, int x, int y);
// The code the window procedure passes for a left or right press: the "began" code, or the
// stationary one (ignored) while that button's press is still the stored one.
int PressCode(PointerButton button);
// Adds wheel notches (delta / 120) to WheelPosition.
void OnMouseWheel(int delta);

// Once per frame before the game update: this frame's pointer event, one-shot codes cleared,
// the gamepad polled, the hover timer advanced. Always true.
bool QueuePointerEvents();

// Reads gamepad 0 into the gamepad state; false when there is none.
bool PollGamepad();
// The reader PollGamepad asks; the shell hands it in once it has started the gamepad.
void SetGamepadReader(GamepadReader read);

// At the end of every frame: PreviousKeyState = KeyState; then the keys tapped before this
// frame are let go.
void CopyKeyStates();

// Software cursor.
// Stores a loaded cursor under the index (replacing an earlier one).
void StoreCursor(int index, std::shared_ptr<CursorImage> image);
// Selects cursor 0 when it is stored; false otherwise.
bool SelectArrowCursor();
std::shared_ptr<CursorImage> GetCurrentCursor();
void SetCursorPainter(CursorPainter* painter);
// Last in the frame's scene: the current cursor at CursorUIPosition, when both a cursor and a
// painter exist. Before any is selected (the intro) the painter readies the stored arrow once
// instead, so that the frame it first shows in does not build its program.
void DrawSoftwareCursor();
