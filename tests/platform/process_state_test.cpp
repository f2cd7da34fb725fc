#include "platform/process_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Plain {
  int count = 7;
  std::vector<int> seen;
};

// Neither copyable nor assignable: it comes back by being made again.
struct Locked {
  std::mutex mutex;
  std::atomic<int> value{3};
};

struct KeepsPart {
  std::string kept = "kept";
  int value = 0;

  void Reset() { value = 0; }
};

TEST(ProcessState, AResetMakesEveryStateAsAFreshProcessHasIt) {
  Plain& plain = platform::ProcessState<Plain>();
  Locked& locked = platform::ProcessState<Locked>();
  KeepsPart& part = platform::ProcessState<KeepsPart>();
  plain.count = 1;
  plain.seen = {1, 2};
  locked.value = 9;
  part.kept = "changed";
  part.value = 5;

  platform::ResetProcessState();

  EXPECT_EQ(plain.count, 7);
  EXPECT_TRUE(plain.seen.empty());
  EXPECT_EQ(locked.value, 3);
  EXPECT_TRUE(locked.mutex.try_lock());
  locked.mutex.unlock();
  // A state with a Reset of its own keeps what its Reset leaves.
  EXPECT_EQ(part.value, 0);
  EXPECT_EQ(part.kept, "changed");
}

TEST(ProcessState, AStateJoinsOnceWhicheverThreadsMakeIt) {
  struct Raced {
    std::atomic<int> value{0};  // the threads' own use of it is theirs to synchronise
  };
  const std::size_t before = platform::ProcessStateCount();
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&go] {
      while (!go.load()) std::this_thread::yield();
      ++platform::ProcessState<Raced>().value;
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(platform::ProcessStateCount(), before + 1);
  EXPECT_EQ(platform::ProcessState<Raced>().value, 8);
  platform::ResetProcessState();
  EXPECT_EQ(platform::ProcessState<Raced>().value, 0);
}

// A reset that makes a state of its own: the walk goes on past it, without waiting on itself.
struct MadeLate {
  int value = 0;
};
struct MakesAnother {
  void Reset() { platform::ProcessState<MadeLate>().value = 4; }
};

TEST(ProcessState, AResetMayMakeAnotherState) {
  platform::ProcessState<MakesAnother>();
  const std::size_t before = platform::ProcessStateCount();
  platform::ResetProcessState();
  EXPECT_EQ(platform::ProcessStateCount(), before + 1);
  EXPECT_EQ(platform::ProcessState<MadeLate>().value, 4);
}

}  // namespace
