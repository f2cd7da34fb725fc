/*
 * Exercises the counting allocator directly and through operator new and delete. The counters and
 * the failure threshold are shared by the whole process, so each test compares snapshots taken
 * before and after its calls, and a test that sets the threshold puts it back to 0. DebugRecorder
 * captures the log text that failed requests leave.
 */
#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "support/recorders.h"

namespace {

// Keeps the compiler from eliding a new/delete pair it can see through.
template <class T>
T* Escape(T* pointer) {
  // The empty instruction takes the pointer as input and claims to touch memory, so the compiler
  // must assume the block is used.
  asm volatile("" : : "g"(pointer) : "memory");
  return pointer;
}

AllocationCounts Delta(const AllocationCounts& before, const AllocationCounts& after) {
  return {after.allocations - before.allocations, after.releases - before.releases,
          after.live - before.live};
}

TEST(TrackedAlloc, RejectedRequestsLogAndMoveNoCounter) {
  struct Case {
    const char* name;
    void* (*call)();
    const char* expected_log;  // empty: nothing logged
  } cases[] = {
      {"zero size", [] { return TrackedAlloc(0, 7, "x.cpp"); },
       "ERROR AT: [misc][154]: INTERNAL! \n"},
      {"negative size", [] { return TrackedAlloc(-12, 7, "x.cpp"); },
       "ERROR AT: [misc][154]: INTERNAL! \n"},
  };
  for (const Case& c : cases) {
    // Created before the first snapshot, so that anything its construction allocates stays out of
    // the difference.
    testing_support::DebugRecorder debug;
    AllocationCounts before = GetAllocationCounts();
    void* block = c.call();
    AllocationCounts moved = Delta(before, GetAllocationCounts());
    EXPECT_EQ(block, nullptr) << c.name;
    EXPECT_EQ(moved.allocations, 0) << c.name;
    EXPECT_EQ(moved.live, 0) << c.name;
    if (c.expected_log[0] == '\0') {
      EXPECT_EQ(debug.Text(), "") << c.name;
    } else {
      // rfind from position 0 can match only at the start, so this tests a prefix and leaves the
      // rest of the log open.
      EXPECT_EQ(debug.Text().rfind(c.expected_log, 0), 0u) << c.name << ": " << debug.Text();
    }
  }
}

TEST(TrackedAlloc, ExhaustionLogsCallerLocationAndCountsNothing) {
  testing_support::DebugRecorder debug;
  SetAllocationFailureThreshold(4096);
  AllocationCounts before = GetAllocationCounts();
  void* block = TrackedAlloc(5000, 12, "board.cpp");
  AllocationCounts moved = Delta(before, GetAllocationCounts());
  // Lifted before the checks, which may allocate memory of their own.
  SetAllocationFailureThreshold(0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(moved.allocations, 0);
  EXPECT_EQ(moved.live, 0);
  EXPECT_EQ(debug.Text(), "ERROR AT: [misc][182]: Cannot allocate 5000 memory [board.cpp:12] \n");
}

TEST(TrackedAlloc, CountersFollowAllocationsAndFrees) {
  AllocationCounts before = GetAllocationCounts();
  void* a = TrackedAlloc(32, 1, "a");
  void* b = TrackedAlloc(64, 2, "b");
  AllocationCounts mid = Delta(before, GetAllocationCounts());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  TrackedFree(a);
  TrackedFree(b);
  // Freeing null must not count: releases stays at 2 below.
  TrackedFree(nullptr);
  AllocationCounts after = Delta(before, GetAllocationCounts());
  EXPECT_EQ(mid.allocations, 2);
  EXPECT_EQ(mid.live, 2);
  EXPECT_EQ(after.allocations, 2);
  EXPECT_EQ(after.releases, 2);
  EXPECT_EQ(after.live, 0);
}

TEST(OperatorNew, GoesThroughTheAllocatorAndNeverAnswersNull) {
  AllocationCounts before = GetAllocationCounts();
  auto* value = Escape(new int(5));
  // A zero-length new must still yield a real block, although TrackedAlloc itself answers null for
  // size 0.
  auto* empty = Escape(new char[0]);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(Delta(before, GetAllocationCounts()).live, 2);
  delete value;
  delete[] empty;
  EXPECT_EQ(Delta(before, GetAllocationCounts()).live, 0);

  testing_support::DebugRecorder debug;
  // The limit is 1048576 bytes and the requests below ask for 2097152, so they fail while small
  // allocations still succeed.
  SetAllocationFailureThreshold(1 << 20);
  EXPECT_THROW({ delete[] Escape(new char[2 << 20]); }, std::bad_alloc);
  EXPECT_EQ(Escape(new (std::nothrow) char[2 << 20]), nullptr);
  SetAllocationFailureThreshold(0);
  EXPECT_NE(debug.Text().find("Cannot allocate 2097152 memory"), std::string::npos);
}

TEST(OperatorNew, AlignedAllocationsHonourTheAlignment) {
  // The 100 bytes are padded to 128, a multiple of 64, which keeps every element of the array
  // aligned once the first one is.
  struct alignas(64) Wide {
    char bytes[100];
  };
  AllocationCounts before = GetAllocationCounts();
  auto* wide = Escape(new Wide[3]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
  delete[] wide;
  EXPECT_EQ(Delta(before, GetAllocationCounts()).live, 0);
}

}  // namespace
