#include "core/threading.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "core/diagnostics.h"
#include "platform/main_thread.h"
#include "platform/process_state.h"

namespace Threading {
namespace {

// The test hook's count of processors; -1 counts them.
struct ProcessorOverride {
  std::atomic<int> count{-1};
};

}  // namespace

// Called inside a catch block: an exception has nowhere to go above a job, and std::terminate
// would end the game without a word. The text is built on the stack, since
// the exception may be a failed allocation.
[[noreturn]] void ReportEscapedException(const char* where) {
  char text[256];
  try {
    throw;
  } catch (const std::exception& error) {
    std::snprintf(text, sizeof(text), "%s stopped on an exception (%s)", where, error.what());
  } catch (...) {
    std::snprintf(text, sizeof(text), "%s stopped on an unknown exception", where);
  }
  FatalError(text);
}

Thread::Thread(int index, std::string name) : name_(std::move(name)), index_(index) {}

Thread::~Thread() {
  // Last resort only: a derived class must have stopped and joined its thread by now.
  if (thread_.Joinable()) {
    stop_requested_.store(true, std::memory_order_release);
    join();
  }
}

bool Thread::create(bool system_scope) {
  if (running()) {
    std::fputs("(TThread) create : thread is already running\n", stdout);
    return false;
  }
  // A thread that ended on its own but was never joined is joined before it is restarted.
  join();
  stop_requested_.store(false, std::memory_order_release);
  // Set before the thread can finish, so its own clearing is never lost.
  running_.store(1, std::memory_order_release);
  platform::ThreadOptions options;
  options.system_scope = system_scope;
  if (!thread_.Start(
          name_, [this] { Main(); }, options)) {
    running_.store(0, std::memory_order_release);
    return false;
  }
  return true;
}

void Thread::cancel() {
  stop_requested_.store(true, std::memory_order_release);
}

void Thread::join() {
  thread_.Join();
  running_.store(0, std::memory_order_release);
}

void Thread::Main() {
  // Cleared however Run ends, an exception included.
  struct ClearRunning {
    std::atomic<int>& running;
    ~ClearRunning() { running.store(0, std::memory_order_release); }
  } clear{running_};
  Run();
}

ThreadPool::Job::~Job() {
  if (!busy_.try_acquire()) {
    std::fputs("(TJob) destructor : job is still running!\n", stderr);
    return;
  }
  busy_.release();
}

PoolThr::PoolThr(int index, ThreadPool* pool)
    : Thread(index, "pool-" + std::to_string(index)), pool_(pool) {}

PoolThr::~PoolThr() {
  {
    std::lock_guard lock(job_mutex_);
    stop_ = true;
  }
  job_cond_.notify_all();
  join();
}

void PoolThr::Run() {
  for (;;) {
    pool_->ReturnIdleThread(this);
    ThreadPool::Job* job = nullptr;
    std::unique_ptr<ThreadPool::Job> owned;
    int argument = 0;
    {
      std::unique_lock lock(job_mutex_);
      job_cond_.wait(lock, [this] { return job_ != nullptr || stop_; });
      if (job_ == nullptr) return;  // stopped with no job
      job = job_;
      owned = std::move(owned_job_);
      argument = job_argument_;
    }
    ThreadPool::RunJob(*job, argument);
    owned.reset();
    {
      std::lock_guard lock(job_mutex_);
      job_ = nullptr;
      job_argument_ = 0;
      if (stop_) return;
    }
  }
}

ThreadPool::ThreadPool(int n) {
  int count = n;
  if (count < 0) {
    count = CountLogicalProcessors();
    if (count <= 0) {
      count = 1;
      std::fputs("(ThreadPool): Could not obtain logical processor count\n", stderr);
    }
  }
  workers_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto worker = std::make_unique<PoolThr>(i, this);
    // Only workers whose thread runs are counted, so WaitAll never waits for a dead one.
    if (worker->create(true)) workers_.push_back(std::move(worker));
  }
}

ThreadPool::~ThreadPool() {
  WaitAll();
  // Each worker's destructor stops and joins its thread before the worker goes.
  workers_.clear();
}

