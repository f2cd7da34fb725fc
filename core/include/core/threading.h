#pragma once
// The game's threads: a thread base class on POSIX threads and a fixed pool of workers.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "platform/thread.h"

namespace Threading {

// For a catch (...) at a job's boundary: the job's caller waits for its result, which will never
// come, so this ends the game through the fatal-error box, naming the exception and where.
[[noreturn]] void ReportEscapedException(const char* where);

// A thread running the virtual Run, started by platform::JoinableThread under the given name.
// Threads are joined, never cancelled: a derived class whose Run loops must make it return on
// StopRequested and join in its own destructor. An exception that leaves Run is logged and ends
// the thread, which is then no longer running.
class Thread {
 public:
  explicit Thread(int index, std::string name = "thread");
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // The thread's body; runs on the new thread.
  virtual void Run() = 0;

  // Starts the thread. Already running: one line on stdout, nothing else. A failing step writes
  // its "(TThread) create : ..." line to the debug log and leaves the thread not running. True
  // when started.
  [[nodiscard]] bool create(bool system_scope = false);
  // Asks Run to return (cooperatively; see StopRequested).
  void cancel();
  // Waits for the thread to end; running becomes 0. Safe to call more than once.
  void join();

  bool running() const { return running_.load(std::memory_order_acquire) != 0; }
  int index() const { return index_; }

 protected:
  bool StopRequested() const { return stop_requested_.load(std::memory_order_acquire); }

 private:
  void Main();

  platform::JoinableThread thread_;
  std::string name_;
  std::atomic<int> running_{0};
  std::atomic<bool> stop_requested_{false};
  int index_;
};

class PoolThr;

class ThreadPool {
 public:
  // A unit of work for the pool. Its busy lock is held from submission until Run has returned;
  // the worker releases it, so it is a semaphore, not a mutex.
  class Job {
   public:
    Job() = default;
    virtual ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Runs on a worker thread. An exception that leaves it ends the game through the
    // fatal-error box, naming it.
    virtual void Run(int argument) = 0;

    int id = -1;

   private:
    friend class ThreadPool;
    friend class PoolThr;
    std::binary_semaphore busy_{1};
  };

  // n workers; -1 means one per logical processor (one when the count cannot be read).
  explicit ThreadPool(int n = -1);
  // Waits for every job, then stops and joins every worker.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Hands the job to the next idle worker, waiting for one; the pool owns it and deletes it
  // once it has run. Null is ignored. With no running worker at all the job runs on the
  // caller's thread.
  void Submit(std::unique_ptr<Job> job);
  // The same for a job the caller owns; it must stay until WaitAll has returned.
  void Submit(Job& job);
  // Returns when every running worker is idle. On the main thread it runs the main-thread work
  // the jobs post (platform/main_thread.h) while it waits, and all of it before it returns.
  void WaitAll();
  // Workers whose threads run; a worker that failed to start is not counted.
  int WorkerCount() const { return static_cast<int>(workers_.size()); }

 private:
  friend class PoolThr;
  // owned is null or the job itself.
  void Hand(Job& job, std::unique_ptr<Job> owned);
  PoolThr* TakeIdleThread();
  void ReturnIdleThread(PoolThr* worker);
  static void RunJob(Job& job, int argument);

  std::vector<std::unique_ptr<PoolThr>> workers_;
  std::vector<PoolThr*> idle_;
  std::mutex mutex_;
  std::condition_variable cond_;
};

// One pool worker: takes one job at a time and comes back to the idle list after each.
class PoolThr final : public Thread {
 public:
  PoolThr(int index, ThreadPool* pool);
  ~PoolThr() override;

  void Run() override;

 private:
  friend class ThreadPool;

  ThreadPool* pool_;
  std::mutex job_mutex_;
  std::condition_variable job_cond_;
  ThreadPool::Job* job_ = nullptr;
  std::unique_ptr<ThreadPool::Job> owned_job_;  // the job when the pool owns it
  int job_argument_ = 0;
  bool stop_ = false;
};

// Logical processors available to the process; 0 when unknown. Cached after the first call.
int CountLogicalProcessors();

// The process-wide pool.
// Starts it with n workers (-1: one per logical processor). False when it already runs.
bool StartThreadPool(int n = -1);
// Waits for its jobs, stops it and frees it. Nothing when not running.
void StopThreadPool();
// The running pool or null.
ThreadPool* GetThreadPool();
bool ThreadPoolRunning();

// Test hook: overrides the logical-processor count (a negative value removes the override).
void SetLogicalProcessorCountOverride(int count);

}  // namespace Threading
