#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// Whatever a body throws ends its thread only, with one line naming the thread.
TEST(JoinableThread, AnEscapingExceptionIsLoggedAndTheProcessGoesOn) {
  struct Case {
    void (*body)();
    const char* line;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("disk gone"); },
       "(TThread) loader stopped on an exception (disk gone)\n"},
      {[] { throw std::bad_alloc(); },
       "(TThread) loader stopped on an exception (std::bad_alloc)\n"},
      {[] { throw 7; }, "(TThread) loader stopped on an unknown exception\n"},
  };
  for (const Case& c : cases) {
    platform::JoinableThread thread;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(thread.Start("loader", c.body));
    thread.Join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_FALSE(thread.Joinable());
  }
}

TEST(JoinableThread, RunsTheBodyUnderItsNameAndJoins) {
  platform::JoinableThread thread;
  std::string name;
  std::atomic<bool> ran{false};
  ASSERT_TRUE(thread.Start("a name longer than fifteen", [&] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
    name = buffer;
    ran = true;
  }));
  EXPECT_TRUE(thread.Joinable());
  thread.Join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(name, "a name longer t");
  // Joining again, and destroying a joined one, are harmless.
  thread.Join();
}

// A start that fails says why in its result and in the log, runs nothing and leaves the handle
// free for the next start; so does a start over a thread not yet joined.
TEST(JoinableThread, AFailedStartIsReported) {
  platform::JoinableThread thread;
  std::atomic<int> runs{0};
  platform::FailNextThreadStarts(1, EAGAIN);
  ::testing::internal::CaptureStderr();
  const platform::ThreadStart failed = thread.Start("worker", [&] { ++runs; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "(TThread) create : pthread_create (Resource temporarily unavailable)\n");
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error, EAGAIN);
  EXPECT_FALSE(thread.Joinable());

  ASSERT_TRUE(thread.Start("worker", [&] { ++runs; }));
  ::testing::internal::CaptureStderr();
  const platform::ThreadStart second = thread.Start("worker", [&] { ++runs; });
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("already running"), std::string::npos);
  EXPECT_EQ(second.error, EBUSY);
  thread.Join();
  EXPECT_EQ(runs, 1);
}

}  // namespace
