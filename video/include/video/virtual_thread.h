#pragma once
// A worker thread that calls Run over and over until it is stopped. Run is one small unit of
// work and must return now and then: Stop waits for the call under way to return.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/thread.h"

class CSVirtualThread {
 public:
  // The decoder thread's stack.
  static constexpr size_t kDefaultStackBytes = 65600;

  // Not running until Resume. runCount starts at 1.
  explicit CSVirtualThread(size_t stack_bytes = kDefaultStackBytes);
  // Stops the thread. A derived class must stop it in its own destructor, since Run cannot be
  // called once the derived part is gone.
  virtual ~CSVirtualThread();
  CSVirtualThread(const CSVirtualThread&) = delete;
  CSVirtualThread& operator=(const CSVirtualThread&) = delete;

  // One unit of work, on the thread.
  virtual void Run() = 0;
  // On the thread, when an exception has left Run: the loop ends (the exception is logged), and
  // whoever waits for the thread's work must hear that none will come.
  virtual void Abandoned() {}

  // Starts the thread, which calls Run while runCount is not 0. False when the thread cannot
  // be created or already runs. Main thread.
  [[nodiscard]] bool Resume();
  // Makes the loop end after the Run under way and waits for the thread; back to the state
  // before Resume (runCount 0: a stopped thread does not start again). Nothing when not running.
  void Stop();

  bool Running() const { return started_; }
  int32_t RunCount() const { return run_count_.load(std::memory_order_acquire); }
  int32_t Finished() const { return finished_.load(std::memory_order_acquire); }

 private:
  void Loop();

  platform::JoinableThread thread_;
  bool started_ = false;
  std::atomic<int32_t> run_count_{0};
  std::atomic<int32_t> finished_{0};
  size_t stack_bytes_;
};
