#include "platform/process.h"

#include <malloc.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/process_state.h"

namespace platform {
namespace {

// Read and written from the signal handler: only a lock-free atomic is safe there.
struct EndRequest {
  std::atomic<bool> requested{false};
  // A SIGTERM or SIGINT was answered: the next one ends the process at once.
  std::atomic<bool> insisted{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);

EndRequest& End() {
  return ProcessState<EndRequest>();
}

void OnEndSignal(int signal_number) {
  End().requested.store(true);
  // A hang-up is no insistence: a terminal's end sends it to the session and the shell passes it
  // on, and a session's end sends it beside SIGTERM (the lower number, it is answered first when
  // both are pending); the game ends in order all the same.
  if (signal_number == SIGHUP || !End().insisted.exchange(true)) return;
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
  // Made before a handler can reach it, so that the handler never makes it.
  End();
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: the request is answered between steps, not inside them.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP})
    sigaction(signal_number, &action, nullptr);
  // SDL adds its own handlers only where none is set, so these stay the game's.
  signal(SIGXFSZ, SIG_IGN);
  // A closed pipe or terminal behind stdout or stderr must not end a game under way: the write
  // fails with EPIPE and the line is dropped. Ignored rather than blocked: the disposition holds
  // for every thread of the process, those the libraries start included, where a mask is each
  // thread's own, and a blocked signal stays pending until some thread unblocks it and dies.
  signal(SIGPIPE, SIG_IGN);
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
  return End().requested.load();
}

void RequestEnd() {
  End().requested.store(true);
}

}  // namespace platform
