#include "platform/main_thread.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id g_main_thread = std::this_thread::get_id();

std::mutex g_queue_mutex;
std::deque<std::function<void()>> g_queue;
std::atomic<size_t> g_pending{0};

// Held while the waker is called, so unregistering waits for a call in progress.
std::mutex g_waker_mutex;
MainThreadWorkWaker::Wake g_wake = nullptr;
void* g_wake_user = nullptr;

}  // namespace

bool IsMainThread() {
  return std::this_thread::get_id() == g_main_thread;
}

void PostMainThreadWork(std::function<void()> work) {
  if (!work) return;
  {
    std::lock_guard lock(g_queue_mutex);
    g_queue.push_back(std::move(work));
    g_pending.fetch_add(1, std::memory_order_seq_cst);
  }
  std::lock_guard lock(g_waker_mutex);
  if (g_wake != nullptr) g_wake(g_wake_user);
}

size_t RunMainThreadWork(size_t at_most) {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(g_queue_mutex);
    if (at_most >= g_queue.size()) {
      batch.swap(g_queue);
    } else {
      const auto end = g_queue.begin() + static_cast<std::ptrdiff_t>(at_most);
      batch.assign(std::make_move_iterator(g_queue.begin()), std::make_move_iterator(end));
      g_queue.erase(g_queue.begin(), end);
    }
    g_pending.fetch_sub(batch.size(), std::memory_order_seq_cst);
  }
  for (std::function<void()>& work : batch) work();
  return batch.size();
}

bool MainThreadWorkPending() {
  return g_pending.load(std::memory_order_seq_cst) != 0;
}

MainThreadWorkWaker::MainThreadWorkWaker(Wake wake, void* user) {
  std::lock_guard lock(g_waker_mutex);
  g_wake = wake;
  g_wake_user = user;
}

MainThreadWorkWaker::~MainThreadWorkWaker() {
  std::lock_guard lock(g_waker_mutex);
  g_wake = nullptr;
  g_wake_user = nullptr;
}

}  // namespace platform
