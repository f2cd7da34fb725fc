// Costs of the core's hot paths: tracked allocation and handing jobs to the pool.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "core/memory.h"
#include "core/threading.h"

namespace {

// Arg(64) and Arg(4096) arrive here as the block size. Every block is freed in the iteration that
// made it, so live tracked memory does not grow with the iteration count.
void BM_TrackedAllocFree(benchmark::State& state) {
  for (auto _ : state) {
    void* block = TrackedAlloc(state.range(0), __LINE__, __FILE__);
    benchmark::DoNotOptimize(block);
    TrackedFree(block);
  }
}
BENCHMARK(BM_TrackedAllocFree)->Arg(64)->Arg(4096);

class NopJob : public Threading::ThreadPool::Job {
 public:
  explicit NopJob(std::atomic<int>* counter) : counter_(counter) {}
  void Run(int) override { counter_->fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<int>* counter_;
};

// The pool is built before the loop, so starting its threads is not timed. NopJob holds a bare
// pointer to counter, so WaitAll must finish the batch before counter goes out of scope.
void BM_PoolSubmitWait(benchmark::State& state) {
  Threading::ThreadPool pool(static_cast<int>(state.range(0)));
  std::atomic<int> counter{0};
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) pool.Submit(std::make_unique<NopJob>(&counter));
    pool.WaitAll();
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_PoolSubmitWait)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace
