#pragma once
// The service table: one process-wide, non-owning pointer per shared service. Core keeps the slot
// mechanism, its messages and its own slots; every other layer declares the slots of its own
// types in this namespace (graphics/services.h, audio/services.h, ...), so no layer names a type
// of a layer above it. Owners register and clear their own objects; readers never delete through
// a slot.

#include <atomic>

class ResourcePaths;
class PlayerProfile;

enum class SlotRule {
  kWhenEmpty,         // a second registration keeps the first object
  kWarnAndOverwrite,  // "Service already exists!" box, then the new object wins
};

namespace service_detail {
// "Service expired or doesn't exist." under "Program Error".
void ShowMissingServiceBox();
// "Service already exists!" under "Program Error".
void ShowDuplicateServiceBox();

// What the table needs of every slot to empty and inspect it without its type. A slot joins the
// table's list at its first registration, so a slot that never held an object costs nothing.
class SlotEntry {
 public:
  constexpr SlotEntry() = default;
  SlotEntry(const SlotEntry&) = delete;
  SlotEntry& operator=(const SlotEntry&) = delete;

  virtual void Reset() = 0;
  virtual const void* Held() const = 0;
  // Empties the slot when it holds object.
  virtual void ClearIfHolding(const void* object) = 0;

 protected:
  // Leaves the list (a slot of a test's own scope goes before the table does).
  ~SlotEntry();
  // Adds the slot to the list once. Any thread.
  void Enlist();

 private:
  friend struct SlotList;
  std::atomic<bool> enlisted_{false};
  SlotEntry* next_ = nullptr;
};
}  // namespace service_detail

// For a reader handed its services rather than looking them up: the service, after the
// missing-service box when it is null.
template <class T>
T* WarnIfMissing(T* service) {
  if (service == nullptr) service_detail::ShowMissingServiceBox();
  return service;
}

template <class T, SlotRule Rule>
class ServiceSlot final : public service_detail::SlotEntry {
 public:
  constexpr ServiceSlot() = default;

  // The object or null, silently. Any thread.
  T* Get() const { return ptr_.load(std::memory_order_acquire); }
  explicit operator bool() const { return Get() != nullptr; }

  // The object; when the slot is empty, the missing-service box first, then null.
  T* GetOrWarn() const {
    T* object = Get();
    if (object == nullptr) service_detail::ShowMissingServiceBox();
    return object;
  }

  // Registers by the slot's rule. Main thread.
  void Register(T* object) {
    Enlist();
    if constexpr (Rule == SlotRule::kWhenEmpty) {
      T* expected = nullptr;
      ptr_.compare_exchange_strong(expected, object, std::memory_order_acq_rel);
    } else {
      if (Get() != nullptr) service_detail::ShowDuplicateServiceBox();
      ptr_.store(object, std::memory_order_release);
    }
  }

  // Empties the slot when it still holds the owner's object; another owner's object stays.
  void Clear(const T* owner) {
    T* expected = const_cast<T*>(owner);
    ptr_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }

  // Test hook and final shut-down: empties the slot whatever it holds.
  void Reset() override { ptr_.store(nullptr, std::memory_order_release); }
  const void* Held() const override { return Get(); }
  void ClearIfHolding(const void* object) override {
    if (object != nullptr && Held() == object) Reset();
  }

 private:
  std::atomic<T*> ptr_{nullptr};
};

namespace Services {

template <class T>
using WhenEmpty = ServiceSlot<T, SlotRule::kWhenEmpty>;
template <class T>
using Warned = ServiceSlot<T, SlotRule::kWarnAndOverwrite>;

inline Warned<ResourcePaths> ResourcePathsSlot;
inline Warned<PlayerProfile> PlayerProfileSlot;

// Test hook and final shut-down: empties every slot of every layer.
void ResetAll();
// True when every slot is empty (checked after shut-down).
bool AllEmpty();
// Empties every slot that holds the object (an owner that goes without knowing its slots).
void ClearEvery(const void* object);

}  // namespace Services
