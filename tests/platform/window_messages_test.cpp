/*
 * Checks the way from SDL to the program's own window messages, and where the main window is
 * placed. Small builders make SDL events, TranslateSdlEvent turns each into a list of messages
 * that may be empty, and the tests compare the kinds in that list in order. The placement tests
 * are plain arithmetic on a monitor, its work area and a window frame, so no window is opened. The
 * remaining tests cover key codes, UTF-8 conversion and the choice of video driver.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sdl_messages.h"
#include "platform/virtual_keys.h"

namespace {

namespace vk = platform::vk;
using platform::MessageKind;
using platform::WindowMessage;

// The window the translator is asked about. Events that carry another id, 99 in these tests, must
// give nothing.
constexpr uint32_t kWindow = 7;

TEST(VirtualKeys, FromSdlKeys) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    bool num_lock;
    unsigned expected;
  };
  // Letters are taken from the keycode and digits from the scancode, which is why both are in the
  // table. The keypad depends on num lock: the same key 8 is a digit with it and the up arrow
  // without. Left and right modifiers share one code, and 0 means that the key has no virtual key.
  const Case cases[] = {
      {SDL_SCANCODE_A, SDLK_a, false, vk::kA},
      {SDL_SCANCODE_Q, SDLK_a, false, vk::kA},  // AZERTY: letters follow the layout
      {SDL_SCANCODE_Z, SDLK_z, false, vk::kA + 25},
      {SDL_SCANCODE_1, SDLK_AMPERSAND, false, vk::k0 + 1},  // AZERTY digit row: by position
      {SDL_SCANCODE_0, SDLK_0, false, vk::k0},
      {SDL_SCANCODE_F1, SDLK_F1, false, vk::kF1},
      {SDL_SCANCODE_F12, SDLK_F12, false, vk::kF1 + 11},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, true, vk::kNumpad0 + 8},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, false, vk::kUp},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, false, vk::kInsert},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, true, vk::kDecimal},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, vk::kDelete},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true, vk::kReturn},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, true, vk::kDivide},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, vk::kShift},
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, vk::kShift},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, false, vk::kControl},
      {SDL_SCANCODE_RALT, SDLK_RALT, false, vk::kMenu},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, vk::kEscape},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false, vk::kBack},
      {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, false, vk::kOem3},
      {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, false, vk::kOem1},
      {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, false, vk::kOem5},
      {SDL_SCANCODE_INTERNATIONAL1, SDLK_UNKNOWN, false, vk::kAbntC1},
      {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, false, vk::kSnapshot},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, false, vk::kPause},
      {SDL_SCANCODE_MUTE, SDLK_MUTE, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vk::FromSdl(c.scancode, c.keycode, c.num_lock), c.expected)
        << SDL_GetScancodeName(c.scancode) << " num lock " << c.num_lock;
  }
}

// Makes a key event for the tests' window unless another is named. SDL_Event is a union, so it is
// zeroed first and then only its key part is filled.
SDL_Event Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, Uint16 mod = KMOD_NONE,
              uint32_t window = kWindow) {
  SDL_Event event{};
  event.type = type;
  event.key.windowID = window;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = keycode;
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event WindowEvent(SDL_WindowEventID id, uint32_t window = kWindow) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = window;
  event.window.event = static_cast<Uint8>(id);
  return event;
}

// Reduces messages to their kinds, so that one comparison checks their number and their order
// together.
std::vector<MessageKind> Kinds(const std::vector<WindowMessage>& messages) {
  std::vector<MessageKind> kinds;
  for (const WindowMessage& message : messages) kinds.push_back(message.kind);
  return kinds;
}

TEST(SdlMessages, KeysAndTheCharactersSdlDoesNotType) {
  auto messages = platform::TranslateSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a), kWindow);
  // ASSERT rather than EXPECT, because the next line reads the first message and must not run on
  // an empty list.
  ASSERT_EQ(Kinds(messages), std::vector<MessageKind>{MessageKind::kKeyDown});
  EXPECT_EQ(messages[0].key, vk::kA);

  // SDL sends no text event for these keys, so the translator itself adds the character, after the
  // key message. Both Enter keys give a carriage return, not a newline.
  for (auto [scancode, keycode, character] :
       {std::tuple{SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, u'\b'},
        std::tuple{SDL_SCANCODE_TAB, SDLK_TAB, u'\t'},
        std::tuple{SDL_SCANCODE_RETURN, SDLK_RETURN, u'\r'},
        std::tuple{SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, u'\r'}}) {
    messages = platform::TranslateSdlEvent(Key(SDL_KEYDOWN, scancode, keycode), kWindow);
    ASSERT_EQ(Kinds(messages),
              (std::vector<MessageKind>{MessageKind::kKeyDown, MessageKind::kChar}));
    EXPECT_EQ(messages[1].character, character);
  }
  messages =
      platform::TranslateSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), kWindow);
  EXPECT_EQ(Kinds(messages), std::vector<MessageKind>{MessageKind::kKeyDown})
      << "Escape types nothing";

  // Only the press types a character; the release gives a single message.
  messages = platform::TranslateSdlEvent(Key(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN), kWindow);
  EXPECT_EQ(Kinds(messages), std::vector<MessageKind>{MessageKind::kKeyUp});

  // Alt held down turns the press of another key into a system key message. The Alt key itself
  // counts as one even on its release, when the modifier state is already empty.
  messages =
      platform::TranslateSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), kWindow);
  EXPECT_EQ(Kinds(messages), std::vector<MessageKind>{MessageKind::kSysKeyDown});
  messages = platform::TranslateSdlEvent(Key(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT), kWindow);
  EXPECT_EQ(Kinds(messages), std::vector<MessageKind>{MessageKind::kSysKeyUp});

  // A key whose virtual key is 0 is dropped here and does not become a message with key 0.
  EXPECT_TRUE(
      platform::TranslateSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_MUTE, SDLK_MUTE), kWindow).empty())
      << "keys without a virtual key";
  EXPECT_TRUE(
      platform::TranslateSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, 99), kWindow).empty())
      << "another window's keys";
}

TEST(SdlMessages, TextBecomesUtf16Units) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = kWindow;
  // The text is 9 bytes and a terminating zero, well within the event's fixed array. The escape
  // \xFF ends before the z, as z is no hexadecimal digit.
  std::strcpy(event.text.text,
              "a\xC3\xA9\xF0\x9F\x98\x80\xFFz");  // a, e-acute, an emoji, a stray byte, z
  auto messages = platform::TranslateSdlEvent(event, kWindow);
  std::u16string units;
  for (const WindowMessage& message : messages) {
    EXPECT_EQ(message.kind, MessageKind::kChar);
    units.push_back(message.character);
  }
  // The emoji is U+1F600. Less 0x10000 that leaves 0xF600, whose upper ten bits give 0xD800 + 0x3D
  // and lower ten 0xDC00 + 0x200, so it arrives as two messages. The stray byte is left out and
  // the z after it is kept.
  EXPECT_EQ(units, (std::u16string{u'a', 0x00E9, 0xD83D, 0xDE00, u'z'}));
}

TEST(Utf8ToUtf16, RejectsWhatIsNotText) {
  // C0 AF would be the slash, 0x2F, written in two bytes where one is enough.
  EXPECT_EQ(platform::Utf8ToUtf16("\xC0\xAF"), u"") << "overlong";
  // These bytes would decode to U+D800, half of a UTF-16 pair and no character by itself.
  EXPECT_EQ(platform::Utf8ToUtf16("\xED\xA0\x80"), u"") << "surrogate";
  // This would be U+110000, one past the last code point, U+10FFFF.
  EXPECT_EQ(platform::Utf8ToUtf16("\xF4\x90\x80\x80"), u"") << "beyond Unicode";
  EXPECT_EQ(platform::Utf8ToUtf16("\xE2\x82"), u"") << "cut short";
  // The sequence cut short above, now with its third byte, is the euro sign.
  EXPECT_EQ(platform::Utf8ToUtf16("\xE2\x82\xAC"), u"\u20AC");
}

TEST(SdlMessages, MouseAndWheel) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = kWindow;
  event.motion.x = -12;
  event.motion.y = 900;
  auto messages = platform::TranslateSdlEvent(event, kWindow);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::kMouseMove);
  EXPECT_EQ(messages[0].x, -12) << "positions outside the window stay signed";
  EXPECT_EQ(messages[0].y, 900);

  // Buttons other than left, right and middle have no message, so X1 expects an empty list.
  const struct {
    Uint32 type;
    Uint8 button;
    std::vector<MessageKind> expected;
  } buttons[] = {
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {MessageKind::kLButtonDown}},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, {MessageKind::kRButtonUp}},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, {MessageKind::kMButtonDown}},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, {}},
  };
  for (const auto& b : buttons) {
    SDL_Event press{};
    press.type = b.type;
    press.button.windowID = kWindow;
    press.button.button = b.button;
    press.button.clicks = 2;  // a double click is two presses: no double-click message
    EXPECT_EQ(Kinds(platform::TranslateSdlEvent(press, kWindow)), b.expected) << int(b.button);
  }

  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = kWindow;
  wheel.wheel.y = 2;
  messages = platform::TranslateSdlEvent(wheel, kWindow);
  ASSERT_EQ(messages.size(), 1u);
  // One notch is 120 units, so 2 notches give 240. SDL marks a reversed wheel only by its
  // direction field, and the translator has to turn the sign itself.
  EXPECT_EQ(messages[0].wheel_delta, 240);
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  EXPECT_EQ(platform::TranslateSdlEvent(wheel, kWindow)[0].wheel_delta, -240);
  wheel.wheel.y = 0;
  wheel.wheel.x = 3;
  EXPECT_TRUE(platform::TranslateSdlEvent(wheel, kWindow).empty()) << "sideways scrolling";
}

TEST(SdlMessages, WindowEvents) {
  // The size is compared in every row, so events that are not about size must leave it at
  // kRestored.
  const struct {
    SDL_WindowEventID id;
    MessageKind kind;
    platform::SizeKind size;
  } cases[] = {
      {SDL_WINDOWEVENT_FOCUS_GAINED, MessageKind::kSetFocus, platform::SizeKind::kRestored},
      {SDL_WINDOWEVENT_FOCUS_LOST, MessageKind::kKillFocus, platform::SizeKind::kRestored},
      {SDL_WINDOWEVENT_MINIMIZED, MessageKind::kSize, platform::SizeKind::kMinimized},
      {SDL_WINDOWEVENT_RESTORED, MessageKind::kSize, platform::SizeKind::kRestored},
      {SDL_WINDOWEVENT_MAXIMIZED, MessageKind::kSize, platform::SizeKind::kMaximized},
      {SDL_WINDOWEVENT_EXPOSED, MessageKind::kPaint, platform::SizeKind::kRestored},
      {SDL_WINDOWEVENT_CLOSE, MessageKind::kClose, platform::SizeKind::kRestored},
  };
  for (const auto& c : cases) {
    auto messages = platform::TranslateSdlEvent(WindowEvent(c.id), kWindow);
    ASSERT_EQ(messages.size(), 1u) << int(c.id);
    EXPECT_EQ(messages[0].kind, c.kind) << int(c.id);
    EXPECT_EQ(messages[0].size, c.size) << int(c.id);
  }
  EXPECT_TRUE(platform::TranslateSdlEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE, 99), kWindow).empty());
  // Moving the window has no message, though the id is the right one.
  EXPECT_TRUE(platform::TranslateSdlEvent(WindowEvent(SDL_WINDOWEVENT_MOVED), kWindow).empty());

  // SDL_QUIT belongs to no window and its id is not set here, yet it must close the main window.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(Kinds(platform::TranslateSdlEvent(quit, kWindow)),
            std::vector<MessageKind>{MessageKind::kClose});
}

TEST(MainWindowPlacement, ShrinksToTheMonitorCentresInTheWorkAreaCoversWhenFullscreen) {
  // The work area is the monitor without a 40-pixel panel at the bottom. 1920 x 1200 does not fit,
  // 3/4 of it does, and it is centred at x = 120 and y = 55.
  const platform::Rect monitor{0, 0, 1680, 1050};
  const platform::Rect work{0, 0, 1680, 1010};
  platform::WindowOptions options;
  options.width = 1920;
  options.height = 1200;

  platform::WindowPlacement placement = platform::PlaceMainWindow(options, monitor, work);
  EXPECT_EQ(placement.width, 1440) << "one step of 3/4";
  EXPECT_EQ(placement.height, 900);
  EXPECT_EQ(placement.x, (1680 - 1440) / 2) << "the shrunk window centred, not the mode";
  EXPECT_EQ(placement.y, (1010 - 900) / 2);

  // The same options go on through the whole test; what a step does not set stays from the one
  // before. This size fits and is not shrunk.
  options.width = 1024;
  options.height = 768;
  placement = platform::PlaceMainWindow(options, monitor, work);
  EXPECT_EQ(placement.width, 1024);
  EXPECT_EQ(placement.x, 840 - 512);
  EXPECT_EQ(placement.y, 505 - 384);

  // Each step divides by 4 first and then multiplies by 3, both in whole numbers: 2250 / 4 = 562,
  // and 562 * 3 = 1686. Multiplying first would give 1687 and another final width.
  options.width = 3000;  // only one side too big: both shrink together until it fits
  placement = platform::PlaceMainWindow(options, monitor, work);
  EXPECT_EQ(placement.width, 1263);  // 3000, 2250, 1686, 1263
  EXPECT_EQ(placement.height, 324);  // 768, 576, 432, 324

  // With centring off, a position that keeps the window on the screen is used unchanged.
  options.centre = false;
  options.x = 30;
  options.y = 40;
  options.width = 800;
  options.height = 600;
  placement = platform::PlaceMainWindow(options, monitor, work);
  EXPECT_EQ(placement.x, 30);
  EXPECT_EQ(placement.y, 40);

  // Fullscreen takes the monitor's whole rectangle, its origin on a second screen included. The
  // 800 x 600 and the position 30, 40 still set in the options play no part.
  options.fullscreen = true;
  placement = platform::PlaceMainWindow(options, platform::Rect{1680, 0, 1280, 1024}, work);
  EXPECT_TRUE(placement.fullscreen);
  EXPECT_EQ(placement.x, 1680);
  EXPECT_EQ(placement.width, 1280);
  EXPECT_EQ(placement.height, 1024);
}

// A window manager puts its frame where the window is asked to go and keeps panels above
// windows: the framed window must lie inside the work area, or its bottom is hidden, and centred
// there, however far it shrank.
TEST(MainWindowPlacement, TheFramedWindowIsCentredInsideTheWorkArea) {
  const platform::Rect laptop{0, 0, 1366, 768};
  // This frame adds 2 pixels to the width and 21 to the height.
  const platform::WindowFrame title_bar{1, 20, 1, 1};
  // Sizes are those of the window's content, while the position is that of the frame's outer
  // corner. First case: 720 + 21 = 741 is more than 738, so the mode shrinks to 960 x 540. Its
  // frame takes 962 x 561, which gives x = (1366 - 962) / 2 = 202 and y = (738 - 561) / 2 = 88. A
  // panel at the top or left adds its own offset, as in 30 + 88 = 118.
  const struct {
    const char* name;
    platform::Rect monitor;
    platform::Rect work;
    platform::WindowFrame frame;
    int mode_width, mode_height;
    platform::Rect expected;
  } cases[] = {
      {"bottom panel, a mode 3 px too tall with the title bar",
       laptop,
       {0, 0, 1366, 738},
       title_bar,
       1280,
       720,
       {202, 88, 960, 540}},
      {"bottom panel, the whole screen's mode: the shrunk window is centred",
       laptop,
       {0, 0, 1366, 738},
       title_bar,
       1366,
       768,
       {170, 70, 1023, 576}},
      {"bottom panel, a mode that fits: the title bar counts",
       laptop,
       {0, 0, 1366, 738},
       title_bar,
       1024,
       576,
       {170, 70, 1024, 576}},
      {"bottom panel, no frame", laptop, {0, 0, 1366, 738}, {}, 1366, 768, {171, 81, 1023, 576}},
      {"top panel: the title bar stays below it",
       laptop,
       {0, 30, 1366, 738},
       title_bar,
       1280,
       720,
       {202, 118, 960, 540}},
      {"left dock", laptop, {64, 0, 1302, 768}, {}, 1280, 720, {75, 24, 1280, 720}},
      {"no room even for the smallest window",
       {0, 0, 1024, 768},
       {0, 0, 700, 500},
       title_bar,
       1024,
       768,
       {0, 0, 768, 576}},
  };
  for (const auto& c : cases) {
    platform::WindowOptions options;
    options.width = c.mode_width;
    options.height = c.mode_height;
    const platform::WindowPlacement placement =
        platform::PlaceMainWindow(options, c.monitor, c.work, c.frame);
    EXPECT_EQ(placement.x, c.expected.x) << c.name;
    EXPECT_EQ(placement.y, c.expected.y) << c.name;
    EXPECT_EQ(placement.width, c.expected.width) << c.name;
    // In the last case the size stops at 768 x 576, although that is larger than the 700 x 500
    // work area. Centring would give (700 - 770) / 2 = -35, and the position is held at 0 so that
    // the title bar stays on the screen.
    EXPECT_EQ(placement.height, c.expected.height) << c.name;
    EXPECT_FALSE(placement.fullscreen) << c.name;
  }
}

TEST(MainWindowPlacement, WildOptionsStillGiveAWindowOnTheMonitor) {
  const platform::Rect monitor{0, 0, 1024, 768};
  // A side that is far too long is cut to the monitor by itself and the other is kept: 800 x
  // 100000 becomes 800 x 768. A position is then moved just as far as needed for the whole window
  // to show, so the largest for 800 x 600 is 1024 - 800 = 224 and 768 - 600 = 168.
  const struct {
    int width, height, x, y;
    platform::Rect expected;
  } cases[] = {
      {100000, 768, 30, 40, {0, 0, 1024, 768}},  // not a 999 x 6 sliver
      {800, 100000, 30, 40, {30, 0, 800, 768}},
      {100000, 100000, 0, 0, {0, 0, 1024, 768}},
      {800, 600, -100000, 40, {0, 40, 800, 600}},  // off to the left (and wrapped by X11)
      {800, 600, 100000, 100000, {224, 168, 800, 600}},
      {800, 600, 900, 700, {224, 168, 800, 600}},  // mostly off the bottom-right corner
      {800, 600, 100, 50, {100, 50, 800, 600}},    // a sane position stays as asked
  };
  for (const auto& c : cases) {
    platform::WindowOptions options;
    options.centre = false;
    options.width = c.width;
    options.height = c.height;
    options.x = c.x;
    options.y = c.y;
    // The monitor also serves as the work area, and no frame is passed, so the expected numbers
    // depend on the options alone.
    const platform::WindowPlacement placement =
        platform::PlaceMainWindow(options, monitor, monitor);
    const platform::Rect got{placement.x, placement.y, placement.width, placement.height};
    EXPECT_EQ(got.x, c.expected.x) << c.width << "x" << c.height << "+" << c.x << "+" << c.y;
    EXPECT_EQ(got.y, c.expected.y) << c.width << "x" << c.height << "+" << c.x << "+" << c.y;
    EXPECT_EQ(got.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(got.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(VideoDriver, OnlyADriverAskedForByNameMayShowNothing) {
  // requested is the list of drivers the user asked for, separated by commas, or null if none was
  // named. A driver without visible windows passes only if its own name is in that list; asking
  // for x11 and getting offscreen does not count. No driver at all is refused.
  const struct {
    const char* driver;
    const char* requested;
    bool accepted;
  } cases[] = {
      {"x11", nullptr, true},       {"wayland", nullptr, true},  {"offscreen", nullptr, false},
      {"dummy", nullptr, false},    {"offscreen", "x11", false}, {"offscreen", "offscreen", true},
      {"dummy", "x11,dummy", true}, {nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::DriverShowsWindows(c.driver, c.requested), c.accepted)
        << (c.driver ? c.driver : "none") << " asked " << (c.requested ? c.requested : "none");
  }
}

TEST(MainWindowPlacement, UnknownMonitorKeepsTheSizeInsteadOfLoopingForEver) {
  platform::WindowOptions options;
  options.width = 1024;
  options.height = 768;
  // No size above zero fits into an empty rectangle, so shrinking until it fits could never
  // succeed. The size asked for must come back unchanged.
  platform::WindowPlacement placement =
      platform::PlaceMainWindow(options, platform::Rect{}, platform::Rect{});
  EXPECT_EQ(placement.width, 1024);
  EXPECT_EQ(placement.height, 768);
}

}  // namespace
