// Linked into every fuzzer: the game logs each refused input, and writing hundreds of thousands of
// such lines would cost most of a run's speed and bury libFuzzer's own report.

#include <string_view>

#include "platform/debug_output.h"

namespace {

void Discard(void*, std::string_view) {}

const bool g_quiet = [] {
  platform::SetDebugSink(&Discard, nullptr);
  return true;
}();

}  // namespace
