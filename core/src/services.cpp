/*
 * Keeps a process-wide list of service slots, so that they can be emptied, checked or searched for
 * one object together. A slot adds itself through Enlist and takes itself out in its destructor,
 * while the functions in Services walk the list. One mutex guards both the links and the walks.
 */
#include "core/services.h"

#include <mutex>
#include <type_traits>

#include "platform/dialogs.h"
#include "platform/process_state.h"

namespace service_detail {

void ShowMissingServiceBox() {
  platform::MessageBox("Service expired or doesn't exist.", "Program Error",
                       platform::kBoxOk | platform::kBoxIconError);
}

void ShowDuplicateServiceBox() {
  platform::MessageBox("Service already exists!", "Program Error",
                       platform::kBoxOk | platform::kBoxIconError);
}

// Every slot that has ever held an object, newest first. Trivially destructible, so slots that
// go at exit still find it.
struct SlotList {
  std::mutex mutex;
  SlotEntry* head = nullptr;

  template <class Fn>
  void ForEach(Fn&& fn) {
    // The mutex stays held while fn runs and is not recursive, so fn must not enlist or destroy a
    // slot.
    std::lock_guard lock(mutex);
    for (SlotEntry* slot = head; slot != nullptr; slot = slot->next_) fn(*slot);
  }

  // Empties every slot; the slots stay listed.
  void Reset() {
    ForEach([](SlotEntry& slot) { slot.Reset(); });
  }
};
static_assert(std::is_trivially_destructible_v<SlotList>);

namespace {
SlotList& Slots() {
  return platform::ProcessState<SlotList>();
}
}  // namespace

void SlotEntry::Enlist() {
  if (enlisted_.load(std::memory_order_acquire)) return;
  SlotList& slots = Slots();
  std::lock_guard lock(slots.mutex);
  // Another thread may have enlisted this slot between the first test and the lock; linking it
  // twice could turn the list into an endless loop.
  if (enlisted_.load(std::memory_order_relaxed)) return;
  next_ = slots.head;
  slots.head = this;
  enlisted_.store(true, std::memory_order_release);
}

SlotEntry::~SlotEntry() {
  if (!enlisted_.load(std::memory_order_acquire)) return;
  SlotList& slots = Slots();
  std::lock_guard lock(slots.mutex);
  // link is the address of the pointer that leads to the current slot, so the head and a later
  // slot are unlinked alike.
  for (SlotEntry** link = &slots.head; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

}  // namespace service_detail

namespace Services {

void ResetAll() {
  service_detail::Slots().Reset();
}

bool AllEmpty() {
  bool empty = true;
  service_detail::Slots().ForEach(
      [&](service_detail::SlotEntry& slot) { empty = empty && slot.Held() == nullptr; });
  return empty;
}

void ClearEvery(const void* object) {
  service_detail::Slots().ForEach(
      [object](service_detail::SlotEntry& slot) { slot.ClearIfHolding(object); });
}

}  // namespace Services
