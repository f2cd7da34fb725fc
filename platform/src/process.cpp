#include "platform/process.h"

#include <malloc.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// Read and written from the signal handler: only a lock-free atomic is safe there.
std::atomic<bool> g_end_requested{false};
// A SIGTERM or SIGINT was answered: the next one ends the process at once.
std::atomic<bool> g_asked_to_end{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnEndSignal(int signal_number) {
  g_end_requested.store(true);
  // A hang-up is no insistence: a terminal's end sends it to the session and the shell passes it
  // on, and a session's end sends it beside SIGTERM (the lower number, it is answered first when
  // both are pending); the game ends in order all the same.
  if (signal_number == SIGHUP || !g_asked_to_end.exchange(true)) return;
  // Asked twice: the default action ends the process as the sender meant.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

}  // namespace

void FatalExit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

void InstallProcessSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: the request is answered between steps, not inside them.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP})
    sigaction(signal_number, &action, nullptr);
  // SDL adds its own handlers only where none is set, so these stay the game's.
  signal(SIGXFSZ, SIG_IGN);
}

void KeepLargeBlocksApart() {
  // A bound that is set stays: the library no longer moves it (nor the trim bound) on its own.
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
  mallopt(M_TRIM_THRESHOLD, kHeapSlackBytes);
  mallopt(M_ARENA_MAX, 1);
}

void GiveBackHeapSlack() {
  mallopt(M_TRIM_THRESHOLD, kHeapTrimBytes);
}

bool EndRequested() {
  return g_end_requested.load();
}

void RequestEnd() {
  g_end_requested.store(true);
}

void ForgetEndRequest() {
  g_end_requested.store(false);
  g_asked_to_end.store(false);
}

}  // namespace platform
