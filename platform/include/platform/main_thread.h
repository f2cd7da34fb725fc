#pragma once
// Work that must run on the main thread, posted from any thread: the GL objects of resources
// decoded on pool workers, and boxes those workers want shown. The main thread runs it while it
// waits for the pool and whenever it calls RunMainThreadWork.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// True on the thread that started the process.
bool IsMainThread();

// Queues work for the main thread. Any thread; never blocks on the main thread.
void PostMainThreadWork(std::function<void()> work);

// Runs everything queued so far, in posting order (work posted meanwhile waits for the next
// call), or only the first at_most items. Main thread only; answers how many items ran.
size_t RunMainThreadWork(size_t at_most = SIZE_MAX);

// Whether anything is queued. Any thread.
bool MainThreadWorkPending();

// While it lives, wake(user) is called after each post, from the posting thread, so a main
// thread that sleeps on its own condition can wake and run the work. One at a time; the main
// thread makes it around its wait.
class MainThreadWorkWaker {
 public:
  using Wake = void (*)(void* user);
  MainThreadWorkWaker(Wake wake, void* user);
  ~MainThreadWorkWaker();
  MainThreadWorkWaker(const MainThreadWorkWaker&) = delete;
  MainThreadWorkWaker& operator=(const MainThreadWorkWaker&) = delete;
};

}  // namespace platform
