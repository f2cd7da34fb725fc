#include "core/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/virtual_keys.h"

namespace {

namespace vk = platform::vk;

// Stands in for the window behind the mouse handlers. It sends no messages itself: a test sets
// left and right by hand, then calls the handler, and reads captured to see what the handler
// decided.
class FakeWindow : public PointerHost {
 public:
  void ClientSize(int* width, int* height) const override {
    *width = width_;
    *height = height_;
  }
  void SetCapture(bool capture) override {
    captured = capture;
    capture_calls.push_back(capture);
  }
  bool ButtonHeld(PointerButton button) const override {
    return button == PointerButton::kLeft ? left : right;
  }

  // At 200 by 100 pixels, the point 50, 50 becomes 0.25, 0.50, so x and y can't be mixed up
  // unnoticed.
  int width_ = 200;
  int height_ = 100;
  bool left = false;
  bool right = false;
  bool captured = false;
  std::vector<bool> capture_calls;
};

class InputTest : public ::testing::Test {};

TEST(VirtualKeyToKeyCode, TheWholeNumbering) {
  // Several keys share a code: an arrow and its numpad digit, or 0x3B and 'Z', which both give 35.
  // 255 is the answer for a key without a code, and also for values too large for a key, such as
  // 256.
  const struct {
    unsigned key;
    int code;
  } cases[] = {
      {'0', 0},
      {'9', 9},
      {'A', 10},
      {'Z', 35},
      {0x3B, 35},
      {vk::kF1, 36},
      {vk::kF1 + 11, 47},
      {vk::kF1 + 12, 255} /* F13 */,
      {vk::kDown, 48},
      {vk::kNumpad0 + 2, 48},
      {vk::kUp, 49},
      {vk::kNumpad0 + 8, 49},
      {vk::kLeft, 50},
      {vk::kNumpad0 + 4, 50},
      {vk::kRight, 51},
      {vk::kNumpad0 + 6, 51},
      {vk::kEnd, 52},
      {vk::kNumpad0 + 1, 52},
      {vk::kHome, 53},
      {vk::kNumpad0 + 7, 53},
      {vk::kNext, 54},
      {vk::kNumpad0 + 3, 54},
      {vk::kPrior, 55},
      {vk::kNumpad0 + 9, 55},
      {vk::kEscape, 56},
      {vk::kSpace, 57},
      {vk::kReturn, 58},
      {vk::kBack, 59},
      {vk::kTab, 60},
      {vk::kInsert, 61},
      {vk::kNumpad0, 61},
      {vk::kDelete, 62},
      {vk::kDecimal, 62},
      {vk::kControl, 63},
      {vk::kShift, 64},
      {vk::kMenu, 65},
      {vk::kCapital, 69},
      {vk::kNumLock, 70},
      {vk::kScroll, 71},
      {vk::kOem3, 72},
      {vk::kOemMinus, 73},
      {vk::kOemPlus, 74},
      {vk::kOem4, 75},
      {vk::kOem6, 76},
      {vk::kOem1, 77},
      {vk::kOem7, 78},
      {vk::kOemComma, 79},
      {vk::kOemPeriod, 80},
      {vk::kOem2, 81},
      {vk::kOem5, 82},
      {vk::kDivide, 83},
      {vk::kMultiply, 84},
      {vk::kAdd, 85},
      {vk::kSubtract, 86},
      {vk::kSnapshot, 87},
      {vk::kPause, 88},
      {vk::kNumpad0 + 5, 255},
      {vk::kAbntC1, 255},
      {vk::kLeftWindows, 255},
      {0, 255},
      {255, 255},
      {256, 255},
      {0x10000, 255},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VirtualKeyToKeyCode(c.key), c.code) << "virtual key " << c.key;

  // Codes 66..68 belong to no key; every code 0..88 else is reached.
  std::vector<int> reached(kKeyCodeCount, 0);
  // The counter is wider than a byte, so the loop can reach 255 and still end.
  for (unsigned key = 0; key < 256; ++key) {
    uint8_t code = VirtualKeyToKeyCode(key);
    if (code != kNoKeyCode) {
      // Guards the index below: a failed ASSERT leaves the test before reached is written outside
      // its bounds.
      ASSERT_LT(code, kKeyCodeCount);
      ++reached[code];
    }
  }
  for (int code = 0; code < kKeyCodeCount; ++code) {
    // Asks for at least one key rather than exactly one, since Down and numpad 2, for example,
    // both count towards code 48.
    EXPECT_EQ(reached[code] > 0, code < 66 || code > 68) << "code " << code;
  }
}

// Listeners are plain functions with an owner pointer, so each static method casts self back to
// the log it was registered with. That log must outlive its registration.
struct KeyLog {
  std::vector<std::string> lines;
  static void Down(void* self, int code) {
    static_cast<KeyLog*>(self)->lines.push_back("down " + std::to_string(code));
  }
  static void Up(void* self, int code) {
    static_cast<KeyLog*>(self)->lines.push_back("up " + std::to_string(code));
  }
  static void Char(void* self, int character, int code) {
    static_cast<KeyLog*>(self)->lines.push_back("char " + std::to_string(character) + " " +
                                                std::to_string(code));
  }
};

TEST_F(InputTest, KeysSetStateAndReachListenersInOrder) {
  KeyLog first;
  KeyLog second;
  KeyDownListeners().Add(&first, KeyLog::Down);
  KeyDownListeners().Add(&second, KeyLog::Down);
  KeyUpListeners().Add(&first, KeyLog::Up);

  // Numpad 8 and Up share code 49, so the key pressed through one is released through the other
  // below.
  DispatchKeyDown(vk::kNumpad0 + 8);
  EXPECT_EQ(GetKeyState()[kKeyUp], 1);
  // Closes the frame between press and release; without it the two would count as a tap within one
  // dispatch.
  CopyKeyStates();
  DispatchKeyUp(vk::kUp);
  EXPECT_EQ(GetKeyState()[kKeyUp], 0);
  DispatchKeyDown(vk::kLeftWindows);  // no code: no state, no listener
  DispatchKeyDown(300);
  EXPECT_EQ(first.lines, (std::vector<std::string>{"down 49", "up 49"}));
  EXPECT_EQ(second.lines, (std::vector<std::string>{"down 49"}));
}

TEST_F(InputTest, KeyReleasesReachTheNextFrame) {
  KeyLog log;
  KeyDownListeners().Add(&log, KeyLog::Down);
  KeyUpListeners().Add(&log, KeyLog::Up);
  // 'A' is code 10, so 'P' is 10 + 15 = 25, the number in the log lines below.
  const int p = kKeyA + 15;
  DispatchKeyDown('P');
  CopyKeyStates();  // end of frame 1: P was down
  DispatchKeyUp('P');
  // Frame 2 sees the release.
  EXPECT_EQ(GetKeyState()[p], 0);
  // Down in the previous states and up in the current ones is how a frame recognises a release.
  EXPECT_EQ(Input().previous_key_state[p], 1);
  CopyKeyStates();

  // A tap within one dispatch (a quick key press, or a key sent by a program): the listeners hear
  // it at once and the dispatch sees it up again (a Shift let go before a Tab), but the next two
  // frames see it pressed, then released.
  DispatchKeyDown('P');
  DispatchKeyUp('P');
  EXPECT_EQ(log.lines, (std::vector<std::string>{"down 25", "up 25", "down 25", "up 25"}));
  EXPECT_EQ(GetKeyState()[p], 0);
  // The frame start puts the tap's press back into the key state, although the key is already up.
  QueuePointerEvents();  // frame 3 begins
  EXPECT_EQ(GetKeyState()[p], 1);
  EXPECT_EQ(Input().previous_key_state[p], 0);
  CopyKeyStates();
  // Now the held-back release takes effect, and the copy just made supplies the 1 in the previous
  // states.
  QueuePointerEvents();
  EXPECT_EQ(GetKeyState()[p], 0);
  EXPECT_EQ(Input().previous_key_state[p], 1);
  CopyKeyStates();
  // Nothing of the tap is left, so both states read 0 and no second release appears.
  QueuePointerEvents();
  EXPECT_EQ(GetKeyState()[p], 0);
  EXPECT_EQ(Input().previous_key_state[p], 0);

  // Tapped twice in one dispatch it is still one press for the frames.
  DispatchKeyDown('P');
  DispatchKeyUp('P');
  DispatchKeyDown('P');
  DispatchKeyUp('P');
  QueuePointerEvents();
  EXPECT_EQ(GetKeyState()[p], 1);
  CopyKeyStates();
  // The second tap is not queued behind the first: the key is up here and not pressed again.
  QueuePointerEvents();
  EXPECT_EQ(GetKeyState()[p], 0);
}

TEST_F(InputTest, ListenersLeaveByTheirOwnIdNotTheLastEntry) {
  KeyLog view;
  KeyLog game;
  ListenerId view_id = KeyDownListeners().Add(&view, KeyLog::Down);
  KeyDownListeners().Add(&game, KeyLog::Down);
  // The view, added first, goes away first: the game's listener must stay.
  EXPECT_TRUE(KeyDownListeners().Remove(view_id));
  // An id works once; a repeated removal answers false and must not take out the game's listener
  // instead.
  EXPECT_FALSE(KeyDownListeners().Remove(view_id));
  DispatchKeyDown('A');
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(game.lines, (std::vector<std::string>{"down 10"}));

  // The same owner is added twice to one list and once to another, so the removal below has to go
  // by owner, through more than one list, and past the first match.
  CharListeners().Add(&view, KeyLog::Char);
  CharListeners().Add(&view, KeyLog::Char);
  MouseDownListeners().Add(&view, [](void*, const MouseEvent&) {});
  RemoveAllListenersOf(&view);
  EXPECT_EQ(CharListeners().Size(), 0u);
  EXPECT_EQ(MouseDownListeners().Size(), 0u);
  // What remains is the game's key listener, which has a different owner.
  EXPECT_EQ(KeyDownListeners().Size(), 1u);
}

TEST_F(InputTest, ListenerRemovedDuringDispatchIsNotCalled) {
  struct Owner {
    ListenerId other = 0;
    int calls = 0;
  };
  Owner first;
  Owner second;
  // The function captures nothing and finds the id to remove through self, at the time of the
  // call.
  KeyDownListeners().Add(&first, [](void* self, int) {
    auto* owner = static_cast<Owner*>(self);
    ++owner->calls;
    KeyDownListeners().Remove(owner->other);
  });
  // The id exists only once Add returns, so it is filled in after both listeners are registered.
  // The second comes later in the list and is still waiting when the first removes it.
  first.other =
      KeyDownListeners().Add(&second, [](void* self, int) { ++static_cast<Owner*>(self)->calls; });
  DispatchKeyDown('A');
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);
}

