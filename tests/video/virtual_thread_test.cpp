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

// An exception leaving the decoder's Run ends the loop, not the game: it is logged, the owner
// hears that no more work will come, and Stop still joins cleanly.
TEST(VirtualThread, AnEscapingExceptionIsLoggedAndTheOwnerTold) {
  class FailingDecoder final : public CSVirtualThread {
   public:
    ~FailingDecoder() override { Stop(); }
    void Run() override { throw std::runtime_error("corrupt packet"); }
    void Abandoned() override { abandoned = true; }
    std::atomic<bool> abandoned{false};
  };
  FailingDecoder decoder;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(decoder.Resume());
  while (decoder.Finished() == 0) std::this_thread::yield();
  decoder.Stop();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "(TThread) video decoder stopped on an exception (corrupt packet)\n");
  EXPECT_TRUE(decoder.abandoned);
  EXPECT_FALSE(decoder.Running());
}
