#include "platform/process.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZANTHELO_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZANTHELO_OWN_ALLOCATOR 1
#endif

namespace {

// Keeps the compiler from dropping a block that is freed unused.
void* volatile g_sink = nullptr;

// Whether a block of that many bytes gets pages of its own rather than a place in the heap.
bool GetsPagesOfItsOwn(size_t bytes) {
  const size_t before = mallinfo2().hblks;
  auto* block = static_cast<char*>(std::malloc(bytes));
  block[bytes - 1] = 1;
  g_sink = block;
  const bool own = mallinfo2().hblks > before;
  std::free(block);
  return own;
}

// A freed texture-sized block must not pull every later large block into the heap, where it
// would stay resident after it is freed.
TEST(LargeBlocks, StayApartFromTheHeapAfterABiggerOneIsFreed) {
#ifdef ZANTHELO_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator keeps no such heap";
#endif
  platform::KeepLargeBlocksApart();
  auto* big = static_cast<char*>(std::malloc(size_t{24} << 20));
  big[0] = 1;
  g_sink = big;
  std::free(big);

  constexpr size_t kLarge = platform::kLargeBlockBytes;
  struct Case {
    size_t bytes;
    bool own_pages;
  };
  const Case cases[] = {
      {64 * 1024, false}, {kLarge / 2, false},      {kLarge, true},
      {3 * kLarge, true}, {size_t{16} << 20, true},
  };
  for (const Case& c : cases) EXPECT_EQ(GetsPagesOfItsOwn(c.bytes), c.own_pages) << c.bytes;
}

// Blocks under the large size freed at the heap's end stay there for the next frame's draws:
// giving them back and faulting them in again cost the driver's frames.
TEST(LargeBlocks, SmallerBlocksFreedAtTheHeapsEndStayInTheHeapUntilStartUpIsOver) {
#ifdef ZANTHELO_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator keeps no such heap";
#endif
  platform::KeepLargeBlocksApart();
  constexpr size_t kBlock = platform::kLargeBlockBytes / 2;
  constexpr int kBlocks = platform::kHeapSlackBytes / kBlock - 1;
  // Fills the heap's end with blocks, frees them from the top down, and tells the heap's size
  // with them and after.
  auto heap_with_and_after = [] {
    char* blocks[kBlocks];
    for (char*& block : blocks) {
      block = static_cast<char*>(std::malloc(kBlock));
      block[kBlock - 1] = 1;
      g_sink = block;
    }
    const size_t with = mallinfo2().arena;
    for (int i = kBlocks - 1; i >= 0; --i) std::free(blocks[i]);
    return std::pair{with, mallinfo2().arena};
  };
  const auto [held, kept] = heap_with_and_after();
  EXPECT_EQ(kept, held);

  // Once start-up is over the same end goes back: a session's peak does not hold it.
  platform::GiveBackHeapSlack();
  const auto [grown, after] = heap_with_and_after();
  EXPECT_LT(after + kBlock, grown);
  platform::KeepLargeBlocksApart();
}

// A block another thread takes comes from the one heap, where the main thread can take its place
// once it is freed, not from a heap of that thread's own that nothing else would reuse.
TEST(LargeBlocks, OtherThreadsTakeTheirBlocksFromTheOneHeap) {
#ifdef ZANTHELO_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator keeps no such heap";
#endif
  platform::KeepLargeBlocksApart();
  for (size_t bytes : {size_t{64}, size_t{64} * 1024, size_t{platform::kLargeBlockBytes} / 2}) {
    void* block = nullptr;
    std::thread([&block, bytes] {
      block = std::malloc(bytes);
      static_cast<char*>(block)[bytes - 1] = 1;
    }).join();
    // The one heap grows by moving the program break; a thread's own heap is mapped elsewhere.
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    EXPECT_LT(reinterpret_cast<uintptr_t>(block), end) << bytes;
    g_sink = block;
    std::free(block);
  }
}

}  // namespace