// One step of a pointer sequence: a window message, or the start of a frame.
struct Step {
  enum Kind { kMove, kLeftDown, kLeftUp, kRightDown, kRightUp, kMiddleDown, kFrame } kind;
  // Client pixels, which may be negative for a point outside the window. A frame step doesn't read
  // them.
  int x = 0;
  int y = 0;
};

// Runs the steps; answers the pointer events of each frame, as "phase/button@x,y" lines.
std::vector<std::string> RunSteps(FakeWindow& window, const std::vector<Step>& steps) {
  // One entry per kFrame step; messages after the last frame leave no trace in the result.
  std::vector<std::string> frames;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kMove:
        OnMouseMove(window, step.x, step.y);
        break;
      case Step::kLeftDown:
        // The held flag changes before the handler runs, so that a handler asking ButtonHeld gets
        // the state after the message.
        window.left = true;
        // A press asks PressCode for its code, which depends on the contact so far; a release
        // passes its fixed code.
        OnMouseButtonDown(window, PressCode(PointerButton::kLeft), step.x, step.y);
        break;
      case Step::kLeftUp:
        window.left = false;
        OnMouseButtonUp(window, kLeftEnded, step.x, step.y);
        break;
      case Step::kRightDown:
        window.right = true;
        OnMouseButtonDown(window, PressCode(PointerButton::kRight), step.x, step.y);
        break;
      case Step::kRightUp:
        window.right = false;
        OnMouseButtonUp(window, kRightEnded, step.x, step.y);
        break;
      case Step::kMiddleDown:
        OnMouseButtonDown(window, kMiddleButtonCode, step.x, step.y);
        break;
      case Step::kFrame: {
        // Must come before PointerEvents is read, as it builds the list for this frame.
        QueuePointerEvents();
        std::string line;
        for (const PointerEvent& event : PointerEvents()) {
          // Indexed by the phase's numeric value, so the names must stay in the order of that
          // enum.
          static const char* kPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};
          char text[64];
          std::snprintf(text, sizeof(text), "%s/%s@%.2f,%.2f",
                        kPhases[static_cast<int>(event.phase)],
                        event.button == PointerButton::kLeft ? "L" : "R", event.x, event.y);
          // Two events in one frame would run together on one line and fail the comparison with a
          // single event.
          line += text;
        }
        // A dash keeps the place of a frame without events, so a late event can't pass for a
        // timely one.
        frames.push_back(line.empty() ? "-" : line);
        break;
      }
    }
  }
  return frames;
}

