/*
 * Writes formatted log lines to the debug output and ends the game with a message box on fatal
 * errors. LogAt and ErrorAt differ only in their prefix and share one bounded formatter; the fatal
 * functions all end in ShowFatalBox, which does not return.
 */
#include "core/diagnostics.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/dialogs.h"
#include "platform/process.h"

namespace {

// Each part of a log line is limited to 2,047 characters; longer text is cut.
constexpr int kLogPartSize = 2048;
// Fatal messages and box texts are limited to 511 characters.
constexpr int kFatalTextSize = 512;
// How long EnterCS waits between its reports of a possible deadlock.
constexpr std::chrono::milliseconds kDeadlockReportInterval{100};

// The message is put into this text and cut again at 511 characters, so a long message pushes out
// the advice at the end.
constexpr const char* kFatalBoxFormat =
    "[Error Msg]: %s. Restart the game. To help improve our game please send an email with an "
    "error description.";

void WriteLogLine(const char* prefix_format, const char* file, int line, const char* format,
                  va_list args) {
  char prefix[kLogPartSize];
  std::snprintf(prefix, sizeof(prefix), prefix_format, file != nullptr ? file : "", line);
  char message[kLogPartSize];
  if (format == nullptr) {
    std::snprintf(message, sizeof(message), "INTERNAL!");
  } else {
    std::vsnprintf(message, sizeof(message), format, args);
  }
  char output[kLogPartSize];
  int length = std::snprintf(output, sizeof(output), "%s %s \n", prefix, message);
  if (length < 0) return;
  // snprintf returns the length the full text would have had. A 30-character prefix with a
  // 2,047-character message gives 2,080, which must be brought down to 2,047 to stay inside the
  // buffer; the line break is then cut off too.
  if (length >= kLogPartSize) length = kLogPartSize - 1;
  platform::DebugOutput(std::string_view(output, static_cast<size_t>(length)));
}

// The button pressed makes no difference: the process exits with code 1 once the box returns.
[[noreturn]] void ShowFatalBox(const char* message) {
  char text[kFatalTextSize];
  std::snprintf(text, sizeof(text), kFatalBoxFormat, message);
  platform::MessageBox(text, "Game Error!", platform::kBoxOkCancel | platform::kBoxIconHand);
  platform::FatalExit(1);
}

}  // namespace

void LogAt(const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogLine("LOG AT: [%s][%i]:", file, line, format, args);
  va_end(args);
}

void ErrorAt(const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogLine("ERROR AT: [%s][%i]:", file, line, format, args);
  va_end(args);
}

// Returns only when the lock is held, and the caller must release it. A wait of over 100 ms is
// logged and then goes on, so a real deadlock shows as a repeating line.
void EnterCS(std::recursive_timed_mutex& lock, const char* caller_file, int caller_line) {
  while (!lock.try_lock_for(kDeadlockReportInterval)) {
    LogAt("misc", 414, "Possible deadlock in EnterCS ! [%s][%i]", caller_file, caller_line);
  }
}

// The message is formatted before the condition is looked at, so the arguments must be valid even
// when the check passes.
void FatalCheck(bool ok, const char* format, ...) {
  char message[kFatalTextSize] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
  }
  if (!ok) ShowFatalBox(message);
}

void FatalError(const char* text) {
  ShowFatalBox(text != nullptr ? text : "");
}

void FatalBoostException(const char* what) {
  // The exception text goes in as an argument, so a percent sign in it is not taken as a format.
  FatalCheck(false, "[BOOST] Library throws exception. %s", what != nullptr ? what : "");
  platform::FatalExit(1);
}
