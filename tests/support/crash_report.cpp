// A test program that dies of a signal prints where it was, so that a crash seen once on a CI
// machine leaves more than "SEGFAULT" behind. Sanitizer builds keep their own, fuller report.
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZANTHELO_HAS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANTHELO_HAS_SANITIZER 1
#endif
#endif

namespace {

#ifndef ZANTHELO_HAS_SANITIZER
void WriteText(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Only async-signal-safe calls here; backtrace() was warmed up before any signal could come.
[[maybe_unused]] void ReportAndDie(int signal_number) {
  WriteText("\n*** test program died of signal ");
  WriteText(strsignal(signal_number));
  WriteText("; stack:\n");
  void* frames[64];
  int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}
#endif

[[maybe_unused]] const bool installed = [] {
#ifndef ZANTHELO_HAS_SANITIZER
  void* warm_up[1];
  backtrace(warm_up, 1);  // loads the unwinder now, not inside the handler
  struct sigaction action {};
  action.sa_handler = ReportAndDie;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  for (int signal_number : fatal_signals) {
    sigaction(signal_number, &action, nullptr);
  }
#endif
  return true;
}();

}  // namespace
