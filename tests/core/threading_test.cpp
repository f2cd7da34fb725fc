/*
 * Checks a thread wrapper, a pool that hands jobs to workers, a task layer over one global pool, a
 * queue of work for the main thread, and a writer that keeps only the newest waiting value. Tests
 * that need a fixed order between threads spin on atomic flags with yield instead of sleeping, and
 * failed thread starts are injected. The forced failures, the processor-count override, the global
 * pool and the main-thread queue are shared state, so the tests use them up, reset them or drain
 * them.
 */
#include "core/threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/latest_writer.h"
#include "core/tasks.h"
#include "platform/main_thread.h"
#include "platform/thread.h"

namespace {

// The counter belongs to the test and must outlive the run of the job. Tests that declare it after
// the pool therefore call WaitAll before leaving the scope.
class CountingJob : public Threading::ThreadPool::Job {
 public:
  explicit CountingJob(std::atomic<int>* counter) : counter_(counter) {}
  void Run(int) override { counter_->fetch_add(1); }

 private:
  std::atomic<int>* counter_;
};

// A job that blocks until released, to hold a worker busy.
class GateJob : public Threading::ThreadPool::Job {
 public:
  // Started tells the test that a worker has taken the job; the worker then stays busy until the
  // test sets open.
  void Run(int) override {
    started = true;
    while (!open) std::this_thread::yield();
  }
  std::atomic<bool> started{false};
  std::atomic<bool> open{false};
};

class OnceThread : public Threading::Thread {
 public:
  OnceThread() : Thread(0) {}
  // Joins here and not in the base class, because Run uses the members below and they are gone by
  // the time a base destructor runs. A test that started the thread must set release first, or
  // this waits for ever.
  ~OnceThread() override { join(); }
  void Run() override {
    while (!release) std::this_thread::yield();
    ran++;
  }
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
};

TEST(Thread, CreateTwiceWritesOneLineAndChangesNothing) {
  OnceThread thread;
  ASSERT_TRUE(thread.create());
  EXPECT_TRUE(thread.running());
  ::testing::internal::CaptureStdout();
  // The thread is still held in Run by release, so this second call meets a running thread. Its
  // message goes to stdout, while a failed start is reported on stderr.
  EXPECT_FALSE(thread.create());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "(TThread) create : thread is already running\n");
  thread.release = true;
  thread.join();
  EXPECT_FALSE(thread.running());
  EXPECT_EQ(thread.ran, 1);
  // A finished thread can be started again.
  ASSERT_TRUE(thread.create());
  // Release is still true from the first run, so the second passes straight through.
  thread.join();
  EXPECT_EQ(thread.ran, 2);
}

TEST(Thread, FailedStartIsReportedAndLeavesItStopped) {
  OnceThread thread;
  // Makes just the next start fail; the text in brackets below is the system's message for EAGAIN.
  platform::FailNextThreadStarts(1, EAGAIN);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(thread.create());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "(TThread) create : pthread_create (Resource temporarily unavailable)\n");
  EXPECT_FALSE(thread.running());
}

TEST(ThreadPool, MoreJobsThanWorkersAllRunAndWaitAllSeesThemDone) {
  Threading::ThreadPool pool(2);
  ASSERT_EQ(pool.WorkerCount(), 2);
  std::atomic<int> counter{0};
  for (int i = 0; i < 500; ++i) pool.Submit(std::make_unique<CountingJob>(&counter));
  pool.WaitAll();
  EXPECT_EQ(counter, 500);
}

TEST(ThreadPool, WaitAllWithNoJobsReturns) {
  Threading::ThreadPool pool(3);
  pool.WaitAll();
  SUCCEED();
}

TEST(ThreadPool, SubmitterWaitsForAnIdleWorker) {
  Threading::ThreadPool pool(1);
  GateJob gate;
  // Passed by reference, so the gate stays owned by the test and must live until its run ends; the
  // WaitAll below sees to that.
  pool.Submit(gate);
  std::atomic<int> counter{0};
  std::atomic<bool> submitted{false};
  // Submit blocks while no worker is idle, so it needs a thread of its own; on the test's thread
  // it would never reach the line that opens the gate.
  std::thread submitter([&] {
    pool.Submit(std::make_unique<CountingJob>(&counter));
    submitted = true;
  });
  while (!gate.started) std::this_thread::yield();
  EXPECT_FALSE(submitted) << "the only worker is busy";
  gate.open = true;
  // Joining first makes sure the counting job has been handed over before WaitAll looks for
  // unfinished work.
  submitter.join();
  pool.WaitAll();
  EXPECT_EQ(counter, 1);
}

