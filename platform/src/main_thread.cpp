#include "platform/main_thread.h"

#include <atomic>
#include <deque>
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

size_t RunMainThreadWork() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(g_queue_mutex);
    batch.swap(g_queue);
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
