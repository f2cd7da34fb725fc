#include "platform/process_state.h"

#include <atomic>

namespace platform {
namespace process_state_detail {

// The states made so far, newest first. A state joins at the head and never leaves, so a walk
// from a head it has read sees a list that no longer changes.
struct List {
  static std::atomic<Entry*>& Head() {
    static constinit std::atomic<Entry*> head{nullptr};
    return head;
  }
  static std::atomic<std::size_t>& Count() {
    static constinit std::atomic<std::size_t> count{0};
    return count;
  }

  static void ResetAll() {
    // A reset that makes a state of its own adds it at the head, where this walk does not go:
    // that state is fresh already.
    for (Entry* entry = Head().load(std::memory_order_acquire); entry != nullptr;
         entry = entry->next_) {
      entry->Reset();
    }
  }
};

void Entry::Enlist() {
  next_ = List::Head().load(std::memory_order_relaxed);
  while (!List::Head().compare_exchange_weak(next_, this, std::memory_order_release,
                                             std::memory_order_relaxed)) {
  }
  List::Count().fetch_add(1, std::memory_order_relaxed);
}

}  // namespace process_state_detail

void ResetProcessState() {
  process_state_detail::List::ResetAll();
}

std::size_t ProcessStateCount() {
  return process_state_detail::List::Count().load(std::memory_order_relaxed);
}

}  // namespace platform