TEST(ThreadPool, WorkersThatFailToStartAreNotCounted) {
  ::testing::internal::CaptureStderr();
  // One of the three starts below fails, which leaves two workers to run all twenty jobs.
  platform::FailNextThreadStarts(1, EAGAIN);
  {
    Threading::ThreadPool pool(3);
    EXPECT_EQ(pool.WorkerCount(), 2);
    std::atomic<int> counter{0};
    for (int i = 0; i < 20; ++i) pool.Submit(std::make_unique<CountingJob>(&counter));
    pool.WaitAll();
    EXPECT_EQ(counter, 20);
  }
  platform::FailNextThreadStarts(4, EAGAIN);
  {
    // No worker at all: jobs still run, on the caller.
    Threading::ThreadPool pool(4);
    EXPECT_EQ(pool.WorkerCount(), 0);
    std::atomic<int> counter{0};
    pool.Submit(std::make_unique<CountingJob>(&counter));
    pool.WaitAll();
    EXPECT_EQ(counter, 1);
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  // Five starts fail over the two pools, so the test searches for the start of a message instead
  // of comparing the whole text.
  EXPECT_NE(err.find("(TThread) create : pthread_create ("), std::string::npos);
}

TEST(ThreadPool, UnknownProcessorCountGivesOneWorker) {
  // An override of 0 stands for an unknown count; -1 further down removes the override, so the
  // last pool is sized by the real count.
  Threading::SetLogicalProcessorCountOverride(0);
  ::testing::internal::CaptureStderr();
  {
    Threading::ThreadPool pool;
    EXPECT_EQ(pool.WorkerCount(), 1);
  }
  Threading::SetLogicalProcessorCountOverride(-1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "(ThreadPool): Could not obtain logical processor count\n");
  Threading::ThreadPool pool;
  EXPECT_EQ(pool.WorkerCount(), Threading::CountLogicalProcessors());
}

TEST(ThreadPool, ManyCreateDestroyCycles) {
  std::atomic<int> counter{0};
  for (int cycle = 0; cycle < 1000; ++cycle) {
    Threading::ThreadPool pool(2);
    // There is no WaitAll, so the pool's destructor has to finish the job. One job dropped in any
    // cycle would leave the counter below 1000.
    pool.Submit(std::make_unique<CountingJob>(&counter));
  }
  EXPECT_EQ(counter, 1000);
}

TEST(Tasks, SpawnAndWaitNeedARunningPool) {
  // The first half needs the global pool to be stopped, and the test stops it again at its end.
  ASSERT_FALSE(Threading::ThreadPoolRunning());
  int value = 0;
  auto add_one = [](void* user) { ++*static_cast<int*>(user); };
  try {
    Concrt::SpawnDelegateTask(&value, add_one);
    FAIL() << "no pool";
  } catch (const Concrt::InvalidOperation& e) {
    EXPECT_STREQ(e.what(),
                 "Invalid Operation. Task scheduler not initialized or failed to initialize.");
  }
  EXPECT_THROW(Concrt::WaitAllTasks(), Concrt::InvalidOperation);

  ASSERT_TRUE(Threading::StartThreadPool(2));
  // A second start is refused and the pool already running stays in use.
  EXPECT_FALSE(Threading::StartThreadPool(2));
  try {
    Concrt::SpawnDelegateTask(nullptr, add_one);
    FAIL() << "null user";
  } catch (const Concrt::InvalidArguments& e) {
    EXPECT_STREQ(e.what(), "Invalid Arguments.");
  }
  std::atomic<int> counter{0};
  auto count = [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); };
  for (int i = 0; i < 8; ++i) Concrt::SpawnDelegateTask(&counter, count);
  Concrt::WaitAllTasks();
  EXPECT_EQ(counter, 8);
  Threading::StopThreadPool();
  EXPECT_FALSE(Threading::ThreadPoolRunning());
  EXPECT_STREQ(Concrt::OutOfMemory().what(), "Out of memory.");
}

// An exception has nowhere to go above a job, whose caller waits for its work: it ends the game
// through the fatal-error box with its text, never silently through std::terminate.
TEST(ThreadsDeathTest, AnExceptionEscapingAJobEndsTheGameWithTheFatalBox) {
  // The threadsafe style runs the test binary anew for the child instead of only forking, which
  // matters because the statements start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("ZANTHELO_NO_DIALOGS", "1", 1);
  class FailingLoad : public Threading::ThreadPool::Job {
   public:
    void Run(int) override { throw std::bad_alloc(); }
  };
  EXPECT_EXIT(
      {
        Threading::ThreadPool pool(2);
        pool.Submit(std::make_unique<FailingLoad>());
        pool.WaitAll();
      },
      ::testing::ExitedWithCode(1),
      "\\[Error Msg\\]: A job of the thread pool stopped on an exception \\(std::bad_alloc\\)");
  EXPECT_EXIT(
      {
        Threading::ThreadPool pool(0);
        pool.Submit(std::make_unique<FailingLoad>());
      },
      ::testing::ExitedWithCode(1), "A job of the thread pool stopped on an exception")
      << "a pool without workers runs the job on the caller's thread, with the same guard";
}

// A thread's Run that throws ends its thread only: the line names the thread, the thread no
// longer counts as running, and it can be started again.
TEST(Thread, AnExceptionLeavingRunIsLoggedAndEndsOnlyThatThread) {
  class FailingThread : public Threading::Thread {
   public:
    FailingThread() : Thread(3, "uploader") {}
    ~FailingThread() override { join(); }
    void Run() override {
      // Only the first run throws; the second ends normally and shows that the failure left the
      // object usable.
      if (++runs == 1) throw std::runtime_error("camera unplugged");
    }
    std::atomic<int> runs{0};
  };
  FailingThread thread;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(thread.create());
  thread.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "(TThread) uploader stopped on an exception (camera unplugged)\n");
  EXPECT_FALSE(thread.running());
  ASSERT_TRUE(thread.create());
  thread.join();
  EXPECT_EQ(thread.runs, 2);
}

