#pragma once
// Writes on a thread of its own, so that a slow disk never holds the thread that asks. Each value
// handed in is passed to the write function there, in the order handed; one handed in while an
// earlier one is still waiting replaces it, since only the newest matters (a whole file written
// again). Finish and the destructor return once what was handed in is written.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/diagnostics.h"
#include "platform/thread.h"

template <class Value>
class LatestWriter {
 public:
  using Write = std::function<void(Value&)>;

  // The thread starts at the first value handed in, called thread_name.
  LatestWriter(std::string thread_name, Write write)
      : thread_name_(std::move(thread_name)), write_(std::move(write)) {}
  ~LatestWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.Join();
  }
  LatestWriter(const LatestWriter&) = delete;
  LatestWriter& operator=(const LatestWriter&) = delete;

  // Hands the value to the thread. False when the thread cannot start: the value is left as it
  // was, for the caller to write itself.
  [[nodiscard]] bool Hand(Value&& value) {
    std::lock_guard lock(mutex_);
    // Under the lock, so that no value is ever written by the caller while the thread still
    // holds an older one.
    if (!thread_.Joinable() && !thread_.Start(thread_name_, [this] { Run(); })) return false;
    waiting_ = std::move(value);
    changed_.notify_all();
    return true;
  }

  // Waits until every value handed in so far is written.
  void Finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ && !writing_; });
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return waiting_ || stopping_; });
      if (!waiting_) return;
      Value value = std::move(*waiting_);
      waiting_.reset();
      writing_ = true;
      lock.unlock();
      // A write that throws loses that value only; the next one is still written.
      try {
        write_(value);
      } catch (const std::exception& error) {
        LOG_HERE("%s: a write failed (%s)", thread_name_.c_str(), error.what());
      }
      lock.lock();
      writing_ = false;
      changed_.notify_all();
    }
  }

  const std::string thread_name_;
  const Write write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Value> waiting_;
  bool writing_ = false;
  bool stopping_ = false;
  platform::JoinableThread thread_;
};
