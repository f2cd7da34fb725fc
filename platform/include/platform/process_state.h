#pragma once
// Process-wide state that tests put back as a fresh process has it. Every piece of state that
// lives for the process and is not a constant is a type of its own, reached through
// ProcessState<T>() in the file that defines it; the first use makes it and enlists its reset, so
// no list of resets is kept anywhere else, a state that a program never uses costs nothing, and
// no start-up order or object file left out by the linker can lose a reset. The check
// tests/process_state_check.py reads the built libraries and fails on any other mutable
// variable of static storage that it does not know as kept for the whole process.
//
// The reset: T::Reset() where T has one (a state that keeps part of itself), else the T is
// destroyed and a new one made in its place, so that mutexes and atomics come back fresh too.

#include <cstddef>
#include <memory>

namespace platform {

namespace process_state_detail {

// What the list needs of a state to put it back without its type.
class Entry {
 public:
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  virtual void Reset() = 0;

 protected:
  Entry() = default;
  // Never leaves the list: a state lives until the process ends, and one that is trivially
  // destructible stays usable by other statics' destructors.
  ~Entry() = default;
  // Joins the list once the state is made. Any thread.
  void Enlist();

 private:
  friend struct List;
  Entry* next_ = nullptr;
};

template <class T>
class Kept final : public Entry {
 public:
  Kept() { Enlist(); }

  T value;

  void Reset() override {
    if constexpr (requires(T & state) { state.Reset(); }) {
      value.Reset();
    } else {
      std::destroy_at(&value);
      std::construct_at(&value);
    }
  }
};

}  // namespace process_state_detail

// The process's one T, made at the first call. Any thread (the first call is synchronised as
// any function-local static's is); using the T is the caller's to synchronise.
template <class T>
T& ProcessState() {
  static process_state_detail::Kept<T> kept;
  return kept.value;
}

// Test hook: puts every state made so far back as a fresh process has it, the newest first.
// Main thread, while no other thread uses any state.
void ResetProcessState();

// How many states have been made in this process.
std::size_t ProcessStateCount();

}  // namespace platform