TEST_F(InputTest, PointerSequencesGiveOneEventPerFrame) {
  using S = Step;
  // Positions are pixels divided by 200 and 100, so 40, 30 reads 0.20,0.30. When a press and a
  // drag share a dispatch, 'began' carries the latest position, not that of the press: pressed at
  // 20, 20 and moved to 40, 30, it reports 0.20,0.30. A second press at 60, 60 leaves the first
  // position, 0.10,0.20, in place.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> frames;
  } cases[] = {
      {"a held press without movement is 'began' every frame; the release is seen once",
       {{S::kLeftDown, 50, 50},
        {S::kFrame},
        {S::kFrame},
        {S::kLeftUp, 50, 50},
        {S::kFrame},
        {S::kFrame}},
       {"began/L@0.25,0.50", "began/L@0.25,0.50", "ended/L@0.25,0.50", "-"}},
      {"a drag is 'moved' every frame until released",
       {{S::kLeftDown, 20, 20},
        {S::kFrame},
        {S::kMove, 40, 30},
        {S::kFrame},
        {S::kFrame},
        {S::kLeftUp, 40, 30},
        {S::kFrame}},
       {"began/L@0.10,0.20", "moved/L@0.20,0.30", "moved/L@0.20,0.30", "ended/L@0.20,0.30"}},
      {"right button",
       {{S::kRightDown, 100, 0},
        {S::kFrame},
        {S::kMove, 120, 10},
        {S::kFrame},
        {S::kRightUp, 120, 10},
        {S::kFrame}},
       {"began/R@0.50,0.00", "moved/R@0.60,0.10", "ended/R@0.60,0.10"}},
      {"a click within one dispatch shows its press for one frame, then its release",
       {{S::kLeftDown, 50, 50}, {S::kLeftUp, 50, 50}, {S::kFrame}, {S::kFrame}, {S::kFrame}},
       {"began/L@0.25,0.50", "ended/L@0.25,0.50", "-"}},
      {"a right click within one dispatch",
       {{S::kRightDown, 100, 0}, {S::kRightUp, 100, 0}, {S::kFrame}, {S::kFrame}},
       {"began/R@0.50,0.00", "ended/R@0.50,0.00"}},
      {"a double click within one dispatch is one click for the UI",
       {{S::kLeftDown, 50, 50},
        {S::kLeftUp, 50, 50},
        {S::kLeftDown, 50, 50},
        {S::kLeftUp, 50, 50},
        {S::kFrame},
        {S::kFrame},
        {S::kFrame}},
       {"began/L@0.25,0.50", "ended/L@0.25,0.50", "-"}},
      {"a press and a drag within one dispatch: the press first, then the drag",
       {{S::kLeftDown, 20, 20}, {S::kMove, 40, 30}, {S::kFrame}, {S::kFrame}},
       {"began/L@0.20,0.30", "moved/L@0.20,0.30"}},
      {"a press, drag and release within one dispatch end after the press",
       {{S::kLeftDown, 20, 20},
        {S::kMove, 40, 30},
        {S::kLeftUp, 40, 30},
        {S::kFrame},
        {S::kFrame},
        {S::kFrame}},
       {"began/L@0.20,0.30", "ended/L@0.20,0.30", "-"}},
      {"moving without a button gives no event", {{S::kMove, 10, 10}, {S::kFrame}}, {"-"}},
      {"a second left press while 'began' passes the stationary code, which is ignored",
       {{S::kLeftDown, 20, 20}, {S::kLeftDown, 60, 60}, {S::kFrame}},
       {"began/L@0.10,0.20"}},
      {"the middle button changes nothing", {{S::kMiddleDown, 20, 20}, {S::kFrame}}, {"-"}},
      {"a release outside the window ends the contact without an event",
       {{S::kLeftDown, 20, 20},
        {S::kFrame},
        {S::kMove, -30, 20},
        {S::kFrame},
        {S::kLeftUp, -30, 20},
        {S::kFrame},
        {S::kFrame}},
       {"began/L@0.10,0.20", "-", "-", "-"}},
      {"both buttons moving: left wins",
       {{S::kRightDown, 20, 20},
        {S::kLeftDown, 20, 20},
        {S::kFrame},
        {S::kMove, 30, 20},
        {S::kFrame}},
       {"began/L@0.10,0.20", "moved/L@0.15,0.20"}},
  };
  for (const auto& c : cases) {
    // The contact lives in the module, not in the window, so a case that ends with a button down
    // would otherwise leak into the next one.
    ResetInput();
    FakeWindow window;
    EXPECT_EQ(RunSteps(window, c.steps), c.frames) << c.name;
  }
}

