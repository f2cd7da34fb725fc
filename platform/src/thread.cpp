/*
 * Starts and joins pthreads on behalf of JoinableThread. Start packs the name and body into a heap
 * Launch, CreateThread sets up the attributes, and ThreadEntry takes the Launch over on the new
 * thread, names itself and runs the body. Failures are written to the debug output and handed back
 * as an errno-style code. FailNextThreadStarts plants failures in process-wide state, which
 * CreatePthread uses up before it makes real threads.
 */
#include "platform/thread.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "platform/debug_output.h"
#include "platform/process_state.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZANTHELO_THREAD_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZANTHELO_THREAD_SANITIZED 1
#endif

namespace platform {
namespace {

#ifdef ZANTHELO_THREAD_SANITIZED
// Sanitizers pad every stack frame; a small asked-for stack would overflow under them.
constexpr size_t kSanitizedStackBytes = size_t{1} << 20;
#endif
// pthread_setname_np takes at most 15 bytes and the terminator.
constexpr size_t kMaxNameBytes = 15;

// The test hook's starts still to fail, and the error they fail with.
struct FailingStarts {
  // Counts down by one for each start that is made to fail; at zero, starts go to pthread_create.
  std::atomic<int> count{0};
  std::atomic<int> error{0};
};

// What the new thread needs, kept on the heap because Start may return before the thread reads it.
struct Launch {
  std::string name;
  std::function<void()> body;
};

// Raises the size to the system minimum, since pthread_attr_setstacksize refuses less, and rounds
// it up to whole pages. Without sanitizers, 20000 bytes with 4096-byte pages and a 16384 minimum
// give 24095 / 4096 = 5 pages, so 20480.
size_t UsableStackBytes(size_t asked) {
#ifdef ZANTHELO_THREAD_SANITIZED
  asked = std::max(asked, kSanitizedStackBytes);
#endif
  const long page = sysconf(_SC_PAGESIZE);
  const size_t page_bytes = page > 0 ? static_cast<size_t>(page) : 4096;
  asked = std::max(asked, static_cast<size_t>(PTHREAD_STACK_MIN));
  return (asked + page_bytes - 1) / page_bytes * page_bytes;
}

int CreatePthread(pthread_t* handle, const pthread_attr_t* attr, void* (*entry)(void*), void* arg) {
  FailingStarts& failing = ProcessState<FailingStarts>();
  int pending = failing.count.load();
  while (pending > 0) {
    // A failed exchange reloads pending, so threads starting at once each use up a separate
    // failure and the count cannot drop below zero.
    if (failing.count.compare_exchange_weak(pending, pending - 1)) return failing.error.load();
  }
  return pthread_create(handle, attr, entry, arg);
}

int Failed(const char* step, int code) {
  char line[160];
  std::snprintf(line, sizeof(line), "(TThread) create : %s (%s)\n", step, std::strerror(code));
  DebugOutput(line);
  return code;
}

// Inside a catch block. The line is built on the stack, since the exception may be a failed
// allocation.
void LogEscapedException(const std::string& name) {
  char line[256];
  try {
    // Rethrows the exception being handled just to learn its type; outside a catch block this
    // would end the process.
    throw;
  } catch (const std::exception& error) {
    std::snprintf(line, sizeof(line), "(TThread) %s stopped on an exception (%s)\n", name.c_str(),
                  error.what());
  } catch (...) {
    std::snprintf(line, sizeof(line), "(TThread) %s stopped on an unknown exception\n",
                  name.c_str());
  }
  DebugOutput(line);
}

// Owns the Launch from its first line, so name and body are freed when the thread ends. An
// exception from the body is stopped here, because one leaving a thread's entry function would
// terminate the process.
void* ThreadEntry(void* argument) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
  // Named by itself before its body runs: named by the starter, the body could run first under
  // the starter's name.
  pthread_setname_np(pthread_self(), launch->name.substr(0, kMaxNameBytes).c_str());
  try {
    launch->body();
  } catch (...) {
    LogEscapedException(launch->name);
  }
  return nullptr;
}

int CreateThread(pthread_t* handle, std::unique_ptr<Launch> launch, const ThreadOptions& options) {
  pthread_attr_t attr;
  int code = pthread_attr_init(&attr);
  if (code != 0) return Failed("pthread_attr_init", code);
  // Joinable, not detached: threads are joined, never cancelled.
  code = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  // Names the last call tried, so that the single failure exit below can log which one gave the
  // code.
  const char* step = "pthread_attr_setdetachstate";
  if (code == 0 && options.system_scope) {
    code = pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    step = "pthread_attr_setscope";
  }
  if (code == 0 && options.stack_bytes != 0) {
    code = pthread_attr_setstacksize(&attr, UsableStackBytes(options.stack_bytes));
    step = "pthread_attr_setstacksize";
  }
  if (code == 0) {
    code = CreatePthread(handle, &attr, &ThreadEntry, launch.get());
    step = "pthread_create";
  }
  pthread_attr_destroy(&attr);
  if (code != 0) return Failed(step, code);
  // The new thread owns the Launch now and may already have deleted it, so the pointer is let go
  // without being touched. On the failure paths above, unique_ptr frees it.
  launch.release();
  return 0;
}

}  // namespace

// Blocks until the body returns, so whatever the body uses has to stay valid until then.
JoinableThread::~JoinableThread() {
  Join();
}

JoinableThread::JoinableThread(JoinableThread&& other) noexcept
    : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}

JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
  if (this != &other) {
    // Waits for the thread held so far; overwriting its handle would leave it unjoined.
    Join();
    handle_ = other.handle_;
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

ThreadStart JoinableThread::Start(std::string name, std::function<void()> body,
                                  const ThreadOptions& options) {
  // A thread whose body has already returned still counts as running here until Join is called.
  if (joinable_) return ThreadStart{Failed("thread is already running", EBUSY)};
  auto launch = std::make_unique<Launch>(Launch{std::move(name), std::move(body)});
  const int code = CreateThread(&handle_, std::move(launch), options);
  joinable_ = code == 0;
  return ThreadStart{code};
}

// Does nothing when no thread is held, so it can be called repeatedly. The flag is cleared even
// when pthread_join fails, so the destructor won't try the same handle again.
void JoinableThread::Join() {
  if (!joinable_) return;
  const int code = pthread_join(handle_, nullptr);
  if (code != 0) {
    char line[96];
    std::snprintf(line, sizeof(line), "(TThread) join : pthread_join (%s)\n", std::strerror(code));
    DebugOutput(line);
  }
  joinable_ = false;
}

void FailNextThreadStarts(int count, int error_code) {
  FailingStarts& failing = ProcessState<FailingStarts>();
  // The error goes in before the count, so a start that sees the new count also finds the error
  // that belongs to it.
  failing.error.store(error_code);
  failing.count.store(count);
}

}  // namespace platform