void ThreadPool::RunJob(Job& job, int argument) {
  try {
    job.Run(argument);
  } catch (...) {
    ReportEscapedException("A job of the thread pool");
  }
  job.busy_.release();
}

void ThreadPool::Submit(std::unique_ptr<Job> job) {
  if (job == nullptr) return;
  Job& target = *job;
  Hand(target, std::move(job));
}

void ThreadPool::Submit(Job& job) {
  Hand(job, nullptr);
}

void ThreadPool::Hand(Job& job, std::unique_ptr<Job> owned) {
  job.busy_.acquire();
  if (workers_.empty()) {
    RunJob(job, 0);
    return;
  }
  PoolThr* worker = TakeIdleThread();
  {
    std::lock_guard lock(worker->job_mutex_);
    worker->job_ = &job;
    worker->owned_job_ = std::move(owned);
    worker->job_argument_ = 0;
  }
  worker->job_cond_.notify_all();
}

PoolThr* ThreadPool::TakeIdleThread() {
  std::unique_lock lock(mutex_);
  cond_.wait(lock, [this] { return !idle_.empty(); });
  PoolThr* worker = idle_.front();
  idle_.erase(idle_.begin());
  return worker;
}

void ThreadPool::ReturnIdleThread(PoolThr* worker) {
  {
    std::lock_guard lock(mutex_);
    if (std::find(idle_.begin(), idle_.end(), worker) != idle_.end()) return;
    idle_.push_back(worker);
  }
  cond_.notify_all();
}

void ThreadPool::WaitAll() {
  if (!platform::IsMainThread()) {
    std::unique_lock lock(mutex_);
    cond_.wait(lock, [this] { return idle_.size() >= workers_.size(); });
    return;
  }
  // The jobs post GL uploads for the main thread; running them while the workers go on decoding
  // overlaps the two, and a job never waits for the main thread's turn.
  platform::MainThreadWorkWaker waker(
      [](void* self) {
        auto* pool = static_cast<ThreadPool*>(self);
        { std::lock_guard lock(pool->mutex_); }
        pool->cond_.notify_all();
      },
      this);
  std::unique_lock lock(mutex_);
  while (true) {
    cond_.wait(lock, [this] {
      return idle_.size() >= workers_.size() || platform::MainThreadWorkPending();
    });
    if (platform::MainThreadWorkPending()) {
      lock.unlock();
      platform::RunMainThreadWork();
      lock.lock();
      continue;
    }
    break;
  }
}

int CountLogicalProcessors() {
  int forced = platform::ProcessState<ProcessorOverride>().count.load();
  if (forced >= 0) return forced;
  static const int cached = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
    return CPU_COUNT(&set);
  }();
  return cached;
}

namespace {
// Made by StartThreadPool and deleted by StopThreadPool only (or by a reset, which a fresh
// process starts without one). Trivially destructible, so no static owner joins the workers
// inside exit(), which a fatal error on a worker calls.
struct PoolState {
  std::mutex mutex;
  std::atomic<ThreadPool*> pool{nullptr};

  // Stops the pool, as a fresh process has none.
  void Reset() {
    std::lock_guard lock(mutex);
    delete pool.exchange(nullptr);
  }
};
static_assert(std::is_trivially_destructible_v<PoolState>);

PoolState& Pool() {
  return platform::ProcessState<PoolState>();
}
}  // namespace

bool StartThreadPool(int n) {
  PoolState& state = Pool();
  std::lock_guard lock(state.mutex);
  if (state.pool.load() != nullptr) return false;
  state.pool.store(new ThreadPool(n));
  return true;
}

void StopThreadPool() {
  Pool().Reset();
}

ThreadPool* GetThreadPool() {
  return Pool().pool.load();
}

bool ThreadPoolRunning() {
  return Pool().pool.load() != nullptr;
}

void SetLogicalProcessorCountOverride(int count) {
  platform::ProcessState<ProcessorOverride>().count.store(count);
}

}  // namespace Threading
