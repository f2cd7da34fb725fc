#include "core/threading.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/diagnostics.h"
#include "platform/main_thread.h"

namespace Threading {
namespace {

std::atomic<int> g_failing_creates{0};
std::atomic<int> g_failing_error{0};
std::atomic<int> g_processor_override{-1};

int CreatePthread(pthread_t* handle, const pthread_attr_t* attr, void* (*entry)(void*), void* arg) {
  int pending = g_failing_creates.load();
  while (pending > 0) {
    if (g_failing_creates.compare_exchange_weak(pending, pending - 1))
      return g_failing_error.load();
  }
  return pthread_create(handle, attr, entry, arg);
}

void ReportThreadError(const char* what, int code) {
  std::fprintf(stderr, "(TThread) %s (%s)\n", what, std::strerror(code));
}

}  // namespace

// Called inside a catch block: an exception has nowhere to go above a thread's entry or a job,
// and std::terminate would end the game without a word. The text is built on the stack, since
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

Thread::Thread(int index) : index_(index) {}

Thread::~Thread() {
  // Last resort only: a derived class must have stopped and joined its thread by now.
  if (joinable_) {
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
  if (joinable_) join();

  pthread_attr_t attr;
  int code = pthread_attr_init(&attr);
  if (code != 0) {
    ReportThreadError("create : pthread_attr_init", code);
    return false;
  }
  // Joinable, not detached: threads are joined, never cancelled.
  code = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  if (code != 0) {
    ReportThreadError("create : pthread_attr_setdetachstate", code);
    pthread_attr_destroy(&attr);
    return false;
  }
  if (system_scope) {
    code = pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    if (code != 0) {
      ReportThreadError("create : pthread_attr_setscope", code);
      pthread_attr_destroy(&attr);
      return false;
    }
  }
  stop_requested_.store(false, std::memory_order_release);
  // Set before the thread can finish, so its own clearing is never lost.
  running_.store(1, std::memory_order_release);
  code = CreatePthread(&handle_, &attr, &Thread::ThreadMain, this);
  pthread_attr_destroy(&attr);
  if (code != 0) {
    running_.store(0, std::memory_order_release);
    ReportThreadError("create : pthread_create", code);
    return false;
  }
  joinable_ = true;
  return true;
}

void Thread::cancel() {
  stop_requested_.store(true, std::memory_order_release);
}

void Thread::join() {
  if (joinable_) {
    int code = pthread_join(handle_, nullptr);
    if (code != 0) ReportThreadError("join : pthread_join", code);
    joinable_ = false;
  }
  running_.store(0, std::memory_order_release);
}

void* Thread::ThreadMain(void* self) {
  auto* thread = static_cast<Thread*>(self);
  try {
    thread->Run();
  } catch (...) {
    ReportEscapedException("A thread");
  }
  thread->running_.store(0, std::memory_order_release);
  return nullptr;
}

ThreadPool::Job::~Job() {
  if (!busy_.try_acquire()) {
    std::fputs("(TJob) destructor : job is still running!\n", stderr);
    return;
  }
  busy_.release();
}

PoolThr::PoolThr(int index, ThreadPool* pool) : Thread(index), pool_(pool) {}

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
  int forced = g_processor_override.load();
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
std::mutex g_pool_mutex;
// Made by StartThreadPool and deleted by StopThreadPool only. No static owner: its destructor
// would join the workers inside exit(), which a fatal error on a worker calls.
std::atomic<ThreadPool*> g_pool{nullptr};
}  // namespace

bool StartThreadPool(int n) {
  std::lock_guard lock(g_pool_mutex);
  if (g_pool.load() != nullptr) return false;
  g_pool.store(new ThreadPool(n));
  return true;
}

void StopThreadPool() {
  std::lock_guard lock(g_pool_mutex);
  ThreadPool* pool = g_pool.exchange(nullptr);
  delete pool;
}

ThreadPool* GetThreadPool() {
  return g_pool.load();
}

bool ThreadPoolRunning() {
  return g_pool.load() != nullptr;
}

void FailNextThreadCreates(int count, int error_code) {
  g_failing_error.store(error_code);
  g_failing_creates.store(count);
}

void SetLogicalProcessorCountOverride(int count) {
  g_processor_override.store(count);
}

}  // namespace Threading
