#include "video/virtual_thread.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/threading.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZANTHELO_VIDEO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZANTHELO_VIDEO_SANITIZED 1
#endif

namespace {

// Sanitizers pad every stack frame; the small decoder stack would overflow under them.
constexpr size_t kSanitizedStackBytes = size_t{1} << 20;

size_t UsableStackBytes(size_t asked) {
#ifdef ZANTHELO_VIDEO_SANITIZED
  asked = std::max(asked, kSanitizedStackBytes);
#endif
  const long page = sysconf(_SC_PAGESIZE);
  const size_t page_bytes = page > 0 ? static_cast<size_t>(page) : 4096;
  asked = std::max(asked, static_cast<size_t>(PTHREAD_STACK_MIN));
  return (asked + page_bytes - 1) / page_bytes * page_bytes;
}

}  // namespace

CSVirtualThread::CSVirtualThread(size_t stack_bytes) : stack_bytes_(stack_bytes) {
  run_count_.fetch_add(1, std::memory_order_acq_rel);
}

CSVirtualThread::~CSVirtualThread() {
  Stop();
}

bool CSVirtualThread::Resume() {
  if (started_ || run_count_.load(std::memory_order_acquire) == 0) return false;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  int code = pthread_attr_setstacksize(&attr, UsableStackBytes(stack_bytes_));
  pthread_t thread{};
  if (code == 0) code = pthread_create(&thread, &attr, &CSVirtualThread::ThreadProc, this);
  pthread_attr_destroy(&attr);
  if (code != 0) {
    std::fprintf(stderr, "(TThread) create : pthread_create (%s)\n", std::strerror(code));
    return false;
  }
  thread_ = thread;
  started_ = true;
  return true;
}

void* CSVirtualThread::ThreadProc(void* self) {
  auto* thread = static_cast<CSVirtualThread*>(self);
  try {
    while (thread->run_count_.load(std::memory_order_acquire) != 0) thread->Run();
  } catch (...) {
    Threading::ReportEscapedException("The video decoder's thread");
  }
  thread->finished_.fetch_add(1, std::memory_order_acq_rel);
  return nullptr;
}

void CSVirtualThread::Stop() {
  if (!started_) return;
  run_count_.fetch_sub(1, std::memory_order_acq_rel);
  // The join is the wait for the loop to end: it returns once the Run under way has returned.
  pthread_join(thread_, nullptr);
  started_ = false;
  run_count_.store(0, std::memory_order_release);
  finished_.store(0, std::memory_order_release);
}
