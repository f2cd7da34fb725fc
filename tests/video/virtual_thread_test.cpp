#include "video/virtual_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

// Counts its calls; with a hold, each call lasts that long and marks when it returned.
class CountingThread final : public CSVirtualThread {
 public:
  explicit CountingThread(std::chrono::milliseconds hold = {}) : hold_(hold) {}
  ~CountingThread() override { Stop(); }
  void Run() override {
    calls.fetch_add(1);
    if (hold_.count() > 0) {
      inside.store(true);
      std::this_thread::sleep_for(hold_);
      inside.store(false);
      returned.fetch_add(1);
    }
  }
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::atomic<int> returned{0};

 private:
  std::chrono::milliseconds hold_;
};

TEST(VirtualThread, RunsUntilStoppedAndThenStaysStopped) {
  CountingThread thread;
  EXPECT_EQ(thread.RunCount(), 1);
  EXPECT_EQ(thread.calls.load(), 0);  // nothing before Resume
  ASSERT_TRUE(thread.Resume());
  EXPECT_FALSE(thread.Resume());
  while (thread.calls.load() < 3) std::this_thread::yield();
  thread.Stop();
  EXPECT_FALSE(thread.Running());
  EXPECT_EQ(thread.RunCount(), 0);
  EXPECT_EQ(thread.Finished(), 0);
  const int calls = thread.calls.load();
  EXPECT_FALSE(thread.Resume());  // a stopped thread does not start again
  EXPECT_EQ(thread.calls.load(), calls);
}

TEST(VirtualThread, StopWaitsForTheRunUnderWay) {
  CountingThread thread(std::chrono::milliseconds(150));
  ASSERT_TRUE(thread.Resume());
  while (!thread.inside.load()) std::this_thread::yield();
  const int before = thread.returned.load();
  thread.Stop();
  EXPECT_FALSE(thread.inside.load());
  EXPECT_EQ(thread.returned.load(), before + 1);
}

}  // namespace

// An exception leaving the decoder's Run ends the game through the fatal-error box, naming it,
// never silently through std::terminate.
TEST(VirtualThreadDeathTest, AnEscapingExceptionEndsTheGameWithTheFatalBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("ZANTHELO_NO_DIALOGS", "1", 1);
  class FailingDecoder final : public CSVirtualThread {
   public:
    ~FailingDecoder() override { Stop(); }
    void Run() override { throw std::runtime_error("corrupt packet"); }
  };
  EXPECT_EXIT(
      {
        FailingDecoder decoder;
        decoder.Resume();
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      },
      ::testing::ExitedWithCode(1),
      "The video decoder's thread stopped on an exception \\(corrupt packet\\)");
}