TEST_F(InputTest, CaptureHoldsOnlyWhileAButtonIsHeld) {
  FakeWindow window;
  window.left = true;
  OnMouseButtonDown(window, kLeftBegan, 20, 20);
  EXPECT_TRUE(window.captured);
  EXPECT_FALSE(OnMouseMove(window, -40, -10)) << "outside";
  EXPECT_TRUE(window.captured) << "a drag outside keeps the capture";
  // The position is not clamped to the window, so a drag past the left or top edge stays negative.
  EXPECT_LT(Input().pointer.x, 0.0f);
  EXPECT_LT(Input().pointer.y, 0.0f);
  // Cleared before the call, because the capture is let go once no button is held any more.
  window.left = false;
  EXPECT_FALSE(OnMouseButtonUp(window, kLeftEnded, -40, -10)) << "released outside";
  EXPECT_FALSE(window.captured) << "the release lets go";

  // A click inside the window lets the pointer go at once, not at the first move outside.
  window.left = true;
  OnMouseButtonDown(window, kLeftBegan, 20, 20);
  window.left = false;
  EXPECT_TRUE(OnMouseButtonUp(window, kLeftEnded, 20, 20));
  EXPECT_FALSE(window.captured);

  // Letting go of one of two held buttons keeps the drag of the other.
  window.left = window.right = true;
  OnMouseButtonDown(window, kRightBegan, 20, 20);
  window.left = false;
  OnMouseButtonUp(window, kLeftEnded, 20, 20);
  EXPECT_TRUE(window.captured);
  window.right = false;
  OnMouseButtonUp(window, kRightEnded, 20, 20);
  EXPECT_FALSE(window.captured);
}

