/*
 * Checks the text that the logging, locking and fatal-error helpers produce, and the conversions
 * between bytes, UTF-16 and UTF-8. The log tests capture output in a DebugRecorder and compare its
 * text. The fatal paths end the process, so they run as death tests, matched by exit code and
 * message.
 */
#include "core/diagnostics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/strings.h"
#include "support/recorders.h"

namespace {

TEST(LogLines, ExactFormat) {
  struct Case {
    bool error;
    const char* file;
    int line;
    const char* format;
    std::string expected;
  } cases[] = {
      {false, "game.cpp", 42, "score %d", "LOG AT: [game.cpp][42]: score 42 \n"},
      {true, "file.cpp", 7, "%s", "ERROR AT: [file.cpp][7]: %s \n"},
      {false, "misc", 414, nullptr, "LOG AT: [misc][414]: INTERNAL! \n"},
  };
  for (const Case& c : cases) {
    // A new recorder for each row, so the text compared is that row's line alone.
    testing_support::DebugRecorder debug;
    if (c.error) {
      // The argument is itself the text %s: it must come out as written, not be expanded a second
      // time.
      ErrorAt(c.file, c.line, c.format, "%s");
    } else {
      LogAt(c.file, c.line, c.format, c.line);
    }
    EXPECT_EQ(debug.Text(), c.expected);
  }
}

// A player's log names a source from the source root at most, never by a path of the machine
// that built the game: this file is compiled as the game's sources are.
TEST(LogLines, NameTheirSourceFromTheSourceRoot) {
  testing_support::DebugRecorder debug;
  LOG_HERE("here");
  ERROR_HERE("there");
  const std::string text = debug.Text();
  // The match stops at the bracket before the line number, so moving these calls within the source
  // does not break it.
  EXPECT_EQ(text.find("LOG AT: [tests/core/diagnostics_test.cpp]["), 0u) << text;
  EXPECT_NE(text.find("\nERROR AT: [tests/core/diagnostics_test.cpp]["), std::string::npos) << text;
}

TEST(LogLines, LongMessagesAreCut) {
  testing_support::DebugRecorder debug;
  std::string huge(10000, 'x');
  LogAt("f", 1, "%s", huge.c_str());
  std::string text = debug.Text();
  // 2047 counts the whole text, prefix included, not just the message.
  EXPECT_EQ(text.size(), 2047u);
  EXPECT_EQ(text.rfind("LOG AT: [f][1]: xxx", 0), 0u);
}

TEST(LogLines, EachCallKeepsItsOwnLocationAcrossThreads) {
  testing_support::DebugRecorder debug;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::string file = "thread" + std::to_string(t) + ".cpp";
      for (int i = 0; i < 200; ++i) LogAt(file.c_str(), t, "from %d", t);
    });
  }
  for (auto& thread : threads) thread.join();
  std::string text = debug.Text();
  size_t start = 0;
  int lines = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    // The thread's digit is at index 15, after the 9 characters of "LOG AT: [" and the 6 of
    // "thread". The whole line is rebuilt from it, so a line that mixes the file, number or
    // message of two threads fails.
    int t = line[15] - '0';
    EXPECT_EQ(line, "LOG AT: [thread" + std::to_string(t) + ".cpp][" + std::to_string(t) +
                        "]: from " + std::to_string(t) + " ");
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 800);
}

TEST(EnterCS, WarnsAboutAPossibleDeadlockAndStillEnters) {
  testing_support::DebugRecorder debug;
  std::recursive_timed_mutex lock;
  std::atomic<bool> held{false};
  std::thread holder([&] {
    lock.lock();
    held = true;
    // Hold until the waiter has reported, however slow the machine is.
    while (debug.Text().find("Possible deadlock") == std::string::npos) std::this_thread::yield();
    lock.unlock();
  });
  while (!held) std::this_thread::yield();
  // Entered only once held is set. If this thread took the lock first, no report would come and
  // the holder would wait for it without end.
  EnterCS(lock, "decoder.cpp", 99);
  lock.unlock();
  holder.join();
  EXPECT_EQ(debug.Text().rfind(
                "LOG AT: [misc][414]: Possible deadlock in EnterCS ! [decoder.cpp][99] \n", 0),
            0u);

  // A critical section is entered again by the thread that holds it, at once and unreported.
  const size_t reported = debug.Text().size();
  EnterCS(lock, "decoder.cpp", 99);
  EnterCS(lock, "decoder.cpp", 100);
  // The lock is recursive, so two entries need two unlocks.
  lock.unlock();
  lock.unlock();
  EXPECT_EQ(debug.Text().size(), reported);
}

TEST(Fatal, CheckThatHoldsReturns) {
  testing_support::BoxRecorder boxes;
  FatalCheck(true, "never %s", "shown");
  EXPECT_TRUE(boxes.Boxes().empty());
}

using FatalDeathTest = ::testing::Test;

TEST_F(FatalDeathTest, FailedCheckShowsTheBoxAndExitsWithOne) {
  // Set before the first EXPECT_EXIT, because each child process inherits the environment as it is
  // then.
  setenv("ZANTHELO_NO_DIALOGS", "1", 1);
  EXPECT_EXIT(FatalCheck(false, "Could not load %s", "level"), ::testing::ExitedWithCode(1),
              "\\[Game Error!\\] \\[Error Msg\\]: Could not load level\\. Restart the game\\. To "
              "help improve our game please send an email with an error description\\.");
  EXPECT_EXIT(FatalError("broken"), ::testing::ExitedWithCode(1), "\\[Error Msg\\]: broken\\.");
  EXPECT_EXIT(FatalBoostException("bad any_cast"), ::testing::ExitedWithCode(1),
              "\\[BOOST\\] Library throws exception\\. bad any_cast");
}

TEST(Strings, WidenAndNarrowAreBytewise) {
  EXPECT_EQ(WidenString("abc"), (std::u16string{0x61, 0x62, 0x63}));
  // The byte comes out sign-extended, as 0xFFE9 rather than 0x00E9.
  EXPECT_EQ(WidenString("\xE9"), (std::u16string{0xFFE9}));
  EXPECT_EQ(WidenString(""), u"");
  EXPECT_EQ(NarrowString(u"abc"), "abc");
  // Narrowing keeps the low byte alone, so 0x0141 becomes 0x41; only text that was widened from
  // bytes is sure to survive the round trip.
  EXPECT_EQ(NarrowString(std::u16string{0xFFE9, 0x0141}), "\xE9\x41");
  EXPECT_EQ(NarrowString(WidenString("\x80\xFF z")), "\x80\xFF z");
}

TEST(Strings, Utf16BecomesUtf8WithUnpairedSurrogatesReplaced) {
  const struct {
    std::u16string text;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"a\u00E9\u8D77", "a\xC3\xA9\xE8\xB5\xB7"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},              // a surrogate pair
      {std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},  // a high one alone
      {std::u16string{0xDE00}, "\xEF\xBF\xBD"},         // a low one alone
      {std::u16string{u'a', 0xD83D}, "a\xEF\xBF\xBD"},  // a high one at the end
  };
  // EF BF BD is U+FFFD in UTF-8. It takes the place of the lone surrogate only, and the x after
  // one is kept.
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.text), c.utf8);
}

}  // namespace
