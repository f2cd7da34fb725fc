/*
 * Turns key, mouse and gamepad input into state that a frame can read. The Dispatch and OnMouse
 * functions update one process-wide InputState and call its listeners as input arrives;
 * QueuePointerEvents then makes at most one pointer event per frame and polls the gamepad. A tap
 * shorter than a frame is not lost: a key's release waits in release_pending and a button's later
 * code in pending_code. QueuePointerEvents therefore belongs before the frame reads its input, and
 * CopyKeyStates after it.
 */
#include "core/input.h"

#include <limits>

#include "core/clocks.h"
#include "platform/process_state.h"
#include "platform/virtual_keys.h"

namespace {

namespace vk = platform::vk;

constexpr float kUiWidth = 1024.0f;
constexpr float kUiHeight = 768.0f;
constexpr int kWheelNotch = 120;

// Entries start as kNoKeyCode, so a key listed nowhere below is ignored by the dispatchers. Keypad
// digits share codes with the navigation keys (keypad 2 and Down both give kKeyDown), so the code
// alone cannot tell them apart; LastKeyDownFromKeypad looks at the virtual key for that.
constexpr std::array<uint8_t, 256> BuildKeyTable() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = kNoKeyCode;
  for (unsigned i = 0; i < 10; ++i) table[vk::k0 + i] = static_cast<uint8_t>(kKey0 + i);
  for (unsigned i = 0; i < 26; ++i) table[vk::kA + i] = static_cast<uint8_t>(kKeyA + i);
  table[0x3B] = kKeyA + 25;  // the unassigned 0x3B gives Z as well, as the key tables expect
  for (unsigned i = 0; i < 12; ++i) table[vk::kF1 + i] = static_cast<uint8_t>(kKeyF1 + i);
  const struct {
    unsigned key;
    uint8_t code;
  } pairs[] = {
      {vk::kDown, kKeyDown},
      {vk::kNumpad0 + 2, kKeyDown},
      {vk::kUp, kKeyUp},
      {vk::kNumpad0 + 8, kKeyUp},
      {vk::kLeft, kKeyLeft},
      {vk::kNumpad0 + 4, kKeyLeft},
      {vk::kRight, kKeyRight},
      {vk::kNumpad0 + 6, kKeyRight},
      {vk::kEnd, kKeyEnd},
      {vk::kNumpad0 + 1, kKeyEnd},
      {vk::kHome, kKeyHome},
      {vk::kNumpad0 + 7, kKeyHome},
      {vk::kNext, kKeyPageDown},
      {vk::kNumpad0 + 3, kKeyPageDown},
      {vk::kPrior, kKeyPageUp},
      {vk::kNumpad0 + 9, kKeyPageUp},
      {vk::kEscape, kKeyEscape},
      {vk::kSpace, kKeySpace},
      {vk::kReturn, kKeyReturn},
      {vk::kBack, kKeyBackspace},
      {vk::kTab, kKeyTab},
      {vk::kInsert, kKeyInsert},
      {vk::kNumpad0, kKeyInsert},
      {vk::kDelete, kKeyDelete},
      {vk::kDecimal, kKeyDelete},
      {vk::kControl, kKeyControl},
      {vk::kShift, kKeyShift},
      {vk::kMenu, kKeyAlt},
      {vk::kCapital, kKeyCapsLock},
      {vk::kNumLock, kKeyNumLock},
      {vk::kScroll, kKeyScrollLock},
      {vk::kOem3, kKeyGrave},
      {vk::kOemMinus, kKeyMinus},
      {vk::kOemPlus, kKeyEquals},
      {vk::kOem4, kKeyLeftBracket},
      {vk::kOem6, kKeyRightBracket},
      {vk::kOem1, kKeySemicolon},
      {vk::kOem7, kKeyApostrophe},
      {vk::kOemComma, kKeyComma},
      {vk::kOemPeriod, kKeyPeriod},
      {vk::kOem2, kKeySlash},
      {vk::kOem5, kKeyBackslash},
      {vk::kDivide, kKeyDivide},
      {vk::kMultiply, kKeyMultiply},
      {vk::kAdd, kKeyAdd},
      {vk::kSubtract, kKeySubtract},
      {vk::kSnapshot, kKeyPrintScreen},
      {vk::kPause, kKeyPause},
  };
  for (const auto& pair : pairs) table[pair.key] = pair.code;
  return table;
}