TEST_F(InputTest, ListenersGetNormalisedPositionsAndButtonFlags) {
  struct Log {
    std::vector<MouseEvent> events;
    static void Add(void* self, const MouseEvent& event) {
      static_cast<Log*>(self)->events.push_back(event);
    }
  } down, up, move;
  MouseDownListeners().Add(&down, Log::Add);
  MouseUpListeners().Add(&up, Log::Add);
  MouseMoveListeners().Add(&move, Log::Add);
  FakeWindow window;
  // 50 of 200 and 25 of 100 both give 0.25.
  OnMouseButtonDown(window, kRightBegan, 50, 25);
  OnMouseMove(window, 100, 50);
  OnMouseMove(window, 300, 50);  // outside: no move event
  OnMouseButtonUp(window, kRightEnded, 150, 75);
  ASSERT_EQ(down.events.size(), 1u);
  EXPECT_EQ(down.events[0].right, 1);
  EXPECT_EQ(down.events[0].left, 0);
  EXPECT_FLOAT_EQ(down.events[0].x, 0.25f);
  EXPECT_FLOAT_EQ(down.events[0].y, 0.25f);
  ASSERT_EQ(move.events.size(), 1u);
  // The move carries no right flag, although a right press came before it.
  EXPECT_EQ(move.events[0].right, 0);
  // The move to 100, 50 is the middle of the window, and the middle of a 1024 by 768 UI space is
  // 512, 384. The move outside and the release at 150, 75, which would give 768, 576, leave the
  // cursor where it was.
  EXPECT_FLOAT_EQ(Input().cursor_ui_x, 512.0f);
  EXPECT_FLOAT_EQ(Input().cursor_ui_y, 384.0f);
  ASSERT_EQ(up.events.size(), 1u);
  EXPECT_FLOAT_EQ(up.events[0].x, 0.75f) << "the release's own position";
}

