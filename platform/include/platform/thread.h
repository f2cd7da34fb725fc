#pragma once
// The one way the game starts a thread: named, joinable, with an exception boundary around its
// body and a start result the caller must look at.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// How a start went. 0 when the thread runs; otherwise the error code of the failing step, which
// has already been logged as "(TThread) create : <step> (<text>)".
struct [[nodiscard]] ThreadStart {
  int error = 0;
  explicit operator bool() const { return error == 0; }
};

struct ThreadOptions {
  // 0: the system's default. Raised to what the system and the sanitizers need.
  size_t stack_bytes = 0;
  // System contention scope, for the pool's workers.
  bool system_scope = false;
};

// Owns one thread. Threads are joined, never cancelled: the owner makes the body return (a flag
// the body reads) and then joins. Movable, not copyable; the destructor joins as a last resort.
class JoinableThread {
 public:
  JoinableThread() = default;
  ~JoinableThread();
  JoinableThread(JoinableThread&& other) noexcept;
  JoinableThread& operator=(JoinableThread&& other) noexcept;
  JoinableThread(const JoinableThread&) = delete;
  JoinableThread& operator=(const JoinableThread&) = delete;

  // Runs body on a new thread called name (debuggers and top show its first 15 bytes). An
  // exception that leaves body is logged with the name and ends that thread only; the body's
  // owner hears of it through its own state, so a body whose end matters wraps itself. Fails
  // when this one still holds an unjoined thread. Any thread.
  ThreadStart Start(std::string name, std::function<void()> body,
                    const ThreadOptions& options = {});
  // Waits for the thread to end. Nothing when none was started or it was joined already.
  void Join();
  bool Joinable() const { return joinable_; }

 private:
  pthread_t handle_{};
  bool joinable_ = false;
};

// Test hook: the next count starts fail at pthread_create with the error code.
void FailNextThreadStarts(int count, int error_code);

}  // namespace platform
