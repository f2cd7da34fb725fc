/*
 * Replaces the global new and delete so that their blocks are counted along with direct
 * TrackedAlloc calls. Plain new goes through NewBlock to TrackedAlloc and malloc, while aligned
 * new calls aligned_alloc and counts for itself. Both kinds return through TrackedFree, as free
 * accepts either. The counters and the failure threshold are atomics, so no lock is taken.
 */
#include "core/memory.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "core/diagnostics.h"
#include "platform/process_state.h"

namespace {

// Constant-initialised: operator new runs before any static constructor.
std::atomic<int32_t> g_allocations{0};
std::atomic<int32_t> g_releases{0};
std::atomic<int32_t> g_live{0};

// The test hook's size from which allocations fail; 0 lets every size through. Made at the first
// allocation, which needs no allocation of its own.
struct FailThreshold {
  std::atomic<std::size_t> bytes{0};
};

constexpr const char* kAllocatorFile = "misc";
constexpr const char* kAllocatorHeader = "core/memory.h";

}  // namespace

// Answers null, after logging, for a size of zero or less and for a failed allocation; it does not
// throw.
void* TrackedAlloc(std::ptrdiff_t size, int line, const char* file) {
  if (size <= 0) {
    ErrorAt(kAllocatorFile, 154, nullptr);
    return nullptr;
  }
  std::size_t threshold =
      platform::ProcessState<FailThreshold>().bytes.load(std::memory_order_relaxed);
  void* block = nullptr;
  // The threshold itself already fails: at 1024, a request for 1023 bytes passes and one for 1024
  // leaves block null, taking the same path as a failed malloc.
  if (threshold == 0 || static_cast<std::size_t>(size) < threshold) {
    block = std::malloc(static_cast<std::size_t>(size));
  }
  if (block == nullptr) {
    ErrorAt(kAllocatorFile, 182, "Cannot allocate %lld memory [%s:%i]",
            static_cast<long long>(size), file != nullptr ? file : "", line);
    return nullptr;
  }
  // Counted only after success, so failures leave the totals alone. Relaxed order is enough, as
  // the counters guard no other memory.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

// Null returns before the counters, so deleting null does not upset the balance.
void TrackedFree(void* block) {
  if (block == nullptr) return;
  std::free(block);
  g_releases.fetch_add(1, std::memory_order_relaxed);
  g_live.fetch_sub(1, std::memory_order_relaxed);
}

// The three loads are separate: while other threads allocate, live may differ from allocations
// minus releases.
AllocationCounts GetAllocationCounts() {
  return {g_allocations.load(), g_releases.load(), g_live.load()};
}

// Acts on whatever passes through TrackedAlloc; NewAlignedBlock does not consult it.
void SetAllocationFailureThreshold(std::size_t bytes) {
  platform::ProcessState<FailThreshold>().bytes.store(bytes);
}

// The global allocation functions route through the tracked allocator. operator new never
// answers null: a failure is logged by TrackedAlloc and then thrown as the language requires.
namespace {

void* NewBlock(std::size_t size) {
  // new of zero bytes must still yield a unique block.
  std::size_t bytes = size == 0 ? 1 : size;
  // A larger size would turn negative in the cast to ptrdiff_t below.
  if (bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    throw std::bad_alloc();
  }
  void* block = TrackedAlloc(static_cast<std::ptrdiff_t>(bytes), 246, kAllocatorHeader);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment) {
  std::size_t align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become 32, and 0 bytes become
  // 16.
  std::size_t bytes = size == 0 ? align : (size + align - 1) / align * align;
  // Catches the rounding wrapping around: the largest size_t at alignment 16 would come out as 0.
  if (bytes < size) throw std::bad_alloc();
  void* block = std::aligned_alloc(align, bytes);
  if (block == nullptr) {
    ErrorAt(kAllocatorFile, 182, "Cannot allocate %zu memory [%s:%i]", size, kAllocatorHeader, 246);
    throw std::bad_alloc();
  }
  // This path bypasses TrackedAlloc, so it must count here to match what TrackedFree subtracts.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

}  // namespace

void* operator new(std::size_t size) {
  return NewBlock(size);
}
void* operator new[](std::size_t size) {
  return NewBlock(size);
}
// The exception has to be caught here, as leaving a noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewBlock(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return NewAlignedBlock(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return NewAlignedBlock(size, alignment);
}
void operator delete(void* block) noexcept {
  TrackedFree(block);
}
void operator delete[](void* block) noexcept {
  TrackedFree(block);
}
void operator delete(void* block, std::size_t) noexcept {
  TrackedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  TrackedFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  TrackedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  TrackedFree(block);
}
// The alignment can be ignored, since free needs only the pointer.
void operator delete(void* block, std::align_val_t) noexcept {
  TrackedFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  TrackedFree(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  TrackedFree(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  TrackedFree(block);
}