constexpr std::array<uint8_t, 256> kVirtualKeyToKeyCode = BuildKeyTable();

struct Normalised {
  float x;
  float y;
  bool inside;
};

// Turns client pixels into fractions of the client area. Both edges count as inside: at a width of
// 800, x = 800 gives 1.0 and is inside, while x = -1 gives -0.00125 and is not. Outside positions
// are returned as they are, not clamped.
Normalised Normalise(const PointerHost& host, int x, int y) {
  int width = 0;
  int height = 0;
  host.ClientSize(&width, &height);
  // Without a client area no position can be inside it.
  if (width <= 0 || height <= 0) return {0.0f, 0.0f, false};
  float nx = static_cast<float>(x) / static_cast<float>(width);
  float ny = static_cast<float>(y) / static_cast<float>(height);
  return {nx, ny, nx >= 0.0f && nx <= 1.0f && ny >= 0.0f && ny <= 1.0f};
}

// Restarts the hover count that QueuePointerEvents grows each frame from last_input_time.
void NoteMouseEvent() {
  InputState& input = Input();
  input.last_input_time = MillisecondTimer::Now();
  input.hover_timer = 0;
}

}  // namespace

// Virtual keys beyond the table get the same answer as unmapped ones, so callers need only one
// test.
uint8_t VirtualKeyToKeyCode(unsigned virtual_key) {
  if (virtual_key >= kVirtualKeyToKeyCode.size()) return kNoKeyCode;
  return kVirtualKeyToKeyCode[virtual_key];
}

InputState& Input() {
  return platform::ProcessState<InputState>();
}

// Replaces the whole state, so registered listeners, the gamepad reader, the cursors and the
// cursor painter go along with the key states.
void ResetInput() {
  Input() = InputState{};
}

// A listener list added to InputState must be added here as well, or a user that has gone would
// still be called through it.
void RemoveAllListenersOf(const void* user) {
  InputState& input = Input();
  input.key_down_listeners.RemoveUser(user);
  input.key_up_listeners.RemoveUser(user);
  input.char_listeners.RemoveUser(user);
  input.mouse_down_listeners.RemoveUser(user);
  input.mouse_up_listeners.RemoveUser(user);
  input.mouse_move_listeners.RemoveUser(user);
}

void DispatchKeyDown(unsigned virtual_key) {
  InputState& input = Input();
  // Stored before the lookup, so an unmapped key also replaces the last one, and listeners called
  // below can already ask LastKeyDownFromKeypad.
  input.last_key_down = virtual_key;
  uint8_t code = VirtualKeyToKeyCode(virtual_key);
  if (code == kNoKeyCode) return;
  // Only a change from up to down marks the key as unseen. A repeated key-down for a held key
  // finds key_state at 1; marking it again would make the later release wait for a frame although
  // the press was already shown.
  if (input.key_state[code] == 0) input.down_unseen[code] = 1;
  // A new press cancels a release still waiting from the previous tap; otherwise CopyKeyStates
  // would let go of a key that is held.
  input.release_pending[code] = 0;
  input.key_state[code] = 1;
  input.key_down_listeners.Call(static_cast<int>(code));
}

void DispatchKeyUp(unsigned virtual_key) {
  InputState& input = Input();
  uint8_t code = VirtualKeyToKeyCode(virtual_key);
  if (code == kNoKeyCode) return;
  // The key is up at once for whatever reads it during the dispatch (a Shift let go before Tab);
  // a key no frame has seen down yet is shown to the next frame as pressed all the same.
  input.key_state[code] = 0;
  if (input.down_unseen[code] != 0) input.release_pending[code] = 1;
  input.key_up_listeners.Call(static_cast<int>(code));
}

// Works on the raw key of the latest DispatchKeyDown, so it answers for the key being handled only
// until another key goes down.
bool LastKeyDownFromKeypad() {
  const unsigned key = Input().last_key_down;
  return (key >= vk::kNumpad0 && key <= vk::kNumpad0 + 9) || key == vk::kDecimal;
}

void DispatchChar(int character, int key_code) {
  Input().char_listeners.Call(character, key_code);
}