TEST_F(InputTest, NoClientAreaMeansNothingIsInside) {
  FakeWindow window;
  // With no width there is nothing to divide a position by, so the point must be reported as
  // outside.
  window.width_ = 0;
  EXPECT_FALSE(OnMouseMove(window, 10, 10));
  EXPECT_EQ(Input().pointer.inside, 0);
}

TEST_F(InputTest, WheelAddsNotches) {
  // A notch is 120 units, so 240 moves two up and -120 one back; the position adds up over calls.
  OnMouseWheel(240);
  EXPECT_FLOAT_EQ(Input().wheel_position, 2.0f);
  OnMouseWheel(-120);
  EXPECT_FLOAT_EQ(Input().wheel_position, 1.0f);
}

TEST_F(InputTest, HoverTimerGrowsWithEveryFrameAndStopsAtItsLimit) {
  // It is handed to no call here, yet the timer follows it, so it has to exist before the first
  // move and last to the end of the test.
  platform::ManualClock clock(1000);
  FakeWindow window;
  OnMouseMove(window, 10, 10);
  EXPECT_EQ(Input().hover_timer, 0);
  clock.Advance(10);
  QueuePointerEvents();
  clock.Advance(10);
  QueuePointerEvents();
  // Each frame adds the whole time since the last event, not the time since the last frame: 10 at
  // the first and 20 at the second.
  EXPECT_EQ(Input().hover_timer, 10 + 20) << "the sum of the waits since the last event";
  // An idle hour at 60 frames a second would pass 2^31 after about four and a half minutes.
  for (int frame = 0; frame < 60 * 3600; ++frame) {
    // After n such frames the sum is about 8 * n * n, which passes 2^31 near frame 16384; the loop
    // runs 216000.
    clock.Advance(16);
    QueuePointerEvents();
  }
  // The timer stays at the largest value instead of wrapping round to a negative one.
  EXPECT_EQ(Input().hover_timer, INT32_MAX);
  OnMouseMove(window, 11, 10);
  EXPECT_EQ(Input().hover_timer, 0);
}

TEST_F(InputTest, NoGamepadIsReportedAsNotConnected) {
  // The result reads as not connected even before the first poll, so code that looks early sees no
  // pad.
  EXPECT_EQ(Input().gamepad_result, 1167u);
  EXPECT_FALSE(PollGamepad());
  EXPECT_EQ(Input().gamepad_result, 1167u);
}

