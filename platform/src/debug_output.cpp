#include "platform/debug_output.h"

#include <cstdio>
#include <mutex>
#include <type_traits>

#include "platform/process_state.h"

namespace platform {
namespace {

// Made at the first output, which may come during static construction; trivially destructible,
// so output works during static destruction too.
struct Sink {
  std::mutex mutex;
  DebugSink sink = nullptr;
  void* user = nullptr;
};
static_assert(std::is_trivially_destructible_v<Sink>);

}  // namespace

void SetDebugSink(DebugSink sink, void* user) {
  Sink& state = ProcessState<Sink>();
  std::lock_guard lock(state.mutex);
  state.sink = sink;
  state.user = user;
}

void DebugOutput(std::string_view text) {
  Sink& state = ProcessState<Sink>();
  std::lock_guard lock(state.mutex);
  if (state.sink != nullptr) {
    state.sink(state.user, text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
