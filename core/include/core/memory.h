#pragma once
// The tracked allocator behind every allocation of the program, with its diagnostic counters.

#include <cstddef>
#include <cstdint>

// Allocates size bytes for the source location given. Size 0 or less, an exhausted heap: logs
// and answers null. Counters move only for blocks actually handed out. Any thread.
void* TrackedAlloc(std::ptrdiff_t size, int line, const char* file);

// Frees a block of TrackedAlloc; null is ignored. Any thread.
void TrackedFree(void* block);

struct AllocationCounts {
  int32_t allocations;  // blocks handed out
  int32_t releases;     // blocks freed
  int32_t live;         // allocations - releases
};

// A snapshot of the counters; they are diagnostics only.
AllocationCounts GetAllocationCounts();

// Test hook: while set, TrackedAlloc fails every request of at least this many bytes
// (0 turns it off), as an exhausted heap would.
void SetAllocationFailureThreshold(std::size_t bytes);