TEST_F(InputTest, GamepadIsReadThroughTheReaderHandedIn) {
  // The reader fills the raw record and answers a status; PollGamepad turns the record into flags
  // and scaled values.
  SetGamepadReader([](platform::GamepadRaw* raw) -> uint32_t {
    raw->buttons = platform::kPadA | platform::kPadLeft;
    raw->thumb_lx = -32767;
    raw->right_trigger = 255;
    return platform::kGamepadOk;
  });
  ASSERT_TRUE(PollGamepad());
  const GamepadState& pad = Input().gamepad;
  EXPECT_TRUE(pad.a && pad.left);
  EXPECT_FALSE(pad.b || pad.right);
  // -32767 maps to exactly -1 and a trigger's 255 to exactly 1.
  EXPECT_FLOAT_EQ(pad.left_x, -1.0f);
  EXPECT_FLOAT_EQ(pad.right_trigger, 1.0f);

  SetGamepadReader([](platform::GamepadRaw*) { return platform::kGamepadNotConnected; });
  EXPECT_FALSE(PollGamepad());
  // A failed read clears the buttons of the last good one, so a pad unplugged with A held doesn't
  // keep it pressed.
  EXPECT_FALSE(Input().gamepad.a);
}

TEST_F(InputTest, SoftwareCursorDrawsOnlyWithACursorAndAPainter) {
  struct Painter : CursorPainter {
    int draws = 0;
    float x = 0, y = 0;
    // Keeps addresses, not copies, so the test can tell which image was readied and how often.
    std::vector<const CursorImage*> readied;
    void DrawCursor(const CursorImage&, float ui_x, float ui_y) override {
      ++draws;
      x = ui_x;
      y = ui_y;
    }
    void PrepareCursor(const CursorImage& image) override { readied.push_back(&image); }
  } painter;
  SetCursorPainter(&painter);
  DrawSoftwareCursor();
  EXPECT_TRUE(painter.readied.empty()) << "no cursor stored to ready";
  EXPECT_FALSE(SelectArrowCursor()) << "no arrow stored yet";
  auto other = std::make_shared<CursorImage>();
  // Slot 2 is not the arrow, so storing it gives the painter nothing to ready.
  StoreCursor(2, other);
  DrawSoftwareCursor();
  EXPECT_TRUE(painter.readied.empty()) << "only the arrow is ever selected";
  auto image = std::make_shared<CursorImage>();
  // Slot 0 is the arrow's; storing it makes it available to SelectArrowCursor but doesn't select
  // it.
  StoreCursor(0, image);
  EXPECT_EQ(GetCurrentCursor(), nullptr) << "stored is not selected";
  DrawSoftwareCursor();
  // The second call must not ready the image again, which is why the list below holds one entry
  // after two calls.
  DrawSoftwareCursor();
  EXPECT_EQ(painter.draws, 0);
  EXPECT_EQ(painter.readied, std::vector<const CursorImage*>{image.get()})
      << "the arrow is readied once while none is selected";
  SetCursorPainter(&painter);
  DrawSoftwareCursor();
  EXPECT_EQ(painter.readied.size(), 2u) << "a painter set again (a new device) readies it again";
  EXPECT_TRUE(SelectArrowCursor());
  EXPECT_EQ(GetCurrentCursor(), image);
  FakeWindow window;
  // Moves the cursor to the middle of the window, which the painter receives in UI units as 512,
  // 384.
  OnMouseMove(window, 100, 50);
  DrawSoftwareCursor();
  EXPECT_EQ(painter.readied.size(), 2u) << "a selected cursor is drawn, not readied";
  EXPECT_EQ(painter.draws, 1);
  EXPECT_FLOAT_EQ(painter.x, 512.0f);
  EXPECT_FLOAT_EQ(painter.y, 384.0f);
  // The painter is a local of this test, so it is taken out before it goes out of scope.
  SetCursorPainter(nullptr);
}

}  // namespace