bool OnMouseMove(PointerHost& host, int x, int y) {
  InputState& input = Input();
  Normalised position = Normalise(host, x, y);
  input.pointer.x = position.x;
  input.pointer.y = position.y;
  if (!position.inside) {
    // With a contact in progress the capture stays, so a drag may leave the window and come back.
    if (input.pointer.button_code == kPointerIdle) host.SetCapture(false);
    input.pointer.inside = 0;
    return false;
  }
  int& code = input.pointer.button_code;
  // A drag that starts before any frame has shown the press waits for it, unless a release
  // already waits there.
  const bool held_back = input.pointer.began_unseen;
  // While the press is unseen, button_code keeps the began code and the move goes to pending_code,
  // so one frame reports the press and the next the move.
  int& target = held_back ? input.pointer.pending_code : code;
  // A move made with the other button still held would otherwise overwrite the waiting release,
  // and that contact's end would not be reported.
  const bool released = held_back && (target == kLeftEnded || target == kRightEnded);
  if (!released) {
    // The left button is tested second and so wins when both are held. A held button without a
    // contact in button_code starts none.
    if (host.ButtonHeld(PointerButton::kRight) && code != kPointerIdle) target = kRightMoved;
    if (host.ButtonHeld(PointerButton::kLeft) && code != kPointerIdle) target = kLeftMoved;
  }
  input.pointer.inside = 1;
  MouseEvent event;
  event.x = position.x;
  event.y = position.y;
  input.mouse_move_listeners.Call(event);
  // Set after the listeners ran, so during their call the cursor still has its previous place. The
  // middle of the client area gives 512 and 384, whatever the window size.
  input.cursor_ui_x = position.x * kUiWidth;
  input.cursor_ui_y = position.y * kUiHeight;
  NoteMouseEvent();
  return true;
}

void OnMouseButtonDown(PointerHost& host, int code, int x, int y) {
  if (code != kLeftBegan && code != kRightBegan) return;
  InputState& input = Input();
  Normalised position = Normalise(host, x, y);
  MouseEvent event;
  event.left = code == kLeftBegan ? 1 : 0;
  event.right = code == kRightBegan ? 1 : 0;
  event.x = position.x;
  event.y = position.y;
  // The listeners run before the pointer state changes, so in input.pointer they still find the
  // contact as it was before this press.
  input.mouse_down_listeners.Call(event);
  NoteMouseEvent();
  input.pointer.x = position.x;
  input.pointer.y = position.y;
  host.SetCapture(true);
  input.pointer.inside = 1;
  input.pointer.button_code = code;
  // From here until QueuePointerEvents has run, moves and releases go to pending_code instead of
  // replacing the press.
  input.pointer.began_unseen = true;
  // Whatever waited belonged to an earlier press; left in place, its release would end this new
  // contact.
  input.pointer.pending_code = kPointerIdle;
}

bool OnMouseButtonUp(PointerHost& host, int code, int x, int y) {
  if (code != kLeftEnded && code != kRightEnded) return false;
  InputState& input = Input();
  Normalised position = Normalise(host, x, y);
  MouseEvent event;
  event.left = code == kLeftEnded ? 1 : 0;
  event.right = code == kRightEnded ? 1 : 0;
  event.x = position.x;
  event.y = position.y;
  input.mouse_up_listeners.Call(event);
  NoteMouseEvent();
  // Writing the release straight into button_code would wipe out a press that no frame has
  // reported yet.
  if (input.pointer.began_unseen) {
    input.pointer.pending_code = code;
  } else {
    input.pointer.button_code = code;
  }
  // The capture is for drags: without a held button the pointer belongs to the desktop again.
  if (!host.ButtonHeld(PointerButton::kLeft) && !host.ButtonHeld(PointerButton::kRight)) {
    host.SetCapture(false);
  }
  // Tests the position stored by the last move or press; the coordinates of this release go only
  // to the listeners.
  const ShellPointerState& stored = input.pointer;
  if (stored.x >= 0.0f && stored.x <= 1.0f && stored.y >= 0.0f && stored.y <= 1.0f) return true;
  input.pointer.inside = 0;
  return false;
}