// A job posts work for the main thread and goes on only once that work has run: WaitAll must run
// it while it waits, or the two would wait for each other for ever.
TEST(ThreadPool, WaitAllRunsTheMainThreadWorkTheJobsPost) {
  // Empties the queue first, so work left by an earlier test cannot affect the pending check at
  // the end.
  platform::RunMainThreadWork();
  ASSERT_TRUE(platform::IsMainThread());
  struct Shared {
    std::atomic<bool> ran_on_main{false};
    std::atomic<bool> done{false};
  } shared;
  class PostingJob : public Threading::ThreadPool::Job {
   public:
    explicit PostingJob(Shared* shared) : shared_(shared) {}
    void Run(int) override {
      platform::PostMainThreadWork([shared = shared_] {
        // Stored before done, so the job cannot go on until the thread check has been recorded.
        shared->ran_on_main.store(platform::IsMainThread());
        shared->done.store(true);
      });
      while (!shared_->done.load()) std::this_thread::yield();
      // Posted last and never waited for: WaitAll still runs it before returning.
      platform::PostMainThreadWork([] {});
    }

   private:
    Shared* shared_;
  };
  Threading::ThreadPool pool(2);
  PostingJob job(&shared);
  pool.Submit(job);
  pool.WaitAll();
  EXPECT_TRUE(shared.ran_on_main.load());
  EXPECT_FALSE(platform::MainThreadWorkPending());
}

// The game runs one posted item a frame: the rest stays queued, in posting order.
TEST(MainThreadWork, RunsAtMostTheItemsAskedForInPostingOrder) {
  platform::RunMainThreadWork();
  std::vector<int> ran;
  for (int item = 0; item < 4; ++item)
    platform::PostMainThreadWork([&ran, item] { ran.push_back(item); });
  struct Step {
    size_t at_most;
    size_t expected_count;
    std::vector<int> expected_ran;
  };
  // The list of items run carries over between steps, so each expected list is cumulative. With
  // four items queued, limits of 0, 1, 2, 5 and 1 run 0, 1, 2, 1 and 0 of them: a limit of 0 runs
  // nothing, and a limit above what is left runs just the rest.
  const Step steps[] = {
      {0, 0, {}}, {1, 1, {0}}, {2, 2, {0, 1, 2}}, {5, 1, {0, 1, 2, 3}}, {1, 0, {0, 1, 2, 3}}};
  for (const Step& step : steps) {
    EXPECT_EQ(platform::RunMainThreadWork(step.at_most), step.expected_count) << step.at_most;
    EXPECT_EQ(ran, step.expected_ran) << step.at_most;
  }
  EXPECT_FALSE(platform::MainThreadWorkPending());
}

}  // namespace

// The first value is held in its write while two more arrive: the caller never waits, the newer
// of the two replaces the older, and the last one handed is written before Finish returns.
TEST(LatestWriter, TheCallerNeverWaitsAndOnlyTheNewestWaitingValueIsWritten) {
  std::atomic<bool> writing{false};
  std::atomic<bool> open{false};
  // A plain vector is enough, because the test reads it only after Finish has returned. It and the
  // flags are declared before the writer, so they outlive the callback that uses them.
  std::vector<int> written;
  std::thread::id writer_thread;
  LatestWriter<int> writer("test writer", [&](int& value) {
    writer_thread = std::this_thread::get_id();
    writing = true;
    while (!open) std::this_thread::yield();
    written.push_back(value);
  });
  ASSERT_TRUE(writer.Hand(1));
  while (!writing) std::this_thread::yield();
  // The spin above makes sure 1 is already being written. Otherwise 2 could replace it while it
  // waited, and the result would not be 1 and 3.
  ASSERT_TRUE(writer.Hand(2));
  ASSERT_TRUE(writer.Hand(3));
  open = true;
  writer.Finish();
  EXPECT_EQ(written, (std::vector<int>{1, 3}));
  EXPECT_NE(writer_thread, std::this_thread::get_id());
}

TEST(LatestWriter, TheDestructorWritesWhatStillWaitsAndAFailedWriteLosesOnlyItself) {
  std::vector<int> written;
  {
    LatestWriter<int> writer("test writer", [&](int& value) {
      if (value == 1) throw std::runtime_error("disk full");
      written.push_back(value);
    });
    ASSERT_TRUE(writer.Hand(1));
    // Makes sure the failing write of 1 has been tried before 2 is handed over, as 2 could
    // otherwise replace it. The writer takes new values after Finish, and the end of the scope
    // then has to write the 2.
    writer.Finish();
    ASSERT_TRUE(writer.Hand(2));
  }
  EXPECT_EQ(written, (std::vector<int>{2}));
}
