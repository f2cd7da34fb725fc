#include "core/services.h"

#include <mutex>

#include "platform/dialogs.h"

namespace service_detail {

void ShowMissingServiceBox() {
  platform::MessageBox("Service expired or doesn't exist.", "Program Error",
                       platform::kBoxOk | platform::kBoxIconError);
}

void ShowDuplicateServiceBox() {
  platform::MessageBox("Service already exists!", "Program Error",
                       platform::kBoxOk | platform::kBoxIconError);
}

// Every slot that has ever held an object, newest first.
struct SlotList {
  static std::mutex& Mutex() {
    static constinit std::mutex mutex;
    return mutex;
  }
  static SlotEntry*& Head() {
    static constinit SlotEntry* head = nullptr;
    return head;
  }

  template <class Fn>
  static void ForEach(Fn&& fn) {
    std::lock_guard lock(Mutex());
    for (SlotEntry* slot = Head(); slot != nullptr; slot = slot->next_) fn(*slot);
  }
};

void SlotEntry::Enlist() {
  if (enlisted_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(SlotList::Mutex());
  if (enlisted_.load(std::memory_order_relaxed)) return;
  next_ = SlotList::Head();
  SlotList::Head() = this;
  enlisted_.store(true, std::memory_order_release);
}

SlotEntry::~SlotEntry() {
  if (!enlisted_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(SlotList::Mutex());
  for (SlotEntry** link = &SlotList::Head(); *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

}  // namespace service_detail

namespace Services {

void ResetAll() {
  service_detail::SlotList::ForEach([](service_detail::SlotEntry& slot) { slot.Reset(); });
}

bool AllEmpty() {
  bool empty = true;
  service_detail::SlotList::ForEach(
      [&](service_detail::SlotEntry& slot) { empty = empty && slot.Held() == nullptr; });
  return empty;
}

void ClearEvery(const void* object) {
  service_detail::SlotList::ForEach(
      [object](service_detail::SlotEntry& slot) { slot.ClearIfHolding(object); });
}

}  // namespace Services
