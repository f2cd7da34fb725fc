/*
 * Calls the derived Run over and over on one thread until Stop lowers the run count to zero and
 * joins.
 */
#include "video/virtual_thread.h"

CSVirtualThread::CSVirtualThread(size_t stack_bytes) : stack_bytes_(stack_bytes) {
  run_count_.fetch_add(1, std::memory_order_acq_rel);
}

CSVirtualThread::~CSVirtualThread() {
  // The derived part is already destroyed here, so a class whose Run uses its own members must
  // call Stop in its own destructor.
  Stop();
}

bool CSVirtualThread::Resume() {
  // Stop leaves the count at zero, so a stopped thread cannot be resumed.
  if (started_ || run_count_.load(std::memory_order_acquire) == 0) return false;
  platform::ThreadOptions options;
  options.stack_bytes = stack_bytes_;
  if (!thread_.Start(
          "video decoder", [this] { Loop(); }, options))
    return false;
  started_ = true;
  return true;
}

void CSVirtualThread::Loop() {
  try {
    while (run_count_.load(std::memory_order_acquire) != 0) Run();
  } catch (...) {
    Abandoned();
    finished_.fetch_add(1, std::memory_order_acq_rel);
    throw;
  }
  finished_.fetch_add(1, std::memory_order_acq_rel);
}

void CSVirtualThread::Stop() {
  if (!started_) return;
  run_count_.fetch_sub(1, std::memory_order_acq_rel);
  // The join is the wait for the loop to end: it returns once the Run under way has returned.
  thread_.Join();
  started_ = false;
  run_count_.store(0, std::memory_order_release);
  finished_.store(0, std::memory_order_release);
}
