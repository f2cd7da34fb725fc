/*
 * Queues functions from any thread and runs them in batches when RunMainThreadWork is called. The
 * queue, its counter and one optional waker live in a single process-wide state. Posting stores
 * the work first and then calls the waker, so a woken thread finds the work already queued.
 */
#include "platform/main_thread.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/process_state.h"

namespace platform {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id g_main_thread = std::this_thread::get_id();

struct MainThreadWork {
  std::mutex queue_mutex;
  std::deque<std::function<void()>> queue;
  // Changed only under queue_mutex, in step with the queue, but read without it, so asking whether
  // work is pending takes no lock.
  std::atomic<size_t> pending{0};

  // Held while the waker is called, so unregistering waits for a call in progress.
  std::mutex waker_mutex;
  MainThreadWorkWaker::Wake wake = nullptr;
  void* wake_user = nullptr;
};

MainThreadWork& Work() {
  return ProcessState<MainThreadWork>();
}

}  // namespace

bool IsMainThread() {
  return std::this_thread::get_id() == g_main_thread;
}

void PostMainThreadWork(std::function<void()> work) {
  if (!work) return;
  MainThreadWork& state = Work();
  {
    std::lock_guard lock(state.queue_mutex);
    state.queue.push_back(std::move(work));
    state.pending.fetch_add(1, std::memory_order_seq_cst);
  }
  // The queue lock is already released here. The waker itself must not post work or register or
  // unregister a waker, because this mutex is not recursive.
  std::lock_guard lock(state.waker_mutex);
  if (state.wake != nullptr) state.wake(state.wake_user);
}

size_t RunMainThreadWork(size_t at_most) {
  MainThreadWork& state = Work();
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(state.queue_mutex);
    // Taking everything is a plain swap. Otherwise the oldest entries move out: 5 queued with
    // at_most 2 runs 2 and leaves 3.
    if (at_most >= state.queue.size()) {
      batch.swap(state.queue);
    } else {
      const auto end = state.queue.begin() + static_cast<std::ptrdiff_t>(at_most);
      batch.assign(std::make_move_iterator(state.queue.begin()), std::make_move_iterator(end));
      state.queue.erase(state.queue.begin(), end);
    }
    state.pending.fetch_sub(batch.size(), std::memory_order_seq_cst);
  }
  // Runs with no lock held, so work may post more work; that waits for a later call.
  for (std::function<void()>& work : batch) work();
  return batch.size();
}

bool MainThreadWorkPending() {
  return Work().pending.load(std::memory_order_seq_cst) != 0;
}

MainThreadWorkWaker::MainThreadWorkWaker(Wake wake, void* user) {
  MainThreadWork& state = Work();
  std::lock_guard lock(state.waker_mutex);
  state.wake = wake;
  state.wake_user = user;
}

MainThreadWorkWaker::~MainThreadWorkWaker() {
  MainThreadWork& state = Work();
  std::lock_guard lock(state.waker_mutex);
  state.wake = nullptr;
  state.wake_user = nullptr;
}

}  // namespace platform
