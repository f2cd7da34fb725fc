#pragma once
// Debug output: the log lines meant for a developer, written to stderr.

#include <string_view>

namespace platform {

// Writes text as it is (no newline added). Any thread; allocation free, so the allocator may use
// it.
void DebugOutput(std::string_view text);

// Test hook: while set, debug output goes to the sink instead of stderr. Plain function pointer
// so that it is usable before static construction and from the allocator.
using DebugSink = void (*)(void* user, std::string_view text);
void SetDebugSink(DebugSink sink, void* user);

}  // namespace platform