// Chooses between a new press and one already held. After a left press with no move or release
// since, button_code is still kLeftBegan and the answer is kLeftStationary, a code that
// OnMouseButtonDown ignores.
int PressCode(PointerButton button) {
  const ShellPointerState& pointer = Input().pointer;
  const int began = button == PointerButton::kLeft ? kLeftBegan : kRightBegan;
  const int stationary = button == PointerButton::kLeft ? kLeftStationary : kRightStationary;
  // A press whose release is already waiting is a new press, not the held one.
  const bool held = pointer.button_code == began && pointer.pending_code == kPointerIdle;
  return held ? stationary : began;
}

void OnMouseWheel(int delta) {
  // Fractions are kept, so a delta of 120 adds 1.0 and one of 30 adds 0.25, and finer wheels add
  // up to whole notches.
  Input().wheel_position += static_cast<float>(delta) * (1.0f / static_cast<float>(kWheelNotch));
}

// The per-frame step. The event is built from the current code first, then ended contacts go idle,
// and only then does a waiting code move up; another order would skip the press or report it late.
bool QueuePointerEvents() {
  InputState& input = Input();
  // Keys tapped since the last frame are down for this one and let go at its end.
  for (int key = 0; key < kKeyCodeCount; ++key) {
    if (input.release_pending[key] != 0) input.key_state[key] = 1;
  }
  // This frame now sees the presses, so a key released from here on goes up at once, without
  // waiting.
  input.down_unseen = {};
  input.pointer_events.clear();
  int& code = input.pointer.button_code;
  // No event is made for a pointer outside, but the code below still advances, so an ended contact
  // goes idle unreported.
  if (input.pointer.inside != 0 && code != kPointerIdle) {
    PointerEvent event;
    event.x = input.pointer.x;
    event.y = input.pointer.y;
    bool known = true;
    switch (code) {
      case kLeftBegan:
        event.phase = PointerPhase::kBegan;
        break;
      case kLeftEnded:
        event.phase = PointerPhase::kEnded;
        break;
      case kLeftMoved:
        event.phase = PointerPhase::kMoved;
        break;
      case kLeftCancelled:
        event.phase = PointerPhase::kCancelled;
        break;
      case kLeftStationary:
        event.phase = PointerPhase::kStationary;
        break;
      case kRightBegan:
        event.phase = PointerPhase::kBegan;
        break;
      case kRightEnded:
        event.phase = PointerPhase::kEnded;
        break;
      case kRightMoved:
        event.phase = PointerPhase::kMoved;
        break;
      case kRightCancelled:
        event.phase = PointerPhase::kCancelled;
        break;
      case kRightStationary:
        event.phase = PointerPhase::kStationary;
        break;
      default:
        known = false;
        break;
    }
    // Relies on the right-button codes being numbered from kRightBegan upwards, above the
    // left-button ones.
    event.button = code >= kRightBegan ? PointerButton::kRight : PointerButton::kLeft;
    if (known) input.pointer_events.push_back(event);
  }
  // An ended or cancelled contact is reported in exactly one frame.
  if (code == kLeftEnded || code == kLeftCancelled || code == kRightEnded ||
      code == kRightCancelled) {
    code = kPointerIdle;
  }
  // The press has had its frame (or could not be shown, being outside): what waited follows.
  if (input.pointer.began_unseen) {
    input.pointer.began_unseen = false;
    if (input.pointer.pending_code != kPointerIdle) {
      // A press and release between two frames thus gives began in the first frame and ended in
      // the second, after which the code is idle.
      code = input.pointer.pending_code;
      input.pointer.pending_code = kPointerIdle;
    }
  }
  PollGamepad();
  // The sum of the waits since the last mouse event grows quadratically; it stops at the largest
  // value instead of wrapping into a negative one after a few idle minutes.
  int64_t grown =
      static_cast<int64_t>(input.hover_timer) + (MillisecondTimer::Now() - input.last_input_time);
  // With frames 10, 20 and 30 ms after the last mouse event the timer reads 10, 30 and 60, because
  // each frame adds the whole wait so far.
  if (grown > std::numeric_limits<int32_t>::max()) grown = std::numeric_limits<int32_t>::max();
  if (grown < 0) grown = 0;
  input.hover_timer = static_cast<int32_t>(grown);
  return true;
}

bool PollGamepad() {
  InputState& input = Input();
  GamepadState& pad = input.gamepad;
  // Cleared before reading, so a pad that is missing or fails to answer shows no buttons and
  // centred sticks instead of its last state.
  pad = GamepadState{};
  input.gamepad_result = input.gamepad_reader != nullptr ? input.gamepad_reader(&pad.raw)
                                                         : platform::kGamepadNotConnected;
  if (input.gamepad_result != platform::kGamepadOk) return false;
  const uint16_t buttons = pad.raw.buttons;
  pad.a = (buttons & platform::kPadA) != 0;
  pad.b = (buttons & platform::kPadB) != 0;
  pad.x = (buttons & platform::kPadX) != 0;
  pad.y = (buttons & platform::kPadY) != 0;
  pad.back = (buttons & platform::kPadBack) != 0;
  pad.start = (buttons & platform::kPadStart) != 0;
  pad.left_shoulder = (buttons & platform::kPadLeftShoulder) != 0;
  pad.right_shoulder = (buttons & platform::kPadRightShoulder) != 0;
  pad.left_thumb = (buttons & platform::kPadLeftThumb) != 0;
  pad.right_thumb = (buttons & platform::kPadRightThumb) != 0;
  pad.up = (buttons & platform::kPadUp) != 0;
  pad.down = (buttons & platform::kPadDown) != 0;
  pad.left = (buttons & platform::kPadLeft) != 0;
  pad.right = (buttons & platform::kPadRight) != 0;
  // A reading of 32767 gives 1.0 and one of -32768 slightly less than -1, as nothing is clamped.
  // No dead zone is applied either, so small readings near the centre pass through.
  pad.left_x = static_cast<float>(pad.raw.thumb_lx) / 32767.0f;
  pad.left_y = static_cast<float>(pad.raw.thumb_ly) / 32767.0f;
  pad.right_x = static_cast<float>(pad.raw.thumb_rx) / 32767.0f;
  pad.right_y = static_cast<float>(pad.raw.thumb_ry) / 32767.0f;
  pad.left_trigger = static_cast<float>(pad.raw.left_trigger) / 255.0f;
  pad.right_trigger = static_cast<float>(pad.raw.right_trigger) / 255.0f;
  return true;
}

// Takes effect at the next PollGamepad; a null reader makes the pad count as not connected.
void SetGamepadReader(GamepadReader read) {
  Input().gamepad_reader = read;
}

void CopyKeyStates() {
  InputState& input = Input();
  // Copied before the waiting releases are applied. A tapped key is thus down in the previous
  // state and up in the current one, which the next frame can see as a release.
  input.previous_key_state = input.key_state;
  for (int code = 0; code < kKeyCodeCount; ++code) {
    if (input.release_pending[code] != 0) input.key_state[code] = 0;
  }
  input.release_pending = {};
}

// Index 0 is the arrow that SelectArrowCursor and DrawSoftwareCursor look up. Storing at an index
// in use replaces its image.
void StoreCursor(int index, std::shared_ptr<CursorImage> image) {
  Input().cursors[index] = std::move(image);
}

bool SelectArrowCursor() {
  InputState& input = Input();
  // Looked up with find, since indexing would add an empty arrow entry. On failure the current
  // cursor stays selected.
  if (input.cursors.find(0) == input.cursors.end()) return false;
  input.current_cursor = 0;
  return true;
}

std::shared_ptr<CursorImage> GetCurrentCursor() {
  InputState& input = Input();
  auto it = input.cursors.find(input.current_cursor);
  return it != input.cursors.end() ? it->second : nullptr;
}

// Only the bare pointer is kept, so the painter must stay alive until another one or null is set.
// The flag is cleared because a new painter has not prepared the arrow yet.
void SetCursorPainter(CursorPainter* painter) {
  Input().cursor_painter = painter;
  Input().arrow_readied = false;
}

// Draws the selected cursor at the last position in UI units. When none is selected it draws
// nothing and only has the painter prepare the arrow, once per painter.
void DrawSoftwareCursor() {
  InputState& input = Input();
  if (input.cursor_painter == nullptr) return;
  if (std::shared_ptr<CursorImage> image = GetCurrentCursor()) {
    input.cursor_painter->DrawCursor(*image, input.cursor_ui_x, input.cursor_ui_y);
    return;
  }
  auto arrow = input.cursors.find(0);
  if (input.arrow_readied || arrow == input.cursors.end() || !arrow->second) return;
  input.cursor_painter->PrepareCursor(*arrow->second);
  input.arrow_readied = true;
}
